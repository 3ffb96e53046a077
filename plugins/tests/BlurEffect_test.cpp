// The blur effect through the program's FFGL host against a CPU Gaussian, and
// its directional, zero-radius and large-radius behaviour.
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
#include "zorp/gpu/GpuBlur.h"

namespace ovrak::test {
namespace {

using hosts::FFGLHost;

constexpr int kBlurW = 64;
constexpr int kBlurH = 36;

// Opaque: a bright square on a dark ground, and a red ramp across.
std::vector<std::uint8_t> blurInput() {
  std::vector<std::uint8_t> px(std::size_t(kBlurW) * kBlurH * 4);
  for (int y = 0; y < kBlurH; ++y)
    for (int x = 0; x < kBlurW; ++x) {
      std::uint8_t* p = &px[(std::size_t(y) * kBlurW + x) * 4];
      const bool inside = x >= 20 && x < 30 && y >= 10 && y < 22;
      p[0] = std::uint8_t(x * 4);
      p[1] = inside ? 240 : 20;
      p[2] = std::uint8_t((x + y) % 2 ? 200 : 40);
      p[3] = 255;
    }
  return px;
}

// One separable pass of a discrete Gaussian truncated as the kernel is, borders clamped,
// each pass rounded to eight bits as the level targets store it.
std::vector<float> blurCpuGaussian(const std::vector<std::uint8_t>& in, float e) {
  const int R = std::clamp(int(std::ceil(3.f * e)), 1, 6);
  std::vector<float> w;
  float sum = 0.f;
  for (int k = -R; k <= R; ++k) {
    w.push_back(std::exp(-float(k * k) / (2.f * e * e)));
    sum += w.back();
  }
  for (float& v : w) v /= sum;
  std::vector<float> a(in.begin(), in.end()), b(a.size());
  auto at = [](int x, int y, int c) {
    x = std::clamp(x, 0, kBlurW - 1);
    y = std::clamp(y, 0, kBlurH - 1);
    return (std::size_t(y) * kBlurW + x) * 4 + std::size_t(c);
  };
  for (int pass = 0; pass < 2; ++pass) {
    for (int y = 0; y < kBlurH; ++y)
      for (int x = 0; x < kBlurW; ++x)
        for (int c = 0; c < 4; ++c) {
          float s = 0.f;
          for (int k = -R; k <= R; ++k)
            s += w[std::size_t(k + R)] * (pass == 0 ? a[at(x + k, y, c)] : a[at(x, y + k, c)]);
          b[at(x, y, c)] = std::round(s);
        }
    std::swap(a, b);
  }
  return a;
}

class BlurEffect : public testing::Test {
 protected:
  void SetUp() override {
    std::string why;
    if (!glContextReady(&why)) GTEST_SKIP() << "no OpenGL 4.1 core context: " << why;
    input_ = makeTexture(kBlurW, kBlurH, blurInput());
    host_ = std::make_unique<FFGLHost>();
    ASSERT_TRUE(host_->setPlugin(loadPlugin(deliveredPluginDir() + "/ffgl-plugin-ovrak-blur.so")));
    ASSERT_TRUE(host_->load(kBlurW, kBlurH));
  }
  void TearDown() override {
    host_.reset();
    deleteTexture(input_);
  }
  std::vector<std::uint8_t> frame() {
    unsigned out = 0;
    const unsigned inputs[1] = {input_};
    EXPECT_TRUE(host_->render(inputs, out));
    return readTexture(out);
  }
  int worstStep(const std::vector<std::uint8_t>& got, const std::vector<float>& want) {
    int worst = 0;
    for (std::size_t i = 0; i < got.size(); ++i) worst = std::max(worst, int(std::lround(std::fabs(got[i] - want[i]))));
    return worst;
  }

