#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <string>

#include "ovrak/mapping/WarpMap.h"

#if OVRAK_HAVE_EIGEN
#include <Eigen/Dense>
#endif

namespace ovrak::mapping {
namespace {

WarpGeom warpMapRect(float x0, float y0, float x1, float y1) {
  WarpGeom g;
  g.corners = {Vec2f{x0, y0}, Vec2f{x1, y0}, Vec2f{x1, y1}, Vec2f{x0, y1}};
  return g;
}

WarpGeom warpMapKeystone() {
  WarpGeom g;
  g.corners = {Vec2f{100, 80}, Vec2f{1700, 40}, Vec2f{1800, 1000}, Vec2f{60, 900}};
  return g;
}

TEST(WarpMapTest, RectangleMapsAndMeshesAsDocumented) {
  const WarpMap m = WarpMap::compile(warpMapRect(0, 0, 100, 50));
  EXPECT_FALSE(m.degenerate);
  const Vec2f c = m.map(0.5f, 0.5f);
  EXPECT_FLOAT_EQ(c.x, 50.f);
  EXPECT_FLOAT_EQ(c.y, 25.f);
  SliceMesh mesh;
  m.tessellate(mesh);
  EXPECT_EQ(mesh.cols, 7);
  EXPECT_EQ(mesh.rows, 4);
  EXPECT_EQ(mesh.vertices.size(), 40u);
  EXPECT_EQ(mesh.indices.size(), 56u * 3);

  const std::pair<float, int> sizes[] = {{16, 2}, {2000, 64}, {8, 2}, {33, 3}};
  for (const auto& [size, segments] : sizes) {
    WarpMap::compile(warpMapRect(0, 0, size, size)).tessellate(mesh);
    EXPECT_EQ(mesh.cols, segments) << size;
    EXPECT_EQ(mesh.rows, segments) << size;
  }
}

TEST(WarpMapTest, SegmentCounts) {
  EXPECT_EQ(meshSegments(std::nanf("")), 2);
  EXPECT_EQ(meshSegments(-5), 2);
  EXPECT_EQ(meshSegments(17), 2);
  EXPECT_EQ(meshSegments(49), 4);
  EXPECT_EQ(meshSegments(1e9f), 64);
  EXPECT_EQ(faceSegments(1, 1000), 1);
  EXPECT_EQ(faceSegments(10, 0), 2);
  EXPECT_EQ(faceSegments(10, 1000), 10);
}

TEST(WarpMapTest, DegenerateCornersGiveNoInverseAndAnEmptyMesh) {
  const WarpGeom cases[] = {warpMapRect(5, 5, 5, 5), [] {
                              WarpGeom g;
                              g.corners = {Vec2f{0, 0}, Vec2f{1, 1}, Vec2f{2, 2}, Vec2f{3, 3}};
                              return g;
                            }()};
  for (const WarpGeom& g : cases) {
    const WarpMap m = WarpMap::compile(g);
    EXPECT_TRUE(m.degenerate);
    EXPECT_FALSE(m.unmap({1, 1}).has_value());
    EXPECT_EQ(m.faceAt({1, 1}), -1);
    SliceMesh mesh;
    mesh.vertices.resize(3);
    m.tessellate(mesh);
    EXPECT_TRUE(mesh.vertices.empty());
    EXPECT_TRUE(mesh.indices.empty());
  }
}

// map then unmap comes back within 0.001 canvas pixels for each kind of warp.
TEST(WarpMapTest, MapThenUnmapReturnsTheCanvasPoint) {
  WarpGeom smooth = warpMapKeystone();
  smooth.points = {WarpPoint{0.3f, 0.4f, 600, 420, false, 0, 0}, WarpPoint{0.7f, 0.6f, 1250, 640, false, 0, 1}};
  WarpGeom local = warpMapKeystone();
  local.points = {WarpPoint{0.5f, 0.5f, 880, 495, true, 200, 0}};  // pulled 32 px: no fold
  WarpGeom linear = warpMapKeystone();
  linear.linear = true;
  linear.points = {WarpPoint{0.5f, 0.5f, 900, 500, false, 0, 0}};
  linear.faces = {WarpFace{3, {-1, -2, 0, 0}, 1}, WarpFace{3, {-2, -3, 0, 0}, 2}, WarpFace{3, {-3, -4, 0, 0}, 3},
                  WarpFace{3, {-4, -1, 0, 0}, 4}};
  struct Case {
    const char* name;
    const WarpGeom* geom;
  };
  for (const Case& c : {Case{"smooth", &smooth}, Case{"local", &local}, Case{"linear", &linear},
                        Case{"plain", nullptr}}) {
    const WarpGeom plain = warpMapKeystone();
    const WarpMap m = WarpMap::compile(c.geom ? *c.geom : plain);
    EXPECT_EQ(m.basisActive, c.geom == &smooth || c.geom == &local) << c.name;
    EXPECT_EQ(m.faces.size(), c.geom == &linear ? 4u : 0u) << c.name;
    for (float u = 0.05f; u < 1.f; u += 0.15f)
      for (float v = 0.05f; v < 1.f; v += 0.15f) {
        const Vec2f q = m.map(u, v);
        const std::optional<Vec2f> s = m.unmap(q);
        ASSERT_TRUE(s.has_value()) << c.name << " " << u << "," << v;
        const Vec2f back = m.map(s->x, s->y);
        EXPECT_NEAR(back.x, q.x, 0.001) << c.name;
        EXPECT_NEAR(back.y, q.y, 0.001) << c.name;
      }
  }
}

TEST(WarpMapTest, PointsPullTheirAnchors) {
  // A global point whose target is its anchor's place changes nothing.
  WarpGeom g = warpMapKeystone();
  const WarpMap plain = WarpMap::compile(g);
  const Vec2f at = plain.map(0.4f, 0.3f);
  g.points = {WarpPoint{0.4f, 0.3f, at.x, at.y, false, 0, 0}};
  const WarpMap still = WarpMap::compile(g);
  for (float u : {0.f, 0.2f, 0.5f, 0.9f}) {
    EXPECT_NEAR(still.map(u, 0.7f).x, plain.map(u, 0.7f).x, 1e-2);
    EXPECT_NEAR(still.map(u, 0.7f).y, plain.map(u, 0.7f).y, 1e-2);
  }
  // A pulled global point lands on its target; the corners stay.
  g.points[0].tx += 40;
  g.points[0].ty -= 25;
  const WarpMap pulled = WarpMap::compile(g);
  EXPECT_NEAR(pulled.map(0.4f, 0.3f).x, g.points[0].tx, 0.01);
  EXPECT_NEAR(pulled.map(0.4f, 0.3f).y, g.points[0].ty, 0.01);
  EXPECT_NEAR(pulled.map(1, 1).x, g.corners[2].x, 0.01);

  // A local point of radius 10 moves only what lies within 10 pixels of its place.
  WarpGeom l = warpMapRect(0, 0, 1000, 1000);
  l.points = {WarpPoint{0.5f, 0.5f, 505, 500, true, 10, 0}};
  const WarpMap local = WarpMap::compile(l);
  EXPECT_NEAR(local.map(0.5f, 0.5f).x, 505, 0.01);
  EXPECT_NEAR(local.map(0.503f, 0.5f).x, 503 + 5 * std::pow(0.7, 4) * 2.2, 0.05);
  for (float u : {0.f, 0.2f, 0.489f, 0.511f, 0.8f}) {
    EXPECT_FLOAT_EQ(local.map(u, 0.5f).x, u * 1000) << u;
    EXPECT_FLOAT_EQ(local.map(u, 0.5f).y, 500) << u;
  }

  // An anchor within 0.001 pixels of a corner is left out of the field.
  WarpGeom c = warpMapRect(0, 0, 100, 100);
  c.points = {WarpPoint{0.000001f, 0.f, 50, 50, false, 0, 0}};
  const WarpMap atCorner = WarpMap::compile(c);
  EXPECT_EQ(atCorner.nodes.size(), 4u);
  EXPECT_FALSE(atCorner.basisActive);
}

TEST(WarpMapTest, NonConvexQuadSplitsAlongTheSeparatingDiagonal) {
  WarpGeom g = warpMapRect(0, 0, 100, 100);
  g.linear = true;
  // Point 0 pulled inwards past the diagonal 1-3: the quad (corner0, corner1, p, corner3) is a dart.
  g.points = {WarpPoint{0.9f, 0.9f, 30, 30, false, 0, 0}};
  g.faces = {WarpFace{4, {-1, -2, 0, -4}, 1}};
  const WarpMap m = WarpMap::compile(g);
  ASSERT_EQ(m.faces.size(), 2u);
  for (const CompiledFace& f : m.faces) {
    EXPECT_EQ(f.count, 3);
    EXPECT_EQ(f.faceIndex, 0);
  }
  // Diagonal 0-2 separates 1 and 3 on both sides: triangles (0,1,2) and (0,2,3).
  EXPECT_EQ(m.faces[0].dst[2], (Vec2f{30, 30}));
  EXPECT_EQ(m.faces[1].dst[1], (Vec2f{30, 30}));
  EXPECT_EQ(m.faces[0].dst[0], (Vec2f{0, 0}));
}

TEST(WarpMapTest, LaterFacesWinAndUnusableFacesFallBackToSmooth) {
  WarpGeom g = warpMapRect(0, 0, 100, 100);
  g.linear = true;
  g.faces = {WarpFace{4, {-1, -2, -3, -4}, 0}, WarpFace{3, {-1, -2, -3, 0}, 1}};
  const WarpMap m = WarpMap::compile(g);
  ASSERT_EQ(m.faces.size(), 2u);
  EXPECT_EQ(m.faceAt({80, 20}), 1);
  EXPECT_EQ(m.faceAt({20, 80}), 0);
  EXPECT_EQ(m.faceAt({500, 500}), -1);

  WarpGeom bad = warpMapRect(0, 0, 100, 100);
  bad.linear = true;
  bad.faces = {WarpFace{3, {-1, -2, 42, 0}, 0}, WarpFace{3, {-1, -1, -2, 0}, 1}};
  SliceMesh a, b;
  WarpMap::compile(bad).tessellate(a);
  WarpMap::compile(warpMapRect(0, 0, 100, 100)).tessellate(b);
  EXPECT_EQ(a.cols, b.cols);
  EXPECT_EQ(a.vertices.size(), b.vertices.size());
}

TEST(WarpMapTest, FaceMeshesStaySixteenBit) {
  WarpGeom g = warpMapRect(0, 0, 4000, 4000);
  g.linear = true;
  for (int i = 0; i < 512; ++i) g.faces.push_back(WarpFace{4, {-1, -2, -3, -4}, i});
  const WarpMap m = WarpMap::compile(g);
  ASSERT_EQ(m.faces.size(), 512u);
  SliceMesh mesh;
  m.tessellate(mesh);
  EXPECT_EQ(mesh.vertices.size(), 512u * 11 * 11);  // a cap of 10 segments per side
  EXPECT_LE(mesh.vertices.size(), 65535u);
  EXPECT_EQ(mesh.cols, 0);
  std::uint16_t top = 0;
  for (std::uint16_t i : mesh.indices) top = std::max(top, i);
  EXPECT_EQ(std::size_t(top) + 1, mesh.vertices.size());
}

TEST(WarpMapTest, UnmapOutsideTheFieldsReachGivesNothing) {
  WarpGeom g = warpMapRect(0, 0, 100, 100);
  g.points = {WarpPoint{0.5f, 0.5f, 5000, -3000, false, 0, 0}};
  const WarpMap m = WarpMap::compile(g);
  ASSERT_TRUE(m.basisActive);
  EXPECT_FALSE(m.unmap({1e7f, 1e7f}).has_value());
}

#if OVRAK_HAVE_EIGEN
TEST(WarpMapTest, SolveLinearAgreesWithEigen) {
  std::mt19937 rng(7);
  std::uniform_real_distribution<double> d(-1, 1);
  for (int n : {1, 3, 17, 80}) {
    Eigen::MatrixXd a(n, n);
    Eigen::MatrixXd b(n, 2);
    for (int i = 0; i < n; ++i) {
      for (int j = 0; j < n; ++j) a(i, j) = d(rng);
      b(i, 0) = d(rng);
      b(i, 1) = d(rng);
    }
    std::vector<double> ra(std::size_t(n * n)), rb(std::size_t(n * 2));
    for (int i = 0; i < n; ++i) {
      for (int j = 0; j < n; ++j) ra[std::size_t(i * n + j)] = a(i, j);
      rb[std::size_t(i * 2)] = b(i, 0);
      rb[std::size_t(i * 2 + 1)] = b(i, 1);
    }
    ASSERT_TRUE(solveLinear(ra, rb, n, 2));
    const Eigen::MatrixXd x = a.partialPivLu().solve(b);
    for (int i = 0; i < n; ++i) {
      EXPECT_NEAR(rb[std::size_t(i * 2)], x(i, 0), 1e-8 * (1 + std::abs(x(i, 0)))) << n;
      EXPECT_NEAR(rb[std::size_t(i * 2 + 1)], x(i, 1), 1e-8 * (1 + std::abs(x(i, 1)))) << n;
    }
  }
  std::vector<double> singular{1, 2, 2, 4}, rhs{1, 1};
  EXPECT_FALSE(solveLinear(singular, rhs, 2, 1));
}

TEST(WarpMapTest, CornerHomographyAgreesWithEigen) {
  const WarpGeom g = warpMapKeystone();
  // The eight-equation system of the four correspondences, solved by Eigen.
  Eigen::Matrix<double, 8, 8> a;
  Eigen::Matrix<double, 8, 1> b;
  const double us[4] = {0, 1, 1, 0}, vs[4] = {0, 0, 1, 1};
  for (int k = 0; k < 4; ++k) {
    const double u = us[k], v = vs[k], x = g.corners[std::size_t(k)].x, y = g.corners[std::size_t(k)].y;
    a.row(2 * k) << u, v, 1, 0, 0, 0, -u * x, -v * x;
    a.row(2 * k + 1) << 0, 0, 0, u, v, 1, -u * y, -v * y;
    b(2 * k) = x;
    b(2 * k + 1) = y;
  }
  const Eigen::Matrix<double, 8, 1> h = a.partialPivLu().solve(b);
  const WarpMap m = WarpMap::compile(g);
  for (double u = 0; u <= 1.0; u += 0.125)
    for (double v = 0; v <= 1.0; v += 0.125) {
      const double w = h(6) * u + h(7) * v + 1;
      const double ex = (h(0) * u + h(1) * v + h(2)) / w, ey = (h(3) * u + h(4) * v + h(5)) / w;
      const Vec2f p = m.map(float(u), float(v));
      EXPECT_NEAR(p.x, ex, 1e-3);
      EXPECT_NEAR(p.y, ey, 1e-3);
    }
}
#endif

}  // namespace
}  // namespace ovrak::mapping
