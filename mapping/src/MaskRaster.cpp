#include "ovrak/mapping/MaskRaster.h"

#include "ovrak/mapping/MaskOutline.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <optional>

namespace ovrak::mapping {
namespace {

using Pt = RasterPoint;
using Polygon = RasterPolygon;

Pt bezier(const std::array<Pt, 4>& s, double t) {
  const double u = 1 - t;
  const double a = u * u * u, b = 3 * u * u * t, c = 3 * u * t * t, d = t * t * t;
  return {a * s[0].x + b * s[1].x + c * s[2].x + d * s[3].x, a * s[0].y + b * s[1].y + c * s[2].y + d * s[3].y};
}

// Signed-area accumulation of antialiased edges: each row holds width + 2
// cells whose running sum is the pixel's coverage.
class Accumulator {
 public:
  Accumulator(int w, int h) : w_(w), h_(h), cells_(std::size_t(w + 2) * std::size_t(h), 0.f) {}

  void edge(Pt a, Pt b) {
    // Points scaled past the double range draw nothing rather than undefined cells.
    if (!std::isfinite(a.x) || !std::isfinite(a.y) || !std::isfinite(b.x) || !std::isfinite(b.y)) return;
    // Clip in x to [0, width]: pieces outside are drawn onto the border column.
    std::array<double, 4> ts{0.0, 1.0, 0.0, 0.0};
    int count = 2;
    if (a.x != b.x) {
      for (double bound : {0.0, double(w_)}) {
        const double t = (bound - a.x) / (b.x - a.x);
        if (t > 0.0 && t < 1.0) ts[std::size_t(count++)] = t;
      }
    }
    // At most four parameters: a small insertion sort.
    for (int i = 1; i < count; ++i)
      for (int k = i; k > 0 && ts[std::size_t(k)] < ts[std::size_t(k - 1)]; --k)
        std::swap(ts[std::size_t(k)], ts[std::size_t(k - 1)]);
    for (int i = 0; i + 1 < count; ++i) {
      Pt p{a.x + (b.x - a.x) * ts[std::size_t(i)], a.y + (b.y - a.y) * ts[std::size_t(i)]};
      Pt q{a.x + (b.x - a.x) * ts[std::size_t(i + 1)], a.y + (b.y - a.y) * ts[std::size_t(i + 1)]};
      p.x = std::clamp(p.x, 0.0, double(w_));
      q.x = std::clamp(q.x, 0.0, double(w_));
      line(p, q);
    }
  }

  void resolve(bool inverted, std::vector<std::uint8_t>& out) const {
    out.resize(std::size_t(w_) * std::size_t(h_));
    const int flip = inverted ? 255 : 0;
    const std::size_t stride = std::size_t(w_ + 2);
    // Adding a half and truncating rounds a value that is never negative as lround does.
    const auto byte = [flip](double sum) { return std::uint8_t(std::abs(flip - int(std::min(1.0, std::abs(sum)) * 255.0 + 0.5))); };
    // Four rows at once: each row's running sum is a chain of dependent additions,
    // and four independent chains keep the adder busy.
    int y = 0;
    for (; y + 4 <= h_; y += 4) {
      const float* r0 = &cells_[std::size_t(y) * stride];
      const float *r1 = r0 + stride, *r2 = r1 + stride, *r3 = r2 + stride;
      std::uint8_t* d0 = &out[std::size_t(y) * std::size_t(w_)];
      std::uint8_t *d1 = d0 + w_, *d2 = d1 + w_, *d3 = d2 + w_;
      double s0 = 0, s1 = 0, s2 = 0, s3 = 0;
      for (int x = 0; x < w_; ++x) {
        s0 += r0[x];
        s1 += r1[x];
        s2 += r2[x];
        s3 += r3[x];
        d0[x] = byte(s0);
        d1[x] = byte(s1);
        d2[x] = byte(s2);
        d3[x] = byte(s3);
      }
    }
    for (; y < h_; ++y) {
      const float* row = &cells_[std::size_t(y) * stride];
      std::uint8_t* dst = &out[std::size_t(y) * std::size_t(w_)];
      double sum = 0;
      for (int x = 0; x < w_; ++x) {
        sum += row[x];
        dst[x] = byte(sum);
      }
    }
  }

 private:
  void add(int y, int x, double v) {
    if (x < 0 || x >= w_ + 2) return;
    cells_[std::size_t(y) * std::size_t(w_ + 2) + std::size_t(x)] += float(v);
  }

