#include "ovrak/engine/Renderer.h"

#include <GL/glew.h>
#include <gtest/gtest.h>

#include <memory>

#include "GlTestContext.h"

namespace ovrak::engine {
namespace {

class RendererTest : public ::testing::Test {
 protected:
  void SetUp() override {
    OVRAK_REQUIRE_GL();
    renderer = std::make_unique<Renderer>();
    ASSERT_TRUE(renderer->init());
  }
  void TearDown() override {
    if (renderer) renderer->shutdown();
  }
  std::unique_ptr<Renderer> renderer;
};

TEST_F(RendererTest, InitBuildsEveryProgramAndTheOneTexelTextures) {
  const RendererPrograms& p = renderer->programs();
  for (unsigned name : {p.copy, p.background, p.blend, p.grayscale, p.crossfade, p.rowMix, p.onePassFx, p.masking,
                        p.unpremultiply, p.premultiply, p.secondCopy, p.mapping})
    EXPECT_NE(name, 0u);
  EXPECT_NE(renderer->maskTextures().bakeProgramName(), 0u);
  EXPECT_NE(renderer->quadVertexArray(), 0u);
  EXPECT_GE(renderer->paletteLocations(0).ramp, 0);
  EXPECT_GE(renderer->paletteLocations(1).info, 0);
  EXPECT_EQ(test::readTexture(renderer->transparentTexture()), (std::vector<std::uint8_t>{0, 0, 0, 0}));
  EXPECT_EQ(test::readTexture(renderer->whiteTexture()), (std::vector<std::uint8_t>{255, 255, 255, 255}));
}


TEST(RendererInitTest, BrokenStageReportsItsLogAndStopsBuilding) {
  OVRAK_REQUIRE_GL();
  auto renderer = std::make_unique<Renderer>();
  RendererSources sources = RendererSources::defaults();
  sources.blendFragment = "#version 410 core\nout vec4 FragColor;\nvoid main() { FragColor = oops; }\n";
  ::testing::internal::CaptureStderr();
  EXPECT_FALSE(renderer->init(sources));
  const std::string err = ::testing::internal::GetCapturedStderr();
  const auto compile = err.find("Shader compilation error: ");
  const auto failure = err.find("Failed to create blend shader program\n");
  ASSERT_NE(compile, std::string::npos) << err;
  ASSERT_NE(failure, std::string::npos) << err;
  EXPECT_LT(compile, failure);
  // The compile log is one line: nothing else between it and the failure line.
  EXPECT_EQ(err.find('\n', compile) + 1, failure);

  const RendererPrograms& p = renderer->programs();
  EXPECT_NE(p.copy, 0u);
  EXPECT_NE(p.background, 0u);
  EXPECT_NE(p.masking, 0u);
  for (unsigned later : {p.blend, p.grayscale, p.crossfade, p.rowMix, p.onePassFx, p.unpremultiply, p.premultiply,
                         p.secondCopy, p.mapping})
    EXPECT_EQ(later, 0u);
  EXPECT_EQ(renderer->transparentTexture(), 0u);
  renderer->shutdown();
  EXPECT_EQ(renderer->programs().copy, 0u);
}

TEST(RendererInitTest, FailedBakeProgramIsReportedButInitSucceeds) {
  OVRAK_REQUIRE_GL();
  auto renderer = std::make_unique<Renderer>();
  RendererSources sources = RendererSources::defaults();
  sources.bakeFragment = "#version 410 core\nvoid main() { broken }\n";
  ::testing::internal::CaptureStderr();
  EXPECT_TRUE(renderer->init(sources));
  const std::string err = ::testing::internal::GetCapturedStderr();
  EXPECT_NE(err.find("Mapping: the mask bake program failed; inverted or thresholded masks will mask nothing\n"),
            std::string::npos)
      << err;
  EXPECT_EQ(renderer->maskTextures().bakeProgramName(), 0u);
}

TEST_F(RendererTest, ShutdownTwiceDeletesNothingTheSecondTime) {
  RenderTarget& t = renderer->sideOutput(2);
  ASSERT_TRUE(renderer->ensureTarget(t, 8, 8));
  ASSERT_TRUE(renderer->ensurePreviewTarget(renderer->previewTarget(5), 4, 4));
  const GLuint texture = t.texture;
  const std::uint64_t before = renderer->releasedTargets();
  renderer->shutdown();
  EXPECT_EQ(renderer->releasedTargets(), before + 1) << "preview targets are deleted without counting";
  EXPECT_FALSE(glIsTexture(texture));
  EXPECT_EQ(t.framebuffer, 0u);
  EXPECT_EQ(renderer->previewTarget(5).texture, 0u);
  renderer->shutdown();
  EXPECT_EQ(renderer->releasedTargets(), before + 1);
  EXPECT_EQ(renderer->programs().blend, 0u);
  EXPECT_EQ(renderer->quadVertexArray(), 0u);
  EXPECT_EQ(renderer->whiteTexture(), 0u);
  EXPECT_EQ(renderer->maskTextures().bakeProgramName(), 0u);
  EXPECT_EQ(renderer->uniforms().size(), 0u);
}

TEST_F(RendererTest, TargetsAreRGBA8AndRecreatedOnlyOnSizeChanges) {
  RenderTarget t;
  ASSERT_TRUE(renderer->ensureTarget(t, 8, 4));
  int w = 0, h = 0;
  test::textureSize(t.texture, w, h);
  EXPECT_EQ(w, 8);
  EXPECT_EQ(h, 4);
  GLint format = 0;
  glBindTexture(GL_TEXTURE_2D, t.texture);
  glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_INTERNAL_FORMAT, &format);
  glBindTexture(GL_TEXTURE_2D, 0);
  EXPECT_EQ(format, GL_RGBA8);

