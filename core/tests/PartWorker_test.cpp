#include <gtest/gtest.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <chrono>
#include <functional>
#include <future>
#include <limits>
#include <mutex>
#include <span>
#include <thread>
#include <vector>

#include "ovrak/Clock.h"
#include "ovrak/Log.h"
#include "ovrak/PartWorker.h"
#include "ovrak/PlatformTime.h"
#include "ovrak/WakeSignal.h"

using namespace ovrak;

namespace {
constexpr std::int64_t kMs = 1'000'000;

// Plays a fixed list of step results, then returns stop; notes what the worker did.
struct ScriptedPart : Part {
  std::vector<StepResult> script;
  PartWorker* worker = nullptr;
  bool stopInStart = false;
  int starts = 0, finishes = 0;
  std::atomic<int> steps{0};
  std::thread::id startThread, stepThread, finishThread;
  ProfileHistory* history = nullptr;
  std::promise<void> finished;

  TickColumns tickColumns() override {
    TickColumns c;
    c.stages = {"work", "sleep (requested)", "sleep (actual)"};
    c.sleepRequestedColumn = 1;
    c.sleepActualColumn = 2;
    return c;
  }
  void start(ProfileHistory& h) override {
    ++starts;
    startThread = std::this_thread::get_id();
    history = &h;
    log::write(LogLevel::Info, "scripted part started");
    if (stopInStart) worker->stopRequested = true;
  }
  StepResult step(const StepContext& ctx) override {
    stepThread = std::this_thread::get_id();
    EXPECT_EQ(ctx.lateness, 0.0);
    EXPECT_NE(ctx.row, nullptr);
    if (ctx.row) ctx.row[0] = 1.f;
    if (std::size_t(steps.load()) < script.size()) return script[std::size_t(steps++)];
    ++steps;
    StepResult r;
    r.kind = std::uint8_t(StepKind::stop);
    return r;
  }
  void finish() override {
    ++finishes;
    finishThread = std::this_thread::get_id();
    finished.set_value();
  }
};

StepResult result(StepKind kind, double until = 0.0, float fps = 60.f) {
  StepResult r;
  r.kind = std::uint8_t(kind);
  r.until = until;
  r.fps = fps;
  return r;
}

// Waits a bounded time for the part to finish; stops the worker either way.
bool runToEnd(PartWorker& w, ScriptedPart& p) {
  auto done = p.finished.get_future();
  w.start();
  const bool ended = done.wait_for(std::chrono::seconds(20)) == std::future_status::ready;
  stopAndJoin(w);
  return ended;
}
}  // namespace

TEST(PartWorker, RunsTheScriptAndRecordsWhatTheKindsSay) {
  ScriptedPart p;
  const double past = secondsSinceStart() - 5.0;
  p.script = {result(StepKind::pace, 0, 240.f), result(StepKind::waitUntil, past), result(StepKind::again),
              result(StepKind::waitUntilUnrecorded, past), StepResult{9, 60.f, 0.0, 0.f, 0, -1.f}};
  PartWorker w(&p, 3, "led", true);
  p.worker = &w;
  const auto& ring = log::ring();
  const auto before = ring.since(0);
  const std::uint64_t lastSeq = before.empty() ? 0 : before.back().seq;
  ASSERT_TRUE(runToEnd(w, p));

  // The worker's lines carry its name as their tag.
  bool tagged = false;
  for (const LogEntry& e : ring.since(lastSeq)) tagged |= e.text == "scripted part started" && e.tag == "led";
  EXPECT_TRUE(tagged);

  EXPECT_EQ(p.starts, 1);
  EXPECT_EQ(p.finishes, 1);
  EXPECT_EQ(p.steps, 6);
  EXPECT_NE(p.startThread, std::this_thread::get_id());
  EXPECT_EQ(p.startThread, p.stepThread);
  EXPECT_EQ(p.startThread, p.finishThread);
  EXPECT_EQ(p.history, &w.history);
  EXPECT_EQ(w.history.stageCount, 3);
  EXPECT_STREQ(w.history.name, "led");
  EXPECT_EQ(w.history.threadIndex, 3);

  // pace, waitUntil, again and the unknown kind are recorded; the unrecorded wait and stop are not.
  ASSERT_EQ(w.history.count, 4);
  const auto& rows = w.history.rows;
  EXPECT_EQ(rows[0].stages[0], 1.f);
  EXPECT_GE(rows[0].stages[2], 0.f);
  EXPECT_LT(rows[0].stages[2], 1000.f);
  // A wait until a past time neither asks for nor takes a wait.
  EXPECT_EQ(rows[1].stages[1], 0.f);
  EXPECT_LT(rows[1].stages[2], 50.f);
  for (int i : {2, 3}) {
    EXPECT_EQ(rows[std::size_t(i)].stages[1], 0.f);
    EXPECT_EQ(rows[std::size_t(i)].stages[2], 0.f);
  }
}

