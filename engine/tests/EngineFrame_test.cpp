// Engine steps driven one by one on the test thread, with the test's context.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <functional>
#include <future>
#include <thread>
#include <vector>

#include "AllocationCounter.h"
#include "EngineTestSupport.h"
#include "ovrak/Clock.h"
#include "ovrak/KeyCatalog.h"
#include "ovrak/ProfileHistory.h"
#include "ovrak/SchemaPaths.h"
#include "ovrak/engine/Engine.h"
#include "ovrak/engine/ToxPool.h"
#include "ovrak/schema/BridgePaths.h"

using namespace ovrak;
using namespace ovrak::engine;

namespace {

void setProject(StateTree& t, const char* key, float v) {
  t.ensureProp(Path{keys::project(), Seg(keys::intern(key))}, PropType::Float).fval = v;
}

struct EngineStepTest : ::testing::Test {
  void SetUp() override {
    OVRAK_REQUIRE_GL();
    haveGl = true;
    engine = std::make_unique<Engine>(resolver);
    engine->setContextWindow(&window);
    engine->start(history);
    ASSERT_TRUE(engine->ready());
  }
  void TearDown() override {
    if (!haveGl) return;
    engine->finish();
    test::makeContextCurrent();  // finish gave the context up
  }
  StepResult step(double now) {
    StepContext ctx;
    ctx.now = now;
    ctx.row = row;
    for (float& v : row) v = -1.f;
    return engine->step(ctx);
  }

  bool haveGl = false;
  test::FakeResolver resolver;
  test::TestContextWindow window;
  ProfileHistory history{0, "engine", false};
  std::unique_ptr<Engine> engine;
  float row[20] = {};
};

}  // namespace

TEST_F(EngineStepTest, FirstStepRunsWithDtZeroAndAStallIsCappedAtAQuarterSecond) {
  step(10.0);
  EXPECT_EQ(engine->lastDt(), 0.f);
  EXPECT_EQ(engine->unscaledClock(), 0.0);
  step(10.1);
  EXPECT_NEAR(engine->lastDt(), 0.1f, 1e-5f);
  step(12.1);
  EXPECT_EQ(engine->lastDt(), 0.25f);
  EXPECT_NEAR(engine->unscaledClock(), 0.35, 1e-5);
}

TEST_F(EngineStepTest, StepAnswersPacingFlagsAndFillsTheTimingRow) {
  StateTree t;
  setProject(t, "engineFps", 500.f);
  engine->postSnapshot(std::move(t));
  engine->publishPool().enabled = false;  // as the top-level object sets it without an interface
  StepResult r = step(1.0);
  // Nothing plays: the frame sleeps its period out rather than pace to the
  // microsecond (it idles only once its readouts went quiet).
  EXPECT_EQ(r.kind, std::uint8_t(StepKind::waitUntil));
  EXPECT_NEAR(r.until, 1.0 + 1.0 / 240.0, 1e-9);
  EXPECT_FLOAT_EQ(r.fps, 240.f);
  EXPECT_EQ(r.flags, kHitchAdopt);  // the first deck sizes are no resolution change
  EXPECT_FLOAT_EQ(r.gpuMs, -1.f);
  for (int c = 0; c < 15; ++c) EXPECT_GE(row[c], 0.f) << "column " << c;
  EXPECT_EQ(row[15], -1.f);  // the worker's columns are left alone
  EXPECT_EQ(row[16], -1.f);

  r = step(1.01);
  EXPECT_EQ(r.flags, 0);
  // A deck size the tree asks for reaches the renderer in the same frame.
  StateTree sized;
  setProject(sized, "engineFps", 500.f);
  sized.ensureProp(Path{keys::compositor(), keys::decks(), Seg(keys::index(3)), keys::width()}, PropType::Float).fval = 1280.f;
  sized.ensureProp(Path{keys::compositor(), keys::decks(), Seg(keys::index(3)), keys::height()}, PropType::Float).fval = 720.f;
  engine->postSnapshot(std::move(sized));
  r = step(1.02);
  EXPECT_EQ(r.flags, kHitchAdopt | kHitchResolution);
  EXPECT_EQ(engine->renderer().deckRenderSize(3).width, 1280);

  std::optional<EngineFrameStats> stats = engine->takeStats();
  ASSERT_TRUE(stats.has_value());
  EXPECT_EQ(stats->frame, 3u);
  EXPECT_FLOAT_EQ(stats->bpm, 120.f);
  EXPECT_EQ(stats->fence, nullptr);  // no interface, no frame fence
  EXPECT_FALSE(engine->takeStats().has_value());
}

