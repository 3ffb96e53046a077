#include "ovrak/mapping/WarpMap.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace ovrak::mapping {
namespace {

using WarpPair = double __attribute__((vector_size(16)));

std::array<double, 2> applyPrecise(const Homography& h, double x, double y) {
  const auto& m = h.m;
  const double w = double(m[6]) * x + double(m[7]) * y + double(m[8]);
  if (std::abs(w) < 1e-20) return {0.0, 0.0};
  return {(double(m[0]) * x + double(m[1]) * y + double(m[2])) / w,
          (double(m[3]) * x + double(m[4]) * y + double(m[5])) / w};
}

Matrix3d multiply3x3(const Matrix3d& a, const Matrix3d& b) {
  Matrix3d r{};
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) {
      double s = 0;
      for (int k = 0; k < 3; ++k) s += a[std::size_t(i * 3 + k)] * b[std::size_t(k * 3 + j)];
      r[std::size_t(i * 3 + j)] = s;
    }
  return r;
}

Matrix3d affineOf(std::span<const Vec2f> p) {
  return {double(p[1].x) - p[0].x, double(p[2].x) - p[0].x, double(p[0].x),
          double(p[1].y) - p[0].y, double(p[2].y) - p[0].y, double(p[0].y),
          0.0, 0.0, 1.0};
}

bool finitePoint(Vec2f p) { return std::isfinite(p.x) && std::isfinite(p.y); }

// Whether the diagonal a-c separates b and d.
bool separates(Vec2f a, Vec2f b, Vec2f c, Vec2f d) {
  const double ob = orient(a, c, b), od = orient(a, c, d);
  return (ob > 0 && od < 0) || (ob < 0 && od > 0);
}

void appendGridIndices(SliceMesh& mesh, std::size_t base, int cols, int rows) {
  for (int j = 0; j < rows; ++j)
    for (int i = 0; i < cols; ++i) {
      const std::size_t a = base + std::size_t(j) * std::size_t(cols + 1) + std::size_t(i);
      const std::size_t b = a + 1, c = a + std::size_t(cols) + 1, d = c + 1;
      for (std::size_t x : {a, b, d, a, d, c}) mesh.indices.push_back(std::uint16_t(x));
    }
}

}  // namespace

Matrix3d squareToQuad(const std::array<Vec2f, 4>& p) {
  const double x0 = p[0].x, y0 = p[0].y, x1 = p[1].x, y1 = p[1].y;
  const double x2 = p[2].x, y2 = p[2].y, x3 = p[3].x, y3 = p[3].y;
  const double sx = x0 - x1 + x2 - x3, sy = y0 - y1 + y2 - y3;
  const double dx1 = x1 - x2, dx2 = x3 - x2, dy1 = y1 - y2, dy2 = y3 - y2;
  const double den = dx1 * dy2 - dx2 * dy1;
  if ((std::abs(sx) < 1e-12 && std::abs(sy) < 1e-12) || std::abs(den) < 1e-12)
    return {x1 - x0, x2 - x1, x0, y1 - y0, y2 - y1, y0, 0.0, 0.0, 1.0};
  const double g = (sx * dy2 - sy * dx2) / den;
  const double h = (sy * dx1 - sx * dy1) / den;
  return {x1 - x0 + g * x1, x3 - x0 + h * x3, x0, y1 - y0 + g * y1, y3 - y0 + h * y3, y0, g, h, 1.0};
}

Homography Homography::fromCorners(const std::array<Vec2f, 4>& p) {
  const Matrix3d d = squareToQuad(p);
  Homography h;
  for (std::size_t i = 0; i < 9; ++i) h.m[i] = float(d[i]);
  return h;
}

Vec2f Homography::apply(Vec2f p) const {
  const auto r = applyPrecise(*this, p.x, p.y);
  return {float(r[0]), float(r[1])};
}

