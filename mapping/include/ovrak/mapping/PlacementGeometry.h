#pragma once
// Where an LED fixture placement lands: standalone in metres on the canvas,
// or as a child inside a slice's input rect; and the same placement solved
// again for another parent so that its pixels stay put. Pure, in double.
#include <utility>

namespace ovrak::mapping {

struct Placement {
  double x = 0, y = 0;  // metres (standalone) or fractions of the parent rect (child)
  double rot = 0;       // degrees
  double sx = 1, sy = 1;
  bool mirror = false;
};

struct SolvedPlacement {
  Placement placement;
  bool rounded = false;  // the numbers only approximate the pose, or nothing could be solved
};

struct SliceRect {
  double cx = 0, cy = 0, w = 0, h = 0, rot = 0;
};

struct Mat2 {
  double a = 1, b = 0, c = 0, d = 1;  // rows (a, b) and (c, d)
};

struct PlacementPoint {
  double x = 0, y = 0;
};

struct ScaledRotation {
  double g = 0, s1 = 0, s2 = 0;
  bool rounded = false;
};

PlacementPoint childPlacementToRectUv(const Placement& p, PlacementPoint q);
PlacementPoint rectUvToCanvas(const SliceRect& r, PlacementPoint uv);
PlacementPoint childPlacementToCanvas(const Placement& p, const SliceRect& r, PlacementPoint q);
PlacementPoint standalonePlacementToCanvas(const Placement& p, double pixelsPerMetre, PlacementPoint q);
PlacementPoint canvasToRectUv(const SliceRect& r, PlacementPoint p);
bool isDegenerateRect(const SliceRect& r);
PlacementPoint childPlacementScale(const Placement& p, const SliceRect& r, double pixelsPerMetre);
Mat2 childPlacementJacobian(const Placement& p, const SliceRect& r);
ScaledRotation decomposeScaledRotation(const Mat2& m, double hintDegrees);
SolvedPlacement placementFromCanvasFrame(PlacementPoint origin, const Mat2& j, bool mirror, const SliceRect& r,
                                         double hintDegrees);
SolvedPlacement reparentPlacement(const Placement& p, const SliceRect& from, const SliceRect& to);
SolvedPlacement standaloneToChild(const Placement& p, double pixelsPerMetre, const SliceRect& r);
SolvedPlacement childToStandalone(const Placement& p, const SliceRect& r, double pixelsPerMetre);

}  // namespace ovrak::mapping