  const RenderTarget kept = t;
  const std::uint64_t released = renderer->releasedTargets();
  EXPECT_FALSE(renderer->ensureTarget(t, 0, 4));
  EXPECT_FALSE(renderer->ensureTarget(t, 8, -1));
  EXPECT_TRUE(renderer->ensureTarget(t, 8, 4));
  EXPECT_EQ(t.framebuffer, kept.framebuffer);
  EXPECT_EQ(t.texture, kept.texture);
  EXPECT_EQ(renderer->releasedTargets(), released);

  EXPECT_TRUE(renderer->ensureTarget(t, 16, 4));
  EXPECT_EQ(renderer->releasedTargets(), released + 1);
  EXPECT_EQ(t.width, 16);

  RenderTarget never;
  renderer->destroyTarget(never);
  EXPECT_EQ(renderer->releasedTargets(), released + 1);
  renderer->destroyTarget(t);
  EXPECT_EQ(renderer->releasedTargets(), released + 2);
  EXPECT_EQ(t.framebuffer, 0u);
  EXPECT_EQ(t.width, 0);
}

TEST_F(RendererTest, PassCountersSaturate) {
  renderer->addPassCount(3, 70000);
  EXPECT_EQ(renderer->passCount(3), 65535);
  renderer->addPassCount(11, 65535);
  EXPECT_EQ(renderer->deckPassCount(3), 2 * 65535);
  renderer->addPassCount(4, 0);
  renderer->addPassCount(4, -3);
  renderer->addPassCount(16, 5);
  renderer->addPassCount(-1, 5);
  EXPECT_EQ(renderer->passCount(4), 0);
  EXPECT_EQ(renderer->deckPassCount(8), 0);
  renderer->resetPassCounts();
  EXPECT_EQ(renderer->deckPassCount(3), 0);
}

TEST_F(RendererTest, DeckSizeChangeDropsExactlyThatDecksHistories) {
  auto fillHistories = [&] {
    for (int layer = 0; layer < kLayerIds; ++layer)
      for (RenderTarget& t : renderer->layerHistory(layer).targets) ASSERT_TRUE(renderer->ensureTarget(t, 2, 2));
    for (int side = 0; side < kSides; ++side)
      for (RenderTarget& t : renderer->sideHistory(side).targets) ASSERT_TRUE(renderer->ensureTarget(t, 2, 2));
  };
  fillHistories();
  renderer->layerHistory(3 * 16 + 1).valid = true;
  renderer->layerHistory(3 * 16 + 1).current = 1;

  std::uint64_t released = renderer->releasedTargets();
  renderer->setDeckSize(3, 0, 0);  // already the stored size
  EXPECT_EQ(renderer->releasedTargets(), released);
  renderer->setDeckSize(3, 64, 36);
  EXPECT_EQ(renderer->releasedTargets(), released + 34 * 2);
  for (int layer = 0; layer < kLayerIds; ++layer) {
    const bool ofDeck = (layer % 128) / 16 == 3;
    EXPECT_EQ(renderer->layerHistory(layer).targets[0].framebuffer == 0, ofDeck) << layer;
  }
  EXPECT_FALSE(renderer->layerHistory(3 * 16 + 1).valid);
  EXPECT_EQ(renderer->layerHistory(3 * 16 + 1).current, 0);
  EXPECT_EQ(renderer->sideHistory(3).targets[1].framebuffer, 0u);
  EXPECT_EQ(renderer->sideHistory(11).targets[0].framebuffer, 0u);
  EXPECT_NE(renderer->sideHistory(4).targets[0].framebuffer, 0u);
  EXPECT_EQ(renderer->storedDeckSize(3).width, 64);

  released = renderer->releasedTargets();
  renderer->setDeckSize(3, 64, 36);
  renderer->setDeckSize(9, 10, 10);
  EXPECT_EQ(renderer->releasedTargets(), released);
  renderer->setDeckSize(3, -5, 36);
  EXPECT_EQ(renderer->storedDeckSize(3).width, 0);
  EXPECT_EQ(renderer->deckRenderSize(3).width, 1920);
  EXPECT_EQ(renderer->deckRenderSize(3).height, 36);
}

TEST_F(RendererTest, OutputSizesStoreNonNegativeValues) {
  renderer->setOutputSize(2, -4, 720);
  renderer->setOutputSize(8, 100, 100);
  EXPECT_EQ(renderer->storedOutputSize(2).width, 0);
  EXPECT_EQ(renderer->storedOutputSize(2).height, 720);
  EXPECT_EQ(renderer->outputRenderSize(2).width, 1920);
  EXPECT_EQ(renderer->outputRenderSize(0).height, 1080);
}

TEST_F(RendererTest, SwapsMoveRecordsAndIgnoreSameOrOutOfRangeIndices) {
  ASSERT_TRUE(renderer->ensureTarget(renderer->slotTarget(5), 2, 2));
  ASSERT_TRUE(renderer->ensureTarget(renderer->layerHistory(0).targets[0], 2, 2));
  renderer->layerHistory(0).valid = true;
  const RenderTarget slot5 = renderer->slotTarget(5);
  const unsigned history0 = renderer->layerHistory(0).targets[0].texture;

  swapSlotRecords(*renderer, 5, 5);
  swapSlotRecords(*renderer, 5, 512);
  swapSlotRecords(*renderer, -1, 5);
  swapLayerRecords(*renderer, 0, 256);
  swapLayerRecords(*renderer, 0, 0);
  EXPECT_EQ(renderer->slotTarget(5).texture, slot5.texture);
  EXPECT_EQ(renderer->layerHistory(0).targets[0].texture, history0);
  EXPECT_TRUE(renderer->layerHistory(0).valid);

  swapSlotRecords(*renderer, 5, 300);
  EXPECT_EQ(renderer->slotTarget(5).texture, 0u);
  EXPECT_EQ(renderer->slotTarget(300).texture, slot5.texture);
  swapLayerRecords(*renderer, 0, 255);
  EXPECT_EQ(renderer->layerHistory(255).targets[0].texture, history0);
  EXPECT_TRUE(renderer->layerHistory(255).valid);
  EXPECT_FALSE(renderer->layerHistory(0).valid);
}

TEST_F(RendererTest, UniformCacheServesRepeatsAndCachesMissingNames) {
  UniformCache& cache = renderer->uniforms();
  const unsigned blend = renderer->programs().blend;
  const unsigned copy = renderer->programs().copy;
  const std::size_t before = cache.size();
  const int mode = cache.location(blend, "uBlendMode");
  EXPECT_GE(mode, 0);
  const char other[] = "uBlendMode";  // equal text at another address
  EXPECT_EQ(cache.location(blend, other), mode);
  EXPECT_EQ(cache.location(blend, "uNoSuchUniform"), -1);
  EXPECT_EQ(cache.location(blend, "uNoSuchUniform"), -1);
  EXPECT_GE(cache.location(copy, "uTexture"), 0);
  EXPECT_EQ(cache.size(), before + 3);
}

TEST_F(RendererTest, PremultiplyToScratchAndRelease) {
  // Straight (1, 0.5, 0, 0.5) premultiplies to (0.5, 0.25, 0, 0.5).
  const unsigned input = test::makeSolidTexture(4, 2, 255, 128, 0, 128);
  EXPECT_EQ(renderer->premultiplyToScratch(0, 4, 2), 0u);
  EXPECT_EQ(renderer->premultiplyToScratch(input, 0, 2), 0u);
  const unsigned out = renderer->premultiplyToScratch(input, 4, 2);
  ASSERT_NE(out, 0u);
  const std::vector<std::uint8_t> px = test::readTexture(out);
  ASSERT_EQ(px.size(), 4u * 2 * 4);
  EXPECT_NEAR(px[0], 128, 1);
  EXPECT_NEAR(px[1], 64, 1);
  EXPECT_EQ(px[2], 0);
  EXPECT_EQ(px[3], 128);
  EXPECT_EQ(renderer->passCount(0), 0) << "the scratch pass is not counted";
  const std::uint64_t released = renderer->releasedTargets();
  renderer->releaseScratch();
  EXPECT_EQ(renderer->releasedTargets(), released + 1);
  EXPECT_EQ(renderer->scratchTarget().texture, 0u);
  test::deleteTexture(input);
}

TEST_F(RendererTest, PassThroughCountsAndRejectsEmptySizes) {
  RenderTarget t;
  const unsigned input = test::makeSolidTexture(2, 2, 10, 20, 30, 40);
  EXPECT_EQ(renderer->passThrough(2, renderer->programs().copy, t, 0, 2, input), 0u);
  EXPECT_EQ(t.framebuffer, 0u);
  const unsigned out = renderer->passThrough(2, renderer->programs().copy, t, 2, 2, input);
  EXPECT_EQ(out, t.texture);
  EXPECT_EQ(test::readTexture(out)[2], 30);
  EXPECT_EQ(renderer->passCount(2), 1);
  renderer->destroyTarget(t);
  test::deleteTexture(input);
}
}  // namespace
}  // namespace ovrak::engine