bool Homography::invert(Homography& out) const {
  Matrix3d d{};
  for (std::size_t i = 0; i < 9; ++i) d[i] = m[i];
  const double c0 = d[4] * d[8] - d[5] * d[7];
  const double c1 = d[5] * d[6] - d[3] * d[8];
  const double c2 = d[3] * d[7] - d[4] * d[6];
  const double det = d[0] * c0 + d[1] * c1 + d[2] * c2;
  if (!(std::abs(det) >= 1e-12)) return false;
  const double inv = 1.0 / det;
  const Matrix3d adj{c0, d[2] * d[7] - d[1] * d[8], d[1] * d[5] - d[2] * d[4],
                     c1, d[0] * d[8] - d[2] * d[6], d[2] * d[3] - d[0] * d[5],
                     c2, d[1] * d[6] - d[0] * d[7], d[0] * d[4] - d[1] * d[3]};
  for (std::size_t i = 0; i < 9; ++i) out.m[i] = float(adj[i] * inv);
  return true;
}

bool invert3x3(const Matrix3d& d, Matrix3d& out) {
  const double c0 = d[4] * d[8] - d[5] * d[7];
  const double c1 = d[5] * d[6] - d[3] * d[8];
  const double c2 = d[3] * d[7] - d[4] * d[6];
  const double det = d[0] * c0 + d[1] * c1 + d[2] * c2;
  if (!std::isfinite(det) || std::abs(det) < 1e-18) return false;
  const double inv = 1.0 / det;
  out = {c0 * inv, (d[2] * d[7] - d[1] * d[8]) * inv, (d[1] * d[5] - d[2] * d[4]) * inv,
         c1 * inv, (d[0] * d[8] - d[2] * d[6]) * inv, (d[2] * d[3] - d[0] * d[5]) * inv,
         c2 * inv, (d[1] * d[6] - d[0] * d[7]) * inv, (d[0] * d[4] - d[1] * d[3]) * inv};
  return true;
}

bool toHomography(const Matrix3d& m, Homography& out) {
  double largest = 0;
  for (double v : m) {
    if (!std::isfinite(v)) return false;
    largest = std::max(largest, std::abs(v));
  }
  if (largest == 0) return false;
  for (std::size_t i = 0; i < 9; ++i) out.m[i] = float(m[i] / largest);
  return true;
}

double orient(Vec2f a, Vec2f b, Vec2f c) {
  return (double(c.y) - a.y) * (double(b.x) - a.x) - (double(b.y) - a.y) * (double(c.x) - a.x);
}

bool quadIsConvex(const std::array<Vec2f, 4>& p) {
  const std::array<double, 4> t{orient(p[0], p[1], p[2]), orient(p[1], p[2], p[3]), orient(p[2], p[3], p[0]),
                                orient(p[3], p[0], p[1])};
  double e = 0;
  for (double v : t) e = std::max(e, std::abs(v));
  if (!(e > 0)) return false;
  const double eps = e * 1e-6;
  return std::all_of(t.begin(), t.end(), [eps](double v) { return v > eps; }) ||
         std::all_of(t.begin(), t.end(), [eps](double v) { return v < -eps; });
}

bool compileFace(int count, std::span<const Vec2f> src, std::span<const Vec2f> dst, int faceIndex, CompiledFace& out) {
  if ((count != 3 && count != 4) || src.size() < std::size_t(count) || dst.size() < std::size_t(count)) return false;
  Matrix3d s{}, d{};
  if (count == 3) {
    s = affineOf(src);
    d = affineOf(dst);
  } else {
    s = squareToQuad({src[0], src[1], src[2], src[3]});
    d = squareToQuad({dst[0], dst[1], dst[2], dst[3]});
  }
  Matrix3d sInv{}, mInv{};
  if (!invert3x3(s, sInv)) return false;
  const Matrix3d m = multiply3x3(d, sInv);
  if (!invert3x3(m, mInv)) return false;
  CompiledFace f;
  f.count = count;
  f.faceIndex = faceIndex;
  for (std::size_t k = 0; k < std::size_t(count); ++k) {
    f.src[k] = src[k];
    f.dst[k] = dst[k];
  }
  if (!toHomography(m, f.forward) || !toHomography(mInv, f.inverse)) return false;
  out = f;
  return true;
}

double basisWeight(const BasisNode& node, double r) {
  if (node.global) return r > 0 ? r * r * std::log(r) : 0.0;
  const double big = node.radius;
  if (!(big > 0)) return 0.0;
  const double q = r / big;
  if (q >= 1) return 0.0;
  const double a = 1 - q;
  return a * a * a * a * (4 * q + 1);
}

