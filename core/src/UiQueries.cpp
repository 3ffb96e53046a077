#include "ovrak/UiQueries.h"

namespace ovrak {

bool anyBound(const std::array<PathId, kBindSlots>& binds) {
  for (PathId id : binds)
    if (id.value != 0) return true;
  return false;
}

namespace ui {
FrameSurfaceId outputSurface(std::int32_t output) {
  if (output == 0) return {UiFrameSurface::Composition, 0};
  return {UiFrameSurface::Output, std::uint32_t(output)};
}
}  // namespace ui

}  // namespace ovrak
