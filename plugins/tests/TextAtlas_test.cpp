// The glyph atlas and the outline decomposer on hand-made curves.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "FontStack.h"
#include "SlugAtlas.h"

namespace ovrak::test {
namespace {

using slughorn::Atlas;
using slughorn::Curve;
using slughorn::Key;
using slughorn::ShapeDesc;

// A closed polygon of straight segments, stored as the decomposer stores lines.
std::vector<Curve> txaPolygon(const std::vector<std::pair<float, float>>& pts) {
  std::vector<Curve> out;
  for (std::size_t i = 0; i < pts.size(); ++i) {
    const auto [x0, y0] = pts[i];
    const auto [x1, y1] = pts[(i + 1) % pts.size()];
    out.push_back({x0, y0, x1, y1, x1, y1});
  }
  return out;
}

std::vector<Curve> txaSteps(int n) {
  std::vector<Curve> out;
  for (int i = 0; i < n; ++i) out.push_back({float(i), 0.f, float(i) + 0.5f, 1.f, float(i + 1), 0.f});
  return out;
}

TEST(TextAtlas, BandCountsFollowTheCurveCountOrTheRequest) {
  struct Row {
    int curves, bandsX, bandsY, wantX, wantY;
  } rows[] = {{1, 0, 0, 1, 1}, {5, 0, 0, 2, 2}, {40, 0, 0, 16, 16}, {40, 3, 7, 3, 7}, {2, -1, 0, 1, 1}};
  for (const Row& r : rows) {
    Atlas atlas(1024);
    ShapeDesc d;
    d.curves = txaSteps(r.curves);
    d.bandsX = r.bandsX;
    d.bandsY = r.bandsY;
    ASSERT_TRUE(atlas.addShape(Key::numeric(7), d).ok());
    const slughorn::ShapeInfo s = atlas.find(Key::numeric(7));
    ASSERT_TRUE(s.found);
    EXPECT_EQ(int(s.bandMaxX) + 1, r.wantX) << r.curves;
    EXPECT_EQ(int(s.bandMaxY) + 1, r.wantY) << r.curves;
  }
}

TEST(TextAtlas, TooManyBandsIsRefusedWithItsMessageAndNotStored) {
  Atlas atlas(1024);
  ShapeDesc d;
  d.curves = txaSteps(4);
  d.bandsY = 300;
  const slughorn::AtlasResult r = atlas.addShape(Key::numeric(0x1002A), d);
  EXPECT_EQ(r.error,
            "Atlas::buildShapeBands: Key(0x1002a)'s splitsY produced 300 bands, exceeding the 256-band-per-axis limit");
  EXPECT_FALSE(atlas.find(Key::numeric(0x1002A)).found);
  EXPECT_EQ(Key::named("a").print(), "Key(\"a\")");
}

TEST(TextAtlas, ACurveOnABandEdgeIsListedInBothBands) {
  Atlas atlas(1024);
  ShapeDesc d;
  // Four curves give two bands per axis with the edge at y = 1 on a 0..2 box.
  d.curves = txaPolygon({{0, 0}, {2, 0}, {2, 2}, {0, 2}});
  d.curves[0] = {0, 1, 1, 1, 2, 1};  // flat on the edge
  ASSERT_TRUE(atlas.addShape(Key::numeric(1), d).ok());
  ASSERT_TRUE(atlas.build().ok());
  const slughorn::ShapeInfo s = atlas.find(Key::numeric(1));
  ASSERT_EQ(s.bandMaxY, 1u);
  const auto* bands = static_cast<const std::uint16_t*>(atlas.bandTexture().bytes);
  const std::size_t block = s.texY * 1024 + s.texX;
  const std::size_t header0 = block + 64, header1 = block + 65;
  auto lists = [&](std::size_t header, std::uint32_t curveTexel) {
    const std::uint16_t count = bands[header * 2], offset = bands[header * 2 + 1];
    for (std::uint16_t i = 0; i < count; ++i)
      if (bands[(block + offset + i) * 2] == curveTexel) return true;
    return false;
  };
  EXPECT_TRUE(lists(header0, 0));
  EXPECT_TRUE(lists(header1, 0));
}

TEST(TextAtlas, ContinuingCurvesShareTexelsUnlessTheirPointsDifferInTheLastBit) {
  struct Row {
    float nudge;
    int texels;
  } rows[] = {{0.f, 5}, {1.f, 6}};
  for (const Row& r : rows) {
    Atlas atlas(1024);
    ShapeDesc d;
    d.curves = txaPolygon({{1, 1}, {2, 1}, {2, 2}, {1, 2}});
    if (r.nudge != 0.f) d.curves[1].p1x = std::nextafter(d.curves[1].p1x, 3.f);
    ASSERT_TRUE(atlas.addShape(Key::numeric(3), d).ok());
    ASSERT_TRUE(atlas.build().ok());
    const auto* texels = static_cast<const float*>(atlas.curveTexture().bytes);
    // The first texel past the packed curves stays zero-filled, the last one used is not.
    int used = 0;
    for (int i = 0; i < 16; ++i)
      if (texels[i * 4] != 0 || texels[i * 4 + 1] != 0 || texels[i * 4 + 2] != 0 || texels[i * 4 + 3] != 0) used = i + 1;
    EXPECT_EQ(used, r.texels) << r.nudge;
    // A continuing curve's own control point sits in the last channels of its start texel.
    EXPECT_EQ(texels[1 * 4 + 2], r.nudge == 0.f ? 2.f : 0.f);
    EXPECT_EQ(texels[1 * 4 + 3], r.nudge == 0.f ? 2.f : 0.f);
  }
}

TEST(TextAtlas, AFarShapeIsPackedWithAPrecisionWarning) {
  Atlas atlas(1024);
  ShapeDesc d;
  d.curves = txaPolygon({{1e6f, 0}, {1e6f + 1, 0}, {1e6f + 1, 1}, {1e6f, 1}});
  testing::internal::CaptureStderr();
  ASSERT_TRUE(atlas.addShape(Key::numeric(5), d).ok());
  const std::string warning = testing::internal::GetCapturedStderr();
  EXPECT_NE(warning.find("slughorn: shape 'Key(0x5)' sits far from its own origin; coordinates reach 1e+06 while the "
                         "shape spans 1x1. Only about 8 storage steps land across it (slughorn expects at least 16384)"),
            std::string::npos)
      << warning;
  EXPECT_TRUE(atlas.build().ok());
}

TEST(TextAtlas, BuildPacksOnceAndIgnoresLaterShapes) {
  Atlas atlas(1024);
  ShapeDesc d;
  d.curves = txaSteps(3);
  EXPECT_FALSE(atlas.curveTexture().bytes);
  ASSERT_TRUE(atlas.addShape(Key::numeric(1), d).ok());
  ASSERT_TRUE(atlas.build().ok());
  const void* bytes = atlas.curveTexture().bytes;
  EXPECT_TRUE(atlas.addShape(Key::numeric(2), d).ok());
  EXPECT_TRUE(atlas.build().ok());
  EXPECT_EQ(atlas.curveTexture().bytes, bytes);
  EXPECT_FALSE(atlas.find(Key::numeric(2)).found);
  EXPECT_FALSE(atlas.find(Key::numeric(99)).found);
}

TEST(TextAtlas, ABlockWiderThanTheRowFailsTheBuildAndLeavesItUnbuilt) {
  Atlas atlas(64);
  ShapeDesc d;
  d.curves = txaSteps(4);
  ASSERT_TRUE(atlas.addShape(Key::numeric(9), d).ok());
  const slughorn::AtlasResult r = atlas.build();
  EXPECT_EQ(r.error, "Atlas::build: Key(0x9)'s band header block (68 texels) does not fit in a texture row of width 64");
  EXPECT_FALSE(atlas.built());
  EXPECT_EQ(atlas.bandTexture().height, 0);
}

// Random closed curves never break the packing: every band reference points at a curve texel.
TEST(TextAtlas, RandomCurvesPackIntoConsistentTextures) {
  std::uint32_t state = 12345u;
  auto next = [&] { return float((state = state * 1664525u + 1013904223u) >> 8) * 0x1p-24f * 4.f - 2.f; };
  Atlas atlas(1024);
  for (std::uint32_t shape = 0; shape < 40; ++shape) {
    ShapeDesc d;
    const int n = 1 + int(shape * 7 % 60);
    float x = next(), y = next();
    for (int i = 0; i < n; ++i) {
      const float cx = next(), cy = next(), ex = next(), ey = next();
      d.curves.push_back({x, y, cx, cy, ex, ey});
      x = ex, y = ey;
    }
    ASSERT_TRUE(atlas.addShape(Key::numeric(shape), d).ok());
  }
  ASSERT_TRUE(atlas.build().ok());
  const slughorn::TextureView bands = atlas.bandTexture(), curves = atlas.curveTexture();
  const auto* b = static_cast<const std::uint16_t*>(bands.bytes);
  for (std::uint32_t shape = 0; shape < 40; ++shape) {
    const slughorn::ShapeInfo s = atlas.find(Key::numeric(shape));
    const std::size_t block = s.texY * 1024 + s.texX, count = s.bandMaxX + s.bandMaxY + 2;
    for (std::size_t h = 0; h < count; ++h) {
      const std::uint16_t n = b[(block + 64 + h) * 2], off = b[(block + 64 + h) * 2 + 1];
      for (std::uint16_t i = 0; i < n; ++i) {
        const std::size_t ref = block + off + i;
        ASSERT_LT(ref, std::size_t(bands.width * bands.height));
        ASSERT_LT(std::size_t(b[ref * 2 + 1]), std::size_t(curves.height));
      }
    }
  }
}

TEST(TextOutline, DecomposerEmitsLinesQuadsAndSubdividedCubicsInEm) {
  std::vector<Curve> curves;
  zorp::text::CurveDecomposer dec;
  dec.target = &curves;
  dec.scale = 0.5f;
  dec.moveTo(0, 0);
  dec.lineTo(2, 0);
  dec.quadTo(2, 2, 0, 2);
  dec.closePath();
  ASSERT_EQ(curves.size(), 3u);
  EXPECT_EQ(curves[0].p2x, 1.f);  // a line's control point is its end
  EXPECT_EQ(curves[2].p1y, 1.f);
  EXPECT_EQ(curves[2].p3x, 0.f);
  EXPECT_EQ(curves[2].p3y, 0.f);
  // Ending on the start: no closing segment.
  curves.clear();
  dec.moveTo(0, 0);
  dec.lineTo(2, 0);
  dec.lineTo(0, 0);
  dec.closePath();
  EXPECT_EQ(curves.size(), 2u);

  struct Row {
    float c1x, c1y, c2x, c2y, ex, ey;
    std::size_t least, most;
  } rows[] = {{1, 0, 2, 0, 3, 0, 2, 2},                 // flat: two quadratics
              {0, 3000, 3000, -3000, 0, 0, 3, 512},      // closed loop: chord of length 0
              {-4000, 9000, 9000, -9000, 10, 0, 3, 512}};  // wild
  for (const Row& r : rows) {
    curves.clear();
    dec.scale = 1.f / 1000.f;
    dec.moveTo(0, 0);
    dec.cubicTo(r.c1x, r.c1y, r.c2x, r.c2y, r.ex, r.ey);
    EXPECT_GE(curves.size(), r.least);
    EXPECT_LE(curves.size(), r.most);
    for (std::size_t i = 1; i < curves.size(); ++i) EXPECT_EQ(curves[i].p1x, curves[i - 1].p3x);
  }
  curves.clear();
  dec.failed = false;
  dec.lineTo(std::numeric_limits<float>::infinity(), 0);
  EXPECT_TRUE(dec.failed);
  EXPECT_TRUE(curves.empty());
}

}  // namespace
}  // namespace ovrak::test
