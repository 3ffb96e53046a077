#pragma once
// The inputs of the compositor's masking and effect passes: the auto mask, the
// built-in four-slot effect rack and what a layer or a pass hands over. Plain
// records, filled and read on the engine thread.
#include <array>
#include <cstdint>

#include "ovrak/engine/CompositorPlan.h"

namespace ovrak::engine {

// Keys out a layer's dark parts by luma; only its alpha changes.
struct AutoMask {
  bool on = false;
  float threshold = 0.1f;  // luma below it keys to transparent
  float softness = 0.05f;  // half-width of the smoothstep knee
};

// The rack's effect ids ("uEffect"); append-only. Feedback is handled by the
// pass itself and never reaches the program as an id.
enum class FxEffect : std::int32_t {
  None = 0,
  Kaleido = 1,
  Mirror = 2,
  Wave = 3,
  Pixelate = 4,
  Shake = 5,
  Edge = 6,
  Posterize = 7,
  Invert = 8,
  Threshold = 9,
  ChromaShift = 10,
  Feedback = 11,
};

inline constexpr int kFxSlots = 4;
inline constexpr int kFxEffectCount = 12;

// One rack: four slots in order, and the rack's clock in seconds.
struct FxRackParams {
  std::array<std::int32_t, kFxSlots> effect{};
  std::array<float, kFxSlots> amount{};
  std::array<float, kFxSlots> character{0.5f, 0.5f, 0.5f, 0.5f};
  float time = 0.f;
};

// What the deck and layer rendering hands over per layer.
struct LayerFxInput {
  float opacity = 1.f;
  unsigned maskTexture = 0;
  float maskOpacity = 1.f;
  AutoMask autoMask;
  float hue = 0.f;  // degrees
  float saturation = 1.f;
  PaletteDraw palette;
  FxRackParams rack;
};

// The input of Renderer::runFxPass.
struct FxParams {
  unsigned content = 0;
  bool premultiplied = false;  // content and history premultiplied (a deck pass)
  unsigned mask = 0;           // 0 = none
  float maskOpacity = 1.f;
  AutoMask autoMask;
  float hue = 0.f;  // degrees
  float saturation = 1.f;
  PaletteDraw palette;
  float contentOpacity = 1.f;
  const FxRackParams* rack = nullptr;  // null = an empty rack
};

// True when any id is 1..11 (Feedback included).
bool anyFxEffect(const std::array<std::int32_t, kFxSlots>& effects);
// True when the hue is a whole number of turns (within 0.05 degrees) and the saturation 1 (within 0.001).
bool isNeutralColour(float hue, float saturation);

}  // namespace ovrak::engine
