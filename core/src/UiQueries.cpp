#include "ovrak/UiQueries.h"

namespace ovrak {

bool anyBound(const std::array<PathId, kBindSlots>& binds) {
  for (PathId id : binds)
    if (id.value != 0) return true;
  return false;
}

namespace ui {
UiFrameSurfaceRef outputSurface(std::int32_t output) {
  if (output == 0) return {UiFrameSurface::Composition, 0};
  return {UiFrameSurface::Output, output};
}
}  // namespace ui

}  // namespace ovrak
