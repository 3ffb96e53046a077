#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <thread>
#include <vector>

#include "ovrak/PreviewPacing.h"

using namespace ovrak;

namespace {

constexpr double kFrame = 1.0 / 60.0;

// Runs the governor at 60 frames per second with a constant load (work / budget)
// until the level changes or maxSeconds pass; answers the seconds it took, or -1.
double runUntilLevelChange(ThumbRateGovernor& g, float load, double maxSeconds) {
  const int start = g.level;
  const int frames = int(maxSeconds / kFrame);
  for (int i = 1; i <= frames; ++i) {
    g.update(load * 16.f, 16.f, kFrame);
    if (g.level != start) return i * kFrame;
  }
  return -1;
}

}  // namespace

TEST(ThumbRateGovernor, SlowsUnderLoadAndStopsAtFifteen) {
  ThumbRateGovernor g;
  EXPECT_EQ(g.refreshHz(), 60);
  // Smoothed load crosses 0.25 after ln(2) / 2 = 0.35 s, then 1 s more.
  const double first = runUntilLevelChange(g, 0.5f, 5);
  EXPECT_NEAR(first, 1.35, 0.05);
  EXPECT_EQ(g.level, 1);
  EXPECT_EQ(g.period(), 2);
  EXPECT_NEAR(runUntilLevelChange(g, 0.5f, 5), 1.0, 0.05);
  EXPECT_EQ(g.level, 2);
  EXPECT_EQ(g.refreshHz(), 15);
  EXPECT_EQ(runUntilLevelChange(g, 0.5f, 10), -1);
  EXPECT_EQ(g.level, 2);
  EXPECT_EQ(g.changes, 2u);
}

TEST(ThumbRateGovernor, FailedProbesDoubleTheHoldUpTo64Seconds) {
  ThumbRateGovernor g;
  runUntilLevelChange(g, 0.5f, 5);
  runUntilLevelChange(g, 0.5f, 5);
  ASSERT_EQ(g.level, 2);
  // Load drops to 0: smoothed load falls below 0.1 after ln(5) / 2 = 0.8 s, then 4 s.
  EXPECT_NEAR(runUntilLevelChange(g, 0.f, 10), 4.8, 0.05);
  EXPECT_EQ(g.level, 1);
  EXPECT_EQ(g.probeSeconds, 0);

  for (double hold : {8.0, 16.0, 32.0, 64.0, 64.0}) {
    // Load returns within the probe: back to the slower level, the hold doubles.
    EXPECT_GT(runUntilLevelChange(g, 1.f, 5), 0);
    EXPECT_EQ(g.level, 2);
    EXPECT_EQ(g.holdSeconds, hold);
    EXPECT_EQ(g.probeSeconds, -1);
    // The next step up waits for the longer hold.
    const double up = runUntilLevelChange(g, 0.f, 100);
    EXPECT_GT(up, hold);
    EXPECT_LT(up, hold + 2);
    EXPECT_EQ(g.level, 1);
  }
  // A faster level that holds for 10 s resets the wait to 4 s; the load has
  // been low for longer than that, so the next step up (and probe) follows at once.
  for (int i = 0; i < 11 * 60; ++i) g.update(0.f, 16.f, kFrame);
  EXPECT_EQ(g.holdSeconds, 4);
  EXPECT_EQ(g.level, 0);
  EXPECT_NEAR(g.probeSeconds, 1.0, 0.05);
}

