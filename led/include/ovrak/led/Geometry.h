#pragma once
// A model's pixels in wiring order, in metres, and their placement on the canvas.
// Pure functions: no state, no failure other than an empty result.
#include <array>
#include <cstdint>
#include <utility>
#include <vector>

#include "ovrak/led/Rig.h"

namespace zorp::led {

struct ModelPixels {
  std::vector<ModelPoint> positions;
  std::vector<double> along;
  std::vector<std::pair<double, double>> uv;
  double pitch = 0;
};

struct PathPixels {
  std::vector<ModelPoint> positions;
  std::vector<double> along;
  double pitch = 0;
  double length = 0;
};

struct GridPixels {
  std::vector<ModelPoint> positions;
  std::vector<std::pair<std::int32_t, std::int32_t>> cells;  // column, row
  std::int32_t columns = 0, rows = 0;
};

ModelPixels modelPixels(const Model& model);
std::int32_t modelPixelCount(const Model& model);
ModelPixels generatePixels(const Model& model);
GridPixels gridPixels(const Model::Grid& grid, double spacing);
std::vector<std::int32_t> wiringOrder(std::int32_t columns, std::int32_t rows, const GridWiring& wiring);
PathPixels pathPixels(const std::vector<CubicSegment>& path, std::int32_t count, double spacing, double inset);
std::vector<std::array<double, 2>> flattenPath(const std::vector<CubicSegment>& path, double tolerance);
std::vector<ModelPoint> placePixels(const ModelPixels& pixels, const Transform& transform);
Model toPointsModel(const Model& model);
// Paths the drawing tools build, in metres; angles in degrees from +x towards +y.
// An empty path means no shape.
using Point2 = std::array<double, 2>;
std::vector<CubicSegment> linePoints(Point2 from, Point2 to);
std::vector<CubicSegment> polylineSegments(const std::vector<Point2>& points);
// Pieces of at most a quarter turn; a negative sweep runs the other way.
std::vector<CubicSegment> arcSegments(Point2 centre, double radius, double startDeg, double endDeg);
std::vector<CubicSegment> circleSegments(Point2 centre, double radius, double startDeg);
// The radius grows linearly with the angle; pieces of at most an eighth of a turn.
std::vector<CubicSegment> spiralSegments(Point2 centre, double r0, double r1, double turns, double startDeg);
// The points that keep the line within `tolerance` (Ramer-Douglas-Peucker).
std::vector<Point2> simplifyPolyline(const std::vector<Point2>& points, double tolerance);
// A Catmull-Rom path through the simplified points.
std::vector<CubicSegment> smoothStroke(const std::vector<Point2>& points, double tolerance);
Point2 segmentPoint(const CubicSegment& s, double t);
inline double halfSpan(double pitch) { return pitch > 0 ? pitch / 2 : 0; }

}  // namespace zorp::led
