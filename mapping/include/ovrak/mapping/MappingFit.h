#pragma once
// Fit modes and the small pure geometry helpers the mapping logic, the canvas
// and the shape editor share: rect remapping, outline rescaling and turning,
// bounds, the side drag of a rotated input rect, scale drags and snapping.
#include <optional>
#include <string_view>
#include <vector>

#include "ovrak/mapping/MappingTypes.h"
#include "ovrak/mapping/MaskOutline.h"

namespace ovrak::mapping {

enum class FitMode : int { Fit = 0, Fill = 1, Stretch = 2, OneToOne = 3 };

// "Fill", "Stretch", "1:1", and "Fit" for 0 and any other value.
std::string_view fitModeName(int mode);

struct CornerRect {
  float x0 = 0.f, y0 = 0.f, x1 = 0.f, y1 = 0.f;
  friend bool operator==(const CornerRect&, const CornerRect&) = default;
};

struct OriginRect {
  float x = 0.f, y = 0.f, w = 0.f, h = 0.f;
};

struct InputRect {
  float cx = 0.f, cy = 0.f, w = 0.f, h = 0.f, rot = 0.f;
};

struct Matrix2 {
  float m00 = 1.f, m01 = 0.f, m10 = 0.f, m11 = 1.f;
};

// The content placed by the fit mode, centred on the target.
CornerRect fitRect(const CornerRect& content, const CornerRect& target, int mode);
// The visible part of content w x h placed in a box; nothing when it covers the box.
std::optional<CornerRect> fittedContentRect(int mode, float w, float h, float boxW, float boxH);
// The largest box of the picture's proportions inside the rect, same centre.
OriginRect fitRectToAspect(const OriginRect& rect, float sx, float sy, float pictureW, float pictureH);
Vec2f remapPoint(const CornerRect& from, const CornerRect& to, Vec2f p);
// `selection` null: every point.
MaskOutline rescaleOutline(const MaskOutline& outline, const CornerRect& from, const CornerRect& to,
                           const std::vector<int>* selection = nullptr);
MaskOutline transformOutline(const MaskOutline& outline, Vec2f pivot, const Matrix2& m, Vec2f offset,
                             const std::vector<int>* selection = nullptr);
std::optional<Matrix2> rotationInAxes(Vec2f a, Vec2f b, float radians);
std::optional<CornerRect> selectionBounds(const MaskOutline& outline, const std::vector<int>& selection);
std::optional<CornerRect> outlineBounds(const MaskOutline& outline);
CornerRect unionRect(const CornerRect& a, const CornerRect& b);
InputRect dragInputRectSide(const InputRect& rect, int side, Vec2f point, float aspect, bool keepAspect,
                            bool fromCentre);
Vec2f dragScale(float reference, float current, bool uniform, bool fromCentre);
int alignedAxis(float a, float b);

struct SnapGuides {
  std::vector<float> x, y;
  void addRect(Vec2f min, Vec2f max);
};

struct SnapHit {
  float delta = 0.f;
  float target = 0.f;
};

std::optional<SnapHit> nearestSnap(const std::vector<float>& candidates, const std::vector<float>& probes,
                                   float threshold);

}  // namespace ovrak::mapping
