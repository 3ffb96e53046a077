// The feedback effect through the FFGL host: the identity case, and the same
// picture at the same moment whether the host runs at 30 or at 60 frames per second,
// and a trail emptied by a press or a new input size staying empty.
#include <GL/glew.h>
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "GlTestContext.h"
#include "PluginDirs.h"
#include "ovrak/hosts/FfglHost.h"
#include "ovrak/hosts/FfglLibrary.h"

namespace ovrak::test {
namespace {

using hosts::FFGLHost;

constexpr int kFbW = 48;
constexpr int kFbH = 27;

std::vector<std::uint8_t> feedbackInput() {
  std::vector<std::uint8_t> px(std::size_t(kFbW) * kFbH * 4);
  for (int y = 0; y < kFbH; ++y)
    for (int x = 0; x < kFbW; ++x) {
      std::uint8_t* p = &px[(std::size_t(y) * kFbW + x) * 4];
      p[0] = std::uint8_t(40 + x * 4);
      p[1] = std::uint8_t(200 - y * 5);
      p[2] = std::uint8_t((x * y) % 256);
      p[3] = 255;
    }
  return px;
}

class FeedbackEffect : public testing::Test {
 protected:
  void SetUp() override {
    std::string why;
    if (!glContextReady(&why)) GTEST_SKIP() << "no OpenGL 4.1 core context: " << why;
    input_ = makeTexture(kFbW, kFbH, feedbackInput());
  }
  void TearDown() override { deleteTexture(input_); }
  std::unique_ptr<FFGLHost> load() {
    auto host = std::make_unique<FFGLHost>();
    EXPECT_TRUE(host->setPlugin(loadPlugin(deliveredPluginDir() + "/ffgl-plugin-ovrak-feedback.so")));
    EXPECT_TRUE(host->load(kFbW, kFbH));
    return host;
  }
  std::vector<std::uint8_t> frame(FFGLHost& host, double t, unsigned input = 0) {
    host.setTime(t);
    unsigned out = 0;
    const unsigned inputs[1] = {input ? input : input_};
    EXPECT_TRUE(host.render(inputs, out));
    return readTexture(out);
  }
  unsigned input_ = 0;
};

TEST_F(FeedbackEffect, AnOpaqueInputOverTheTrailIsTheInput) {
  auto host = load();
  ASSERT_TRUE(host->setParameter(3, 0.5f));  // zoom: hidden under the opaque new frame
  const auto in = feedbackInput();
  for (int i = 0; i < 4; ++i) EXPECT_EQ(frame(*host, i / 30.0), in) << "frame " << i;
}

TEST_F(FeedbackEffect, ThePictureAtAMomentDoesNotDependOnTheFrameRate) {
  std::vector<std::uint8_t> pictures[2];
  const int rates[2] = {30, 60};
  for (int r = 0; r < 2; ++r) {
    auto host = load();
    frame(*host, 0.0);  // the first frame fills the history
    ASSERT_TRUE(host->setParameter(1, 0.f));   // feed nothing more: the trail alone
    ASSERT_TRUE(host->setParameter(9, 90.f));  // hue drift, degrees per second
    const int frames = rates[r] / 2;
    for (int i = 1; i <= frames; ++i) pictures[r] = frame(*host, double(i) / rates[r]);
  }
  ASSERT_EQ(pictures[0].size(), pictures[1].size());
  int worst = 0;
  for (std::size_t i = 0; i < pictures[0].size(); ++i)
    worst = std::max(worst, std::abs(int(pictures[0][i]) - int(pictures[1][i])));
  EXPECT_LE(worst, 2);
  // Half a second of a one-second trail leaves exp(-2.3) of the alpha.
  EXPECT_NEAR(pictures[0][3], 255.0 * std::exp(-2.3), 2.0);
  EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

TEST_F(FeedbackEffect, ClearEmptiesTheTrail) {
  auto host = load();
  frame(*host, 0.0);
  ASSERT_TRUE(host->setParameter(1, 0.f));
  ASSERT_TRUE(host->setParameter(12, 1.f));
  const auto got = frame(*host, 1.0 / 30);
  for (std::size_t i = 3; i < got.size(); i += 4) ASSERT_EQ(got[i], 0) << "alpha at " << i / 4;
}

// Emptied by a press or by a new input size, the trail stays empty on the frames
// after, with nothing fed in: no older picture comes back.
TEST_F(FeedbackEffect, AnEmptiedTrailStaysEmpty) {
  const std::vector<std::uint8_t> wide(std::size_t(2 * kFbW) * kFbH * 4, 200);
  const unsigned wideInput = makeTexture(2 * kFbW, kFbH, wide);
  for (const bool resize : {false, true}) {
    SCOPED_TRACE(resize ? "a new input size" : "a Clear press");
    auto host = load();
    for (int i = 0; i < 3; ++i) frame(*host, i / 30.0);  // both histories hold the picture
    ASSERT_TRUE(host->setParameter(1, 0.f));
    if (resize) ASSERT_TRUE(host->resize(2 * kFbW, kFbH));
    else ASSERT_TRUE(host->setParameter(12, 1.f));
    for (int i = 3; i < 6; ++i) {
      const auto got = frame(*host, i / 30.0, resize ? wideInput : 0);
      ASSERT_EQ(got.size(), std::size_t(resize ? 2 * kFbW : kFbW) * kFbH * 4);
      for (std::size_t k = 3; k < got.size(); k += 4) ASSERT_EQ(got[k], 0) << "frame " << i << ", alpha at " << k / 4;
    }
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
  }
  deleteTexture(wideInput);
}

}  // namespace
}  // namespace ovrak::test
