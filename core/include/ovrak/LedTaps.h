#pragma once
// The sample points of an LED rig as the LED logic posts them to the engine:
// immutable once posted, shared by pointer.
#include <cstdint>
#include <memory>
#include <vector>

namespace ovrak {

// One sample point; also the vertex format of the engine's tap program.
struct LedTap {
  float x = 0.f, y = 0.f;    // sample position, canvas pixels
  float fx = 0.f, fy = 0.f;  // footprint extent, canvas pixels
  // Bits 0..3 filter (0 nearest, 2 footprint grid, 3 4 x 4 grid, else bilinear);
  // 16: position from (u, v) in the group's rect; 32: wrap around the picture.
  std::uint32_t mode = 1;
  float u = 0.f, v = 0.f;    // position as fractions of the group's rect
  std::uint32_t group = 0;
};
static_assert(sizeof(LedTap) == 32);

inline constexpr std::uint32_t kLedTapFromRect = 16;
inline constexpr std::uint32_t kLedTapWrap = 32;

// A rig rectangle over one deck's picture.
struct LedTapGroup {
  std::int32_t deck = 0;
  std::int32_t fit = 2;  // 0 fit, 1 fill, 2 stretch, 3 native; others stretch
  float rectCx = 0.f, rectCy = 0.f;  // canvas pixels
  float rectW = 0.f, rectH = 0.f;
  float rotation = 0.f;  // degrees
  float opacity = 1.f;
  float canvasWidth = 0.f, canvasHeight = 0.f;  // the area the picture is placed into
  // Where the rectangle's input masks come from: the mapping slot, the slice
  // index (>= 0) or ~placement index (< 0), and how many masks it has.
  std::int32_t slot = -1;
  std::int32_t key = -1;
  std::int32_t maskCount = 0;
};

struct LedTapList {
  std::uint64_t identity = 0;  // new for every list
  std::vector<LedTapGroup> groups;
  std::vector<LedTap> taps;
};

}  // namespace ovrak