// A still frame idles only while nothing waits for its pictures. The idle wait ends when a new tree arrives or on a wake,
// however long its bound.
TEST_F(EngineStepTest, AStillFrameIdlesUntilATreeOrAWakeArrives) {
  StateTree t;
  setProject(t, "engineFps", 60.f);
  engine->postSnapshot(std::move(t));
  engine->publishPool().enabled = false;
  double now = 1.0;
  // The readouts are sampled into the frame's journal for 30 frames after they
  // last changed; the engine idles once they are quiet.
  for (int i = 0; i < 40; ++i) step(now += 0.01);
  StepResult r = step(now += 0.01);
  EXPECT_EQ(r.kind, std::uint8_t(StepKind::idle));
  EXPECT_NEAR(engine->idleEarliest(), now + 1.0 / 60.0, 1e-9);
  EXPECT_NEAR(r.until, now + 0.5, 1e-9);

  struct Arrival {
    const char* what;
    std::function<void()> arrive;
  };
  const std::vector<Arrival> arrivals = {
      {"a tree", [&] { engine->postSnapshot(StateTree()); }},
      {"a wake", [&] { engine->wake(); }},
  };
  for (const Arrival& a : arrivals) {
    SCOPED_TRACE(a.what);
    EXPECT_EQ(step(now += 0.01).kind, std::uint8_t(StepKind::idle));
    std::promise<void> returned;
    std::future<void> done = returned.get_future();
    std::thread waiter([&] {
      engine->waitIdle(secondsSinceStart() + 3600.0);
      returned.set_value();
    });
    a.arrive();
    const bool ended = done.wait_for(std::chrono::seconds(20)) == std::future_status::ready;
    if (!ended) engine->wake();
    waiter.join();
    EXPECT_TRUE(ended);
  }
  engine->publishPool().enabled = true;  // an interface asks for pictures
  EXPECT_EQ(step(now += 0.01).kind, std::uint8_t(StepKind::waitUntil));
}

TEST_F(EngineStepTest, StatisticsResetWhenTheTokenMoves) {
  std::atomic<std::uint64_t> token{0};
  engine->statsToken = &token;
  auto host = std::make_unique<test::RecordingHost>();
  test::RecordingHost* h = host.get();
  engine->slotPairs()[0].onAirSource().play(GeneratorKind::Plugin, std::move(host));
  step(1.0);
  EXPECT_EQ(h->resets.load(), 0);
  token = 5;
  step(1.01);
  EXPECT_EQ(h->resets.load(), 1);
  step(1.02);
  EXPECT_EQ(h->resets.load(), 1);
}

TEST_F(EngineStepTest, WarmPoolAsksForNothingWithoutComponents) {
  StateTree t;
  setProject(t, "warmEngines", 5.f);
  setProject(t, "engineMin", 3.f);
  setProject(t, "engineMax", 0.f);
  engine->postSnapshot(std::move(t));
  step(1.0);
  ToxPoolTargets targets = toxPoolTargets();
  EXPECT_EQ(targets.warm, 0);
  EXPECT_EQ(targets.minimum, 0);
  EXPECT_EQ(targets.maximum, 1);
  resolver.components = true;
  step(1.01);
  targets = toxPoolTargets();
  EXPECT_EQ(targets.warm, 5);
  EXPECT_EQ(targets.minimum, 3);
}

TEST_F(EngineStepTest, PreviewSlotsAreTouchedOnlyWhileTheirDeckHasAPreviewSide) {
  auto host = std::make_unique<test::RecordingHost>();
  test::RecordingHost* h = host.get();
  engine->slotPairs()[256 + 32 * 1 + 4].onAirSource().play(GeneratorKind::Plugin, std::move(host));
  step(1.0);
  step(1.01);
  EXPECT_EQ(h->polls.load(), 0);
  EXPECT_EQ(h->times.load(), 0);
  StateTree t;
  t.ensureProp(schema::deckKeyPath(1, keys::live()), PropType::Float).fval = 1.f;  // a live deck with layers
  t.ensureNode(schema::deckLayersPath(1));
  t.ensureNode(schema::deckPreviewPath(1));
  engine->postSnapshot(std::move(t));
  step(1.02);
  step(1.03);
  EXPECT_GT(h->polls.load(), 0);
  EXPECT_GT(h->times.load(), 0);
}

TEST_F(EngineStepTest, WarmFramesAllocateNothing) {
  auto host = std::make_unique<test::RecordingHost>();
  engine->slotPairs()[0].onAirSource().play(GeneratorKind::Plugin, std::move(host));
  StateTree t;
  setProject(t, "throttle", 50.f);
  t.ensureNode(schema::deckPreviewPath(2));
  engine->postSnapshot(std::move(t));
  double now = 1.0;
  // Past the bridge's first 30 frames, in which its readouts are published once.
  for (int i = 0; i < 35; ++i) step(now += 0.01);
  engine->takeStats();  // the mailbox keeps one record: take it so the next ones move in and out alike
  const std::uint64_t counted = test::threadAllocations();
  auto probe = std::make_unique<int>(1);
  ASSERT_EQ(test::threadAllocations(), counted + 1) << "the counter sees allocations";
  const std::uint64_t before = test::threadAllocations();
  for (int i = 0; i < 20; ++i) step(now += 0.01);
  EXPECT_EQ(test::threadAllocations() - before, 0u);
}

TEST(EngineThumbRate, EnvironmentPinsThePreviewLevel) {
  OVRAK_REQUIRE_GL();
  const char* old = std::getenv("OVRAK_THUMB_HZ_FIXED");
  const std::string saved = old ? old : "";
  struct Case {
    const char* value;
    int level;
  };
  for (const Case c : {Case{"30", 1}, Case{"45", -1}, Case{"", -1}, Case{"15", 2}}) {
    SCOPED_TRACE(c.value);
    setenv("OVRAK_THUMB_HZ_FIXED", c.value, 1);
    test::FakeResolver resolver;
    test::TestContextWindow window;
    ProfileHistory history(0, "engine", false);
    auto engine = std::make_unique<Engine>(resolver);
    engine->setContextWindow(&window);
    engine->start(history);
    EXPECT_EQ(engine->publishPool().governor.fixedLevel, c.level);
    engine->finish();
    test::makeContextCurrent();
  }
  if (old) {
    setenv("OVRAK_THUMB_HZ_FIXED", saved.c_str(), 1);
  } else {
    unsetenv("OVRAK_THUMB_HZ_FIXED");
  }
}