TEST(ThumbRateGovernor, FrameTimeAndLoadAreClamped) {
  struct Row {
    float work;
    float budget;
    double dt;
    float load;  // after one update from 0
  };
  const float quarter = float(1 - std::exp(-0.5));
  const double nan = std::numeric_limits<double>::quiet_NaN();
  for (const Row& r : {
           Row{16, 16, 2.0, quarter},           // a 2 s frame counts as 0.25 s
           {16, 16, 0.25, quarter},
           {16, 16, -1.0, 0.f},                 // negative dt counts as 0
           {16, 16, nan, 0.f},
           {1000, 16, 0.25, 4 * quarter},       // ratio at most 4
           {16, 0, 0.25, 0.f},                  // no budget: no load
           {0, 16, 0.25, 0.f},
           {-5, 16, 0.25, 0.f},
       }) {
    ThumbRateGovernor g;
    g.update(r.work, r.budget, r.dt);
    EXPECT_FLOAT_EQ(g.load, r.load) << r.work << "/" << r.budget << " dt " << r.dt;
  }
  // Each 2 s frame at full load adds 0.25 s above a quarter: the fourth steps down.
  ThumbRateGovernor g;
  for (int i = 0; i < 3; ++i) g.update(16, 16, 2.0);
  EXPECT_EQ(g.level, 0);
  g.update(16, 16, 2.0);
  EXPECT_EQ(g.level, 1);
}

TEST(ThumbRateGovernor, FixedLevelFromEnvironment) {
  struct Row {
    const char* text;
    int parsed;
  };
  for (const Row& r : {Row{"60", 0}, {"30", 1}, {"15", 2}, {"45", -1}, {"", -1}, {"30 ", -1},
                       {"060", -1}, {nullptr, -1}}) {
    EXPECT_EQ(parseThumbHz(r.text), r.parsed) << (r.text ? r.text : "null");
  }

  ASSERT_EQ(setenv("OVRAK_THUMB_HZ_FIXED", "30", 1), 0);
  ThumbRateGovernor pinned;
  pinned.setFixed(thumbHzFixedFromEnvironment());
  EXPECT_EQ(pinned.level, 1);
  EXPECT_EQ(pinned.period(), 2);
  runUntilLevelChange(pinned, 2.f, 5);
  runUntilLevelChange(pinned, 0.f, 20);
  EXPECT_EQ(pinned.level, 1);
  EXPECT_EQ(pinned.changes, 0u);

  for (const char* text : {"45", static_cast<const char*>(nullptr)}) {
    if (text) {
      ASSERT_EQ(setenv("OVRAK_THUMB_HZ_FIXED", text, 1), 0);
    } else {
      ASSERT_EQ(unsetenv("OVRAK_THUMB_HZ_FIXED"), 0);
    }
    ThumbRateGovernor automatic;
    automatic.setFixed(thumbHzFixedFromEnvironment());
    EXPECT_EQ(automatic.fixedLevel, -1);
    EXPECT_GT(runUntilLevelChange(automatic, 1.f, 5), 0);
  }

  // Pins above 2 clamp; releasing keeps the current level.
  ThumbRateGovernor g;
  g.setFixed(7);
  EXPECT_EQ(g.level, 2);
  EXPECT_EQ(g.fixedLevel, 2);
  g.setFixed(-1);
  EXPECT_EQ(g.fixedLevel, -1);
  EXPECT_EQ(g.level, 2);
}

TEST(ThumbSchedule, PeriodSpreadsPacedSlotsOverFrames) {
  SurfaceTable table;
  for (unsigned s : {20u, 30u, 40u, 50u, 60u}) table.entries[s].valid = true;
  table.entries[30].alwaysFresh = true;
  const unsigned paced[] = {20, 40, 50, 60};

  ThumbSchedule sched;
  sched.update(100, table, 4, false);
  EXPECT_EQ(sched.period, 4);
  EXPECT_EQ(sched.phase[20], 0);
  EXPECT_EQ(sched.phase[40], 1);  // the always-fresh slot takes no phase
  EXPECT_EQ(sched.phase[60], 3);

  std::vector<int> refreshes(803, 0);
  for (std::uint64_t f = 101; f <= 104; ++f) {
    sched.update(f, table, 4, false);
    int dueThisFrame = 0;
    for (unsigned s : paced) {
      if (sched.isDue(s, true, table)) {
        ++refreshes[s];
        ++dueThisFrame;
      }
    }
    EXPECT_EQ(dueThisFrame, 1) << "frame " << f;
    EXPECT_TRUE(sched.isDue(30, true, table));
  }
  for (unsigned s : paced) EXPECT_EQ(refreshes[s], 1) << s;

  // Slots outside the paced range, and paced slots without a picture, are always due.
  for (unsigned s : {0u, 17u, 802u}) EXPECT_TRUE(sched.isDue(s, true, table)) << s;
  EXPECT_TRUE(sched.isDue(20, false, table));
  EXPECT_FALSE(sched.isDue(803, true, table));
  EXPECT_FALSE(sched.isDue(5000, false, table));

  // Period 1 makes every slot due.
  sched.update(105, table, 1, false);
  for (unsigned s : paced) EXPECT_TRUE(sched.isDue(s, true, table));
}

