#pragma once
// A reference to one picture the interface can draw: a kind and an index.
#include <cstdint>

namespace ovrak {

enum class UiFrameSurface : std::uint8_t {
  Composition = 1,  // the picture output 0 shows
  Output = 4,       // the picture of output n
  Generator = 8,    // the picture of a generator slot
};

struct UiFrameSurfaceRef {
  UiFrameSurface kind = UiFrameSurface::Composition;
  std::int32_t index = 0;
  friend bool operator==(const UiFrameSurfaceRef&, const UiFrameSurfaceRef&) = default;
};

}  // namespace ovrak
