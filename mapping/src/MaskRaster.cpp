#include "ovrak/mapping/MaskRaster.h"

#include "ovrak/mapping/MaskOutline.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstring>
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

// Cells and the marks of touched cells, kept all zero between uses so that a
// raster costs no clearing pass and, once warm, no allocation.
struct RasterScratch {
  std::vector<float> cells;
  std::vector<std::uint64_t> touched;
};

RasterScratch& rasterScratch() {
  thread_local RasterScratch scratch;
  return scratch;
}

// Signed-area accumulation of antialiased edges: each row holds width + 2
// cells whose running sum is the pixel's coverage. Only cells that edges
// touched are read back; between them the coverage is constant, so the
// bytes of those spans are filled at once.
class Accumulator {
 public:
  Accumulator(int w, int h)
      : w_(w), h_(h), stride_(std::size_t(w + 2)), words_((stride_ + 63) / 64), scratch_(rasterScratch()) {
    if (scratch_.cells.size() < stride_ * std::size_t(h)) scratch_.cells.resize(stride_ * std::size_t(h), 0.f);
    if (scratch_.touched.size() < words_ * std::size_t(h)) scratch_.touched.resize(words_ * std::size_t(h), 0);
    cells_ = scratch_.cells.data();
    touched_ = scratch_.touched.data();
  }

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

  // Writes the coverage bytes and leaves the scratch cells and marks zero again.
  void resolve(bool inverted, std::vector<std::uint8_t>& out) {
    out.resize(std::size_t(w_) * std::size_t(h_));
    const int flip = inverted ? 255 : 0;
    // Adding a half and truncating rounds a value that is never negative as lround does.
    const auto byte = [flip](double sum) { return std::uint8_t(std::abs(flip - int(std::min(1.0, std::abs(sum)) * 255.0 + 0.5))); };
    for (int y = 0; y < h_; ++y) {
      float* row = cells_ + std::size_t(y) * stride_;
      std::uint64_t* marks = touched_ + std::size_t(y) * words_;
      std::uint8_t* dst = out.data() + std::size_t(y) * std::size_t(w_);
      double sum = 0;
      int from = 0;  // first byte not yet written
      for (std::size_t k = 0; k < words_; ++k) {
        std::uint64_t bits = marks[k];
        if (!bits) continue;
        marks[k] = 0;
        do {
          const int x = int(k * 64) + std::countr_zero(bits);
          bits &= bits - 1;
          if (x < w_) {
            if (x > from) std::memset(dst + from, byte(sum), std::size_t(x - from));
            sum += row[x];
            dst[x] = byte(sum);
            from = x + 1;
          }
          row[x] = 0.f;
        } while (bits);
      }
      if (from < w_) std::memset(dst + from, byte(sum), std::size_t(w_ - from));
    }
  }

 private:
  void add(int y, int x, double v) {
    if (x < 0 || x >= w_ + 2) return;
    cells_[std::size_t(y) * stride_ + std::size_t(x)] += float(v);
    touched_[std::size_t(y) * words_ + std::size_t(x) / 64] |= std::uint64_t(1) << (unsigned(x) % 64);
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
  std::size_t stride_, words_;
  RasterScratch& scratch_;
  float* cells_ = nullptr;
  std::uint64_t* touched_ = nullptr;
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
  if (isPolysText(text)) {
    std::vector<RasterPolygon> polygons;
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
    accumulatePolygons(polygons, w, h, inverted, out);
    return true;
  }
  // The points form is the common one: kept in this thread's scratch, so a warm raster allocates nothing.
  thread_local MaskOutline points;
  thread_local std::vector<RasterPolygon> flat(1);
  if (!parseOutline(text, points) || points.size() < 3) return false;
  flat.resize(1);
  flattenOutline(points, w, h, 0.2, flat[0]);
  accumulatePolygons(flat, w, h, inverted, out);
  return true;
}

}  // namespace ovrak::mapping
