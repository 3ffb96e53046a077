#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <limits>
#include <string>

#include "ovrak/mapping/MappingTypes.h"

namespace ovrak::mapping {
namespace {

constexpr const char* kWarpSquare = "\"corners\":[[0,0],[1,0],[1,1],[0,1]]";

std::string warpWith(const std::string& rest) { return std::string("{") + kWarpSquare + rest + "}"; }

TEST(WarpGeomTest, RefusedTextsLeaveTheRecordAsItWas) {
  const std::string cases[] = {
      "",
      "{}",
      "[1,2]",
      "not json",
      "{\"corners\":[[0,0],[1,0],[1,1]]}",
      "{\"corners\":[[0],[1,0],[1,1],[0,1]]}",
      "{\"corners\":[[0,0,0],[1,0],[1,1],[0,1]]}",
      "{\"corners\":[[\"0\",0],[1,0],[1,1],[0,1]]}",
      "{\"corners\":[[1e999,0],[1,0],[1,1],[0,1]]}",
      warpWith(",\"points\":{}"),
      warpWith(",\"points\":[1]"),
      warpWith(",\"points\":[{\"id\":-1}]"),
      warpWith(",\"points\":[{\"id\":1.5}]"),
      warpWith(",\"points\":[{\"id\":1000000001}]"),
      warpWith(",\"points\":[{\"local\":1}]"),
      warpWith(",\"points\":[{\"au\":\"x\"}]"),
      warpWith(",\"mode\":\"Linear\""),
      warpWith(",\"mode\":\"curved\""),
      warpWith(",\"mode\":1"),
      warpWith(",\"nextId\":-2"),
      warpWith(",\"nextId\":2.5"),
      warpWith(",\"faces\":{}"),
      warpWith(",\"faces\":[{\"id\":3}]"),
      warpWith(",\"faces\":[{\"v\":[-1,\"a\",-3]}]"),
      warpWith(",\"faces\":[[-1,-2,0.5]]"),
      warpWith(",\"faces\":[{\"id\":-4,\"v\":[-1,-2,-3]}]"),
  };
  for (const std::string& text : cases) {
    WarpGeom g;
    g.nextId = 77;
    EXPECT_FALSE(parseWarpGeom(text, g)) << text;
    EXPECT_EQ(g.nextId, 77) << text;
  }
}

TEST(WarpGeomTest, CornersOnlyReadAndWriteBackWithEmptyPoints) {
  WarpGeom g;
  ASSERT_TRUE(parseWarpGeom(warpWith(""), g));
  EXPECT_EQ(g.corners[2], (Vec2f{1, 1}));
  EXPECT_TRUE(g.points.empty());
  EXPECT_FALSE(g.linear);
  EXPECT_TRUE(g.faces.empty());
  EXPECT_EQ(g.nextId, 0);
  EXPECT_EQ(formatWarpGeom(g), "{\"corners\":[[0,0],[1,0],[1,1],[0,1]],\"points\":[]}");
}

TEST(WarpGeomTest, PointDefaultsIdsAndClamps) {
  WarpGeom g;
  ASSERT_TRUE(parseWarpGeom(warpWith(",\"points\":[{}]"), g));
  ASSERT_EQ(g.points.size(), 1u);
  EXPECT_EQ(g.points[0], (WarpPoint{0.5f, 0.5f, 0.f, 0.f, false, 0.f, 0}));
  EXPECT_EQ(g.nextId, 1);

  ASSERT_TRUE(parseWarpGeom(warpWith(",\"points\":[{\"radius\":-3,\"local\":true}]"), g));
  EXPECT_EQ(g.points[0].radius, 0.f);
  EXPECT_TRUE(g.points[0].local);

  // Two points with id 7: the second is renumbered, and a face listing 7 names the first.
  ASSERT_TRUE(parseWarpGeom(
      warpWith(",\"points\":[{\"id\":7,\"au\":0.1},{\"id\":7,\"au\":0.9}],\"faces\":[{\"v\":[-1,7,-3]}],"
               "\"mode\":\"linear\""),
      g));
  ASSERT_EQ(g.points.size(), 2u);
  EXPECT_EQ(g.points[0].id, 7);
  EXPECT_EQ(g.points[1].id, 8);
  ASSERT_EQ(g.faces.size(), 1u);
  EXPECT_EQ(g.faces[0].v[1], 7);
  EXPECT_EQ(g.pointIndex(7), 0);
  EXPECT_EQ(g.faces[0].id, 9);
  EXPECT_EQ(g.nextId, 10);

  // A face id equal to a point id gets a new one; ids stay unique across both kinds.
  ASSERT_TRUE(parseWarpGeom(warpWith(",\"points\":[{\"id\":2}],\"faces\":[{\"id\":2,\"v\":[-1,-2,2]}]"), g));
  EXPECT_EQ(g.points[0].id, 2);
  EXPECT_EQ(g.faces[0].id, 3);
  EXPECT_EQ(g.nextId, 4);

  std::string many = ",\"points\":[";
  for (int i = 0; i < 300; ++i) many += std::string(i ? "," : "") + "{\"tx\":" + std::to_string(i) + "}";
  ASSERT_TRUE(parseWarpGeom(warpWith(many + "]"), g));
  ASSERT_EQ(g.points.size(), 256u);
  EXPECT_EQ(g.points.back().tx, 255.f);
}

TEST(WarpGeomTest, FacesKeptDroppedAndOlderForm) {
  struct Case {
    const char* faces;
    int kept;
  };
  const Case cases[] = {
      {"[{\"v\":[-1,-2,-3]}]", 1},
      {"[{\"v\":[-1,-2,-5]}]", 0},          // below -4
      {"[{\"v\":[0,0,1]}]", 0},             // repeat
      {"[{\"v\":[1,2]}]", 0},               // wrong length
      {"[{\"v\":[-1,-2,-3,-4,0]}]", 0},     // wrong length
      {"[{\"v\":[-1,-2,99]}]", 0},          // no such point
      {"[{\"v\":[-1,-2,1000000001]}]", 0},  // out of range
      {"[[0,1,2]]", 1},                     // older form: point indexes
      {"[[0,1,5]]", 0},                     // older index past the points
      {"[[-1,-2,-3,-4],{\"v\":[-1,-2,-3]}]", 2},
  };
  for (const Case& c : cases) {
    WarpGeom g;
    const std::string text = warpWith(",\"points\":[{\"id\":10},{\"id\":20},{\"id\":30}],\"faces\":" +
                                      std::string(c.faces));
    ASSERT_TRUE(parseWarpGeom(text, g)) << c.faces;
    EXPECT_EQ(int(g.faces.size()), c.kept) << c.faces;
  }
  WarpGeom g;
  ASSERT_TRUE(parseWarpGeom(warpWith(",\"points\":[{\"id\":10},{\"id\":20},{\"id\":30}],\"faces\":[[2,0,1]]"), g));
  EXPECT_EQ(g.faces[0].v, (std::array<std::int32_t, 4>{30, 10, 20, 0}));

  std::string many = ",\"faces\":[";
  for (int i = 0; i < 600; ++i) many += std::string(i ? "," : "") + "[-1,-2,-3]";
  ASSERT_TRUE(parseWarpGeom(warpWith(many + "]"), g));
  EXPECT_EQ(g.faces.size(), 512u);
}

TEST(WarpGeomTest, FormatFloatIsShortestRoundTrip) {
  const std::pair<float, const char*> cases[] = {
      {0.5f, "0.5"},  {1920.f, "1920"},
      {0.1f, "0.1"},  {1e-7f, "1e-07"},
      {-2.25f, "-2.25"}, {std::numeric_limits<float>::infinity(), "0"},
      {std::numeric_limits<float>::quiet_NaN(), "0"}, {16777217.f, "16777216"},
      {0.333333343f, "0.33333334"},
  };
  for (const auto& [value, text] : cases) EXPECT_EQ(formatFloat(value), text) << text;
  for (float v : {1.f / 3.f, 3.14159265f, 1e-30f, 3.4e38f, -7.0e-12f})
    EXPECT_EQ(std::strtof(formatFloat(v).c_str(), nullptr), v);
}

TEST(WarpGeomTest, FormatThenParseIsStable) {
  WarpGeom g;
  g.corners = {Vec2f{10.5f, 20}, Vec2f{1910, 20.25f}, Vec2f{1900, 1070}, Vec2f{std::nanf(""), 1060}};
  g.points = {WarpPoint{0.25f, 0.75f, 300, 400, true, 12.5f, 4}, WarpPoint{0.5f, 0.5f, 1, 2, false, 0, -1}};
  g.linear = true;
  g.faces = {WarpFace{3, {-1, -2, 4, 0}, -1}, WarpFace{4, {-1, -2, -3, -4}, 9}};
  const std::string once = formatWarpGeom(g);
  WarpGeom back;
  ASSERT_TRUE(parseWarpGeom(once, back)) << once;
  EXPECT_EQ(back.corners[3].x, 0.f);
  EXPECT_EQ(back.points[0], g.points[0]);
  EXPECT_GE(back.points[1].id, 0);
  EXPECT_TRUE(back.linear);
  EXPECT_EQ(back.faces.size(), 2u);
  WarpGeom again;
  ASSERT_TRUE(parseWarpGeom(formatWarpGeom(back), again));
  EXPECT_EQ(again, back);
  EXPECT_EQ(formatWarpGeom(again), formatWarpGeom(back));
  EXPECT_EQ(once.find(' '), std::string::npos);
  EXPECT_EQ(once.rfind("{\"corners\":[[10.5,20],[1910,20.25],[1900,1070],[0,1060]],\"points\":[{\"id\":4,", 0), 0u);
}

// Ids near the top of their range: what is written must read back.
TEST(WarpGeomTest, IdsNeverLeaveTheReadableRange) {
  WarpGeom g;
  ASSERT_TRUE(parseWarpGeom(warpWith(",\"points\":[{\"id\":1000000000},{}],\"faces\":[{\"v\":[-1,-2,1000000000]}]"), g));
  EXPECT_EQ(g.points[1].id, 0);
  EXPECT_EQ(g.faces[0].id, 1);
  const std::string text = formatWarpGeom(g);
  WarpGeom back;
  ASSERT_TRUE(parseWarpGeom(text, back)) << text;
  EXPECT_EQ(formatWarpGeom(back), text);
  back.linear = true;
  EXPECT_EQ(back.addFace(std::array{-1, -3, 0}, std::array<Vec2f, 3>{}), 2);
  EXPECT_TRUE(parseWarpGeom(formatWarpGeom(back), g));
}

TEST(WarpGeomTest, AddFaceRulesAndOrder) {
  WarpGeom g;
  g.corners = {Vec2f{0, 0}, Vec2f{100, 0}, Vec2f{100, 100}, Vec2f{0, 100}};
  g.points = {WarpPoint{0.5f, 0.5f, 50, 50, false, 0, 5}, WarpPoint{0.5f, 0.5f, 60, 60, false, 0, -1}};
  g.nextId = 6;
  EXPECT_FALSE(g.canAddFace(std::array{-1, -2}));
  EXPECT_FALSE(g.canAddFace(std::array{-1, -2, -5}));
  EXPECT_FALSE(g.canAddFace(std::array{-1, -2, 1}));  // point without id
  EXPECT_FALSE(g.canAddFace(std::array{-1, -2, 2}));  // no such point
  EXPECT_FALSE(g.canAddFace(std::array{-1, -1, 0}));
  // Positions given clockwise-ish; the face comes out sorted by angle about their centre.
  const std::array refs{0, -2, -1};
  const std::array<Vec2f, 3> pos{Vec2f{50, 50}, Vec2f{100, 0}, Vec2f{0, 0}};
  EXPECT_EQ(g.addFace(refs, pos), 6);
  EXPECT_EQ(g.nextId, 7);
  EXPECT_EQ(g.faces[0].v[0], -1);
  EXPECT_EQ(g.faces[0].v[1], -2);
  EXPECT_EQ(g.faces[0].v[2], 5);
  // The same vertex set again is refused.
  EXPECT_EQ(g.addFace(std::array{-1, 0, -2}, pos), -1);
}

TEST(WarpGeomTest, DefaultLocalRadius) {
  const auto box = [](float w, float h) {
    return std::array<Vec2f, 4>{Vec2f{0, 0}, Vec2f{w, 0}, Vec2f{w, h}, Vec2f{0, h}};
  };
  EXPECT_FLOAT_EQ(defaultLocalRadius(box(24, 32)), 16.f);   // diagonal 40
  EXPECT_FLOAT_EQ(defaultLocalRadius(box(120, 160)), 50.f); // diagonal 200
  EXPECT_FLOAT_EQ(defaultLocalRadius(box(6, 8)), 10.f);     // diagonal 10
  EXPECT_FLOAT_EQ(defaultLocalRadius(box(0, 0)), 16.f);
}

}  // namespace
}  // namespace ovrak::mapping
