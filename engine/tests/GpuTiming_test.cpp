#include <gtest/gtest.h>

#include <map>

#include "ovrak/engine/GpuTiming.h"

using namespace ovrak::engine;

namespace {

// Timestamp queries whose answers the test decides.
class FakeQueries final : public GpuQueries {
 public:
  bool hasTimerQuery() override { return timerQuery; }
  void generate(unsigned* names, int count) override {
    for (int i = 0; i < count; ++i) names[i] = failGenerate ? 0 : ++lastName;
  }
  void destroy(const unsigned*, int count) override { destroyed += count; }
  void timestamp(unsigned name) override {
    issued.push_back(name);
    answers.erase(name);
  }
  bool available(unsigned name) override { return answers.count(name) != 0; }
  std::uint64_t result(unsigned name) override { return answers[name]; }

  // Answers the last `pairs` issued pairs (begin, end) with these times.
  void answer(unsigned name, std::uint64_t ns) { answers[name] = ns; }

  bool timerQuery = true;
  bool failGenerate = false;
  unsigned lastName = 0;
  int destroyed = 0;
  std::vector<unsigned> issued;
  std::map<unsigned, std::uint64_t> answers;
};

constexpr std::int64_t kMs = 1000000;

}  // namespace

TEST(GpuTimer, MissingExtensionDisablesOnceAndMakesNothing) {
  FakeQueries q;
  q.timerQuery = false;
  GpuTimer t;
  ::testing::internal::CaptureStderr();
  t.begin(q);
  t.end(q);
  t.begin(q);
  const std::string err = ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(err,
            "ovrak: GPU timer queries disabled (ARB_timer_query unavailable) \xE2\x80\x94 GPU columns read n/a for "
            "this run\n");
  EXPECT_EQ(q.lastName, 0u);
  EXPECT_EQ(t.lastMs, -1.f);
  EXPECT_FALSE(q.enabled());
}

TEST(GpuTimer, ResultsPlausibilityAndTheFourPairLimit) {
  FakeQueries q;
  GpuTimer t;
  // Five sections before any answer: only four are measured.
  for (int i = 0; i < 5; ++i) {
    t.begin(q);
    t.end(q);
  }
  EXPECT_EQ(q.issued.size(), 8u);
  EXPECT_EQ(t.pending, 4);
  t.collect(q);  // nothing answered yet
  EXPECT_EQ(t.lastMs, -1.f);

  // Answer the first two; the newest read result stays.
  q.answer(t.queries[0][0], 100 * kMs);
  q.answer(t.queries[0][1], 103 * kMs);
  q.answer(t.queries[1][0], 200 * kMs);
  q.answer(t.queries[1][1], 1200 * kMs);  // exactly 1000 ms is still plausible
  t.collect(q);
  EXPECT_FLOAT_EQ(t.lastMs, 1000.f);
  EXPECT_EQ(t.pending, 2);
  EXPECT_TRUE(q.enabled());

  q.answer(t.queries[2][0], 300 * kMs);
  q.answer(t.queries[2][1], 1500 * kMs);
  ::testing::internal::CaptureStderr();
  t.collect(q);
  const std::string err = ::testing::internal::GetCapturedStderr();
  EXPECT_NE(err.find("(implausible result)"), std::string::npos);
  EXPECT_EQ(t.lastMs, -1.f);
  EXPECT_FALSE(q.enabled());

  t.release(q);
  EXPECT_EQ(q.destroyed, 8);
  EXPECT_EQ(t.created, 0);
}

TEST(GpuTimer, ZeroAndBackwardTimestampsDisable) {
  for (const auto& [b, e, reason] : {std::tuple<std::uint64_t, std::uint64_t, const char*>{0, 0, "zero timestamps"},
                                     {5 * kMs, 4 * kMs, "non-monotonic timestamps"}}) {
    FakeQueries q;
    GpuTimer t;
    t.begin(q);
    t.end(q);
    q.answer(t.queries[0][0], b);
    q.answer(t.queries[0][1], e);
    ::testing::internal::CaptureStderr();
    t.collect(q);
    EXPECT_NE(::testing::internal::GetCapturedStderr().find(reason), std::string::npos);
    EXPECT_EQ(t.lastMs, -1.f);
  }
}

namespace {

// Drives the timeline frame by frame with a fake clock and fake GPU answers.
struct TimelineRig {
  FakeQueries q;
  GpuFrameTimeline tl;
  GpuTimelineRows rows;

  // One frame: begin, end, and the CPU side; the row is recorded after it.
  void frame(std::int64_t start, float workMs, float targetMs, float totalMs) {
    tl.beginFrame(start, rows, q);
    tl.endFrame(start + std::int64_t(workMs * kMs), q);
    tl.completeCpu(workMs, targetMs, start, 3);
    rows.pushRow(totalMs, 0);
  }
  // GPU answer for the frame whose begin went to query slot `slot`.
  void answer(int slot, std::uint64_t begin, std::uint64_t end) {
    q.answer(tl.frameQueries[std::size_t(slot)].begin, begin);
    q.answer(tl.frameQueries[std::size_t(slot)].end, end);
  }
};

}  // namespace