bool solveLinear(std::span<double> a, std::span<double> b, int n, int k) {
  if (n <= 0 || a.size() < std::size_t(n) * std::size_t(n) || b.size() < std::size_t(n) * std::size_t(std::max(k, 0)))
    return false;
  const std::size_t N = std::size_t(n), K = std::size_t(k);
  for (std::size_t c = 0; c < N; ++c) {
    std::size_t pivot = c;
    double best = std::abs(a[c * N + c]);
    for (std::size_t r = c + 1; r < N; ++r) {
      const double v = std::abs(a[r * N + c]);
      if (v > best) {
        best = v;
        pivot = r;
      }
    }
    if (!(best >= 1e-14)) return false;
    if (pivot != c) {
      std::swap_ranges(a.begin() + std::ptrdiff_t(pivot * N), a.begin() + std::ptrdiff_t(pivot * N + N),
                       a.begin() + std::ptrdiff_t(c * N));
      std::swap_ranges(b.begin() + std::ptrdiff_t(pivot * K), b.begin() + std::ptrdiff_t(pivot * K + K),
                       b.begin() + std::ptrdiff_t(c * K));
    }
    const double* __restrict prow = &a[c * N];
    const double* pb = &b[c * K];
    const double inv = 1.0 / prow[c];
    for (std::size_t r = c + 1; r < N; ++r) {
      double* __restrict row = &a[r * N];
      const double f = row[c] * inv;
      if (f == 0) continue;
      row[c] -= f * prow[c];
      // The rest of the row two doubles at a time: the dense solve of a smooth warp
      // with hundreds of points spends nearly all its time here.
      std::size_t j = c + 1;
      for (; j + 4 <= N; j += 4) {
        WarpPair x0, x1, p0, p1;
        std::memcpy(&x0, row + j, sizeof x0);
        std::memcpy(&x1, row + j + 2, sizeof x1);
        std::memcpy(&p0, prow + j, sizeof p0);
        std::memcpy(&p1, prow + j + 2, sizeof p1);
        x0 -= f * p0;
        x1 -= f * p1;
        std::memcpy(row + j, &x0, sizeof x0);
        std::memcpy(row + j + 2, &x1, sizeof x1);
      }
      for (; j < N; ++j) row[j] -= f * prow[j];
      double* rb = &b[r * K];
      for (std::size_t j = 0; j < K; ++j) rb[j] -= f * pb[j];
    }
  }
  for (std::size_t row = N; row-- > 0;) {
    const double* ar = &a[row * N];
    for (std::size_t j = 0; j < K; ++j) {
      double s = b[row * K + j];
      for (std::size_t c = row + 1; c < N; ++c) s -= ar[c] * b[c * K + j];
      b[row * K + j] = s / ar[row];
    }
  }
  return true;
}

bool pointInPolygon(const Vec2f* points, int count, Vec2f q, float tolerance) {
  if (count < 1 || !points) return false;
  bool inside = false;
  const double qx = q.x, qy = q.y;
  for (int i = 0, j = count - 1; i < count; j = i++) {
    const double ax = points[j].x, ay = points[j].y, bx = points[i].x, by = points[i].y;
    if ((qy < ay) != (qy < by)) {
      const double x = ax + (qy - ay) * (bx - ax) / (by - ay);
      if (x > qx) inside = !inside;
    }
    const double ex = bx - ax, ey = by - ay;
    const double len2 = ex * ex + ey * ey;
    double t = len2 > 0 ? ((qx - ax) * ex + (qy - ay) * ey) / len2 : 0.0;
    t = std::clamp(t, 0.0, 1.0);
    if (std::hypot(qx - (ax + t * ex), qy - (ay + t * ey)) <= tolerance) return true;
  }
  return inside;
}

int meshSegments(float length) {
  if (!std::isfinite(length) || !(length > 0)) return 2;
  return int(std::clamp(std::ceil(double(length) / 16.0), 2.0, 64.0));
}

int faceSegments(int cap, float length) {
  const int low = std::min(cap, 2);
  if (!std::isfinite(length) || !(length > 0)) return low;
  return int(std::clamp(std::ceil(double(length) / 16.0), double(low), double(std::max(cap, low))));
}

float edgeLength(Vec2f a, Vec2f b) { return float(std::hypot(double(b.x) - a.x, double(b.y) - a.y)); }

