// LED rig documents and library items: the readers, then the patch, the plan
// and the trip through the tree of whatever they accept; the range, layout
// and CSV point texts on the raw input.
#include <cstddef>
#include <cstdint>
#include <nlohmann/json.hpp>
#include <string>

#include "ovrak/StateTree.h"
#include "ovrak/led/Importers.h"
#include "ovrak/led/OutputPlan.h"
#include "ovrak/led/RigJson.h"
#include "ovrak/led/RigTree.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  std::vector<zorp::led::PixelRange> ranges;
  std::string error;
  zorp::led::parseRanges(text, ranges, error);
  if (auto layout = zorp::led::parseChannelLayout(text)) {
    if (zorp::led::parseChannelLayout(zorp::led::channelLayoutText(*layout)) != layout) __builtin_trap();
  }
  zorp::led::Messages messages;
  if (zorp::led::readCsvPoints(text, messages).size() > static_cast<std::size_t>(zorp::led::kMaxCsvPoints))
    __builtin_trap();
  const nlohmann::json doc = nlohmann::json::parse(text, nullptr, false);
  if (doc.is_discarded()) return 0;
  if (auto kit = zorp::led::readKit(doc, messages)) zorp::led::writeKit(*kit);
  zorp::led::readPixelType(doc, &error);
  zorp::led::readProfile(doc, &error);
  zorp::led::readModel(doc, messages);
  auto rig = zorp::led::readRig(doc, messages);
  if (!rig) return 0;
  const zorp::led::Library library = zorp::led::Library::builtin();
  const led_ent::Patch patch = led_ent::validateRig(*rig, library);
  if (patch.pixelCount > zorp::led::kMaxPixels || patch.order.size() != static_cast<std::size_t>(patch.pixelCount))
    __builtin_trap();
  led_ent::OutputPlan plan;
  led_ent::bakeRig(plan, *rig, patch, library);
  led_ent::SampleFrame samples;
  samples.resize(plan.pixelCount);
  std::vector<led_ent::UniverseFrame> frames;
  led_ent::computeFrame(plan, samples, {}, nullptr, 0.0, frames);
  ovrak::StateTree tree;
  led_ent::rigToTree(tree, *rig);
  const nlohmann::json first = led_ent::rigDocFromTree(tree);
  ovrak::StateTree again;
  led_ent::rigDocToTree(again, first);
  if (led_ent::rigDocFromTree(again) != first) __builtin_trap();
  return 0;
}