  unsigned input_ = 0;
  std::unique_ptr<FFGLHost> host_;
};

TEST_F(BlurEffect, GaussianMatchesTheCpuGaussianWithinTwoSteps) {
  const float radius = 0.1f;  // sigma = 36 x 0.1 / 3 = 1.2 pixels: one stage at full size
  ASSERT_TRUE(host_->setParameter(0, radius));
  const auto [request, achieved] = zorp::gpublur::planStage(kBlurH * radius / 3.f, false);
  ASSERT_EQ(zorp::gpublur::factorFor(request, false), 1);
  EXPECT_NEAR(achieved, 1.2f, 1e-3f);
  EXPECT_LE(worstStep(frame(), blurCpuGaussian(blurInput(), request)), 2);
  EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

TEST_F(BlurEffect, ZeroRadiusPassesThePictureForEveryType) {
  const std::vector<std::uint8_t> in = blurInput();
  ASSERT_TRUE(host_->setParameter(0, 0.f));
  for (float type : {0.f, 1.f, 2.f, 3.f}) {
    ASSERT_TRUE(host_->setParameter(1, type));
    EXPECT_EQ(frame(), in) << "type " << type;
  }
}

TEST_F(BlurEffect, DirectionalRunsAlongItsAngleOnly) {
  // Rows constant along x stay put under a horizontal blur and move under a vertical one.
  std::vector<std::uint8_t> rows(std::size_t(kBlurW) * kBlurH * 4);
  for (int y = 0; y < kBlurH; ++y)
    for (int x = 0; x < kBlurW; ++x) {
      std::uint8_t* p = &rows[(std::size_t(y) * kBlurW + x) * 4];
      p[0] = p[1] = p[2] = (y / 3) % 2 ? 255 : 0;
      p[3] = 255;
    }
  deleteTexture(input_);
  input_ = makeTexture(kBlurW, kBlurH, rows);
  ASSERT_TRUE(host_->setParameter(0, 0.1f));
  ASSERT_TRUE(host_->setParameter(1, 1.f));
  for (float angle : {0.f, 180.f, -180.f}) {
    ASSERT_TRUE(host_->setParameter(2, angle));
    const auto got = frame();
    int worst = 0;
    for (std::size_t i = 0; i < got.size(); ++i) worst = std::max(worst, std::abs(int(got[i]) - int(rows[i])));
    EXPECT_LE(worst, 1) << "angle " << angle;
  }
  ASSERT_TRUE(host_->setParameter(2, 90.f));
  const auto got = frame();
  int worst = 0;
  for (std::size_t i = 0; i < got.size(); ++i) worst = std::max(worst, std::abs(int(got[i]) - int(rows[i])));
  EXPECT_GT(worst, 40);
}

TEST_F(BlurEffect, LargeRadiiKeepAnEvenPictureEvenAndFailNothing) {
  std::vector<std::uint8_t> flat(std::size_t(kBlurW) * kBlurH * 4);
  for (std::size_t i = 0; i < flat.size(); i += 4) {
    flat[i] = 200;
    flat[i + 1] = 100;
    flat[i + 2] = 50;
    flat[i + 3] = 255;
  }
  deleteTexture(input_);
  input_ = makeTexture(kBlurW, kBlurH, flat);
  for (float quality : {0.f, 1.f}) {
    ASSERT_TRUE(host_->setParameter(7, quality));
    for (float radius : {0.5f, 1.f, 7.f, std::nanf(""), INFINITY}) {
      ASSERT_TRUE(host_->setParameter(0, radius));
      const auto got = frame();
      int worst = 0;
      for (std::size_t i = 0; i < got.size(); ++i) worst = std::max(worst, std::abs(int(got[i]) - int(flat[i])));
      EXPECT_LE(worst, 2) << "radius " << radius << " quality " << quality;
    }
  }
  EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

}  // namespace
}  // namespace ovrak::test

namespace ovrak::test {
namespace {

TEST(GlowEffect, AddsLightAroundTheBrightPartsOnly) {
  std::string why;
  if (!glContextReady(&why)) GTEST_SKIP() << "no OpenGL 4.1 core context: " << why;
  std::vector<std::uint8_t> px(std::size_t(kBlurW) * kBlurH * 4);
  for (int y = 0; y < kBlurH; ++y)
    for (int x = 0; x < kBlurW; ++x) {
      std::uint8_t* p = &px[(std::size_t(y) * kBlurW + x) * 4];
      const bool lit = x >= 28 && x < 36 && y >= 14 && y < 22;
      p[0] = p[1] = p[2] = lit ? 255 : 30;
      p[3] = 255;
    }
  const unsigned input = makeTexture(kBlurW, kBlurH, px);
  auto host = std::make_unique<FFGLHost>();
  ASSERT_TRUE(host->setPlugin(loadPlugin(deliveredPluginDir() + "/ffgl-plugin-ovrak-glow.so")));
  ASSERT_TRUE(host->load(kBlurW, kBlurH));
  unsigned out = 0;
  const unsigned inputs[1] = {input};
  ASSERT_TRUE(host->render(inputs, out));
  const auto got = readTexture(out);
  int darker = 0;
  auto at = [](int x, int y) { return (std::size_t(y) * kBlurW + x) * 4; };
  for (std::size_t i = 0; i < got.size(); ++i)
    if (int(got[i]) < int(px[i]) - 1) ++darker;
  EXPECT_EQ(darker, 0);
  EXPECT_GT(int(got[at(26, 18)]), 30 + 10);  // beside the square: bloom
  EXPECT_LE(int(got[at(2, 2)]), 30 + 2);     // far corner: untouched
  host.reset();
  deleteTexture(input);
}

}  // namespace
}  // namespace ovrak::test