  void line(Pt p0, Pt p1) {
    if (p0.y == p1.y) return;
    const double dir = p0.y < p1.y ? 1.0 : -1.0;
    if (p0.y > p1.y) std::swap(p0, p1);
    const double dxdy = (p1.x - p0.x) / (p1.y - p0.y);
    // x stays between the ends: a nearly flat piece's slope can overflow to infinity.
    const double xlo = std::min(p0.x, p1.x), xhi = std::max(p0.x, p1.x);
    const auto onPiece = [xlo, xhi](double v) { return std::fmax(xlo, std::fmin(xhi, v)); };
    double x = p0.x;
    if (p0.y < 0) x = onPiece(p0.x - p0.y * dxdy);
    // Rows limited in double first: far-away y values do not fit an int.
    const int yEnd = int(std::ceil(std::clamp(p1.y, 0.0, double(h_))));
    for (int y = int(std::floor(std::clamp(p0.y, 0.0, double(h_)))); y < yEnd; ++y) {
      const double dy = std::min(double(y + 1), p1.y) - std::max(double(y), p0.y);
      const double xnext = onPiece(x + dxdy * dy);
      const double d = dy * dir;
      const double xa = std::min(x, xnext), xb = std::max(x, xnext);
      const int i0 = int(std::floor(xa)), i1 = int(std::ceil(xb));
      if (i1 <= i0 + 1) {
        const double m = 0.5 * (x + xnext) - i0;
        add(y, i0, d - d * m);
        add(y, i0 + 1, d * m);
      } else {
        const double s = 1.0 / (xb - xa);
        const double f0 = xa - i0;
        const double a0 = 0.5 * s * (1 - f0) * (1 - f0);
        const double f1 = xb - i1 + 1;
        const double am = 0.5 * s * f1 * f1;
        add(y, i0, d * a0);
        if (i1 == i0 + 2) {
          add(y, i0 + 1, d * (1 - a0 - am));
        } else {
          const double a1 = s * (1.5 - f0);
          add(y, i0 + 1, d * (a1 - a0));
          for (int c = i0 + 2; c <= i1 - 2; ++c) add(y, c, d * s);
          add(y, i1 - 1, d * (1 - (a1 + (i1 - i0 - 3) * s) - am));
        }
        add(y, i1, d * am);
      }
      x = xnext;
    }
  }

  int w_, h_;
  std::vector<float> cells_;
};

void accumulate(Accumulator& acc, const Polygon& poly) {
  for (std::size_t j = 0; j < poly.size(); ++j) acc.edge(poly[j], poly[(j + 1) % poly.size()]);
}

}  // namespace

void flattenOutline(const MaskOutline& pts, double sx, double sy, double tolerance, RasterPolygon& out) {
  tolerance = std::max(tolerance, 1e-4);
  out.clear();
  const std::size_t n = pts.size();
  for (std::size_t i = 0; i < n; ++i) {
    const OutlineSegment seg = outlineSegment(pts, int(i));
    const auto scaled = [sx, sy](Vec2f p) { return Pt{p.x * sx, p.y * sy}; };
    const std::array<Pt, 4> s{scaled(seg.p0), scaled(seg.c0), scaled(seg.c1), scaled(seg.p1)};
    out.push_back(s[0]);
    if (seg.line) continue;
    const double ax = std::max(std::abs(s[0].x - 2 * s[1].x + s[2].x), std::abs(s[1].x - 2 * s[2].x + s[3].x));
    const double ay = std::max(std::abs(s[0].y - 2 * s[1].y + s[2].y), std::abs(s[1].y - 2 * s[2].y + s[3].y));
    // Clamped before the conversion: huge or non-finite handles ask for more than any int.
    const double want = std::ceil(std::sqrt(0.75 * std::sqrt(ax * ax + ay * ay) / tolerance));
    const int pieces = want > 1.0 ? int(std::min(want, 256.0)) : 1;
    for (int k = 1; k < pieces; ++k) out.push_back(bezier(s, double(k) / pieces));
  }
}

void accumulatePolygons(const std::vector<RasterPolygon>& polygons, int width, int height, bool inverted,
                        std::vector<std::uint8_t>& out) {
  Accumulator acc(std::max(width, 1), std::max(height, 1));
  for (const RasterPolygon& poly : polygons)
    if (poly.size() >= 3) accumulate(acc, poly);
  acc.resolve(inverted, out);
}

bool rasterizeOutline(std::string_view text, int width, int height, bool inverted, std::vector<std::uint8_t>& out) {
  const int w = std::max(width, 1);
  const int h = std::max(height, 1);
  std::vector<RasterPolygon> polygons;
  if (isPolysText(text)) {
    OutlinePolys polys;
    if (!parsePolys(text, polys)) return false;
    for (const std::vector<Vec2f>& points : polys) {
      if (points.size() < 3) continue;
      RasterPolygon& poly = polygons.emplace_back();
      double area = 0;
      for (const Vec2f& p : points) poly.push_back({double(p.x) * w, double(p.y) * h});
      for (std::size_t i = 0; i < poly.size(); ++i) {
        const Pt& a = poly[i];
        const Pt& b = poly[(i + 1) % poly.size()];
        area += a.x * b.y - b.x * a.y;
      }
      // One turning direction for all, so that overlaps add up instead of cancelling.
      if (area < 0) std::reverse(poly.begin(), poly.end());
    }
    if (polygons.empty()) return false;
  } else {
    MaskOutline points;
    if (!parseOutline(text, points) || points.size() < 3) return false;
    flattenOutline(points, w, h, 0.2, polygons.emplace_back());
  }
  accumulatePolygons(polygons, w, h, inverted, out);
  return true;
}

}  // namespace ovrak::mapping
