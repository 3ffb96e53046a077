#pragma once
// Two questions the interface asks: is a property bound at all, and which
// published picture shows an output. Stateless; any thread.
#include <array>
#include <cstdint>

#include "ovrak/StateTree.h"
#include "ovrak/UiFrameSurface.h"

namespace ovrak {

// True when any of the property's binding slots holds a source.
bool anyBound(const std::array<PathId, kBindSlots>& binds);

namespace ui {
// Output 0 shows the composition; output n its own picture.
FrameSurfaceId outputSurface(std::int32_t output);
}  // namespace ui

}  // namespace ovrak