WarpMap WarpMap::compile(const WarpGeom& geom) {
  WarpMap w;
  w.corner = Homography::fromCorners(geom.corners);
  if (!w.corner.invert(w.cornerInverse)) {
    w.degenerate = true;
    return w;
  }

  if (geom.linear) {
    for (std::size_t fi = 0; fi < geom.faces.size(); ++fi) {
      const WarpFace& face = geom.faces[fi];
      if (face.count != 3 && face.count != 4) continue;
      std::array<Vec2f, 4> src{}, dst{};
      bool usable = true;
      for (int k = 0; k < face.count && usable; ++k) {
        const std::int32_t r = face.v[std::size_t(k)];
        for (int p = 0; p < k; ++p) usable = usable && face.v[std::size_t(p)] != r;
        usable = usable && faceVertex(geom, r, src[std::size_t(k)], dst[std::size_t(k)]) &&
                 finitePoint(src[std::size_t(k)]) && finitePoint(dst[std::size_t(k)]);
      }
      if (!usable) continue;
      CompiledFace cf;
      if (face.count == 3 || (quadIsConvex(src) && quadIsConvex(dst))) {
        if (compileFace(face.count, src, dst, int(fi), cf)) w.faces.push_back(cf);
        continue;
      }
      const bool diag02 = (separates(src[0], src[1], src[2], src[3]) && separates(dst[0], dst[1], dst[2], dst[3])) ||
                          !(separates(src[1], src[2], src[3], src[0]) && separates(dst[1], dst[2], dst[3], dst[0]));
      const std::array<std::array<int, 3>, 2> tris =
          diag02 ? std::array<std::array<int, 3>, 2>{{{0, 1, 2}, {0, 2, 3}}}
                 : std::array<std::array<int, 3>, 2>{{{1, 2, 3}, {1, 3, 0}}};
      for (const auto& t : tris) {
        const std::array<Vec2f, 3> s{src[std::size_t(t[0])], src[std::size_t(t[1])], src[std::size_t(t[2])]};
        const std::array<Vec2f, 3> d{dst[std::size_t(t[0])], dst[std::size_t(t[1])], dst[std::size_t(t[2])]};
        if (compileFace(3, s, d, int(fi), cf)) w.faces.push_back(cf);
      }
    }
    return w;
  }

  // Smooth mode: the corners are fixed nodes, the points bend the field.
  for (const Vec2f& c : geom.corners) w.nodes.push_back({c.x, c.y, 0, 0, 0, true});
  std::vector<std::array<double, 2>> displacement(4, {0.0, 0.0});
  for (const WarpPoint& pt : geom.points) {
    const Vec2f p = w.corner.apply({pt.au, pt.av});
    if (!finitePoint(p)) continue;
    bool near = false;
    for (const BasisNode& n : w.nodes) near = near || std::hypot(double(p.x) - n.x, double(p.y) - n.y) < 0.001;
    if (near) continue;
    BasisNode n{p.x, p.y, 0, 0, 0, !pt.local};
    if (pt.local) n.radius = std::max(double(pt.radius), 1.0);
    w.nodes.push_back(n);
    displacement.push_back({double(pt.tx) - p.x, double(pt.ty) - p.y});
  }
  if (w.nodes.size() <= 4) return w;

  const std::size_t n = w.nodes.size();
  double mx = 0, my = 0;
  for (const BasisNode& node : w.nodes) {
    mx += node.x;
    my += node.y;
  }
  mx /= double(n);
  my /= double(n);
  double spread = 0;
  for (const BasisNode& node : w.nodes) spread += (node.x - mx) * (node.x - mx) + (node.y - my) * (node.y - my);
  spread = std::sqrt(spread / double(n));
  if (!(spread > 1e-9)) return w;
  w.meanX = mx;
  w.meanY = my;
  w.scale = 1.0 / spread;
  for (BasisNode& node : w.nodes) {
    node.nx = (node.x - mx) * w.scale;
    node.ny = (node.y - my) * w.scale;
    node.radius *= w.scale;
  }

  const std::size_t m = n + 3;
  std::vector<double> a(m * m, 0.0), b(m * 2, 0.0);
  double largest = 1;
  for (std::size_t i = 0; i < n; ++i)
    for (std::size_t j = 0; j < n; ++j) {
      const BasisNode& ni = w.nodes[i];
      const BasisNode& nj = w.nodes[j];
      const double v = basisWeight(nj, std::hypot(ni.nx - nj.nx, ni.ny - nj.ny));
      a[i * m + j] = v;
      largest = std::max(largest, std::abs(v));
    }
  for (std::size_t i = 0; i < n; ++i) {
    a[i * m + n] = 1;
    a[i * m + n + 1] = w.nodes[i].nx;
    a[i * m + n + 2] = w.nodes[i].ny;
    b[i * 2] = displacement[i][0];
    b[i * 2 + 1] = displacement[i][1];
    a[i * m + i] += 1e-10 * largest;
  }
  for (std::size_t j = 0; j < n; ++j) {
    if (!w.nodes[j].global) continue;
    a[n * m + j] = 1;
    a[(n + 1) * m + j] = w.nodes[j].nx;
    a[(n + 2) * m + j] = w.nodes[j].ny;
  }
  if (!solveLinear(a, b, int(m), 2)) return w;
  w.weightsX.resize(n);
  w.weightsY.resize(n);
  bool finite = true;
  for (std::size_t i = 0; i < n; ++i) {
    w.weightsX[i] = b[i * 2];
    w.weightsY[i] = b[i * 2 + 1];
    finite = finite && std::isfinite(w.weightsX[i]) && std::isfinite(w.weightsY[i]);
  }
  w.affine = {b[n * 2], b[(n + 1) * 2], b[(n + 2) * 2], b[n * 2 + 1], b[(n + 1) * 2 + 1], b[(n + 2) * 2 + 1]};
  for (double v : w.affine) finite = finite && std::isfinite(v);
  w.basisActive = finite;
  if (!finite) {
    w.weightsX.clear();
    w.weightsY.clear();
    w.affine = {};
  }
  return w;
}