TEST(PartWorker, WaitUntilSleepsToTheGivenTime) {
  ScriptedPart p;
  PartWorker w(&p, 1, "app", false);
  p.worker = &w;
  const double until = secondsSinceStart() + 0.03;
  p.script = {result(StepKind::waitUntilUnrecorded, until), result(StepKind::again)};
  ASSERT_TRUE(runToEnd(w, p));
  // The frame after the wait started no earlier than asked.
  EXPECT_EQ(w.history.count, 1);
  EXPECT_GE(w.history.lastFrameEnd, until);
  EXPECT_GE(w.pacer.last, steadyNsOfSeconds(until));
}

TEST(PartWorker, StopBeforeTheLoopStillStartsAndFinishes) {
  ScriptedPart p;
  p.stopInStart = true;
  p.script = {result(StepKind::again)};
  PartWorker w(&p, 0, nullptr, true);
  p.worker = &w;
  EXPECT_STREQ(w.name, "");
  ASSERT_TRUE(runToEnd(w, p));
  EXPECT_EQ(p.starts, 1);
  EXPECT_EQ(p.steps, 0);
  EXPECT_EQ(p.finishes, 1);
}

TEST(PartWorker, StopFlagEndsAnEndlessPartAndTheDestructorJoins) {
  struct Endless : ScriptedPart {
    StepResult step(const StepContext&) override {
      ++steps;
      return result(StepKind::pace, 0, 1000.f);
    }
  };
  Endless p;
  auto done = p.finished.get_future();
  {
    PartWorker w(&p, 0, "engine", true);
    w.start();
    const std::int64_t until = steadyNowNs() + 5000 * kMs;
    while (p.steps < 3 && steadyNowNs() < until) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }  // the destructor sets the flag and joins
  EXPECT_EQ(done.wait_for(std::chrono::seconds(0)), std::future_status::ready);
  EXPECT_GE(p.steps, 3);
  EXPECT_EQ(p.finishes, 1);
}

// An idle step hands the wait to the part with its bound; the stop request
// wakes a part that waits for work, however long its bound.
TEST(PartWorker, AnIdleStepWaitsInThePartAndTheStopWakesIt) {
  struct Idler : ScriptedPart {
    std::atomic<int> waits{0};
    std::vector<double> untils;
    WakeSignal signal;
    StepResult step(const StepContext&) override {
      ++steps;
      return result(StepKind::idle, secondsSinceStart() + 3600.0);
    }
    void waitIdle(double until) override {
      untils.push_back(until);
      ++waits;
      signal.waitUntil(steadyNsOfSeconds(until));
    }
    void wake() override { signal.raise(); }
  };
  Idler p;
  auto done = p.finished.get_future();
  PartWorker w(&p, 0, "engine", true);
  p.worker = &w;
  w.start();
  const std::int64_t until = steadyNowNs() + 20000 * kMs;
  while (p.waits < 1 && steadyNowNs() < until) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  ASSERT_EQ(p.waits, 1) << "the part waits in its own wait, not the worker's";
  w.requestStop();
  EXPECT_EQ(done.wait_for(std::chrono::seconds(20)), std::future_status::ready);
  stopAndJoin(w);
  EXPECT_EQ(p.steps, 1);
  ASSERT_EQ(p.untils.size(), 1u);
  EXPECT_GT(p.untils[0], secondsSinceStart() + 3000.0);
  EXPECT_EQ(w.history.count, 1);  // the idle frame is recorded
}

