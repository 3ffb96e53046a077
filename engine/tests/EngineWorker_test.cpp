// The engine part on a real worker thread with the test's GL context: it
// adopts trees, paces, reports, lends its context and stops on request.
#include <gtest/gtest.h>

#include <GL/glew.h>

#include <chrono>
#include <future>
#include <thread>

#include "EngineTestSupport.h"
#include "ovrak/KeyCatalog.h"
#include "ovrak/PartWorker.h"
#include "ovrak/engine/Engine.h"

using namespace ovrak;
using namespace ovrak::engine;
using namespace std::chrono_literals;

namespace {

template <class Pred>
// Generous: llvmpipe frames crawl when the machine is busy.
bool waitFor(Pred pred, std::chrono::milliseconds limit = 30000ms) {
  const auto end = std::chrono::steady_clock::now() + limit;
  while (!pred()) {
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(1ms);
  }
  return true;
}

StateTree projectTree(float mark, float fps, float throttle = 100.f) {
  StateTree t;
  t.ensureProp(Path{keys::debug(), keys::value()}, PropType::Float).fval = mark;
  t.ensureProp(Path{keys::project(), keys::engineFps()}, PropType::Int).fval = fps;
  t.ensureProp(Path{keys::project(), Seg(keys::intern("throttle"))}, PropType::Float).fval = throttle;
  return t;
}

float markOf(const StateTree& t) { return readFloat(t, Path{keys::debug(), keys::value()}, -1.f); }

struct EngineWorkerTest : ::testing::Test {
  void SetUp() override {
    OVRAK_REQUIRE_GL();
    haveGl = true;
    // The engine thread takes the one context; the test thread gets it back at the end.
    test::releaseContext();
    engine = std::make_unique<Engine>(resolver);
    engine->setContextWindow(&window);
    worker = std::make_unique<PartWorker>(engine.get(), 0, "engine", false);
  }
  void TearDown() override {
    if (!haveGl) return;
    stop();
    test::makeContextCurrent();
  }
  // Stops the worker; false when it took longer than the bound.
  bool stop() {
    if (!worker) return true;
    auto done = std::async(std::launch::async, [this] { stopAndJoin(*worker); });
    const bool inTime = done.wait_for(15s) == std::future_status::ready;
    done.wait();
    worker.reset();
    return inTime;
  }

  bool haveGl = false;
  test::FakeResolver resolver;
  test::TestContextWindow window;
  std::unique_ptr<Engine> engine;
  std::unique_ptr<PartWorker> worker;
};

}  // namespace

TEST_F(EngineWorkerTest, AdoptsPostedTreesAndHandsBackTheOldOnes) {
  engine->postSnapshot(projectTree(1, 120));
  worker->start();
  ASSERT_TRUE(waitFor([&] { return engine->takeStats().has_value(); }));
  // The first adoption hands back the empty tree the engine started with.
  std::optional<StateTree> answer;
  ASSERT_TRUE(waitFor([&] { return (answer = engine->takeAnswer()).has_value(); }));
  EXPECT_EQ(markOf(*answer), -1.f);
  EXPECT_FALSE(engine->takeAnswer().has_value());

  engine->postSnapshot(projectTree(2, 120));
  ASSERT_TRUE(waitFor([&] { return (answer = engine->takeAnswer()).has_value(); }));
  EXPECT_EQ(markOf(*answer), 1.f);

  // The statistics follow the tree the engine renders from.
  std::optional<EngineFrameStats> stats;
  ASSERT_TRUE(waitFor([&] { return (stats = engine->takeStats()).has_value(); }));
  EXPECT_GT(stats->frame, 0u);
  EXPECT_EQ(stats->stateCensus[0], 3);  // root, debug, project
  EXPECT_EQ(stats->stateCensus[1], 3);
  EXPECT_FLOAT_EQ(stats->bpm, 120.f);

  ASSERT_TRUE(stop());
  EXPECT_FALSE(engine->ready());
  EXPECT_EQ(markOf(engine->currentState()), 2.f);
}

TEST_F(EngineWorkerTest, PacesAtTheProjectRate) {
  engine->postSnapshot(projectTree(1, 20));
  worker->start();
  ASSERT_TRUE(waitFor([&] { return engine->frameCounter() >= 2; }));
  const std::uint64_t before = engine->frameCounter();
  std::this_thread::sleep_for(500ms);
  const std::uint64_t frames = engine->frameCounter() - before;
  // 20 per second: about 10, far from an unpaced loop.
  EXPECT_GE(frames, 3u);
  EXPECT_LE(frames, 16u);
  ASSERT_TRUE(stop());
}

