#include <gtest/gtest.h>

#include <cmath>

#include "ovrak/mapping/FaceLists.h"

namespace ovrak::mapping {
namespace {

WarpGeom faceListsGeom() {
  WarpGeom g;
  g.corners = {Vec2f{0, 0}, Vec2f{200, 0}, Vec2f{200, 100}, Vec2f{0, 100}};
  g.linear = true;
  g.points = {WarpPoint{0.5f, 0.5f, 120, 60, false, 0, 10}};
  g.faces = {WarpFace{3, {-1, -2, -3, 0}, 4}, WarpFace{3, {-1, 10, -4, 0}, 5}, WarpFace{3, {-1, 77, -4, 0}, 6}};
  return g;
}

TEST(FaceListsTest, IdTexts) {
  const std::pair<const char*, std::vector<int>> cases[] = {
      {"1, 2, 5", {1, 2, 5}}, {"5 1 2 2", {1, 2, 5}},    {"#5;#1;-2", {1, 2, 5}}, {"12a34", {12, 34}},
      {"007", {7}},           {"99999999999", {1000000000}}, {", ,", {}},
  };
  for (const auto& [text, ids] : cases) EXPECT_EQ(parseFaceIds(text), ids) << text;
  EXPECT_EQ(faceIdsText({3, 1}), "3, 1");
  EXPECT_EQ(faceIdsText({}), "");
  EXPECT_EQ(faceIdsKey({3, 1, 3, -2}), "1,3");
}

TEST(FaceListsTest, MissingFacesAndOutlines) {
  const WarpGeom g = faceListsGeom();
  EXPECT_EQ(missingFaceIds(g, {9, 4, 9, 6, -1}), (std::vector<int>{9, 9, 6, -1}));
  EXPECT_EQ(facesOutline(g, "4", false, 200, 100), "{\"polys\":[[0,0,1,0,1,1]]}");
  EXPECT_EQ(facesOutline(g, "4,5", true, 200, 100), "{\"polys\":[[0,0,1,0,1,1],[0,0,0.6,0.6,0,1]]}");
  EXPECT_EQ(facesOutline(g, "5", true, 0, 100), "{\"polys\":[[0,0,120,0.6,0,1]]}");
  EXPECT_EQ(facesOutline(g, "none", false, 200, 100), "");
  EXPECT_EQ(facesOutline(g, "4, 6", false, 200, 100), "");
}

TEST(FaceListsTest, Lasso) {
  FaceLasso lasso;
  for (int i = 0; i < 300; ++i) {
    lasso.addPoint({float(i), float(i % 7)}, 0.5f);
    EXPECT_LE(lasso.polygon.size(), 256u);
  }
  lasso.addPoint({std::nanf(""), 0}, 0);
  EXPECT_GT(lasso.polygon.size(), 100u);

  FaceLasso box;
  for (Vec2f p : {Vec2f{0, 0}, Vec2f{10, 0}, Vec2f{10, 10}, Vec2f{0, 10}}) box.addPoint(p, 1);
  EXPECT_TRUE(box.contains({5, 5}));
  EXPECT_FALSE(box.contains({15, 5}));
  box.pick({{-1, {1, 1}}, {-2, {20, 1}}, {0, {5, 5}}});
  EXPECT_EQ(box.picked, (std::vector<int>{-1, 0}));
  box.pick({{-1, {20, 1}}, {-2, {2, 2}}, {0, {5, 5}}, {3, {6, 6}}});
  EXPECT_EQ(box.picked, (std::vector<int>{0, -2, 3}));
  EXPECT_EQ(box.faceSize(false), 0);
  EXPECT_EQ(box.faceSize(true), 3);
  box.pick({{-1, {1, 1}}, {-2, {2, 2}}, {0, {5, 5}}, {3, {6, 6}}});
  EXPECT_EQ(box.faceRefs(false), (std::vector<int>{0, -2, 3, -1}));
}

}  // namespace
}  // namespace ovrak::mapping
