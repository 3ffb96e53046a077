#pragma once
// Small real trees for the classifier, label and history tests.
#include <string>
#include <string_view>
#include <vector>

#include "ovrak/DeckSchema.h"
#include "ovrak/KeyCatalog.h"
#include "ovrak/SchemaPaths.h"
#include "ovrak/StateTree.h"
#include "ovrak/UiEdit.h"
#include "ovrak/schema/Surface.h"
#include "TestPaths.h"

namespace ovrak::testing {


inline Property& prop(StateTree& tree, std::string_view path, PropType type, float value = 0.f) {
  Property& p = tree.ensureProp(P(path), type);
  p.fval = value;
  p.maxValue = 1e6f;
  p.minValue = -1e6f;
  return p;
}

inline void text(StateTree& tree, std::string_view path, std::string_view value) {
  tree.ensureProp(P(path), PropType::Text).sval = std::string(value);
}

// A live deck with `layers` main-side layers and `previewLayers` on its preview side.
inline void deck(StateTree& tree, int d, int layers, int previewLayers = -1, int mode = 0) {
  const std::string base = "compositor/decks/" + std::to_string(d);
  prop(tree, base + "/live", PropType::Bool, 1.f);
  prop(tree, base + "/mode", PropType::Option, float(mode));
  prop(tree, base + "/opacity", PropType::Float, 1.f);
  tree.ensureNode(P(base + "/layers"));
  for (int l = 0; l < layers; ++l) schema::declareLayer(tree, d, l, 0);
  if (previewLayers >= 0) {
    tree.ensureNode(P(base + "/preview/layers"));
    for (int l = 0; l < previewLayers; ++l) schema::declareLayer(tree, d, l, 1);
  }
}

// An effect stack holding `count` effects with the given plug-in ids.
inline void stack(StateTree& tree, int t, const std::vector<std::string>& plugins) {
  schema::resetEffectRack(tree, schema::targetEffectsPath(t));
  tree.setFloat(schema::effectCountPath(t), float(plugins.size()));
  for (std::size_t k = 0; k < plugins.size(); ++k) {
    Path slot = schema::targetEffectsPath(t);
    slot.push_back(keys::slots());
    slot.push_back(Seg(keys::index(int(k))));
    schema::declareSlot(tree, slot);
    slot.push_back(keys::plugin());
    tree.setText(slot, plugins[k]);
  }
}

inline UiArgEdit arg(std::string_view path, float v) { return UiArgEdit(P(path), v); }
inline UiArgEdit textArg(std::string_view path, std::string_view t) {
  UiArgEdit a(P(path), 0.f);
  a.text = std::string(t);
  a.isText = true;
  return a;
}

inline UiEdit fireEdit(std::string_view path, std::vector<UiArgEdit> args) {
  UiEdit e;
  e.kind = UiEditKind::fire;
  e.path = P(path);
  e.args = std::move(args);
  return e;
}

inline UiEdit setFloatEdit(std::string_view path, float v) {
  UiEdit e;
  e.kind = UiEditKind::setFloat;
  e.path = P(path);
  e.value = v;
  return e;
}

inline UiEdit setTextEdit(std::string_view path, std::string_view t) {
  UiEdit e;
  e.kind = UiEditKind::setText;
  e.path = P(path);
  e.text = std::string(t);
  return e;
}

inline UiEdit kindEdit(UiEditKind kind, std::string_view path, std::string_view t = {}) {
  UiEdit e;
  e.kind = kind;
  e.path = P(path);
  e.text = std::string(t);
  return e;
}

}  // namespace ovrak::testing