TEST_F(EngineWorkerTest, ThrottleStopsTheScaledClockOnly) {
  auto scaled = std::make_unique<test::RecordingHost>(false);
  auto unscaled = std::make_unique<test::RecordingHost>(true);
  test::RecordingHost* s = scaled.get();
  test::RecordingHost* u = unscaled.get();
  engine->slotPairs()[0].onAirSource().play(GeneratorKind::Plugin, std::move(scaled));
  engine->slotPairs()[2].onAirSource().play(GeneratorKind::Clip, std::move(unscaled));
  engine->postSnapshot(projectTree(1, 120, 0.f));
  worker->start();
  ASSERT_TRUE(waitFor([&] { return u->time.load() > 0.05; }));
  EXPECT_EQ(s->time.load(), 0.0);
  EXPECT_GT(s->times.load(), 1);
  EXPECT_GT(s->polls.load(), 1);
  EXPECT_FLOAT_EQ(s->bpm.load(), 120.f);
  ASSERT_TRUE(stop());
  EXPECT_EQ(engine->scaledClock(), 0.0);
  EXPECT_GT(engine->unscaledClock(), 0.05);
  EXPECT_EQ(engine->throttleFactor(), 0.f);
}

TEST_F(EngineWorkerTest, ReportsCompilesOfShadersNobodyPlays) {
  engine->slotPairs()[40].standby().play(GeneratorKind::Shader, std::make_unique<test::RecordingHost>(),
                                          "/shaders/played.fs");
  resolver.addChange("/shaders/played.fs");
  resolver.addChange("/shaders/idle.fs");
  worker->start();
  // No compile context was given: the compile fails at once and is reported.
  std::vector<EngineEvent> events;
  ASSERT_TRUE(waitFor([&] {
    for (EngineEvent& e : engine->takeEvents()) events.push_back(std::move(e));
    return !events.empty();
  }));
  std::this_thread::sleep_for(50ms);
  for (EngineEvent& e : engine->takeEvents()) events.push_back(std::move(e));
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].kind, kEngineCompiled);
  EXPECT_EQ(events[0].name, "/shaders/idle.fs");
  EXPECT_FALSE(events[0].ok);
  EXPECT_EQ(events[0].text, "no shader compiler context");
  EXPECT_FALSE(events[0].isWorkbench);
  ASSERT_TRUE(stop());
}

TEST_F(EngineWorkerTest, LendsItsContextToMainThreadJobs) {
  worker->start();
  ASSERT_TRUE(waitFor([&] { return engine->frameCounter() >= 2; }));
  std::atomic<int> ran{0};
  auto job = [&] {
    // The engine holds no context now: this thread may take it.
    if (test::makeContextCurrent()) {
      if (glGetString(GL_VERSION) != nullptr) ran.fetch_add(1);
      test::releaseContext();
    }
    std::this_thread::sleep_for(20ms);
  };
  auto first = std::async(std::launch::async, [&] { engine->withContextReleased(job); });
  auto second = std::async(std::launch::async, [&] { engine->withContextReleased(job); });
  ASSERT_EQ(first.wait_for(30s), std::future_status::ready);
  ASSERT_EQ(second.wait_for(30s), std::future_status::ready);
  EXPECT_GE(ran.load(), 1);  // two jobs may overlap; at least one had the context alone
  const std::uint64_t after = engine->frameCounter();
  ASSERT_TRUE(waitFor([&] { return engine->frameCounter() > after + 2; }));
  ASSERT_TRUE(stop());
}

TEST_F(EngineWorkerTest, FencesForTheInterfaceAreMadeAndSwept) {
  engine->publishPool().enabled = true;
  engine->postSnapshot(projectTree(1, 240));
  worker->start();
  ASSERT_TRUE(waitFor([&] { return engine->frameCounter() >= 80; }));
  std::optional<EngineFrameStats> stats;
  ASSERT_TRUE(waitFor([&] { return (stats = engine->takeStats()).has_value(); }));
  EXPECT_NE(stats->fence, nullptr);
  ASSERT_TRUE(stop());
}

TEST_F(EngineWorkerTest, StopsOnRequestWithinABoundedTime) {
  engine->postSnapshot(projectTree(1, 1));  // one frame a second: the stop must not wait it out
  worker->start();
  ASSERT_TRUE(waitFor([&] { return engine->frameCounter() >= 1; }));
  const auto t = std::chrono::steady_clock::now();
  ASSERT_TRUE(stop());
  EXPECT_LT(std::chrono::steady_clock::now() - t, 2s);
  EXPECT_FALSE(engine->ready());
  // Finished: the context is free again.
  int ran = 0;
  engine->withContextReleased([&] { ++ran; });
  EXPECT_EQ(ran, 1);
}

TEST_F(EngineWorkerTest, MeasuresItsFramesOnTheGpu) {
  engine->postSnapshot(projectTree(1, 240));
  worker->start();
  std::optional<EngineFrameStats> stats;
  // Results come frames later; a context without timer queries reads -1 throughout.
  ASSERT_TRUE(waitFor([&] {
    std::optional<EngineFrameStats> s = engine->takeStats();
    if (s) stats = std::move(s);
    return stats && stats->frame > 40;
  }));
  ASSERT_TRUE(stop());
  if (!gpuTimingEnabled()) GTEST_SKIP() << "no usable timer queries on this context";
  EXPECT_GE(stats->gpuFrameMs, 0.f);
  EXPECT_GE(stats->gpuMaxWorkMs, 0.f);
  EXPECT_EQ(stats->programSlots[0].gpuMs, -1.f);  // no slot rendered, none measured
  EXPECT_EQ(stats->profileCount > 0, true);
}
