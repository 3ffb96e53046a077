#pragma once
// The pool through which the engine hands pictures to the interface: as far
// as the engine part drives it (enabled flag, preview pacing, clean-up).
#include "ovrak/PreviewPacing.h"

namespace ovrak::engine {

// Engine thread, except `enabled`, which the top-level object sets before start.
class PublishPool {
 public:
  bool enabled = false;  // an interface exists to consume pictures
  ThumbRateGovernor governor;
  SurfaceTable surfaces;

  // Frees what acknowledgements showed consumed; needs the engine context.
  void collectRetired() {}
  // Deletes every GL object of the pool; needs the engine context.
  void releaseAll() {}
};

}  // namespace ovrak::engine
