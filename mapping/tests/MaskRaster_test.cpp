#include "ovrak/mapping/MaskRaster.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace ovrak::mapping {
namespace {

std::vector<std::uint8_t> raster(const std::string& text, int w, int h, bool inverted = false) {
  std::vector<std::uint8_t> out;
  EXPECT_TRUE(rasterizeOutline(text, w, h, inverted, out)) << text;
  return out;
}

TEST(MaskRasterTest, DefaultSquareCoversItsPixelsExactly) {
  const std::string square = R"({"points":[[0.25,0.25],[0.75,0.25],[0.75,0.75],[0.25,0.75]]})";
  for (bool inverted : {false, true}) {
    const std::vector<std::uint8_t> px = raster(square, 8, 8, inverted);
    ASSERT_EQ(px.size(), 64u);
    for (int y = 0; y < 8; ++y)
      for (int x = 0; x < 8; ++x) {
        const bool inside = x >= 2 && x <= 5 && y >= 2 && y <= 5;
        EXPECT_EQ(px[std::size_t(y * 8 + x)], (inside != inverted) ? 255 : 0) << x << "," << y;
      }
  }
}

TEST(MaskRasterTest, EdgesThroughPixelsGiveTheirCoveredFraction) {
  // 0.1..0.6 at 10 x 10, moved a quarter pixel right and up.
  const std::string shifted = R"({"points":[[0.125,0.125],[0.625,0.125],[0.625,0.625],[0.125,0.625]]})";
  const std::vector<std::uint8_t> px = raster(shifted, 10, 10);
  auto at = [&](int x, int y) { return int(px[std::size_t(y * 10 + x)]); };
  EXPECT_EQ(at(3, 3), 255);
  EXPECT_EQ(at(1, 3), 191);  // left side: three quarters covered
  EXPECT_EQ(at(6, 3), 64);   // right side: one quarter
  EXPECT_EQ(at(1, 1), 143);  // corners: 9/16, 3/16, 1/16
  EXPECT_EQ(at(6, 1), 48);
  EXPECT_EQ(at(6, 6), 16);
  EXPECT_EQ(at(0, 0), 0);
  EXPECT_EQ(at(8, 8), 0);
}

TEST(MaskRasterTest, OverlapsAndSelfCrossingsCoverEveryLoop) {
  // Two overlapping squares turning opposite ways: their union, no hole.
  const std::vector<std::uint8_t> polys =
      raster(R"({"polys":[[0,0,0.75,0,0.75,0.75,0,0.75],[0.25,0.25,0.25,1,1,1,1,0.25]]})", 8, 8);
  EXPECT_EQ(polys[std::size_t(3 * 8 + 3)], 255);  // the overlap
  EXPECT_EQ(polys[std::size_t(0 * 8 + 0)], 255);
  EXPECT_EQ(polys[std::size_t(7 * 8 + 7)], 255);
  EXPECT_EQ(polys[std::size_t(7 * 8 + 0)], 0);
  // A figure eight: both loops covered.
  const std::vector<std::uint8_t> eight = raster(R"({"points":[[0,0],[1,1],[1,0],[0,1]]})", 8, 8);
  EXPECT_GT(eight[std::size_t(4 * 8 + 0)], 200);
  EXPECT_GT(eight[std::size_t(4 * 8 + 7)], 200);
}

TEST(MaskRasterTest, PointsOutsideAreDrawnOnTheBorder) {
  const std::vector<std::uint8_t> left = raster(R"({"points":[[-1,0],[-0.5,0],[-0.5,1],[-1,1]]})", 8, 8);
  for (std::uint8_t v : left) EXPECT_EQ(v, 0);
}

TEST(MaskRasterTest, CurvesAreFlattenedInsideTheirHull) {
  // A circle-ish outline of four curve points.
  const std::string circle =
      R"({"points":[[0.5,0,-0.27,0,0.27,0],[1,0.5,0,-0.27,0,0.27],[0.5,1,0.27,0,-0.27,0],[0,0.5,0,0.27,0,-0.27]]})";
  const std::vector<std::uint8_t> px = raster(circle, 16, 16);
  EXPECT_EQ(px[std::size_t(8 * 16 + 8)], 255);
  EXPECT_LT(px[std::size_t(0 * 16 + 0)], 10);  // the corners lie outside the curve
  EXPECT_LT(px[std::size_t(15 * 16 + 15)], 10);
}

TEST(MaskRasterTest, TextsWithoutAPolygonFailAndLeaveTheBytes) {
  for (const char* text : {"", "[]", R"({"points":[[0,0],[1,1]]})", R"({"points":[[1,2,3]]})",
                           R"({"polys":[[0,0,1]]})", R"({"polys":[[0,0,1,0]]})", "not json"}) {
    std::vector<std::uint8_t> out{7};
    EXPECT_FALSE(rasterizeOutline(text, 8, 8, false, out)) << text;
    EXPECT_EQ(out, std::vector<std::uint8_t>{7}) << text;
  }
}

TEST(MaskRasterTest, FarAwayPointsAnswerWithoutOverflowingTheRaster) {
  // Found by fuzzing: rows and curve pieces of such points were converted to int unclamped.
  for (const char* text : {R"({"points":[[0,-1e300],[1e300,1e300],[0,1e300]]})",
                           R"({"points":[[0.5,0,-1e308,0,1e308,0],[1,1],[0,1]]})",
                           R"({"polys":[[0,0,1e308,0,1e308,1e308,0,1e308]]})",
                           R"({"polys":[[-1e200,-1e200,1e200,-1e200,0,1e200]]})",
                           R"({"polys":[[0,0,5,0,0.75,5,0.25,1,1e307,0.25]]})"}) {
    for (const int h : {8, 1}) {
      std::vector<std::uint8_t> out;
      EXPECT_TRUE(rasterizeOutline(text, 8, h, false, out)) << text;
      EXPECT_EQ(out.size(), std::size_t(8 * h)) << text;
    }
  }
  // A triangle far larger than the raster still covers the middle of it.
  const std::vector<std::uint8_t> big = raster(R"({"points":[[-1e9,-1e9],[1e9,-1e9],[0.5,1e9]]})", 8, 8);
  EXPECT_EQ(big[std::size_t(4 * 8 + 4)], 255);
}

}  // namespace
}  // namespace ovrak::mapping