std::array<double, 2> WarpMap::mapPrecise(double u, double v) const {
  const Vec2f uv{float(u), float(v)};
  for (std::size_t i = faces.size(); i-- > 0;) {
    const CompiledFace& f = faces[i];
    if (pointInPolygon(f.src.data(), f.count, uv, 1e-5f)) return applyPrecise(f.forward, u, v);
  }
  const auto p = applyPrecise(corner, u, v);
  if (!basisActive) return p;
  const double a = (p[0] - meanX) * scale, b = (p[1] - meanY) * scale;
  double dx = affine[0] + affine[1] * a + affine[2] * b;
  double dy = affine[3] + affine[4] * a + affine[5] * b;
  for (std::size_t i = 0; i < nodes.size(); ++i) {
    const double wgt = basisWeight(nodes[i], std::hypot(a - nodes[i].nx, b - nodes[i].ny));
    if (wgt == 0) continue;
    dx += wgt * weightsX[i];
    dy += wgt * weightsY[i];
  }
  return {p[0] + dx, p[1] + dy};
}

Vec2f WarpMap::map(float u, float v) const {
  const auto p = mapPrecise(u, v);
  return {float(p[0]), float(p[1])};
}

std::optional<Vec2f> WarpMap::unmap(Vec2f q) const {
  if (degenerate) return std::nullopt;
  for (std::size_t i = faces.size(); i-- > 0;) {
    const CompiledFace& f = faces[i];
    if (!pointInPolygon(f.dst.data(), f.count, q, 0.01f)) continue;
    const Vec2f s = f.inverse.apply(q);
    if (!finitePoint(s)) return std::nullopt;
    return s;
  }
  auto s = applyPrecise(cornerInverse, q.x, q.y);
  if (!std::isfinite(s[0]) || !std::isfinite(s[1])) return std::nullopt;
  if (!basisActive) return Vec2f{float(s[0]), float(s[1])};
  const auto close = [&q](const std::array<double, 2>& f) {
    return std::abs(f[0] - q.x) < 0.001 && std::abs(f[1] - q.y) < 0.001;
  };
  constexpr double kStep = 1e-4;
  for (int step = 0; step < 8; ++step) {
    const auto f = mapPrecise(s[0], s[1]);
    if (close(f)) return Vec2f{float(s[0]), float(s[1])};
    const auto fu = mapPrecise(s[0] + kStep, s[1]);
    const auto fv = mapPrecise(s[0], s[1] + kStep);
    const double j00 = (fu[0] - f[0]) / kStep, j10 = (fu[1] - f[1]) / kStep;
    const double j01 = (fv[0] - f[0]) / kStep, j11 = (fv[1] - f[1]) / kStep;
    const double det = j00 * j11 - j01 * j10;
    if (!std::isfinite(det) || std::abs(det) < 1e-12) return std::nullopt;
    const double ex = f[0] - q.x, ey = f[1] - q.y;
    s[0] -= (j11 * ex - j01 * ey) / det;
    s[1] -= (-j10 * ex + j00 * ey) / det;
    if (!std::isfinite(s[0]) || !std::isfinite(s[1]) || std::abs(s[0]) > 100 || std::abs(s[1]) > 100)
      return std::nullopt;
  }
  if (close(mapPrecise(s[0], s[1]))) return Vec2f{float(s[0]), float(s[1])};
  return std::nullopt;
}