TEST(ThumbSchedule, RepeatedAndSkippedFrames) {
  SurfaceTable table;
  for (unsigned s = 18; s <= 801; ++s) table.entries[s].valid = true;
  ThumbSchedule sched;
  sched.update(10, table, 4, false);
  sched.update(11, table, 4, false);
  sched.update(11, table, 4, false);  // the same frame again
  for (unsigned s = 18; s <= 801; ++s) ASSERT_FALSE(sched.isDue(s, true, table)) << s;
  sched.update(9, table, 4, false);  // an older frame is no new frame
  EXPECT_EQ(sched.newestFrame, 11u);
  EXPECT_FALSE(sched.isDue(18, true, table));

  // A jump of a whole period makes every paced slot due; a jump of two frames
  // makes due exactly the slots whose phase falls on one of those frames.
  sched.update(15, table, 4, false);
  for (unsigned s = 18; s <= 801; ++s) ASSERT_TRUE(sched.isDue(s, true, table)) << s;
  sched.update(17, table, 4, false);  // frames 16 and 17: phases 0 and 1
  for (unsigned s = 18; s <= 801; ++s) {
    const bool expected = sched.phase[s] == 0 || sched.phase[s] == 1;
    ASSERT_EQ(sched.isDue(s, true, table), expected) << s;
  }
}

TEST(ThumbSchedule, PhasesChangeOnlyWithThePeriodOrWhenForced) {
  SurfaceTable table;
  table.entries[18].valid = true;
  table.entries[19].valid = true;
  ThumbSchedule sched;
  sched.update(1, table, 2, false);
  EXPECT_EQ(sched.phase[19], 1);
  table.entries[18].valid = false;  // new content; phases are stale until forced
  sched.update(2, table, 2, false);
  EXPECT_EQ(sched.phase[19], 1);
  sched.update(3, table, 2, true);
  EXPECT_EQ(sched.phase[19], 0);
  sched.update(4, table, 0, false);  // a period below 1 is 1
  EXPECT_EQ(sched.period, 1);
  EXPECT_TRUE(sched.isDue(19, true, table));
}

TEST(SurfaceTable, RequestedSizeAndDelivery) {
  SurfaceTable table;
  table.entries[5] = {320, 180, true, false, false};
  table.entries[6] = {640, 360, false, false, false};
  table.entries[802] = {65535, 1, true, false, false};
  struct Row {
    unsigned slot;
    float width;
    float height;
  };
  for (const Row& r : {Row{5, 320, 180}, {6, 0, 0}, {802, 65535, 1}, {803, 0, 0}, {7, 0, 0},
                       {~0u, 0, 0}}) {
    const RequestedSize size = requestedSurfaceSize(table, r.slot);
    EXPECT_EQ(size.width, r.width) << r.slot;
    EXPECT_EQ(size.height, r.height) << r.slot;
    EXPECT_FALSE(size.flag);
  }

  const auto* before = table.deliveredSlots.data();
  markSurfaceDelivered(table, 5);
  markSurfaceDelivered(table, 5);
  markSurfaceDelivered(table, 802);
  markSurfaceDelivered(table, 803);
  EXPECT_EQ(table.deliveredSlots, (std::vector<std::uint16_t>{5, 802}));
  EXPECT_TRUE(table.entries[5].delivered);
  for (unsigned s = 0; s < kSurfaceSlots; ++s) markSurfaceDelivered(table, s);
  EXPECT_EQ(table.deliveredSlots.size(), kSurfaceSlots);
  EXPECT_EQ(table.deliveredSlots.data(), before);  // listing every slot never reallocates
}

