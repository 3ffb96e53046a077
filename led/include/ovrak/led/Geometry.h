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
// A path of one straight segment, in metres.
std::vector<CubicSegment> linePoints(std::array<double, 2> from, std::array<double, 2> to);
inline double halfSpan(double pitch) { return pitch > 0 ? pitch / 2 : 0; }

}  // namespace zorp::led
