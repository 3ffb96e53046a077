#pragma once
// Faces masks name faces of a linear warp by id in a short text; these are the
// rules of such texts, the outline of the named faces, and the freehand lasso
// that picks the vertices of a new face. Pure functions.
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "ovrak/mapping/MappingTypes.h"
#include "ovrak/mapping/MaskOutline.h"

namespace ovrak::mapping {

// Runs of digits are ids (clamped to 1000000000); sorted, without repeats.
std::vector<int> parseFaceIds(std::string_view text);
// Joined by ", " in list order.
std::string faceIdsText(const std::vector<int>& ids);
// Sorted, without repeats or negatives, joined by ",".
std::string faceIdsKey(std::vector<int> ids);
// The ids, in list order, that name no usable face.
std::vector<int> missingFaceIds(const WarpGeom& geom, const std::vector<int>& ids);
// Input side: unit-square places; output side: canvas places over the canvas size.
bool facePolygons(const WarpGeom& geom, const std::vector<int>& ids, bool outputSide, float width, float height,
                  OutlinePolys& out);
// The polys text of the named faces, or an empty text.
std::string facesOutline(const WarpGeom& geom, std::string_view text, bool outputSide, float width, float height);

class FaceLasso {
 public:
  void addPoint(Vec2f p, float minDistance);
  bool contains(Vec2f q) const;
  void pick(const std::vector<std::pair<int, Vec2f>>& handles);
  int faceSize(bool triangleAllowed) const;
  std::vector<int> faceRefs(bool triangleAllowed) const;

  std::vector<Vec2f> polygon;
  std::vector<int> picked;
};

}  // namespace ovrak::mapping
