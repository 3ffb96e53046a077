// The status chips' watch: rates, amber below 85 %, stalls after 1 s (or 4
// frames of a slow target), no stall held against a loop while the watch
// itself was not fed.
#include <gtest/gtest.h>

#include "ovrak/ui/LoopWatch.h"

namespace ovrak::ui {
namespace {

// Feeds `rate` counts per second for `seconds` at 60 updates a second.
void watchFeed(LoopWatch& w, double& now, std::uint64_t& counter, double rate, double seconds, float target) {
  double owed = 0.0;
  for (int i = 0; i < int(seconds * 60.0); ++i) {
    now += 1.0 / 60.0;
    owed += rate / 60.0;
    while (owed >= 1.0) {
      ++counter;
      owed -= 1.0;
    }
    w.update(true, counter, now, target, 0.f);
  }
}

TEST(LoopWatch, RunningOrBehindByMeasuredRate) {
  struct Row {
    double rate;
    int state;
  };
  for (const Row& r : {Row{100.0, LoopWatch::behind}, Row{103.0, LoopWatch::running}, Row{120.0, LoopWatch::running}}) {
    LoopWatch w;
    double now = 10.0;
    std::uint64_t n = 0;
    watchFeed(w, now, n, r.rate, 2.0, 120.f);
    EXPECT_EQ(w.state(), r.state) << r.rate;
  }
}

TEST(LoopWatch, StallsOnceAndRecoversOnce) {
  LoopWatch w;
  double now = 10.0;
  std::uint64_t n = 0;
  EXPECT_EQ(w.rateText(), "  \xE2\x80\xA6");
  watchFeed(w, now, n, 120.0, 1.5, 120.f);
  int stalls = 0;
  for (int i = 0; i < 120; ++i) {
    now += 1.0 / 60.0;
    stalls += w.update(true, n, now, 120.f, 0.f) == LoopWatch::stallBegan;
  }
  EXPECT_EQ(stalls, 1);
  EXPECT_EQ(w.state(), LoopWatch::stalled);
  EXPECT_EQ(w.rate(), 0.f);
  now += 1.0 / 60.0;
  EXPECT_EQ(w.update(true, n + 1, now, 120.f, 0.f), LoopWatch::stallEnded);
  EXPECT_NEAR(w.lastStallSeconds(), 2.0, 0.02);
}

TEST(LoopWatch, ASlowTargetStallsAfterFourFramesAndAGapIsNotAStall) {
  LoopWatch w;
  w.update(true, 1, 0.0, 2.f, 0.f);
  int began = -1;
  for (int i = 1; i <= 25 && began < 0; ++i)
    if (w.update(true, 1, i * 0.1, 2.f, 0.f) == LoopWatch::stallBegan) began = i;
  EXPECT_EQ(began, 20);  // 4 frames of 2 per second, not 1 s

  LoopWatch g;
  g.update(true, 1, 0.0, 120.f, 0.f);
  // The interface was blocked for 3 s: the window restarts instead.
  EXPECT_EQ(g.update(true, 1, 3.0, 120.f, 0.f), LoopWatch::none);
  EXPECT_NE(g.state(), LoopWatch::stalled);
}

// A loop fed faster than the window holds samples keeps a shorter window,
// still long enough to measure, and its rate stays right.
TEST(LoopWatch, AFastLoopStillMeasuresItsRate) {
  LoopWatch w;
  double now = 5.0;
  std::uint64_t n = 0;
  for (int i = 0; i < 3000; ++i) {
    now += 1.0 / 2000.0;
    w.update(true, ++n, now, 0.f, 0.f);
  }
  ASSERT_TRUE(w.canRate());
  EXPECT_NEAR(w.rate(), 2000.f, 1.f);
  EXPECT_EQ(w.state(), LoopWatch::running);
}

}  // namespace
}  // namespace ovrak::ui
