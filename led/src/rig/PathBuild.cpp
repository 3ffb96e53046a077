// Paths from drawn shapes: lines, polylines, arcs, circles, spirals and
// smoothed strokes, as lists of cubic segments.
#include <algorithm>
#include <cmath>
#include <utility>

#include "ovrak/led/Geometry.h"

namespace zorp::led {

namespace {

constexpr double kPbPi = 3.14159265358979323846;

Point2 pbAdd(Point2 a, Point2 b, double k = 1) { return {a[0] + k * b[0], a[1] + k * b[1]}; }

double pbDistanceToPiece(Point2 p, Point2 a, Point2 b) {
  const double dx = b[0] - a[0], dy = b[1] - a[1];
  const double len2 = dx * dx + dy * dy;
  double t = len2 > 0 ? ((p[0] - a[0]) * dx + (p[1] - a[1]) * dy) / len2 : 0;
  t = std::fmin(std::fmax(t, 0.0), 1.0);
  return std::hypot(p[0] - (a[0] + t * dx), p[1] - (a[1] + t * dy));
}

}  // namespace

std::vector<CubicSegment> linePoints(Point2 from, Point2 to) { return {CubicSegment{from, from, to, to}}; }

std::vector<CubicSegment> polylineSegments(const std::vector<Point2>& points) {
  std::vector<CubicSegment> out;
  for (std::size_t i = 1; i < points.size(); ++i) out.push_back({points[i - 1], points[i - 1], points[i], points[i]});
  return out;
}

std::vector<CubicSegment> arcSegments(Point2 centre, double radius, double startDeg, double endDeg) {
  const double sweep = (endDeg - startDeg) * kPbPi / 180.0;
  if (sweep == 0 || !(radius > 0)) return {};
  const int n = std::max(1, static_cast<int>(std::ceil(std::abs(sweep) / (kPbPi / 2) - 1e-9)));
  const double piece = sweep / n;
  const double k = 4.0 / 3.0 * std::tan(piece / 4) * radius;
  std::vector<CubicSegment> out;
  out.reserve(static_cast<std::size_t>(n));
  double a0 = startDeg * kPbPi / 180.0;
  for (int i = 0; i < n; ++i) {
    const double a1 = a0 + piece;
    const Point2 p0 = pbAdd(centre, {std::cos(a0), std::sin(a0)}, radius);
    const Point2 p1 = pbAdd(centre, {std::cos(a1), std::sin(a1)}, radius);
    out.push_back({p0, pbAdd(p0, {-std::sin(a0), std::cos(a0)}, k), pbAdd(p1, {std::sin(a1), -std::cos(a1)}, k), p1});
    a0 = a1;
  }
  return out;
}

std::vector<CubicSegment> circleSegments(Point2 centre, double radius, double startDeg) {
  return arcSegments(centre, radius, startDeg, startDeg + 360);
}

std::vector<CubicSegment> spiralSegments(Point2 centre, double r0, double r1, double turns, double startDeg) {
  const double total = turns * 2 * kPbPi;
  if (!(total > 0)) return {};
  const int n = std::max(1, static_cast<int>(std::ceil(total / (kPbPi / 4))));
  const double h = startDeg * kPbPi / 180.0, v = (r1 - r0) / total, g = total / n / 3;
  auto at = [&](double th) {
    const double r = r0 + th * v;
    return std::pair<Point2, Point2>{
        pbAdd(centre, {std::cos(th + h), std::sin(th + h)}, r),
        {v * std::cos(th + h) - r * std::sin(th + h), v * std::sin(th + h) + r * std::cos(th + h)}};
  };
  std::vector<CubicSegment> out;
  out.reserve(static_cast<std::size_t>(n));
  for (int i = 0; i < n; ++i) {
    const auto [p0, d0] = at(i * total / n);
    const auto [p1, d1] = at((i + 1) * total / n);
    out.push_back({p0, pbAdd(p0, d0, g), pbAdd(p1, d1, -g), p1});
  }
  return out;
}

std::vector<Point2> simplifyPolyline(const std::vector<Point2>& points, double tolerance) {
  if (points.size() < 3) return points;
  std::vector<char> kept(points.size(), 0);
  kept.front() = kept.back() = 1;
  std::vector<std::pair<std::size_t, std::size_t>> stack{{0, points.size() - 1}};
  while (!stack.empty()) {
    const auto [a, b] = stack.back();
    stack.pop_back();
    if (b <= a + 1) continue;
    std::size_t far = a + 1;
    double best = -1;
    for (std::size_t k = a + 1; k < b; ++k) {
      const double d = pbDistanceToPiece(points[k], points[a], points[b]);
      if (d > best) best = d, far = k;
    }
    if (best > tolerance) {
      kept[far] = 1;
      stack.push_back({a, far});
      stack.push_back({far, b});
    }
  }
  std::vector<Point2> out;
  for (std::size_t i = 0; i < points.size(); ++i)
    if (kept[i]) out.push_back(points[i]);
  return out;
}

std::vector<CubicSegment> smoothStroke(const std::vector<Point2>& points, double tolerance) {
  const std::vector<Point2> q = simplifyPolyline(points, tolerance);
  const auto m = static_cast<std::ptrdiff_t>(q.size());
  auto Q = [&q, m](std::ptrdiff_t i) { return q[static_cast<std::size_t>(std::clamp<std::ptrdiff_t>(i, 0, m - 1))]; };
  std::vector<CubicSegment> out;
  for (std::ptrdiff_t i = 1; i < m; ++i) {
    const Point2 a = Q(i - 1), b = Q(i);
    const Point2 c1 = {a[0] + (b[0] - Q(i - 2)[0]) / 6, a[1] + (b[1] - Q(i - 2)[1]) / 6};
    const Point2 c2 = {b[0] - (Q(i + 1)[0] - a[0]) / 6, b[1] - (Q(i + 1)[1] - a[1]) / 6};
    out.push_back({a, c1, c2, b});
  }
  return out;
}

Point2 segmentPoint(const CubicSegment& s, double t) {
  const double u = 1 - t, a = u * u * u, b = 3 * u * u * t, c = 3 * u * t * t, d = t * t * t;
  return {a * s.p0[0] + b * s.c0[0] + c * s.c1[0] + d * s.p1[0], a * s.p0[1] + b * s.c0[1] + c * s.c1[1] + d * s.p1[1]};
}

}  // namespace zorp::led
