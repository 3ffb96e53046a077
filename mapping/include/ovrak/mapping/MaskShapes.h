#pragma once
// The preset figures of shape masks, fitted into a target so that round
// figures stay round in pixels, and the kind of a dropped mask file.
// Pure functions.
#include <string_view>
#include <utility>
#include <vector>

#include "ovrak/mapping/MappingFit.h"
#include "ovrak/mapping/MaskOutline.h"

namespace ovrak::mapping {

inline constexpr int kPresetShapeCount = 16;

// The display name; "?" outside 0..15.
std::string_view shapeName(int index);
// The figure in its own coordinates; the Rectangle outside 0..15.
MaskOutline unitShape(int index);
// The figure fitted into the target, sx and sy the pixel size of the space.
MaskOutline presetShape(int index, const CornerRect& target, float sx, float sy);
MaskOutline regularPolygon(int corners, float startDegrees, float innerRadius);
MaskOutline roundedRect(const CornerRect& rect, float rx, float ry);
MaskOutline polygonOutline(const std::vector<std::pair<float, float>>& corners);
// 0 a picture (png, jpg, jpeg), 1 an outline (svg), 2 neither.
int maskFileKind(std::string_view path);

}  // namespace ovrak::mapping
