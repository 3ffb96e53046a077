#include "ovrak/mapping/MappingFit.h"

#include <algorithm>
#include <cmath>

namespace ovrak::mapping {
namespace {

bool fitSelected(const std::vector<int>* selection, int i) {
  return !selection || std::find(selection->begin(), selection->end(), i) != selection->end();
}

}  // namespace

std::string_view fitModeName(int mode) {
  switch (mode) {
    case 1:
      return "Fill";
    case 2:
      return "Stretch";
    case 3:
      return "1:1";
    default:
      return "Fit";
  }
}

CornerRect fitRect(const CornerRect& c, const CornerRect& t, int mode) {
  const float bigW = std::abs(t.x1 - t.x0), bigH = std::abs(t.y1 - t.y0);
  const float w = std::abs(c.x1 - c.x0), h = std::abs(c.y1 - c.y0);
  float sw = bigW, sh = bigH;
  if (mode == 0 || mode == 1) {
    if (w > 1e-9f && h > 1e-9f) {
      const float k = mode == 0 ? std::min(bigW / w, bigH / h) : std::max(bigW / w, bigH / h);
      sw = k * w;
      sh = k * h;
    }
  } else if (mode == 3) {
    sw = w;
    sh = h;
  }
  const float mx = (t.x0 + t.x1) / 2, my = (t.y0 + t.y1) / 2;
  return {mx - sw / 2, my - sh / 2, mx + sw / 2, my + sh / 2};
}

std::optional<CornerRect> fittedContentRect(int mode, float w, float h, float bw, float bh) {
  if (!(w > 0 && h > 0 && bw > 0 && bh > 0)) return std::nullopt;
  float ox = 0, oy = 0, pw = bw, ph = bh;
  if (mode != 2) {
    const float k = mode == 1 ? std::max(bw / w, bh / h) : mode == 3 ? 1.f : std::min(bw / w, bh / h);
    pw = k * w;
    ph = k * h;
    ox = (bw - pw) / 2;
    oy = (bh - ph) / 2;
  }
  const CornerRect r{std::max(ox, 0.f), std::max(oy, 0.f), std::min(ox + pw, bw), std::min(oy + ph, bh)};
  if (!(r.x0 < r.x1 && r.y0 < r.y1)) return std::nullopt;
  if (r.x0 <= 0.5f && r.y0 <= 0.5f && r.x1 >= bw - 0.5f && r.y1 >= bh - 0.5f) return std::nullopt;
  return r;
}

OriginRect fitRectToAspect(const OriginRect& r, float sx, float sy, float pw, float ph) {
  if (!(pw > 0 && ph > 0 && sx > 0 && sy > 0)) return r;
  const float ax = r.x * sx, bx = (r.x + r.w) * sx, ay = r.y * sy, by = (r.y + r.h) * sy;
  const float cx = (ax + bx) / 2, cy = (ay + by) / 2;
  float bigW = std::abs(bx - ax), bigH = std::abs(by - ay);
  if (std::abs(pw) > 1e-9f && std::abs(ph) > 1e-9f) {
    const float k = std::min(bigH / ph, bigW / pw);
    bigW = k * pw;
    bigH = k * ph;
  }
  OriginRect out;
  out.x = (cx - bigW / 2) / sx;
  out.y = (cy - bigH / 2) / sy;
  out.w = (cx + bigW / 2) / sx - out.x;
  out.h = (cy + bigH / 2) / sy - out.y;
  return out;
}

Vec2f remapPoint(const CornerRect& f, const CornerRect& t, Vec2f p) {
  const auto axis = [](float v, float f0, float f1, float t0, float t1) {
    if (std::abs(f1 - f0) < 1e-9f) return v - (f0 + f1) / 2 + (t0 + t1) / 2;
    return (t1 - t0) * (v - f0) / (f1 - f0) + t0;
  };
  return {axis(p.x, f.x0, f.x1, t.x0, t.x1), axis(p.y, f.y0, f.y1, t.y0, t.y1)};
}

MaskOutline rescaleOutline(const MaskOutline& outline, const CornerRect& f, const CornerRect& t,
                           const std::vector<int>* selection) {
  const float sx = std::abs(f.x1 - f.x0) > 1e-9f ? (t.x1 - t.x0) / (f.x1 - f.x0) : 1.f;
  const float sy = std::abs(f.y1 - f.y0) > 1e-9f ? (t.y1 - t.y0) / (f.y1 - f.y0) : 1.f;
  MaskOutline out = outline;
  for (std::size_t i = 0; i < out.size(); ++i) {
    if (!fitSelected(selection, int(i))) continue;
    OutlinePoint& p = out[i];
    const Vec2f q = remapPoint(f, t, {p.x, p.y});
    p.x = q.x;
    p.y = q.y;
    p.inX *= sx;
    p.outX *= sx;
    p.inY *= sy;
    p.outY *= sy;
  }
  return out;
}

MaskOutline transformOutline(const MaskOutline& outline, Vec2f pivot, const Matrix2& m, Vec2f offset,
                             const std::vector<int>* selection) {
  MaskOutline out = outline;
  const auto turn = [&m](float x, float y) { return Vec2f{m.m00 * x + m.m01 * y, m.m10 * x + m.m11 * y}; };
  for (std::size_t i = 0; i < out.size(); ++i) {
    if (!fitSelected(selection, int(i))) continue;
    OutlinePoint& p = out[i];
    const Vec2f d = turn(p.x - pivot.x, p.y - pivot.y);
    p.x = d.x + pivot.x + offset.x;
    p.y = d.y + pivot.y + offset.y;
    const Vec2f hi = turn(p.inX, p.inY), ho = turn(p.outX, p.outY);
    p.inX = hi.x;
    p.inY = hi.y;
    p.outX = ho.x;
    p.outY = ho.y;
  }
  return out;
}

std::optional<Matrix2> rotationInAxes(Vec2f a, Vec2f b, float radians) {
  const double det = double(a.x) * b.y - double(a.y) * b.x;
  if (!(std::abs(det) >= 1e-12)) return std::nullopt;
  // A = [[a.x, b.x], [a.y, b.y]]; result A^-1 R A.
  const double c = std::cos(double(radians)), s = std::sin(double(radians));
  const double i00 = b.y / det, i01 = -b.x / det, i10 = -a.y / det, i11 = a.x / det;
  const double r00 = c * a.x - s * a.y, r01 = c * b.x - s * b.y;  // R A
  const double r10 = s * a.x + c * a.y, r11 = s * b.x + c * b.y;
  return Matrix2{float(i00 * r00 + i01 * r10), float(i00 * r01 + i01 * r11), float(i10 * r00 + i11 * r10),
                 float(i10 * r01 + i11 * r11)};
}

std::optional<CornerRect> selectionBounds(const MaskOutline& outline, const std::vector<int>& selection) {
  std::vector<int> order = selection;
  std::sort(order.begin(), order.end());
  std::optional<CornerRect> r;
  for (int i : order) {
    if (i < 0 || std::size_t(i) >= outline.size()) continue;
    const OutlinePoint& p = outline[std::size_t(i)];
    r = r ? CornerRect{std::min(r->x0, p.x), std::min(r->y0, p.y), std::max(r->x1, p.x), std::max(r->y1, p.y)}
          : CornerRect{p.x, p.y, p.x, p.y};
  }
  return r;
}

std::optional<CornerRect> outlineBounds(const MaskOutline& outline) {
  if (outline.empty()) return std::nullopt;
  CornerRect r{outline[0].x, outline[0].y, outline[0].x, outline[0].y};
  for (int i = 0; i < int(outline.size()); ++i) {
    const OutlineSegment s = outlineSegment(outline, i);
    const int steps = s.line ? 1 : 64;
    for (int j = 0; j <= steps; ++j) {
      const Vec2f p = bezierPoint(s, float(j) / float(steps));
      r = {std::min(r.x0, p.x), std::min(r.y0, p.y), std::max(r.x1, p.x), std::max(r.y1, p.y)};
    }
  }
  return r;
}

CornerRect unionRect(const CornerRect& a, const CornerRect& b) {
  return {std::min(a.x0, b.x0), std::min(a.y0, b.y0), std::max(a.x1, b.x1), std::max(a.y1, b.y1)};
}

InputRect dragInputRectSide(const InputRect& rect, int side, Vec2f point, float aspect, bool keepAspect,
                            bool fromCentre) {
  const int k = ((side % 4) + 4) % 4;
  const float t0 = rect.rot * 3.14159265358979f / 180.f;
  const float c = std::cos(t0), s = std::sin(t0);
  const auto corner = [&](int i) {
    const float dx = (i == 1 || i == 2) ? rect.w / 2 : -rect.w / 2;
    const float dy = (i >= 2) ? rect.h / 2 : -rect.h / 2;
    return Vec2f{rect.cx + c * dx - s * dy, rect.cy + s * dx + c * dy};
  };
  const bool widthSide = k == 1 || k == 3;
  const Vec2f n = widthSide ? Vec2f{c, s} : Vec2f{-s, c};
  Vec2f anchor{rect.cx, rect.cy};
  float factor = 2.f;
  if (!fromCentre) {
    const Vec2f a = corner((k + 2) % 4), b = corner((k + 3) % 4);
    anchor = {(a.x + b.x) / 2, (a.y + b.y) / 2};
    factor = 1.f;
  }
  const float t = (point.x - anchor.x) * n.x + (point.y - anchor.y) * n.y;
  InputRect out = rect;
  (widthSide ? out.w : out.h) = std::max(std::abs(t) * factor, 1.f);
  if (!fromCentre) {
    out.cx = anchor.x + n.x * t / 2;
    out.cy = anchor.y + n.y * t / 2;
  }
  if (keepAspect && std::isfinite(aspect) && aspect > 0) {
    if (widthSide) {
      out.h = std::max(out.w / aspect, 1.f);
    } else {
      out.w = std::max(out.h * aspect, 1.f);
    }
  }
  return out;
}

Vec2f dragScale(float r, float d, bool uniform, bool fromCentre) {
  if (fromCentre) r /= 2;
  if (!(r > 0.001f)) return {1.f, 1.f};
  const float s = std::max(std::abs(d) / r, 0.01f);
  return uniform ? Vec2f{s, s} : Vec2f{s, 1.f};
}

int alignedAxis(float a, float b) {
  if (std::abs(a) >= 0.999999f) return 0;
  if (std::abs(b) >= 0.999999f) return 1;
  return -1;
}

void SnapGuides::addRect(Vec2f min, Vec2f max) {
  x.insert(x.end(), {min.x, (min.x + max.x) / 2, max.x});
  y.insert(y.end(), {min.y, (min.y + max.y) / 2, max.y});
}

std::optional<SnapHit> nearestSnap(const std::vector<float>& candidates, const std::vector<float>& probes,
                                   float threshold) {
  std::optional<SnapHit> hit;
  float best = threshold;
  for (float p : probes)
    for (float c : candidates) {
      const float d = std::abs(c - p);
      if (d < best) {
        best = d;
        hit = SnapHit{c - p, c};
      }
    }
  return hit;
}

}  // namespace ovrak::mapping
