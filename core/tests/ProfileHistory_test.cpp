#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <iostream>
#include <sstream>
#include <string>

#include "ovrak/ProfileHistory.h"

using namespace ovrak;

namespace {
TickColumns columns() {
  TickColumns c;
  c.stages = {"take", "pipeline", "submit", "sleepRequested", "sleep"};
  c.subs = {"pipeline.a", "pipeline.b"};
  c.sleepRequestedColumn = 3;
  c.sleepActualColumn = 4;
  return c;
}

StepResult paced(float fps, float budgetMs = 0.f) {
  StepResult r;
  r.fps = fps;
  r.budgetMs = budgetMs;
  return r;
}

// Records one frame that ends `frameMs` after the previous one, with `workMs` of work.
bool frame(ProfileHistory& h, double frameMs, double workMs, const StepResult& r) {
  const double start = h.lastFrameEnd;
  h.beginFrame();
  return h.endFrame(start, start + workMs / 1000.0, start + frameMs / 1000.0, r);
}

// Captures what is written to std::cout while alive.
struct CoutCapture {
  std::ostringstream out;
  std::streambuf* old = std::cout.rdbuf(out.rdbuf());
  ~CoutCapture() { std::cout.rdbuf(old); }
};
}  // namespace

TEST(ProfileHistory, HitchThresholdIsStrictlyAboveOneAndAHalfBudgets) {
  struct Case {
    float fps;
    float budgetMs;
    double frameMs;
    bool hitch;
  } cases[] = {
      {60.f, 16.f, 24.0, false},    // exactly 1.5 x budget
      {60.f, 16.f, 24.001, true},   // a microsecond longer
      {60.f, 0.f, 25.0, true},      // budget 1000/60: hitch from 25.0 ms on
      {60.f, 0.f, 24.99, false},
      {0.f, 0.f, 1499.0, false},    // no rate: budget 1000 ms
      {0.f, 0.f, 1501.0, true},
  };
  for (const Case& c : cases) {
    ProfileHistory h(0, "engine", true);
    h.setColumns(columns());
    h.setStartTime(100.0);
    EXPECT_EQ(frame(h, c.frameMs, 1.0, paced(c.fps, c.budgetMs)), c.hitch) << c.fps << " " << c.frameMs;
    EXPECT_EQ(h.hitches.count, c.hitch ? 1 : 0);
    if (c.hitch) {
      const float budget = c.budgetMs > 0.f ? c.budgetMs : c.fps > 0.f ? 1000.f / c.fps : 1000.f;
      EXPECT_FLOAT_EQ(h.hitches.newest().budgetMs, budget);
    }
  }
}

TEST(ProfileHistory, RecordsRowsAndHitchDetail) {
  ProfileHistory h(3, "led", true);
  h.setColumns(columns());
  h.setStartTime(10.0);
  float* row = h.beginFrame();
  row[1] = 30.f;
  row[4] = 99.f;  // sleep column: never dominant
  h.subTimes.set(1, 7.f);
  StepResult r = paced(60.f);
  r.flags = kHitchAdopt | kHitchGpu;
  ASSERT_TRUE(h.endFrame(10.0, 10.031, 10.040, r));

  EXPECT_EQ(h.count, 1);
  EXPECT_EQ(h.head, 1);
  EXPECT_FLOAT_EQ(h.newestRow().stages[1], 30.f);
  EXPECT_NEAR(h.newestRow().frameMs, 40.f, 1e-3);
  EXPECT_NEAR(h.lastWorkMs, 31.f, 1e-3);
  EXPECT_EQ(h.overBudget, 1u);
  ASSERT_EQ(h.worstCount, 1);
  EXPECT_EQ(h.worst[0].stage, 1);
  const HitchEntry& e = h.hitches.newest();
  EXPECT_NEAR(e.uptime, 0.040f, 1e-5);
  EXPECT_FLOAT_EQ(e.stages[1], 30.f);
  EXPECT_EQ(e.flags, kHitchAdopt | kHitchGpu);
  EXPECT_EQ(e.sub.mask, 2u);
  EXPECT_EQ(h.hitches.acknowledged, 1u);
  EXPECT_EQ(h.latestSubTimes.mask, 2u);
  EXPECT_FLOAT_EQ(h.latestSubTimes.values[1], 7.f);

  // A later frame without sub values keeps the latest ones; beginFrame clears the frame's.
  frame(h, 10.0, 1.0, paced(60.f));
  EXPECT_EQ(h.subTimes.mask, 0u);
  EXPECT_FLOAT_EQ(h.latestSubTimes.values[1], 7.f);
  EXPECT_FLOAT_EQ(h.newestRow().stages[1], 0.f);
}

