// Frame pacing and scale on a fake clock: rates by mode, vsync pacing while
// the user works, deadlines that never burst, and the scale factor table.
#include <gtest/gtest.h>

#include "ovrak/ui/FramePacer.h"

namespace ovrak::ui {
namespace {

FramePacer::RateInputs pacerInputs(double now, int mode, float fps, int hz = 60, bool minimized = false,
                                   double lastInput = 0.0) {
  FramePacer::RateInputs in;
  in.now = now;
  in.mode = mode;
  in.fps = fps;
  in.refreshHz = hz;
  in.minimized = minimized;
  in.lastInputTime = lastInput;
  return in;
}

TEST(FramePacer, RatesByModeAndDisplay) {
  struct Row {
    int mode;
    float fps;
    int hz;
    bool minimized;
    double lastInput;  // now is 100 s
    float rate;
    bool paced;
  };
  const Row rows[] = {
      {1, 5.f, 144, false, 0, 15.f, false},     // clamped up
      {1, 500.f, 144, false, 0, 240.f, false},  // clamped down
      {2, 60.f, 144, false, 0, 144.f, true},    // sync to monitor
      {2, 60.f, 0, false, 0, 60.f, true},       // a display reporting 0 Hz
      {2, 500.f, 144, true, 0, 240.f, false},   // minimized: the configured rate, deadline-driven
      {0, 30.f, 144, false, 99.0, 144.f, true}, // auto while the user works
      {0, 30.f, 144, false, 98.4, 30.f, false}, // auto 1.6 s after the last input
      {0, 30.f, 500, false, 99.9, 240.f, true}, // refresh capped
  };
  for (const Row& r : rows) {
    FramePacer p;
    p.applyRate(pacerInputs(100.0, r.mode, r.fps, r.hz, r.minimized, r.lastInput));
    EXPECT_EQ(p.rate, r.rate) << r.mode << " " << r.fps << " " << r.hz;
    EXPECT_EQ(p.vsyncPaced, r.paced) << r.mode << " " << r.fps << " " << r.hz;
  }
}

TEST(FramePacer, AutoFallsBackAfterInputAndRestartsTheDeadlineOnTheNextInput) {
  FramePacer p;
  p.applyRate(pacerInputs(10.0, 0, 30.f, 144, false, 9.5));
  EXPECT_TRUE(p.vsyncPaced);
  EXPECT_EQ(p.finishFrame(10.0).kind, 2);
  p.applyRate(pacerInputs(11.6, 0, 30.f, 144, false, 9.5));
  EXPECT_FALSE(p.vsyncPaced);
  EXPECT_EQ(p.rate, 30.f);
  // An active control keeps it interactive without input.
  p.controlActive = true;
  p.applyRate(pacerInputs(20.0, 0, 30.f, 144, false, 9.5));
  EXPECT_TRUE(p.vsyncPaced);
  EXPECT_EQ(p.deadline, 20.0);
  // A missing mode keeps the current one; a mode outside 0..2 too.
  FramePacer::RateInputs keep = pacerInputs(21.0, 7, 30.f);
  p.applyRate(keep);
  EXPECT_EQ(p.rateMode, 0);
  keep.mode.reset();
  keep.fps.reset();
  p.applyRate(keep);
  EXPECT_EQ(p.configuredFps, 30.f);
}

TEST(FramePacer, DeadlinesAdvanceByOneFrameAndNeverBurstAfterAStall) {
  FramePacer p;
  p.applyRate(pacerInputs(0.0, 1, 50.f));
  p.deadline = 1.0;
  EXPECT_TRUE(p.notDue(0.99, 0.0));
  EXPECT_FALSE(p.notDue(0.99, 0.02));  // the loop's lateness brings it forward
  EXPECT_EQ(p.waitResult().kind, 3);
  EXPECT_EQ(p.waitResult().until, 1.0);
  FramePacer::Result r = p.finishFrame(1.001);
  EXPECT_EQ(r.kind, 1);
  EXPECT_DOUBLE_EQ(r.until, 1.02);
  EXPECT_FLOAT_EQ(r.targetMs, 20.f);
  r = p.finishFrame(5.0);  // a long stall
  EXPECT_DOUBLE_EQ(r.until, 5.0);
}

TEST(FramePacer, TheFirstFramePublishesItsRateThenOnlyChanges) {
  FramePacer p;
  p.applyRate(pacerInputs(0.0, 1, 60.f));
  EXPECT_EQ(p.takeRateToPublish(), std::optional<float>(60.f));
  EXPECT_EQ(p.takeRateToPublish(), std::nullopt);
  p.applyRate(pacerInputs(0.1, 1, 90.f));
  EXPECT_EQ(p.takeRateToPublish(), std::optional<float>(90.f));
}

TEST(FramePacer, ScaleFactors) {
  struct Row {
    std::optional<int> mode;
    float content;
    float factor;
    bool changed;
  };
  const Row rows[] = {{0, 0.8f, 1.f, false}, {0, 3.5f, 3.f, true}, {6, 1.f, 2.5f, true},
                      {9, 1.f, 1.f, false},  {std::nullopt, 2.f, 2.f, true}};
  for (const Row& r : rows) {
    FramePacer p;
    EXPECT_EQ(p.applyScale(r.mode, r.content), r.changed) << r.content;
    EXPECT_EQ(p.appliedScale, r.factor) << r.content;
    EXPECT_FALSE(p.applyScale(r.mode, r.content));  // unchanged: no second edit
  }
}

}  // namespace
}  // namespace ovrak::ui
