#include "ovrak/engine/BlendMode.h"

#include <array>

namespace ovrak::engine {

std::string_view layerBlendModeName(int mode) {
  static constexpr std::array<std::string_view, kLayerBlendModeCount> kNames = {
      "Over",        "Darken",       "Multiply",   "Color Burn", "Linear Burn", "Lighten",
      "Screen",      "Color Dodge",  "Add",        "Overlay",    "Soft Light",  "Hard Light",
      "Vivid Light", "Linear Light", "Pin Light",  "Difference", "Exclusion",   "Subtract",
      "Divide",      "To Black",     "Mask",       "Mask Inverted"};
  if (mode < 0 || mode >= kLayerBlendModeCount) return kNames[0];
  return kNames[static_cast<std::size_t>(mode)];
}

}  // namespace ovrak::engine
