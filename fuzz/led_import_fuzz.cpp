// Foreign LED layouts: SVG drawings and Open Fixture Library fixtures read
// from the raw input, then the trip through the tree of a rig holding what
// they accept.
#include <cstddef>
#include <cstdint>
#include <nlohmann/json.hpp>
#include <string>

#include "ovrak/StateTree.h"
#include "ovrak/led/Importers.h"
#include "ovrak/led/RigJson.h"
#include "ovrak/led/RigTree.h"
#include "ovrak/led/SvgLayout.h"

namespace {

void lifRoundTrip(const zorp::led::Rig& rig) {
  ovrak::StateTree tree;
  led_ent::rigToTree(tree, rig);
  const nlohmann::json first = led_ent::rigDocFromTree(tree);
  ovrak::StateTree again;
  led_ent::rigDocToTree(again, first);
  if (led_ent::rigDocFromTree(again) != first) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  zorp::led::Messages messages;
  zorp::led::Rig rig;
  rig.models = zorp::led::readSvgLayout(text, {0.0254 / 96, 1.0 / 60, 0, "WS2812B"}, messages);
  if (rig.models.size() > 64) rig.models.resize(64);
  for (const zorp::led::Model& m : rig.models)
    if (m.kind != 0 || m.pixelType != "WS2812B") __builtin_trap();
  lifRoundTrip(rig);
  const nlohmann::json doc = nlohmann::json::parse(text, nullptr, false);
  if (doc.is_discarded()) return 0;
  const auto ofl = zorp::led::importOpenFixtureLibrary(doc, {}, messages);
  if (!ofl) return 0;
  if (ofl->pixelCount < 1 || ofl->pixelCount > zorp::led::kMaxOflPixels || ofl->pixelType.layout.empty())
    __builtin_trap();
  zorp::led::Rig imported;
  imported.pixelTypes.push_back(ofl->pixelType);
  imported.models.push_back(ofl->model);
  lifRoundTrip(imported);
  return 0;
}
