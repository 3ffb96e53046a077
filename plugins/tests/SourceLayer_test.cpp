// The head and tail every source shares, tested once on the layer itself:
// parameter order, stored values, the speed rate and its clocks, the flash
// latch and its envelope.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "ovrak/plugin/NativeSource.h"

namespace ovrak::test {
namespace {

using zorp::nativehead::NativeParam;
using zorp::nativehead::NativeSource;
using zorp::nativehead::SourceConfig;
using zorp::nativehead::SourceTime;

constexpr NativeParam kLayerOwn[] = {{"Own One", ovrak::ffgl::kParamStandard, 0.25f},
                                     {"Own Two", ovrak::ffgl::kParamStandard, 3.f, 0.f, 8.f}};

class LayerProbe : public NativeSource {
 public:
  explicit LayerProbe(const SourceConfig& c) : NativeSource(c) {
    declareOwn(kLayerOwn, std::size(kLayerOwn));
    declareTail();
  }
  // One frame's clock step of `seconds` and the envelope after it.
  void frame(double hostTime) {
    clock.updateAt(hostTime, 120.f, 0.f, 0);
    updateFlash();
  }
  std::string nameAt(std::uint32_t i) const {
    const ParameterRecord* p = FindParameter(i);
    return p ? p->name : std::string("(none)");
  }
  using NativeSource::firstOwnIndex;
  using NativeSource::own;
};

SourceConfig layerFullConfig() {
  SourceConfig c;
  c.hasPhase = c.hasColorMix = c.hasFlash = true;
  c.decay = 0.f;
  return c;
}

TEST(SourceLayer, HeadWithoutOptionsRunsWithoutGaps) {
  LayerProbe s(SourceConfig{});
  const char* names[] = {"Speed",     "Color A R", "Color A G", "Color A B", "Color A A",
                         "Color B R", "Color B G", "Color B B", "Color B A", "Intensity"};
  for (std::uint32_t i = 0; i < std::size(names); ++i) EXPECT_EQ(s.nameAt(i), names[i]) << i;
  EXPECT_EQ(s.firstOwnIndex, 10u);
  EXPECT_EQ(s.nameAt(10), "Own One");
  EXPECT_EQ(s.ParameterCount(), 14u);
  EXPECT_EQ(s.nameAt(12), "Brightness");
  EXPECT_EQ(s.nameAt(13), "Opacity");
  EXPECT_EQ(s.FindParameter(12)->type, ovrak::ffgl::kParamBrightness);
  EXPECT_EQ(s.FindParameter(13)->type, ovrak::ffgl::kParamAlpha);
}

TEST(SourceLayer, FullHeadOrderAndStoredValues) {
  LayerProbe s(layerFullConfig());
  const char* names[] = {"Speed",     "Phase",     "Color A R", "Color A G", "Color A B", "Color A A", "Color B R",
                         "Color B G", "Color B B", "Color B A", "Color Mix", "Intensity", "Flash",     "Decay"};
  for (std::uint32_t i = 0; i < std::size(names); ++i) EXPECT_EQ(s.nameAt(i), names[i]) << i;
  EXPECT_EQ(s.firstOwnIndex, 14u);
  EXPECT_EQ(s.FindParameter(12)->type, ovrak::ffgl::kParamEvent);
  // Values are stored as sent, beyond any range; unknown indices fail.
  for (std::uint32_t i = 0; i < s.ParameterCount(); ++i) {
    if (i == 12) continue;
    EXPECT_EQ(s.SetFloatValue(i, 7.5f), FF_SUCCESS) << i;
    EXPECT_EQ(s.FloatValue(i), 7.5f) << i;
  }
  EXPECT_EQ(s.SetFloatValue(s.ParameterCount(), 1.f), FF_FAIL);
  EXPECT_EQ(s.FloatValue(s.ParameterCount()), 0.f);
  EXPECT_EQ(s.SetFloatValue(0xFFFFFFFFu, 1.f), FF_FAIL);
  // An own value that is not a number reads as its default.
  s.SetFloatValue(15, std::numeric_limits<float>::quiet_NaN());
  EXPECT_EQ(s.own(15), 3.f);
}

TEST(SourceLayer, SpeedRateIsEightOctaves) {
  LayerProbe s(SourceConfig{});
  const struct {
    float speed, rate;
  } rows[] = {{0.f, 0.f},     {0.375f, 1.f},  {0.5f, 2.f},  {1.f, 32.f},  {-1.f, -32.f},
              {-0.5f, -2.f},  {5.f, 32.f},    {1e-6f, 0.125f}, {-std::numeric_limits<float>::infinity(), -32.f}};
  for (const auto& r : rows) {
    s.SetFloatValue(0, r.speed);
    EXPECT_NEAR(s.speedRate(), r.rate, 1e-4f) << r.speed;
  }
  s.SetFloatValue(0, std::numeric_limits<float>::quiet_NaN());
  EXPECT_EQ(s.speedRate(), 0.f);  // the default speed
}

TEST(SourceLayer, AdvanceIntegratesTheRateAndTakesPhase) {
  LayerProbe s(layerFullConfig());
  SourceTime t;
  s.frame(10.0);  // the first frame has no step
  s.SetFloatValue(0, -1.f);
  s.advance(t, 0.5);
  EXPECT_EQ(t.accumulated, 0.0);
  s.frame(10.1);
  s.SetFloatValue(1, 0.25f);
  s.advance(t, 0.5);
  EXPECT_NEAR(t.accumulated, -32 * 0.5 * 0.1, 1e-9);
  EXPECT_EQ(t.phase, 0.25);
  s.SetFloatValue(0, 0.f);
  s.frame(10.2);
  s.advance(t, 0.5);
  EXPECT_NEAR(t.accumulated, -1.6, 1e-9);
  EXPECT_NEAR(t.fraction(), std::fmod(-1.6 + 0.25 + 2.0, 1.0), 1e-9);
  // A NaN speed stops the clock rather than poisoning it.
  s.SetFloatValue(0, std::numeric_limits<float>::quiet_NaN());
  s.frame(10.3);
  s.advance(t, 0.5);
  EXPECT_NEAR(t.accumulated, -1.6, 1e-9);
}

TEST(SourceLayer, FlashPressesLatchOnceAndDecay) {
  LayerProbe s(layerFullConfig());
  s.frame(0.0);
  EXPECT_EQ(s.flashValue, 0.f);
  s.SetFloatValue(12, 1.f);
  EXPECT_EQ(s.FloatValue(12), 1.f);  // held
  s.frame(1.0 / 60);
  EXPECT_TRUE(s.flashFired);
  EXPECT_EQ(s.flashValue, 1.f);  // full strength in the frame that takes it
  // Left at 1 with no further sets: no second press. Decay 0 falls to 1 % in about three frames
  // (0.0101 after the third, gone after the fourth).
  int frames = 0;
  for (double t = 2.0 / 60; s.flashValue > 0.f && frames < 10; t += 1.0 / 60, ++frames) {
    s.frame(t);
    EXPECT_FALSE(s.flashFired);
  }
  EXPECT_LE(frames, 4);
  // Two presses between frames count once; a repeated set at 1 is a press.
  s.SetFloatValue(12, 1.f);
  s.SetFloatValue(12, 1.f);
  s.SetFloatValue(12, 0.f);
  EXPECT_EQ(s.FloatValue(12), 0.f);
  s.frame(1.0);
  EXPECT_TRUE(s.flashFired);
  s.frame(1.0 + 1.0 / 60);
  EXPECT_FALSE(s.flashFired);
  s.SetFloatValue(12, 0.4f);
  s.frame(1.0 + 2.0 / 60);
  EXPECT_FALSE(s.flashFired);
}

TEST(SourceLayer, DecayControlsTheFallTime) {
  const struct {
    float decay;
    double tau;
  } rows[] = {{0.f, 0.05}, {0.25f, 0.05 * std::exp2(5.3 * 0.25)}, {1.f, 0.05 * std::exp2(5.3)},
              {std::numeric_limits<float>::quiet_NaN(), 0.05}};
  for (const auto& r : rows) {
    LayerProbe s(layerFullConfig());
    s.SetFloatValue(13, r.decay);
    s.frame(0.0);
    s.SetFloatValue(12, 1.f);
    s.frame(0.0);  // no step: the press shows at full strength
    EXPECT_EQ(s.flashValue, 1.f);
    s.frame(0.01);
    EXPECT_NEAR(s.flashValue, std::exp(-4.6 * 0.01 / r.tau), 1e-5) << r.decay;
  }
}

TEST(SourceLayer, FirstFrameHasNoStep) {
  LayerProbe s(layerFullConfig());
  s.SetFloatValue(0, 1.f);
  s.SetFloatValue(12, 1.f);
  s.frame(100.0);
  EXPECT_EQ(s.clock.dt, 0.0);
  EXPECT_EQ(s.flashValue, 1.f);
  SourceTime t;
  s.advance(t, 1.0);
  EXPECT_EQ(t.accumulated, 0.0);
}

}  // namespace
}  // namespace ovrak::test
