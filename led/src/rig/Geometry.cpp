// Model geometry: grids in wiring order, paths sampled along their length,
// free points; then segments and placement.
#include "ovrak/led/Geometry.h"

#include <algorithm>
#include <cmath>

namespace zorp::led {

namespace {

using GeoPt = std::array<double, 2>;

double geoDistToPiece(const GeoPt& p, const GeoPt& a, const GeoPt& b) {
  const double dx = b[0] - a[0], dy = b[1] - a[1];
  const double len2 = dx * dx + dy * dy;
  if (len2 <= 0) return std::hypot(p[0] - a[0], p[1] - a[1]);
  const double t = std::clamp(((p[0] - a[0]) * dx + (p[1] - a[1]) * dy) / len2, 0.0, 1.0);
  return std::hypot(p[0] - (a[0] + t * dx), p[1] - (a[1] + t * dy));
}

GeoPt geoMid(const GeoPt& a, const GeoPt& b) { return {(a[0] + b[0]) / 2, (a[1] + b[1]) / 2}; }

void geoSubdivide(const CubicSegment& s, double tolerance, int depth, std::vector<GeoPt>& out) {
  const double flat = std::max(geoDistToPiece(s.c0, s.p0, s.p1), geoDistToPiece(s.c1, s.p0, s.p1));
  if (tolerance >= flat || depth >= 18) {
    out.push_back(s.p1);
    return;
  }
  const GeoPt ab = geoMid(s.p0, s.c0), bc = geoMid(s.c0, s.c1), cd = geoMid(s.c1, s.p1);
  const GeoPt abc = geoMid(ab, bc), bcd = geoMid(bc, cd), m = geoMid(abc, bcd);
  geoSubdivide({s.p0, ab, abc, m}, tolerance, depth + 1, out);
  geoSubdivide({m, bcd, cd, s.p1}, tolerance, depth + 1, out);
}

}  // namespace

std::vector<std::int32_t> wiringOrder(std::int32_t columns, std::int32_t rows, const GridWiring& w) {
  std::vector<std::int32_t> out;
  if (columns < 1 || rows < 1) return out;
  out.reserve(static_cast<std::size_t>(columns) * rows);
  const bool top = w.startCorner == 0 || w.startCorner == 1;
  const bool left = w.startCorner == 0 || w.startCorner == 2;
  const int outer = w.rowsFirst ? rows : columns;
  const int lineLength = w.rowsFirst ? columns : rows;
  for (int i = 0; i < outer; ++i) {
    bool forward = w.rowsFirst ? left : top;
    if (w.serpentine && (i & 1)) forward = !forward;
    if (w.flipRows) forward = !forward;
    for (int j = 0; j < lineLength; ++j) {
      const int along = forward ? j : lineLength - 1 - j;
      int row, column;
      if (w.rowsFirst) {
        row = top ? i : rows - 1 - i;
        column = along;
      } else {
        column = left ? i : columns - 1 - i;
        row = along;
      }
      out.push_back(row * columns + column);
    }
  }
  return out;
}

GridPixels gridPixels(const Model::Grid& grid, double spacing) {
  GridPixels out;
  const int w = grid.w < 2 ? 1 : grid.w, h = grid.h < 2 ? 1 : grid.h;
  const int m = grid.m < 2 ? 1 : grid.m, n = grid.n < 2 ? 1 : grid.n;
  // Bounded so that a hostile model cannot ask for billions of cells.
  if (static_cast<long long>(w) * h * m * n > kMaxPixels) return out;
  out.columns = m * w;
  out.rows = n * h;
  const auto tiles = wiringOrder(m, n, grid.order);
  const auto cells = wiringOrder(w, h, grid.wiring);
  for (int t : tiles) {
    for (int p : cells) {
      const int column = w * (t % m) + (p % w), row = h * (t / m) + (p / w);
      out.cells.push_back({column, row});
      out.positions.push_back({(column + 0.5) * spacing, (row + 0.5) * spacing, 0, false});
    }
  }
  return out;
}

std::vector<std::array<double, 2>> flattenPath(const std::vector<CubicSegment>& path, double tolerance) {
  std::vector<GeoPt> out;
  if (path.empty()) return out;
  out.push_back(path.front().p0);
  for (const CubicSegment& s : path) {
    if (std::hypot(s.p0[0] - out.back()[0], s.p0[1] - out.back()[1]) > 0) out.push_back(s.p0);
    geoSubdivide(s, tolerance, 0, out);
  }
  return out;
}

PathPixels pathPixels(const std::vector<CubicSegment>& path, std::int32_t count, double spacing, double inset) {
  PathPixels out;
  const auto line = flattenPath(path, 1e-7);
  if (line.empty()) return out;
  std::vector<double> run(line.size(), 0.0);
  for (std::size_t i = 1; i < line.size(); ++i)
    run[i] = run[i - 1] + std::hypot(line[i][0] - line[i - 1][0], line[i][1] - line[i - 1][1]);
  const double L = run.back();
  out.length = L;
  std::vector<double> at;
  if (count < 1) {
    if (!(spacing > 0)) return out;
    const double in = inset < 0 ? spacing / 2 : inset;
    const double usable = L - 2 * in;
    if (usable < -1e-6 * spacing) return out;
    const double n = std::min(std::floor(std::max(usable, 0.0) / spacing * 1.000001 + 1e-9) + 1, double(kMaxPixels));
    for (int i = 0; i < static_cast<int>(n); ++i) at.push_back((L - (n - 1) * spacing) / 2 + i * spacing);
    out.pitch = spacing;
  } else {
    const int n = std::min(count, kMaxPixels);
    if (inset < 0) {
      out.pitch = L / n;
      for (int i = 0; i < n; ++i) at.push_back((i + 0.5) * out.pitch);
    } else if (n == 1) {
      at.push_back(L / 2);
    } else {
      out.pitch = (L - 2 * inset) / (n - 1);
      for (int i = 0; i < n; ++i) at.push_back(inset + i * out.pitch);
    }
  }
  std::size_t piece = 1;
  for (double s : at) {
    while (piece + 1 < line.size() && run[piece] < s) ++piece;
    const std::size_t a = line.size() == 1 ? 0 : piece - 1, b = line.size() == 1 ? 0 : piece;
    const double len = run[b] - run[a];
    const double f = len > 0 ? std::clamp((s - run[a]) / len, 0.0, 1.0) : 0.0;
    out.positions.push_back({line[a][0] + (line[b][0] - line[a][0]) * f, line[a][1] + (line[b][1] - line[a][1]) * f,
                             0, false});
    out.along.push_back(L > 0 ? s / L : 0);
  }
  return out;
}

ModelPixels generatePixels(const Model& model) {
  ModelPixels out;
  if (model.kind == 1) {
    const double spacing = model.spacing > 0 ? model.spacing : 0.01;
    GridPixels g = gridPixels(model.grid, spacing);
    const std::size_t n = g.positions.size();
    out.pitch = spacing;
    for (std::size_t i = 0; i < n; ++i) {
      out.along.push_back(n < 2 ? 0 : double(i) / double(n - 1));
      out.uv.push_back({(g.cells[i].first + 0.5) / g.columns, (g.cells[i].second + 0.5) / g.rows});
    }
    out.positions = std::move(g.positions);
  } else if (model.kind == 2) {
    const std::size_t n = std::min<std::size_t>(model.points.size(), kMaxPoints);
    out.positions.assign(model.points.begin(), model.points.begin() + static_cast<std::ptrdiff_t>(n));
    std::vector<double> run(n, 0.0);
    double minX = 0, maxX = 0, minY = 0, maxY = 0, smallest = 0;
    for (std::size_t i = 0; i < n; ++i) {
      const ModelPoint& p = out.positions[i];
      if (i == 0) {
        minX = maxX = p.x;
        minY = maxY = p.y;
        continue;
      }
      const double d = std::hypot(p.x - out.positions[i - 1].x, p.y - out.positions[i - 1].y);
      run[i] = run[i - 1] + d;
      if (d > 0 && (smallest == 0 || d < smallest)) smallest = d;
      minX = std::min(minX, p.x), maxX = std::max(maxX, p.x), minY = std::min(minY, p.y), maxY = std::max(maxY, p.y);
    }
    out.pitch = model.spacing > 0 ? model.spacing : smallest;
    const double total = n ? run.back() : 0;
    for (std::size_t i = 0; i < n; ++i) {
      out.along.push_back(total > 0 ? run[i] / total : (n < 2 ? 0 : double(i) / double(n - 1)));
      const ModelPoint& p = out.positions[i];
      out.uv.push_back({maxX > minX ? (p.x - minX) / (maxX - minX) : 0.5, maxY > minY ? (p.y - minY) / (maxY - minY) : 0.5});
    }
  } else if (model.kind == 0) {
    PathPixels p = pathPixels(model.path, model.count, model.spacing, model.inset);
    out.pitch = p.pitch;
    for (double a : p.along) out.uv.push_back({a, 0.5});
    out.positions = std::move(p.positions);
    out.along = std::move(p.along);
  }
  return out;
}

ModelPixels modelPixels(const Model& model) {
  ModelPixels all = generatePixels(model);
  if (model.segments.empty()) return all;
  ModelPixels out;
  out.pitch = all.pitch;
  const int n = static_cast<int>(all.positions.size());
  for (const ModelSegment& s : model.segments) {
    const int from = std::clamp(s.from, 0, n), to = std::clamp(s.to, 0, n);
    for (int k = 0; k < to - from && out.positions.size() < static_cast<std::size_t>(kMaxPixels); ++k) {
      const int i = s.reversed ? to - 1 - k : from + k;
      out.positions.push_back(all.positions[i]);
      out.along.push_back(all.along[i]);
      out.uv.push_back(all.uv[i]);
    }
  }
  return out;
}

std::int32_t modelPixelCount(const Model& model) { return static_cast<std::int32_t>(modelPixels(model).positions.size()); }

std::vector<ModelPoint> placePixels(const ModelPixels& pixels, const Transform& t) {
  std::vector<ModelPoint> out;
  out.reserve(pixels.positions.size());
  const double a = t.rot * M_PI / 180.0, c = std::cos(a), s = std::sin(a);
  for (const ModelPoint& p : pixels.positions) {
    double x = t.sx * p.x, y = t.sy * p.y;
    if (t.mirror) x = -x;
    out.push_back({x * c - y * s + t.x, x * s + y * c + t.y, p.z, p.hasZ});
  }
  return out;
}

Model toPointsModel(const Model& model) {
  Model out;
  out.name = model.name;
  out.kind = 2;
  ModelPixels g = generatePixels(model);
  out.points = std::move(g.positions);
  out.spacing = g.pitch;
  out.segments = model.segments;
  out.subFixtures = model.subFixtures;
  out.pixelType = model.pixelType;
  return out;
}

}  // namespace zorp::led