TEST(FramePacer, ClampsTheRate) {
  struct Case {
    float fps;
    std::int64_t lastAgo;  // ns before now
    double minMs, maxMs;   // requested wait
  } cases[] = {
      {0.f, 900 * kMs, 80.0, 101.0},    // 1 fps: due 1 s after the last frame
      {-5.f, 900 * kMs, 80.0, 101.0},
      {1000.f, 0, 2.0, 4.17},           // 240 fps
      {240.f, 0, 2.0, 4.17},
  };
  for (const Case& c : cases) {
    FramePacer p;
    p.restart(steadyNowNs() - c.lastAgo);
    const FramePacer::Waits w = p.pace(c.fps);
    EXPECT_GE(w.requestedMs, c.minMs) << c.fps;
    EXPECT_LE(w.requestedMs, c.maxMs) << c.fps;
    EXPECT_GE(w.actualMs, w.requestedMs - 0.01f) << c.fps;  // never early
  }
}

TEST(FramePacer, AnOverrunFrameDoesNotCauseCatchUpFrames) {
  FramePacer p;
  const std::int64_t before = steadyNowNs();
  p.restart(before - 50 * kMs);
  FramePacer::Waits w = p.pace(60.f);
  EXPECT_EQ(w.requestedMs, 0.f);
  EXPECT_GE(p.deadline, before);  // moved up to now
  EXPECT_LT(w.actualMs, 50.f);
  // The next frame is a full period later, not back to back.
  w = p.pace(60.f);
  EXPECT_GT(w.requestedMs, 10.f);
  EXPECT_LE(w.requestedMs, 16.7f);
  EXPECT_GE(w.actualMs, w.requestedMs - 0.01f);
}

TEST(FramePacer, OversleepEstimateStaysInItsBounds) {
  FramePacer p;
  p.restart(steadyNowNs());
  for (int i = 0; i < 5; ++i) {
    p.pace(240.f);
    EXPECT_GE(p.oversleepMs, 0.1f);
    EXPECT_LE(p.oversleepMs, 10.f);
  }
}

TEST(PreciseSleep, ReturnsAtOnceForNothingAndNeverWakesEarly) {
  for (std::int64_t ns : {std::int64_t(0), std::int64_t(-5), std::int64_t(-1'000'000'000'000)}) {
    const std::int64_t t0 = steadyNowNs();
    preciseSleepFor(ns);
    EXPECT_LT(steadyNowNs() - t0, 50 * kMs) << ns;
  }
  for (std::int64_t ns : {std::int64_t(1), std::int64_t(150), std::int64_t(2 * kMs)}) {
    const std::int64_t t0 = steadyNowNs();
    preciseSleepFor(ns);
    const std::int64_t took = steadyNowNs() - t0;
    EXPECT_GE(took, ns);
    EXPECT_LT(took, 1000 * kMs);
  }
  const std::int64_t until = steadyNowNs() + 3 * kMs;
  preciseSleepUntil(until);
  EXPECT_GE(steadyNowNs(), until);
  const std::int64_t t0 = steadyNowNs();
  preciseSleepUntil(t0 - 10 * kMs);
  EXPECT_LT(steadyNowNs() - t0, 50 * kMs);
}

TEST(PreciseSleep, WholeMillisecondSleepsNeverWakeEarly) {
  const std::int64_t until = steadyNowNs() + 1500 * 1000;  // 1.5 ms
  sleepWholeMillisUntil(until);
  EXPECT_GE(steadyNowNs(), until);
  const std::int64_t t0 = steadyNowNs();
  sleepWholeMillisUntil(t0 - kMs);
  EXPECT_LT(steadyNowNs() - t0, 50 * kMs);
}

