#pragma once
// The compositor's layer blend modes: the value is the blend program's
// "uBlendMode"; any value outside 0..21 blends as Over.
#include <cstdint>
#include <string_view>

namespace ovrak::engine {

enum class LayerBlendMode : std::int32_t {
  Over = 0,
  Darken = 1,
  Multiply = 2,
  ColorBurn = 3,
  LinearBurn = 4,
  Lighten = 5,
  Screen = 6,
  ColorDodge = 7,
  Add = 8,
  Overlay = 9,
  SoftLight = 10,
  HardLight = 11,
  VividLight = 12,
  LinearLight = 13,
  PinLight = 14,
  Difference = 15,
  Exclusion = 16,
  Subtract = 17,
  Divide = 18,
  ToBlack = 19,
  Mask = 20,
  MaskInverted = 21,
};

inline constexpr int kLayerBlendModeCount = 22;

// The name the user interface shows for a mode value; "Over" for values outside the list.
std::string_view layerBlendModeName(int mode);

// The compositor's GLSL `layerBlend (mode, backdrop, layer texel, opacity)`
// with its helpers, for programs that blend as a layer does (no version line).
std::string_view layerBlendGlsl();

}  // namespace ovrak::engine
