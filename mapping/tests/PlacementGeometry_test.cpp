#include <gtest/gtest.h>

#include <cmath>

#include "ovrak/mapping/PlacementGeometry.h"

namespace ovrak::mapping {
namespace {

void expectPlacementPoint(PlacementPoint got, double x, double y, double tol = 1e-9) {
  EXPECT_NEAR(got.x, x, tol);
  EXPECT_NEAR(got.y, y, tol);
}

TEST(PlacementGeometryTest, PointsToTheCanvas) {
  Placement p{0.5, 0.5, 0, 1, 1, false};
  SliceRect r{100, 50, 200, 100, 0};
  expectPlacementPoint(childPlacementToCanvas(p, r, {0, 0}), 100, 50);
  expectPlacementPoint(childPlacementToCanvas(p, r, {0.5, 0}), 200, 50);
  p.mirror = true;
  expectPlacementPoint(childPlacementToCanvas(p, r, {0.5, 0}), 0, 50);
  p.mirror = false;
  r.rot = 90;
  expectPlacementPoint(childPlacementToCanvas(p, r, {0.5, 0}), 100, 150);
  expectPlacementPoint(canvasToRectUv(r, rectUvToCanvas(r, {0.3, 0.8})), 0.3, 0.8);
  expectPlacementPoint(canvasToRectUv({0, 0, 0, 10, 0}, {7, 9}), 0.5, 0.5);
  expectPlacementPoint(standalonePlacementToCanvas({0, 0, 90, 2, 1, false}, 100, {1, 0}), 0, 200);
  expectPlacementPoint(childPlacementScale(p, r, 0), 0, 0);
  expectPlacementPoint(childPlacementScale(p, r, -3), 0, 0);
}

TEST(PlacementGeometryTest, Decomposition) {
  const ScaledRotation zero = decomposeScaledRotation({0, 0, 0, 0}, 270);
  EXPECT_EQ(zero.g, -90);
  EXPECT_EQ(zero.s1, 0);
  EXPECT_EQ(zero.s2, 0);
  EXPECT_FALSE(zero.rounded);
}

// Every pixel of the fixture keeps its canvas place when it changes parent.
TEST(PlacementGeometryTest, ReparentingKeepsCanvasPlaces) {
  const SliceRect from{120, 80, 200, 100, 0};
  const Placement p{0.2, 0.3, 10, 0.5, 0.5, false};
  const SolvedPlacement moved = reparentPlacement(p, from, {300, 70, 200, 100, 0});
  EXPECT_FALSE(moved.rounded);
  EXPECT_NEAR(moved.placement.x, -0.7, 1e-9);
  EXPECT_NEAR(moved.placement.y, 0.4, 1e-9);
  EXPECT_NEAR(moved.placement.rot, 10, 1e-9);
  EXPECT_TRUE(reparentPlacement(p, from, {0, 0, 0, 5, 0}).rounded);

  const double k = 100;  // pixels per metre
  const SliceRect to{640, 360, 400, 200, 35};
  const SliceRect square{50, 60, 200, 200, -20};
  // Equal pixel scales on both axes: a pose a standalone placement can express exactly.
  const Placement children[] = {{0.3, 0.6, 25, 0.02, 0.02, false}, {0.7, 0.2, -60, 0.05, 0.05, true}};
  for (const Placement& c : children) {
    const SolvedPlacement there = reparentPlacement(c, square, {100, 20, 300, 300, 50});
    const SolvedPlacement alone = childToStandalone(c, square, k);
    for (PlacementPoint q : {PlacementPoint{0, 0}, PlacementPoint{1, 0}, PlacementPoint{0.3, -2}}) {
      const PlacementPoint before = childPlacementToCanvas(c, square, q);
      const PlacementPoint after = childPlacementToCanvas(there.placement, {100, 20, 300, 300, 50}, q);
      expectPlacementPoint(after, before.x, before.y, 1e-6 * k);
      const PlacementPoint single = standalonePlacementToCanvas(alone.placement, k, q);
      expectPlacementPoint(single, before.x, before.y, 1e-6 * k);
    }
    EXPECT_FALSE(alone.rounded);
    const SolvedPlacement back = standaloneToChild(alone.placement, k, to);
    for (PlacementPoint q : {PlacementPoint{0, 0}, PlacementPoint{0.5, 0.5}}) {
      const PlacementPoint a = standalonePlacementToCanvas(alone.placement, k, q);
      expectPlacementPoint(childPlacementToCanvas(back.placement, to, q), a.x, a.y, 1e-6 * k);
    }
  }
}

TEST(PlacementGeometryTest, ShearedPosesAreRounded) {
  const SliceRect r{0, 0, 200, 100, 0};
  const SolvedPlacement exact = childToStandalone({0.5, 0.5, 30, 0.01, 0.02, false}, r, 100);
  EXPECT_FALSE(exact.rounded);
  const SolvedPlacement again = standaloneToChild(exact.placement, 100, r);
  EXPECT_FALSE(again.rounded);
  EXPECT_NEAR(again.placement.sx, 0.01, 1e-12);
  EXPECT_NEAR(again.placement.sy, 0.02, 1e-12);
  EXPECT_NEAR(again.placement.rot, 30, 1e-9);
  EXPECT_TRUE(childToStandalone({0.5, 0.5, 30, 0.01, 0.01, false}, r, 100).rounded);
  EXPECT_TRUE(childToStandalone({0.5, 0.5, 30, 0.01, 0.01, false}, r, 0).rounded);
}

}  // namespace
}  // namespace ovrak::mapping
