#include "ovrak/mapping/MaskShapes.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <string>

namespace ovrak::mapping {
namespace {

constexpr double kShapePi = 3.14159265358979323846;

OutlinePoint shCurved(float x, float y, float ix, float iy, float ox, float oy) {
  return OutlinePoint{x, y, true, ix, iy, ox, oy};
}

bool shKeepsProportions(int index) {
  switch (index) {
    case 3: case 4: case 6: case 7: case 8: case 9: case 10: case 13:
      return true;
    default:
      return false;
  }
}

}  // namespace

std::string_view shapeName(int index) {
  static constexpr std::string_view kNames[kPresetShapeCount] = {
      "Rectangle", "Rounded", "Ellipse", "Circle", "Triangle", "Diamond", "Pentagon", "Hexagon",
      "Octagon",   "Star",    "Cross",   "Arrow",  "Chevron",  "Heart",   "Trapezoid", "Parallelogram"};
  return index >= 0 && index < kPresetShapeCount ? kNames[index] : std::string_view("?");
}

MaskOutline polygonOutline(const std::vector<std::pair<float, float>>& corners) {
  MaskOutline out;
  out.reserve(corners.size());
  for (const auto& [x, y] : corners) out.push_back(OutlinePoint{x, y});
  return out;
}

MaskOutline regularPolygon(int corners, float startDegrees, float innerRadius) {
  MaskOutline out;
  if (corners <= 0) return out;
  const int count = innerRadius > 0.f ? 2 * corners : corners;
  for (int i = 0; i < count; ++i) {
    const double t = (double(i) * 360.0 / count + startDegrees) * kShapePi / 180.0;
    const double r = innerRadius > 0.f && i % 2 == 1 ? innerRadius : 1.0;
    out.push_back(OutlinePoint{float(std::cos(t) * r), float(std::sin(t) * r)});
  }
  return out;
}

MaskOutline roundedRect(const CornerRect& r, float rx, float ry) {
  rx = std::clamp(rx, 0.f, std::max(0.f, (r.x1 - r.x0) / 2.f));
  ry = std::clamp(ry, 0.f, std::max(0.f, (r.y1 - r.y0) / 2.f));
  const float kx = 0.5522848f * rx, ky = 0.5522848f * ry;
  return {
      shCurved(r.x0 + rx, r.y0, -kx, 0, kx, 0), shCurved(r.x1 - rx, r.y0, -kx, 0, kx, 0),
      shCurved(r.x1, r.y0 + ry, 0, -ky, 0, ky), shCurved(r.x1, r.y1 - ry, 0, -ky, 0, ky),
      shCurved(r.x1 - rx, r.y1, kx, 0, -kx, 0), shCurved(r.x0 + rx, r.y1, kx, 0, -kx, 0),
      shCurved(r.x0, r.y1 - ry, 0, ky, 0, -ky), shCurved(r.x0, r.y0 + ry, 0, ky, 0, -ky),
  };
}

MaskOutline unitShape(int index) {
  constexpr float k = 0.2761424f;
  constexpr float third = 1.f / 3.f, twoThirds = 2.f / 3.f;
  switch (index) {
    case 1:
      return roundedRect({0, 0, 1, 1}, 0.2f, 0.2f);
    case 2:
    case 3:
      return {shCurved(0.5f, 0, -k, 0, k, 0), shCurved(1, 0.5f, 0, -k, 0, k), shCurved(0.5f, 1, k, 0, -k, 0),
              shCurved(0, 0.5f, 0, k, 0, -k)};
    case 4:
      return regularPolygon(3, 90.f, 0.f);
    case 5:
      return polygonOutline({{0.5f, 0}, {1, 0.5f}, {0.5f, 1}, {0, 0.5f}});
    case 6:
      return regularPolygon(5, 90.f, 0.f);
    case 7:
      return regularPolygon(6, 0.f, 0.f);
    case 8:
      return regularPolygon(8, 22.5f, 0.f);
    case 9:
      return regularPolygon(5, 90.f, 0.382f);
    case 10:
      return polygonOutline({{third, 0}, {twoThirds, 0}, {twoThirds, third}, {1, third}, {1, twoThirds},
                             {twoThirds, twoThirds}, {twoThirds, 1}, {third, 1}, {third, twoThirds}, {0, twoThirds},
                             {0, third}, {third, third}});
    case 11:
      return polygonOutline({{0, 0.3f}, {0.6f, 0.3f}, {0.6f, 0}, {1, 0.5f}, {0.6f, 1}, {0.6f, 0.7f}, {0, 0.7f}});
    case 12:
      return polygonOutline({{0, 0}, {0.5f, 0}, {1, 0.5f}, {0.5f, 1}, {0, 1}, {0.5f, 0.5f}});
    case 13:
      return {OutlinePoint{0.5f, 0}, shCurved(1, 0.68f, 0, -0.3f, 0, 0.18f), shCurved(0.75f, 1, 0.14f, 0, -0.14f, 0),
              OutlinePoint{0.5f, 0.82f}, shCurved(0.25f, 1, 0.14f, 0, -0.14f, 0),
              shCurved(0, 0.68f, 0, 0.18f, 0, -0.3f)};
    case 14:
      return polygonOutline({{0, 0}, {1, 0}, {0.75f, 1}, {0.25f, 1}});
    case 15:
      return polygonOutline({{0, 0}, {0.75f, 0}, {1, 1}, {0.25f, 1}});
    default:
      return polygonOutline({{0, 0}, {1, 0}, {1, 1}, {0, 1}});
  }
}

MaskOutline presetShape(int index, const CornerRect& target, float sx, float sy) {
  if (!(sx > 0.f)) sx = 1.f;
  if (!(sy > 0.f)) sy = 1.f;
  CornerRect t = target;
  if (index == 1) {
    const float r = 0.2f * std::min(std::abs(sy * t.y1 - sy * t.y0), std::abs(sx * t.x1 - sx * t.x0));
    return roundedRect(t, r / sx, r / sy);
  }
  const MaskOutline unit = unitShape(index);
  const std::optional<CornerRect> bounds = outlineBounds(unit);
  if (shKeepsProportions(index)) {
    float aspect = 1.f;
    if (bounds && bounds->y1 - bounds->y0 > 0.f) aspect = (bounds->x1 - bounds->x0) / (bounds->y1 - bounds->y0);
    if (aspect > 0.f) {
      const float cx = (sx * t.x0 + sx * t.x1) / 2.f, cy = (sy * t.y0 + sy * t.y1) / 2.f;
      const float w = std::abs(sx * t.x1 - sx * t.x0), h = std::abs(sy * t.y1 - sy * t.y0);
      float bw = w, bh = h;
      if (aspect > 1e-9f) {
        const float kk = std::min(h, w / aspect);
        bw = kk * aspect;
        bh = kk;
      }
      t = CornerRect{(cx - bw / 2.f) / sx, (cy - bh / 2.f) / sy, (cx + bw / 2.f) / sx, (cy + bh / 2.f) / sy};
    }
  }
  const MaskOutline normalised = bounds ? rescaleOutline(unit, *bounds, CornerRect{0, 0, 1, 1}) : unit;
  return rescaleOutline(normalised, CornerRect{0, 0, 1, 1}, t);
}

int maskFileKind(std::string_view path) {
  const std::size_t dot = path.rfind('.');
  const std::size_t sep = path.find_last_of("/\\");
  if (dot == std::string_view::npos || (sep != std::string_view::npos && dot < sep)) return 2;
  std::string ext(path.substr(dot + 1));
  for (char& c : ext) c = char(std::tolower(static_cast<unsigned char>(c)));
  if (ext == "png" || ext == "jpg" || ext == "jpeg") return 0;
  return ext == "svg" ? 1 : 2;
}

}  // namespace ovrak::mapping
