#include "ovrak/engine/MaskTextures.h"

#include <GL/glew.h>
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "GlTestContext.h"
#include "PictureFiles.h"
#include "ovrak/engine/Renderer.h"
#include "ovrak/mapping/MaskRaster.h"

namespace ovrak::engine {
namespace {

TEST(MaskTexturesRulesTest, RasterSizeKeepsTheAspectWithinItsBounds) {
  struct Case {
    double w, h;
    int m, width, height;
  };
  const Case cases[] = {{1920, 1080, 1024, 1024, 576}, {4, 2, 1024, 8, 8},     {100, 0.5, 1024, 100, 8},
                        {NAN, 50, 512, 8, 50},         {300, 200, 1024, 300, 200}, {10, 20, 4, 8, 8}};
  for (const Case& c : cases) {
    const MaskTextures::RasterSize s = MaskTextures::rasterSize(c.w, c.h, c.m);
    EXPECT_EQ(s.width, c.width) << c.w << "x" << c.h;
    EXPECT_EQ(s.height, c.height) << c.w << "x" << c.h;
  }
}

TEST(MaskTexturesRulesTest, ThresholdCutLevels) {
  const std::pair<float, int> cases[] = {{0.f, 0}, {-1.f, 0}, {0.5f, 128}, {1.f, 255}, {2.f, 256}, {0.001f, 1}};
  for (auto [threshold, cut] : cases) {
    EXPECT_EQ(sliceMaskCutLevel(threshold), cut) << threshold;
    EXPECT_EQ(sliceMaskHasCut(threshold), cut > 0) << threshold;
  }
}

class MaskTexturesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    OVRAK_REQUIRE_GL();
    linker = std::make_unique<Renderer>();
    const RendererSources src = RendererSources::defaults();
    masks.bakeProgram(linker->linkProgram(src.bakeVertex.c_str(), src.bakeFragment.c_str()));
    ASSERT_NE(masks.bakeProgramName(), 0u);
  }
  void TearDown() override { masks.clear(); }

  // Grey levels in one row; a PNG without alpha decodes to its luminance.
  std::string writeGreys(const std::string& name, const std::vector<std::uint8_t>& greys) {
    std::vector<std::uint8_t> rgba;
    for (std::uint8_t g : greys) rgba.insert(rgba.end(), {g, g, g, 255});
    const std::string file = folder.file(name);
    EXPECT_TRUE(test::writePng(file, int(greys.size()), 1, rgba));
    return file;
  }
  unsigned waitImage(const std::string& file, bool inverted, float threshold) {
    unsigned texture = 0;
    bool pending = true;
    EXPECT_TRUE(test::driveFrames([&] {
      texture = masks.getImage(file, inverted, threshold, pending);
      return !pending;
    }));
    return texture;
  }
  static std::vector<int> reds(unsigned texture) {
    std::vector<int> out;
    const std::vector<std::uint8_t> px = test::readTexture(texture);
    for (std::size_t i = 0; i < px.size(); i += 4) out.push_back(px[i]);
    return out;
  }

  std::int64_t clockNs = 0;
  MaskTextures masks{[this] { return clockNs; }};
  std::unique_ptr<Renderer> linker;
  test::TempFolder folder;
};

TEST_F(MaskTexturesTest, VariantsBakeTheThresholdAroundTheMiddle) {
  const std::string file = writeGreys("m.png", {0, 127, 128, 255});
  const unsigned base = waitImage(file, false, 0.f);
  ASSERT_NE(base, 0u);
  EXPECT_EQ(reds(base), (std::vector<int>{0, 127, 128, 255}));
  struct Case {
    bool inverted;
    float threshold;
    std::vector<int> expect;
  };
  const Case cases[] = {
      {false, 0.f, {0, 127, 128, 255}},
      {true, 0.f, {255, 128, 127, 0}},
      {false, 0.5f, {0, 127, 128, 255}},  // cut 128 puts the step at the middle
      {true, 0.5f, {255, 128, 127, 0}},
      {false, 1.f, {0, 0, 1, 128}},        // cut 255
  };
  for (const Case& c : cases) {
    bool pending = true;
    const unsigned t = masks.getImage(file, c.inverted, c.threshold, pending);
    ASSERT_NE(t, 0u);
    EXPECT_EQ(t == base, !c.inverted && c.threshold == 0.f);
    std::vector<int> got = reds(t);
    for (std::size_t i = 0; i < got.size(); ++i) EXPECT_NEAR(got[i], c.expect[i], 1) << c.inverted << c.threshold;
  }
}

TEST_F(MaskTexturesTest, AlphaWeightsTheLuminance) {
  const std::string file = folder.file("alpha.png");
  ASSERT_TRUE(test::writePng(file, 3, 1, {255, 255, 255, 0, 255, 255, 255, 128, 255, 0, 0, 255}));
  const unsigned t = waitImage(file, false, 0.f);
  // White transparent 0; white half 128; pure red (54 * 255) >> 8 = 53.
  EXPECT_EQ(reds(t), (std::vector<int>{0, 128, 53}));
}