TEST(ProfileHistory, FirstFrameStatisticsOnlyWhenAsked) {
  ProfileHistory late(1, "app", false);
  late.setColumns(columns());
  late.setStartTime(0.0);
  EXPECT_FALSE(frame(late, 5000.0, 5000.0, paced(60.f)));
  EXPECT_EQ(late.overBudget, 0u);
  EXPECT_EQ(late.worstFrameMs, 0.f);
  EXPECT_TRUE(frame(late, 5000.0, 5000.0, paced(60.f)));
  EXPECT_EQ(late.overBudget, 1u);
}

TEST(ProfileHistory, RingKeepsTheNewest32Hitches) {
  ProfileHistory h(0, "engine", true);
  h.setColumns(columns());
  h.hitches.manualAck = true;
  for (int i = 0; i < 33; ++i) {
    const double start = h.lastFrameEnd;
    float* row = h.beginFrame();
    row[0] = float(i + 1);
    h.endFrame(start, start, start + 0.1, paced(60.f));
  }
  EXPECT_EQ(h.hitches.count, 32);
  EXPECT_EQ(h.hitches.total, 33u);
  EXPECT_EQ(h.hitches.sequence, 33u);
  EXPECT_EQ(h.hitches.acknowledged, 0u);  // left to the reader
  EXPECT_EQ(h.hitches.head, 1);
  EXPECT_FLOAT_EQ(h.hitches.entries[0].stages[0], 33.f);  // the 33rd overwrote the oldest
  EXPECT_FLOAT_EQ(h.hitches.entries[1].stages[0], 2.f);

  h.resetStats();
  EXPECT_EQ(h.hitches.count, 0);
  EXPECT_EQ(h.hitches.total, 0u);
  EXPECT_EQ(h.hitches.sequence, 33u);
  EXPECT_EQ(h.count, 33);  // rows stay
}

TEST(ProfileHistory, WorstListKeepsTheFourLargestAndRestartsAfterReset) {
  ProfileHistory h(0, "engine", true);
  h.setColumns(columns());
  const double works[] = {20.0, 40.0, 30.0, 40.0, 50.0, 25.0, 10.0};  // budget 16.67: all but 10 over
  for (double w : works) frame(h, w, w, paced(60.f));
  EXPECT_EQ(h.overBudget, 6u);
  ASSERT_EQ(h.worstCount, 4);
  const float expected[] = {50.f, 40.f, 40.f, 30.f};
  for (int i = 0; i < 4; ++i) EXPECT_NEAR(h.worst[std::size_t(i)].workMs, expected[i], 1e-3) << i;
  EXPECT_NEAR(h.worstWorkMs, 50.f, 1e-3);

  h.resetStats();
  EXPECT_EQ(h.worstCount, 0);
  EXPECT_EQ(h.worst[0].stage, -1);
  EXPECT_EQ(h.worstWorkMs, 0.f);
  frame(h, 18.0, 18.0, paced(60.f));
  ASSERT_EQ(h.worstCount, 1);
  EXPECT_NEAR(h.worst[0].workMs, 18.f, 1e-3);
}

TEST(ProfileHistory, WorkHitchesFollowTheInterfaceDetail) {
  ProfileHistory h(2, "ui", true);
  h.setColumns(columns());
  const double start = h.lastFrameEnd;
  h.beginFrame();
  h.uiFrame.workMs = 40.f;
  std::snprintf(h.uiFrame.panel, sizeof h.uiFrame.panel, "%s", "Mixer");
  h.endFrame(start, start, start + 0.05, paced(60.f));
  EXPECT_EQ(h.workHitches, 1u);
  EXPECT_STREQ(h.lastWorkHitch.panel, "Mixer");
  EXPECT_EQ(h.uiFrame.workMs, 40.f);
  h.beginFrame();
  EXPECT_EQ(h.uiFrame.workMs, -1.f);
}

