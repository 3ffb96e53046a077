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

}  // namespace
}  // namespace ovrak::engine
