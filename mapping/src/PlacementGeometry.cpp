#include "ovrak/mapping/PlacementGeometry.h"

#include <algorithm>
#include <cmath>

namespace ovrak::mapping {
namespace {

constexpr double kPlacementRad = 0.017453292519943295;

// Into (-180, 180].
double placementWrap(double degrees) {
  double g = std::fmod(degrees, 360.0);
  if (g <= -180.0) g += 360.0;
  if (g > 180.0) g -= 360.0;
  return g;
}

}  // namespace

PlacementPoint childPlacementToRectUv(const Placement& p, PlacementPoint q) {
  const double qx = p.mirror ? -q.x : q.x, qy = q.y;
  const double t = p.rot * kPlacementRad, c = std::cos(t), s = std::sin(t);
  return {(c * qx - s * qy) * p.sx + p.x, (s * qx + c * qy) * p.sy + p.y};
}

PlacementPoint rectUvToCanvas(const SliceRect& r, PlacementPoint uv) {
  const double du = (uv.x - 0.5) * r.w, dv = (uv.y - 0.5) * r.h;
  const double f = r.rot * kPlacementRad, c = std::cos(f), s = std::sin(f);
  return {c * du - s * dv + r.cx, s * du + c * dv + r.cy};
}

PlacementPoint childPlacementToCanvas(const Placement& p, const SliceRect& r, PlacementPoint q) {
  return rectUvToCanvas(r, childPlacementToRectUv(p, q));
}

PlacementPoint standalonePlacementToCanvas(const Placement& p, double k, PlacementPoint q) {
  const double qx = p.mirror ? -q.x : q.x, qy = q.y;
  const double t = p.rot * kPlacementRad, c = std::cos(t), s = std::sin(t);
  return {(c * qx * p.sx - s * qy * p.sy + p.x) * k, (s * qx * p.sx + c * qy * p.sy + p.y) * k};
}

bool isDegenerateRect(const SliceRect& r) { return !(std::abs(r.w) > 1e-9 && std::abs(r.h) > 1e-9); }

PlacementPoint canvasToRectUv(const SliceRect& r, PlacementPoint p) {
  if (isDegenerateRect(r)) return {0.5, 0.5};
  const double dx = p.x - r.cx, dy = p.y - r.cy;
  const double f = r.rot * kPlacementRad, c = std::cos(f), s = std::sin(f);
  return {(c * dx + s * dy) / r.w + 0.5, (c * dy - s * dx) / r.h + 0.5};
}

PlacementPoint childPlacementScale(const Placement& p, const SliceRect& r, double d) {
  if (!(d > 0)) return {0, 0};
  return {p.sx * r.w / d, p.sy * r.h / d};
}

Mat2 childPlacementJacobian(const Placement& p, const SliceRect& r) {
  const double f = r.rot * kPlacementRad, cf = std::cos(f), sf = std::sin(f);
  const double t = p.rot * kPlacementRad, ct = std::cos(t), st = std::sin(t);
  const double w = r.w * p.sx, h = r.h * p.sy;
  return {cf * w * ct - sf * h * st, -cf * w * st - sf * h * ct, sf * w * ct + cf * h * st,
          -sf * w * st + cf * h * ct};
}

ScaledRotation decomposeScaledRotation(const Mat2& m, double hint) {
  const double p = m.a * m.a + m.d * m.d, r = m.b * m.b + m.c * m.c, e = m.a * m.b - m.c * m.d;
  double t = hint;
  if (std::hypot(p - r, 2 * e) > (p + r) * 1e-12) {
    t = -0.5 * std::atan2(2 * e, p - r) / kPlacementRad;
    if (std::cos((t - hint) * kPlacementRad) < 0) t += 180.0;
  }
  ScaledRotation out;
  out.g = placementWrap(t);
  const double g = out.g * kPlacementRad, c = std::cos(g), s = std::sin(g);
  out.s1 = c * m.a - s * m.b;
  out.s2 = s * m.c + c * m.d;
  const double ra = out.s1 * c - m.a, rb = -out.s1 * s - m.b, rc = out.s2 * s - m.c, rd = out.s2 * c - m.d;
  const double residual = std::sqrt(ra * ra + rb * rb + rc * rc + rd * rd);
  const double norm = std::sqrt(m.a * m.a + m.b * m.b + m.c * m.c + m.d * m.d);
  out.rounded = residual > 1e-9 * std::max(1e-300, norm);
  return out;
}

SolvedPlacement placementFromCanvasFrame(PlacementPoint o, const Mat2& j, bool mirror, const SliceRect& r,
                                         double hint) {
  const PlacementPoint uv = canvasToRectUv(r, o);
  const double f = r.rot * kPlacementRad, c = std::cos(f), s = std::sin(f);
  const Mat2 l{c * j.a + s * j.c, c * j.b + s * j.d, c * j.c - s * j.a, c * j.d - s * j.b};
  const ScaledRotation d = decomposeScaledRotation(l, hint);
  return {Placement{uv.x, uv.y, d.g, d.s1 / r.w, d.s2 / r.h, mirror}, d.rounded};
}

SolvedPlacement reparentPlacement(const Placement& p, const SliceRect& from, const SliceRect& to) {
  if (isDegenerateRect(from) || isDegenerateRect(to)) return {p, true};
  const Mat2 j = childPlacementJacobian(p, from);
  const PlacementPoint o = rectUvToCanvas(from, {p.x, p.y});
  return placementFromCanvasFrame(o, j, p.mirror, to, from.rot + p.rot - to.rot);
}

SolvedPlacement standaloneToChild(const Placement& p, double k, const SliceRect& r) {
  if (!(k > 0) || isDegenerateRect(r)) return {p, true};
  const double t = p.rot * kPlacementRad, c = std::cos(t), s = std::sin(t);
  const Mat2 j{k * c * p.sx, -k * s * p.sy, k * s * p.sx, k * c * p.sy};
  return placementFromCanvasFrame({p.x * k, p.y * k}, j, p.mirror, r, p.rot - r.rot);
}

SolvedPlacement childToStandalone(const Placement& p, const SliceRect& r, double k) {
  if (!(k > 0) || isDegenerateRect(r)) return {p, true};
  const Mat2 j = childPlacementJacobian(p, r);
  const Mat2 m{j.a / k, j.c / k, j.b / k, j.d / k};
  const ScaledRotation d = decomposeScaledRotation(m, -(r.rot + p.rot));
  const PlacementPoint o = rectUvToCanvas(r, {p.x, p.y});
  return {Placement{o.x / k, o.y / k, placementWrap(-d.g), d.s1, d.s2, p.mirror}, d.rounded};
}

}  // namespace ovrak::mapping