TEST(ThumbCaptureSlot, OneRequestAtATime) {
  ThumbCaptureSlot c;
  EXPECT_FALSE(c.requestNamed("", 1.f));
  EXPECT_EQ(c.state.load(), ThumbCaptureSlot::kIdle);

  ASSERT_TRUE(c.requestNamed("Plasma", 2.f));
  EXPECT_EQ(c.kind, ThumbCaptureSlot::kNamedGenerator);
  EXPECT_EQ(c.slot, -1);
  EXPECT_EQ(c.name, "Plasma");
  EXPECT_EQ(c.waitSeconds, 2.f);
  EXPECT_FALSE(c.requestSlot(3, 1.f));  // pending: refused, unchanged
  EXPECT_FALSE(c.requestNamed("Other", 1.f));
  EXPECT_EQ(c.name, "Plasma");
  EXPECT_EQ(c.state.load(), ThumbCaptureSlot::kRequested);

  c.resultWidth = 160;
  c.resultHeight = 120;
  c.resultPixels.assign(4, 0xff00ff00u);
  c.resultText = "uniform picture";
  c.complete(1);
  EXPECT_EQ(c.state.load(), ThumbCaptureSlot::kDone);
  EXPECT_EQ(c.outcome, 1);
  EXPECT_FALSE(c.requestSlot(3, 1.f));  // done but not yet read: refused
  EXPECT_EQ(c.outcome, 1);

  c.clear();
  ASSERT_TRUE(c.requestSlot(3, 0.5f));
  EXPECT_EQ(c.kind, ThumbCaptureSlot::kLayerSlot);
  EXPECT_EQ(c.slot, 3);
  EXPECT_EQ(c.name, "");
  EXPECT_EQ(c.outcome, 0);
  EXPECT_EQ(c.resultWidth, 0);
  EXPECT_EQ(c.resultHeight, 0);
  EXPECT_TRUE(c.resultPixels.empty());
  EXPECT_EQ(c.resultText, "");
}

TEST(ThumbCaptureSlot, HandsRequestsBetweenThreads) {
  // The library thread requests and reads; the engine thread completes.
  ThumbCaptureSlot c;
  constexpr int kRounds = 200;
  std::thread engine([&c] {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    int served = 0;
    while (served < kRounds && std::chrono::steady_clock::now() < deadline) {
      if (c.state.load(std::memory_order_acquire) != ThumbCaptureSlot::kRequested) {
        std::this_thread::yield();
        continue;
      }
      c.resultWidth = c.slot;
      c.resultText = c.name;
      c.complete(c.kind == ThumbCaptureSlot::kNamedGenerator ? 1 : 0);
      ++served;
    }
  });
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  int done = 0;
  for (int i = 0; i < kRounds && std::chrono::steady_clock::now() < deadline; ++i) {
    ASSERT_TRUE(i % 2 ? c.requestSlot(i, 0.1f) : c.requestNamed("gen", 0.1f));
    while (c.state.load(std::memory_order_acquire) != ThumbCaptureSlot::kDone &&
           std::chrono::steady_clock::now() < deadline) {
      std::this_thread::yield();
    }
    if (c.state.load(std::memory_order_acquire) != ThumbCaptureSlot::kDone) break;
    EXPECT_EQ(c.resultWidth, i % 2 ? i : -1);
    EXPECT_EQ(c.resultText, i % 2 ? "" : "gen");
    EXPECT_EQ(c.outcome, i % 2 ? 0 : 1);
    c.clear();
    ++done;
  }
  engine.join();
  EXPECT_EQ(done, kRounds);
}