TEST(Clock, SecondsShareTheOriginWithSteadyNanoseconds) {
  const double s = secondsSinceStart();
  const std::int64_t ns = steadyNsOfSeconds(s);
  EXPECT_LE(ns, steadyNowNs());
  EXPECT_NEAR(double(ns - timeOriginNs()) / 1e9, s, 1e-6);
  EXPECT_EQ(steadyNsOfSeconds(1e30), std::numeric_limits<std::int64_t>::max());
  EXPECT_LT(steadyNsOfSeconds(-1e30), 0);
  EXPECT_LE(secondsSinceStart() - s, 10.0);
  EXPECT_GE(secondsSinceStart(), s);
}

TEST(Clock, LocalTimeIsPlausible) {
  const LocalTime t = localTimeNow();
  EXPECT_GE(t.year, 2020);
  EXPECT_TRUE(t.month >= 1 && t.month <= 12);
  EXPECT_TRUE(t.day >= 1 && t.day <= 31);
  EXPECT_TRUE(t.hour >= 0 && t.hour <= 23);
}

// The wake of a waiting thread: raises before and during the wait, input on a
// descriptor, and descriptors that cannot be waited on.
namespace {

constexpr std::int64_t kWakeHourNs = 3600LL * 1'000'000'000LL;

// Runs the wait on another thread; true when it returned within 20 s (the
// bound is an hour, so only a wake ends it in time).
bool wakeEndsTheWait(WakeSignal& s, std::span<const int> fds, const std::function<void()>& arrive) {
  std::promise<bool> early;
  std::future<bool> result = early.get_future();
  std::thread waiter([&] { early.set_value(s.waitUntil(steadyNowNs() + kWakeHourNs, fds)); });
  arrive();
  const bool ended = result.wait_for(std::chrono::seconds(20)) == std::future_status::ready;
  if (!ended) s.raise();
  waiter.join();
  return ended && result.get();
}

TEST(WakeSignal, ARaiseBeforeTheWaitEndsItAtOnceAndIsUsedUp) {
  WakeSignal s;
  s.raise();
  s.raise();
  EXPECT_TRUE(s.raised());
  EXPECT_TRUE(s.waitUntil(steadyNowNs() + kWakeHourNs));
  EXPECT_FALSE(s.raised());
  // Used up: the next wait runs to its deadline (already past here).
  EXPECT_FALSE(s.waitUntil(steadyNowNs() - 1));
  EXPECT_FALSE(s.waitUntil(steadyNowNs() + 2'000'000));
}

TEST(WakeSignal, ARaiseOrInputEndsAWaitInProgress) {
  int fds[2];
  ASSERT_EQ(::pipe(fds), 0);
  WakeSignal s;
  const std::array<int, 1> readable{fds[0]};
  EXPECT_TRUE(wakeEndsTheWait(s, {}, [&] { s.raise(); }));
  EXPECT_TRUE(wakeEndsTheWait(s, readable, [&] { ASSERT_EQ(::write(fds[1], "x", 1), 1); }));
  ::close(fds[0]);
  ::close(fds[1]);
}

// A closed descriptor in the list is left out rather than turning the wait
// into a spin; the raise still ends the wait.
TEST(WakeSignal, ClosedDescriptorsAreLeftOut) {
  int fds[2];
  ASSERT_EQ(::pipe(fds), 0);
  ::close(fds[0]);
  ::close(fds[1]);
  WakeSignal s;
  const std::array<int, 2> closed{fds[0], fds[1]};
  EXPECT_FALSE(s.waitUntil(steadyNowNs() + 2'000'000, closed));
  EXPECT_TRUE(wakeEndsTheWait(s, closed, [&] { s.raise(); }));
}

}  // namespace