TEST(ProfileHistory, FpsIsSmoothedFromFramesAboveHalfAMillisecond) {
  ProfileHistory h(0, "engine", true);
  h.setColumns(columns());
  frame(h, 0.4, 0.1, paced(60.f));
  EXPECT_EQ(h.fps, 0.f);
  frame(h, 10.0, 1.0, paced(60.f));
  EXPECT_NEAR(h.fps, 100.f, 1e-2);
  frame(h, 20.0, 1.0, paced(60.f));
  EXPECT_NEAR(h.fps, 95.f, 1e-2);
}

TEST(ProfileHistory, DominantStageSkipsSpecialColumns) {
  TickColumns c = columns();
  c.waitColumn = 0;
  const float values[] = {50.f, 2.f, 2.f, 80.f, 90.f, 100.f};
  EXPECT_EQ(perf::dominantStage(values, 5, c), 1);  // ties: the first; index 5 beyond count
  const float zeros[] = {0.f, 0.f, -1.f};
  EXPECT_EQ(perf::dominantStage(zeros, 3, TickColumns{}), -1);
}

TEST(PerfLog, HitchLineNamesStagesSubUiAndFlags) {
  ProfileHistory h(0, "engine", true);
  h.setColumns(columns());
  HitchEntry e;
  e.frameMs = 41.26f;
  e.budgetMs = 16.67f;
  e.stages[0] = 2.f;
  e.stages[1] = 30.f;
  e.stages[2] = 5.f;
  e.stages[4] = 1.f;
  e.sub.set(0, 3.f);
  e.sub.set(1, 12.5f);
  e.ui.workMs = 20.f;
  std::snprintf(e.ui.panel, sizeof e.ui.panel, "%s", "Decks");
  e.ui.panelMs = 9.f;
  e.flags = kHitchAdopt | kHitchReload | kHitchGpu;
  CoutCapture cap;
  perf::logHitch(h.perfLogState, h, e, 50.0);
  EXPECT_EQ(cap.out.str(),
            "ovrak: hitch [engine] 41.3 ms (budget 16.7): pipeline 30.0, submit 5.0, take 2.0 "
            "(sub pipeline.b 12.5) work=20.0 panel=Decks:9.0 [reload adopt gpu]\n");
}

TEST(PerfLog, StopsAtStagesThatAreNotPositive) {
  ProfileHistory h(0, "engine", true);
  h.setColumns(columns());
  HitchEntry e;
  e.frameMs = 30.f;
  e.budgetMs = 16.f;
  e.stages[2] = 4.f;
  e.sub.set(5, 1.f);  // beyond the two named sub-columns
  CoutCapture cap;
  perf::logHitch(h.perfLogState, h, e, 50.0);
  EXPECT_EQ(cap.out.str(), "ovrak: hitch [engine] 30.0 ms (budget 16.0): submit 4.0\n");
}

TEST(PerfLog, RateLimitsLinesAndSummarisesTheSuppressed) {
  ProfileHistory h(1, "app", true);
  h.setColumns(columns());
  h.perfLog = true;
  h.setStartTime(100.0);
  CoutCapture cap;
  auto hitchAt = [&](double end, double frameMs) {
    h.beginFrame();
    h.lastFrameEnd = end - frameMs / 1000.0;
    return h.endFrame(end - frameMs / 1000.0, end - frameMs / 1000.0, end, paced(60.f));
  };
  ASSERT_TRUE(hitchAt(101.0, 40.0));
  ASSERT_TRUE(hitchAt(101.1, 60.0));  // 0.1 s later: held back
  EXPECT_EQ(h.perfLogState.suppressed, 1);
  std::string out = cap.out.str();
  EXPECT_EQ(std::count(out.begin(), out.end(), '\n'), 1);
  EXPECT_EQ(out.rfind("ovrak: hitch [app] 40.0 ms (budget 16.7)", 0), 0u) << out;

  frame(h, 10.0, 1.0, paced(60.f));  // 101.11: too soon for the summary
  EXPECT_EQ(h.perfLogState.suppressed, 1);
  h.lastFrameEnd = 110.999;
  frame(h, 1.0, 0.5, paced(60.f));  // 111.0: ten seconds after the window began at 101.0
  EXPECT_EQ(h.perfLogState.suppressed, 0);
  EXPECT_EQ(h.perfLogState.summaryStart, 111.0);
  out = cap.out.str();
  EXPECT_NE(out.find("ovrak: hitch [app] \u00d71 in 10.0 s, worst 60.0 ms\n"), std::string::npos) << out;
}
