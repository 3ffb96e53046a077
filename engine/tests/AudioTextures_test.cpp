// Audio input textures: the resampler as a plain function, and the texture
// cache on a real GL context (skipped without one).
#include "ovrak/engine/AudioTextures.h"

#include <GL/glew.h>
#include <gtest/gtest.h>

#include <memory>

#include "GlTestContext.h"

namespace ovrak::engine {
namespace {

TEST(ResampleLinear, EdgesCopiesAndInterpolation) {
  const std::vector<float> src = {0.f, 10.f, 20.f, 40.f};
  std::vector<float> out(7, -1.f);
  resampleLinear(src, out);
  EXPECT_EQ(out, (std::vector<float>{0.f, 5.f, 10.f, 15.f, 20.f, 30.f, 40.f}));
  std::vector<float> same(4);
  resampleLinear(src, same);
  EXPECT_EQ(same, src);
  std::vector<float> one(1);
  resampleLinear(src, one);
  EXPECT_EQ(one[0], 0.f);
  std::vector<float> fromOne(3);
  resampleLinear(std::vector<float>{7.f}, fromOne);
  EXPECT_EQ(fromOne, (std::vector<float>{7.f, 7.f, 7.f}));
  std::vector<float> fromNone(2, 3.f);
  resampleLinear({}, fromNone);
  EXPECT_EQ(fromNone, (std::vector<float>{0.f, 0.f}));
  std::vector<float> shrink(2);
  resampleLinear(src, shrink);
  EXPECT_EQ(shrink, (std::vector<float>{0.f, 40.f}));
  resampleLinear(src, std::span<float>());  // nothing to fill
}

class AudioTexturesTest : public ::testing::Test {
 protected:
  static std::vector<float> read(unsigned tex) {
    GLint w = 0;
    glBindTexture(GL_TEXTURE_2D, tex);
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_WIDTH, &w);
    std::vector<float> out(static_cast<std::size_t>(w));
    glGetTexImage(GL_TEXTURE_2D, 0, GL_RED, GL_FLOAT, out.data());
    glBindTexture(GL_TEXTURE_2D, 0);
    return out;
  }
};

TEST_F(AudioTexturesTest, TexturesFollowTheAudioFrameWithOneUploadPerFrame) {
  OVRAK_REQUIRE_GL();
  auto block = std::make_unique<AudioFrameBlock>();
  for (int i = 0; i < AudioFrameBlock::kWaveform; ++i) block->waveform[i] = float(i);
  for (int i = 0; i < AudioFrameBlock::kSpectrum; ++i) block->spectrum[i] = float(i) * 2.f;

  AudioTextures textures;
  // Before any audio frame: zeros, uploaded once.
  const unsigned silent = textures.texture(0, 512);
  EXPECT_EQ(read(silent), std::vector<float>(512, 0.f));
  textures.source = block.get();  // frameCounter still 0: no audio frame yet
  EXPECT_EQ(textures.texture(0, 512), silent);
  EXPECT_EQ(textures.uploads(), 1u);

  block->frameCounter = 1;
  const unsigned wave = textures.texture(0, 512);
  EXPECT_EQ(wave, silent);
  std::vector<float> w = read(wave);
  ASSERT_EQ(w.size(), 512u);
  EXPECT_EQ(w.front(), 1536.f);  // the last 512 values, in order
  EXPECT_EQ(w.back(), 2047.f);
  EXPECT_EQ(textures.uploads(), 2u);
  EXPECT_EQ(textures.texture(0, 512), wave);  // a second shader in the same frame
  EXPECT_EQ(textures.uploads(), 2u);

  EXPECT_EQ(read(textures.texture(1, 1)), std::vector<float>{0.f});
  std::vector<float> exact = read(textures.texture(1, 256));
  EXPECT_EQ(exact[255], 510.f);
  EXPECT_EQ(exact[100], 200.f);
  std::vector<float> wide = read(textures.texture(1, 512));
  EXPECT_EQ(wide.front(), 0.f);
  EXPECT_EQ(wide.back(), 510.f);
  EXPECT_NEAR(wide[1], 510.f / 511.f, 1e-4f);
  EXPECT_EQ(read(textures.texture(1, 0)).size(), 1u);  // below 1: one texel
  EXPECT_EQ(textures.texture(1, -5), textures.texture(1, 1));
  // A wider waveform than the block holds: the rest stays 0.
  std::vector<float> longWave = read(textures.texture(0, 4096));
  EXPECT_EQ(longWave[2047], 2047.f);
  EXPECT_EQ(longWave[2048], 0.f);

  block->frameCounter = 2;
  block->waveform[2047] = -1.f;
  const std::uint64_t before = textures.uploads();
  EXPECT_EQ(read(textures.texture(0, 512)).back(), -1.f);
  EXPECT_EQ(textures.uploads(), before + 1);

  textures.release();
  EXPECT_FALSE(glIsTexture(wave));
  EXPECT_NE(textures.texture(0, 512), 0u);  // made again on next use
  textures.release();
}

}  // namespace
}  // namespace ovrak::engine
