#pragma once
// Trees for bridge tests and benchmarks: paths by text, and a whole project of
// live decks with their layer slots.
#include <memory>
#include <string>
#include <string_view>

#include "ovrak/Keys.h"
#include "ovrak/StateTree.h"
#include "ovrak/engine/EngineBridge.h"

namespace ovrak::bridgetest {

inline Property& setF(StateTree& t, std::string_view path, float v) {
  const Path p = paths::parse(path);
  t.ensureProp(p, PropType::Float);
  t.setFloat(p, v);
  return *t.findProp(p);
}

inline Property& setT(StateTree& t, std::string_view path, std::string_view text) {
  const Path p = paths::parse(path);
  t.ensureProp(p, PropType::Text);
  t.setText(p, text);
  return *t.findProp(p);
}

inline std::string deckText(int d) { return "compositor/decks/" + std::to_string(d); }
inline std::string layerText(int d, int l) { return deckText(d) + "/layers/" + std::to_string(l); }

// `decks` live decks with `layers` on-air layer slots each, with the values a
// project holds for them; outputs 0..1.
inline void fillProject(StateTree& t, int decks, int layers) {
  for (int d = 0; d < decks; ++d) {
    const std::string deck = deckText(d);
    setF(t, deck + "/live", 1.f);
    setF(t, deck + "/mode", 0.f);
    setF(t, deck + "/masks", 1.f);
    setF(t, deck + "/fx", 1.f);
    setF(t, deck + "/master/hue", 0.f);
    setF(t, deck + "/master/saturation", 1.f);
    for (int i = 0; i < 4; ++i) {
      const std::string fx = deck + "/master/fx/" + std::to_string(i);
      setF(t, fx + "/effect", 0.f);
      setF(t, fx + "/amount", 0.f);
      setF(t, fx + "/character", 0.5f);
    }
    for (int l = 0; l < layers; ++l) {
      const std::string layer = layerText(d, l);
      setF(t, layer + "/opacity", 1.f);
      setF(t, layer + "/blendMode", 0.f);
      setF(t, layer + "/hue", 0.f);
      setF(t, layer + "/saturation", 1.f);
      setF(t, layer + "/ontoBelow", 0.f);
      setT(t, layer + "/content/plugin", "Gradient");
      setF(t, layer + "/content/opacity", 1.f);
      setF(t, layer + "/content/autoMask", 0.f);
      setF(t, layer + "/content/autoMaskThreshold", 0.1f);
      setF(t, layer + "/content/autoMaskSoftness", 0.05f);
      setF(t, layer + "/mask/opacity", 1.f);
      for (int i = 0; i < 4; ++i) {
        const std::string fx = layer + "/fx/" + std::to_string(i);
        setF(t, fx + "/effect", 0.f);
        setF(t, fx + "/amount", 0.f);
        setF(t, fx + "/character", 0.5f);
      }
    }
  }
  for (int o = 0; o < 2; ++o) {
    const std::string out = "outputs/" + std::to_string(o);
    setF(t, out + "/live", 1.f);
    setF(t, out + "/routing", 0.f);
    setF(t, out + "/deck", float(o));
  }
}

// A bridge without engine collaborators (no slot pairs, renderer or clock).
inline std::unique_ptr<engine::EngineBridge> makeBridge() {
  return std::make_unique<engine::EngineBridge>(nullptr, nullptr, nullptr, nullptr);
}

}  // namespace ovrak::bridgetest