TEST(GpuFrameTimeline, StallsAreFoundFromTheStartGap) {
  for (const auto& [lateMs, stall] : {std::pair<double, bool>{3.0, true}, {1.5, false}}) {
    TimelineRig rig;
    // GPU clock = CPU clock + 1 s.
    const std::int64_t g = 1000 * kMs;
    rig.frame(0, 4.f, 16.f, 4.f);
    // Frame 1 ends on the GPU as its commands end on the CPU: the offset is exactly 1 s.
    rig.answer(0, std::uint64_t(g + 1 * kMs), std::uint64_t(g + 4 * kMs));
    rig.frame(10 * kMs, 4.f, 16.f, 4.f);  // polls frame 1: offset known
    // Frame 2 submitted by 14 ms; the GPU finished frame 1 at 4 ms; it starts frame 2 late.
    const std::int64_t begin2 = 14 * kMs + std::int64_t(lateMs * kMs);
    rig.answer(1, std::uint64_t(g + begin2), std::uint64_t(g + begin2 + 2 * kMs));
    rig.frame(20 * kMs, 4.f, 16.f, 4.f);
    const GpuFrameRecord* r2 = rig.tl.record(2);
    ASSERT_NE(r2, nullptr);
    EXPECT_EQ(r2->gpuState, 1);
    // Correlating frame 2 may raise the offset by 1 us per elapsed ms (10 us here).
    EXPECT_NEAR(r2->gapMs, lateMs, 0.02);
    EXPECT_EQ(r2->stall != 0, stall);
  }
}

TEST(GpuFrameTimeline, UnansweredFramesAreGivenUpAndRowsStillSettle) {
  TimelineRig rig;
  for (int f = 0; f < 24; ++f) rig.frame(std::int64_t(f) * 10 * kMs, 4.f, 16.f, 4.f);
  EXPECT_EQ(rig.tl.record(1)->gpuState, 0);
  EXPECT_EQ(rig.rows.settledSerial, 0u);
  rig.frame(240 * kMs, 4.f, 16.f, 4.f);  // frame 25 gives frame 1 up
  EXPECT_EQ(rig.tl.record(1)->gpuState, 2);
  EXPECT_EQ(rig.rows.settledSerial, 1u);
  // Frames 9 on found all eight query pairs in flight and were never measured.
  EXPECT_EQ(rig.tl.record(9)->gpuState, 2);
  for (int f = 25; f < 40; ++f) rig.frame(std::int64_t(f) * 10 * kMs, 4.f, 16.f, 4.f);
  EXPECT_EQ(rig.rows.settledSerial, 39u);
}

TEST(GpuFrameTimeline, GpuLimitedFramesAndStatisticsGenerations) {
  GpuFrameTimeline tl;
  auto stalled = [&](std::uint64_t serial, std::int64_t start, std::int64_t end) {
    GpuFrameRecord& s = tl.records[serial % 32];
    s = GpuFrameRecord{};
    s.valid = 1;
    s.serial = serial;
    s.stall = 1;
    s.stallStart = start;
    s.stallEnd = end;
  };
  GpuFrameRecord r;
  r.valid = 1;
  r.serial = 5;
  r.gpuState = 1;
  r.frameStart = 100 * kMs;
  r.workMs = 20.f;
  r.targetMs = 16.7f;
  r.totalMs = 30.f;
  r.newRowSerial = 9;
  stalled(4, 95 * kMs, 105 * kMs);  // 5 ms inside the frame's window
  EXPECT_TRUE(tl.evaluate(r));
  EXPECT_EQ(tl.gpuLimitedFrames, 1);
  EXPECT_EQ(tl.overruns, 0u);  // 15 ms of its own work is within budget

  stalled(4, 98 * kMs, 102 * kMs);  // 2 ms
  EXPECT_FALSE(tl.evaluate(r));
  EXPECT_EQ(tl.gpuLimitedFrames, 1);
  EXPECT_EQ(tl.overruns, 1u);
  EXPECT_EQ(tl.worstCount, 1);
  EXPECT_FLOAT_EQ(tl.worst[0].ms, 18.f);

  // Frames begun before a reset change no statistic.
  tl.resetStats();
  tl.evaluate(r);
  EXPECT_EQ(tl.overruns, 0u);
  EXPECT_EQ(tl.measuredFrames, 0u);
  EXPECT_EQ(tl.worst[0].stage, 255);
}

TEST(GpuFrameTimeline, WorstListKeepsTheFourLargestInOrder) {
  GpuFrameTimeline tl;
  GpuFrameRecord r;
  r.valid = 1;
  r.targetMs = 10.f;
  for (float w : {12.f, 30.f, 15.f, 30.f, 11.f, 20.f}) {
    r.workMs = w;
    tl.evaluate(r);
  }
  ASSERT_EQ(tl.worstCount, 4);
  EXPECT_FLOAT_EQ(tl.worst[0].ms, 30.f);
  EXPECT_FLOAT_EQ(tl.worst[1].ms, 30.f);
  EXPECT_FLOAT_EQ(tl.worst[2].ms, 20.f);
  EXPECT_FLOAT_EQ(tl.worst[3].ms, 15.f);
  EXPECT_EQ(tl.overruns, 6u);
}
