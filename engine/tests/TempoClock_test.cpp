// The engine's tempo clock on a fake clock: the set tempo, and a MIDI beat
// clock joined at the nearest bar through a share the test writes.
#include <cmath>
#include <optional>

#include <gtest/gtest.h>

#include "ovrak/engine/EngineLinks.h"

namespace ovrak {
namespace {

struct TempoFakeShare final : BeatClockShare {
  std::optional<BeatClockSample> sample;
  bool takeBeatClock(BeatClockSample& out) override {
    if (!sample) return false;
    out = *sample;
    sample.reset();
    return true;
  }
};

constexpr float kTempoFrame = 1.f / 60.f;

TEST(TempoClockTest, InternalTempoRateAndClamps) {
  struct Row {
    float requested, rate;
    double beatsPerFrame;
    float currentBpm;
  };
  const Row rows[] = {
      {120.f, 1.f, 1.0 / 30.0, 120.f}, {120.f, 0.5f, 1.0 / 60.0, 60.f}, {10.f, 1.f, 20.0 / 3600.0, 20.f},
      {5000.f, 1.f, 999.0 / 3600.0, 999.f}, {120.f, 0.f, 1.0 / 30.0, 120.f}, {120.f, -2.f, 1.0 / 30.0, 120.f},
  };
  for (const Row& r : rows) {
    TempoClock clock;
    double t = 10.0;
    clock.step(kTempoFrame, r.requested, TempoInternal, r.rate, nullptr, t);  // the first step sets the output
    for (int i = 0; i < 5; ++i) {
      const double before = clock.beats;
      t += kTempoFrame;
      EXPECT_FLOAT_EQ(clock.step(kTempoFrame, r.requested, TempoInternal, r.rate, nullptr, t), r.currentBpm);
      EXPECT_NEAR(clock.beats - before, r.beatsPerFrame, 1e-6) << r.requested << " x " << r.rate;
    }
    EXPECT_TRUE(clock.inSync());
    EXPECT_FALSE(clock.clockLost());
  }
}

TEST(TempoClockTest, LinkRunsAsInternalAndMidiLeavesItsTempoBehind) {
  TempoClock clock;
  TempoFakeShare share;
  double t = 0.0;
  auto frame = [&](int source, float bpm = 120.f) {
    t += kTempoFrame;
    return clock.step(kTempoFrame, bpm, source, 1.f, &share, t);
  };
  frame(TempoInternal);
  frame(TempoLink);
  EXPECT_EQ(clock.source, TempoInternal);
  EXPECT_FALSE(clock.resetPending);

  frame(TempoMidi);
  EXPECT_TRUE(clock.clockLost());  // no sample yet
  EXPECT_FALSE(clock.inSync());
  share.sample = BeatClockSample{0.0, false, 90.0, t};  // no Start: free-runs at its tempo, unlocked
  EXPECT_FLOAT_EQ(frame(TempoMidi), 90.f);
  EXPECT_FALSE(clock.locked);
  EXPECT_TRUE(clock.inSync());
  const double before = clock.beats;
  frame(TempoMidi);
  EXPECT_NEAR(clock.beats - before, 90.0 / 3600.0, 1e-6);

  // Back to Internal: the tempo the clock had stays until the setting changes.
  EXPECT_FLOAT_EQ(frame(TempoInternal), 90.f);
  EXPECT_FLOAT_EQ(frame(TempoInternal), 90.f);
  EXPECT_FLOAT_EQ(frame(TempoInternal, 100.f), 100.f);
}

TEST(TempoClockTest, AClockIsJoinedAtTheNearestBarAndFollowed) {
  TempoClock clock;
  TempoFakeShare share;
  double t = 1.0;
  clock.step(kTempoFrame, 120.f, TempoMidi, 1.f, &share, t);
  // The show stands at 37.5 when the clock's first running sample says beat
  // 1, at 120 bpm, on a time base hours away from this one.
  clock.externalBeats = clock.beats = clock.lastTarget = 37.5;
  const double base = 7200.0;
  t += kTempoFrame;
  const double t0 = t;
  share.sample = BeatClockSample{1.0, true, 120.0, base + t};
  clock.step(kTempoFrame, 120.f, TempoMidi, 1.f, &share, t);
  EXPECT_TRUE(clock.locked);
  EXPECT_DOUBLE_EQ(clock.barOffset, 36.0);
  EXPECT_DOUBLE_EQ(clock.clockOffset, -base);
  EXPECT_GT(clock.beats, 37.0);  // glides towards 37, does not jump
  EXPECT_LT(clock.beats, 37.5);
  // The clock keeps coming at 120 bpm: the output settles onto it.
  for (int i = 0; i < 240; ++i) {
    t += kTempoFrame;
    share.sample = BeatClockSample{1.0 + (t - t0) * 2.0, true, 120.0, base + t};
    clock.step(kTempoFrame, 120.f, TempoMidi, 1.f, &share, t);
  }
  EXPECT_NEAR(clock.beats, 37.0 + (t - t0) * 2.0, 0.01);
  EXPECT_TRUE(clock.inSync());
  EXPECT_FLOAT_EQ(clock.currentBpm, 120.f);
  // It stops coming: unlocked after 0.25 s, lost after 1 s, free-running meanwhile.
  for (int i = 0; i < 30; ++i) {
    t += kTempoFrame;
    clock.step(kTempoFrame, 120.f, TempoMidi, 1.f, &share, t);
  }
  EXPECT_FALSE(clock.locked);
  EXPECT_FALSE(clock.inSync());
  EXPECT_FALSE(clock.clockLost());
  for (int i = 0; i < 60; ++i) {
    t += kTempoFrame;
    clock.step(kTempoFrame, 120.f, TempoMidi, 1.f, &share, t);
  }
  EXPECT_TRUE(clock.clockLost());
}

TEST(TempoClockTest, AHitchIsNotCopiedIntoTheOutput) {
  TempoClock clock;
  clock.step(kTempoFrame, 120.f, TempoInternal, 1.f, nullptr, 0.0);
  const double before = clock.beats;
  clock.step(5.f, 120.f, TempoInternal, 1.f, nullptr, 5.0);  // the target moves 10 beats
  EXPECT_NEAR(clock.beats - before, 2.0 + (1.0 - std::exp(-2.0)) * 8.0, 1e-9);
  // The rest is pulled in over the next frames.
  for (int i = 1; i <= 600; ++i) clock.step(kTempoFrame, 120.f, TempoInternal, 1.f, nullptr, 5.0 + i * kTempoFrame);
  EXPECT_NEAR(clock.beats, clock.internalBeats, 1e-3);
}

}  // namespace
}  // namespace ovrak
