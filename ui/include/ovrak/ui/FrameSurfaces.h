#pragma once
// The engine pictures of one interface frame as the windows see them: the
// texture published in each slot, and the request table while the shell
// renders (null otherwise: a window then only looks its picture up).
#include <cstdint>

#include "ovrak/UiFrameSurface.h"

namespace ovrak::ui {

struct FrameSurfaceTable {
  const std::uint32_t* textures = nullptr;  // kSurfaceSlots entries, 0 = none
  FrameRequestTable* requests = nullptr;

  // Asks for the picture (when a request table is exposed) and returns the
  // texture last published for it, 0 when none or the id has no slot.
  std::uint32_t take(FrameSurfaceId id, FrameSurfaceRequest request) const {
    const int slot = frameSurfaceSlot(id);
    if (slot < 0) return 0;
    if (requests) requestFrameSurface(*requests, id, request);
    return textures ? textures[slot] : 0;
  }
};

}  // namespace ovrak::ui
