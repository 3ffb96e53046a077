#pragma once
// Projection-mapping slices drawn onto an output: the draw target, the cut
// level of a mask threshold and how one side of a slice's masks is gathered.
#include <string>

namespace ovrak {
namespace mapping {
struct MappingFeedMask;
}
using MappingPlanMask = mapping::MappingFeedMask;
}

namespace ovrak::engine {

struct SliceMaskSet;

// Where the slice pass draws: the framebuffer, its viewport, the canvas the
// slice meshes are laid out on (output pixels) and the mesh bank 0..7.
struct DrawTarget {
  unsigned framebuffer = 0;
  int viewportWidth = 0;
  int viewportHeight = 0;
  int canvasWidth = 0;
  int canvasHeight = 0;
  int meshBank = 0;
};

// The mask pictures a mask set is built from; the renderer's own answers
// come from its MaskTextures. Each call sets `pending` while the picture is
// still being prepared, and returns 0 while there is none to show.
class SliceMaskSource {
 public:
  virtual ~SliceMaskSource() = default;
  virtual unsigned image(const std::string& path, bool inverted, float threshold, bool& pending) = 0;
  virtual unsigned shape(int key, const std::string& outline, float width, float height, bool inverted,
                         bool& pending) = 0;
};

// One side of a slice's masks: the first min(count, 6) entries of `list`;
// shapes rastered at width x height under keys keyBase + i. Adds the pictures
// still pending to `pending`.
void buildSliceMaskSet(SliceMaskSource& source, const MappingPlanMask* list, int count, float shapeWidth,
                       float shapeHeight, int keyBase, SliceMaskSet& out, int& pending);

}  // namespace ovrak::engine