TEST_F(MaskTexturesTest, BrokenAndMissingPicturesMaskNothingWithAMessage) {
  test::truncateFile(writeGreys("good.png", {1, 2, 3, 4}), folder.file("cut.png"));
  for (const std::string name : {"cut.png", "missing.png"}) {
    const std::string file = folder.file(name);
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(waitImage(file, true, 0.5f), 0u);
    const std::string err = ::testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("Mapping: mask image '" + file + "' could not be loaded; it masks nothing\n"), std::string::npos)
        << err;
    EXPECT_TRUE(masks.images().at(file).failed);
  }
  bool pending = true;
  EXPECT_EQ(masks.getImage("", false, 0.f, pending), 0u);
  EXPECT_FALSE(pending);
}

TEST_F(MaskTexturesTest, ReplacedPictureDecodesAgainAndItsVariantsRebake) {
  const std::string file = writeGreys("m.png", {10, 200});
  ASSERT_NE(waitImage(file, false, 0.f), 0u);
  bool pending = false;
  const unsigned inverted = masks.getImage(file, true, 0.f, pending);
  EXPECT_EQ(reds(inverted), (std::vector<int>{245, 55}));
  writeGreys("m.png", {100, 0});
  test::touchLater(file, 10);
  clockNs = 1'000'000'000;
  masks.collect();
  EXPECT_TRUE(test::driveFrames([&] {
    masks.getImage(file, false, 0.f, pending);
    return !pending;
  }));
  EXPECT_EQ(reds(masks.getImage(file, true, 0.f, pending)), (std::vector<int>{155, 255}));
}

TEST_F(MaskTexturesTest, NewVariantDropsOthersIdleForATenthOfASecond) {
  const std::string file = writeGreys("m.png", {10, 200});
  ASSERT_NE(waitImage(file, false, 0.f), 0u);
  bool pending = false;
  masks.getImage(file, true, 0.f, pending);
  clockNs += 50'000'000;
  masks.getImage(file, false, 0.5f, pending);
  EXPECT_EQ(masks.images().at(file).variants.size(), 2u);  // the first is 50 ms old
  clockNs += 150'000'000;
  masks.getImage(file, true, 0.5f, pending);
  EXPECT_EQ(masks.images().at(file).variants.size(), 1u);
}

TEST_F(MaskTexturesTest, IdleTexturesAreFreedAfterFiveSeconds) {
  const std::string file = writeGreys("m.png", {10, 200});
  const unsigned base = waitImage(file, false, 0.f);
  bool pending = false;
  const std::string square = R"({"points":[[0.25,0.25],[0.75,0.25],[0.75,0.75],[0.25,0.75]]})";
  ASSERT_TRUE(test::driveFrames([&] { return masks.getShape(7, square, 8, 8, false, pending) != 0; }));
  clockNs = 5'000'000'000;
  masks.collect();
  EXPECT_EQ(masks.images().size(), 1u);
  EXPECT_EQ(masks.shapes().size(), 1u);
  clockNs = 6'000'000'001;
  masks.collect();
  EXPECT_TRUE(masks.images().empty());
  EXPECT_TRUE(masks.shapes().empty());
  EXPECT_FALSE(glIsTexture(base));
}

TEST_F(MaskTexturesTest, ShapeKeepsItsOldRasterUntilTheResizedOneLands) {
  const std::string square = R"({"points":[[0.25,0.25],[0.75,0.25],[0.75,0.75],[0.25,0.75]]})";
  bool pending = false;
  unsigned texture = 0;
  ASSERT_TRUE(test::driveFrames([&] { return (texture = masks.getShape(1, square, 8, 8, false, pending)) != 0; }));
  std::vector<std::uint8_t> expect;
  ASSERT_TRUE(mapping::rasterizeOutline(square, 8, 8, false, expect));
  std::vector<int> expectRed(expect.begin(), expect.end());
  EXPECT_EQ(reds(texture), expectRed);

  // A wider slice: the first call still shows the 8 x 8 raster while the new one runs.
  EXPECT_EQ(masks.getShape(1, square, 32, 16, false, pending), texture);
  EXPECT_TRUE(pending);
  ASSERT_TRUE(test::driveFrames([&] {
    masks.getShape(1, square, 32, 16, false, pending);
    return !pending;
  }));
  int w = 0, h = 0;
  test::textureSize(masks.getShape(1, square, 32, 16, false, pending), w, h);
  EXPECT_EQ(w, 32);
  EXPECT_EQ(h, 16);
  // An outline that reads as nothing gives 0 once its raster failed.
  ASSERT_TRUE(test::driveFrames([&] {
    masks.getShape(2, "[]", 8, 8, false, pending);
    return !pending;
  }));
  EXPECT_EQ(masks.getShape(2, "[]", 8, 8, false, pending), 0u);
}

TEST(MaskTexturesBakeTest, WithoutABakeProgramOnlyPlainMasksWork) {
  OVRAK_REQUIRE_GL();
  test::TempFolder folder;
  const std::string file = folder.file("m.png");
  ASSERT_TRUE(test::writePng(file, 1, 1, {90, 90, 90, 255}));
  MaskTextures masks;
  ::testing::internal::CaptureStderr();
  masks.bakeProgram(0);
  ::testing::internal::GetCapturedStderr();
  bool pending = true;
  unsigned base = 0;
  ASSERT_TRUE(test::driveFrames([&] {
    base = masks.getImage(file, false, 0.f, pending);
    return !pending;
  }));
  EXPECT_NE(base, 0u);
  EXPECT_EQ(masks.getImage(file, true, 0.f, pending), 0u);
  masks.clear();
}

}  // namespace
}  // namespace ovrak::engine
