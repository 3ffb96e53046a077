#pragma once
// Drawn mask outlines: one closed contour of corners and Bezier curve points
// in fractions of the masked area (y up), with their three text forms: the
// points JSON form, the polys JSON form and SVG files. Pure functions.
#include <string>
#include <string_view>
#include <vector>

#include "ovrak/mapping/MappingTypes.h"

namespace ovrak::mapping {

inline constexpr int kMaxOutlinePoints = 256;

struct OutlinePoint {
  float x = 0.f, y = 0.f;
  bool curve = false;
  float inX = 0.f, inY = 0.f;    // incoming handle, relative to the point
  float outX = 0.f, outY = 0.f;  // outgoing handle, relative to the point
  friend bool operator==(const OutlinePoint&, const OutlinePoint&) = default;
};

using MaskOutline = std::vector<OutlinePoint>;
using OutlinePolys = std::vector<std::vector<Vec2f>>;

struct OutlineSegment {
  Vec2f p0, c0, c1, p1;
  bool line = true;
};

MaskOutline defaultOutline();
// Segment i runs from point i to point i + 1, indexes wrapping both ways.
OutlineSegment outlineSegment(const MaskOutline& outline, int i);
Vec2f bezierPoint(const OutlineSegment& s, float t);
// The new point's index, or -1 with nothing changed.
int insertOutlinePoint(MaskOutline& outline, int i, float t);
void setPointCurve(MaskOutline& outline, int i, bool on);

// Readers leave their target unchanged when they fail.
std::string pointsJson(const MaskOutline& outline);
bool parseOutline(std::string_view text, MaskOutline& outline);
std::string polysJson(const OutlinePolys& polys);
bool isPolysText(std::string_view text);
bool parsePolys(std::string_view text, OutlinePolys& polys);
std::string writeSvgOutline(const MaskOutline& outline, float width, float height);
bool readSvgOutline(std::string_view svg, MaskOutline& outline);

}  // namespace ovrak::mapping