int WarpMap::faceAt(Vec2f q) const {
  for (std::size_t i = faces.size(); i-- > 0;)
    if (pointInPolygon(faces[i].dst.data(), faces[i].count, q, 0.01f)) return int(i);
  return -1;
}

void WarpMap::tessellate(SliceMesh& mesh) const {
  mesh.vertices.clear();
  mesh.indices.clear();
  mesh.cols = mesh.rows = 0;
  if (degenerate) return;
  if (faces.empty()) {
    float x0 = 0, x1 = 0, y0 = 0, y1 = 0;
    const std::array<Vec2f, 4> unit{Vec2f{0, 0}, Vec2f{1, 0}, Vec2f{1, 1}, Vec2f{0, 1}};
    for (std::size_t k = 0; k < 4; ++k) {
      const Vec2f p = corner.apply(unit[k]);
      x0 = k ? std::min(x0, p.x) : p.x;
      x1 = k ? std::max(x1, p.x) : p.x;
      y0 = k ? std::min(y0, p.y) : p.y;
      y1 = k ? std::max(y1, p.y) : p.y;
    }
    const int cols = meshSegments(x1 - x0), rows = meshSegments(y1 - y0);
    mesh.cols = cols;
    mesh.rows = rows;
    mesh.vertices.reserve(std::size_t(cols + 1) * std::size_t(rows + 1));
    for (int j = 0; j <= rows; ++j)
      for (int i = 0; i <= cols; ++i) {
        const float u = float(i) / float(cols), v = float(j) / float(rows);
        const Vec2f p = map(u, v);
        mesh.vertices.push_back({p.x, p.y, u, v});
      }
    mesh.indices.reserve(std::size_t(cols) * std::size_t(rows) * 6);
    appendGridIndices(mesh, 0, cols, rows);
    return;
  }
  int quads = 0, tris = 0;
  for (const CompiledFace& f : faces) (f.count == 4 ? quads : tris) += 1;
  int cap = 64;
  if (quads > 0) {
    const int room = std::max(65535 - 3 * tris, 0) / quads;
    cap = std::clamp(int(std::floor(std::sqrt(double(room)))) - 1, 1, 64);
  }
  for (const CompiledFace& f : faces) {
    const std::size_t base = mesh.vertices.size();
    if (f.count == 3) {
      for (std::size_t k = 0; k < 3; ++k) mesh.vertices.push_back({f.dst[k].x, f.dst[k].y, f.src[k].x, f.src[k].y});
      for (std::size_t k = 0; k < 3; ++k) mesh.indices.push_back(std::uint16_t(base + k));
      continue;
    }
    const int cols = faceSegments(cap, std::max(edgeLength(f.dst[0], f.dst[1]), edgeLength(f.dst[3], f.dst[2])));
    const int rows = faceSegments(cap, std::max(edgeLength(f.dst[1], f.dst[2]), edgeLength(f.dst[0], f.dst[3])));
    const Homography g = Homography::fromCorners(f.src);
    for (int j = 0; j <= rows; ++j)
      for (int i = 0; i <= cols; ++i) {
        const Vec2f uv = g.apply({float(i) / float(cols), float(j) / float(rows)});
        const Vec2f p = f.forward.apply(uv);
        mesh.vertices.push_back({p.x, p.y, uv.x, uv.y});
      }
    appendGridIndices(mesh, base, cols, rows);
  }
}

}  // namespace ovrak::mapping
