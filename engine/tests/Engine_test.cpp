// The engine part without a GL context: mailboxes, reports, the census, the
// context hand-over outside a run, and an idle start.
#include <gtest/gtest.h>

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

StateTree markedTree(float mark) {
  StateTree t;
  t.ensureProp(Path{keys::debug(), keys::value()}, PropType::Float).fval = mark;
  return t;
}

float engineMarkOf(const StateTree& t) { return readFloat(t, Path{keys::debug(), keys::value()}, -1.f); }

struct EngineFixture : ::testing::Test {
  test::FakeResolver resolver;
  std::unique_ptr<Engine> engine = std::make_unique<Engine>(resolver);
};

}  // namespace

TEST_F(EngineFixture, SnapshotMailboxKeepsOnlyTheNewest) {
  EXPECT_FALSE(engine->postSnapshot(markedTree(1)).has_value());
  std::optional<StateTree> displaced = engine->postSnapshot(markedTree(2));
  ASSERT_TRUE(displaced.has_value());
  EXPECT_EQ(engineMarkOf(*displaced), 1.f);
  EXPECT_FALSE(engine->takeAnswer().has_value());
  EXPECT_FALSE(engine->takeStats().has_value());
  EXPECT_TRUE(engine->takeEvents().empty());
}

TEST_F(EngineFixture, TickColumnsNameSeventeenStages) {
  const TickColumns c = engine->tickColumns();
  ASSERT_EQ(c.stages.size(), 17u);
  EXPECT_STREQ(c.stages[0], "snapshot adopt");
  EXPECT_STREQ(c.stages[6], "bridge: resolve (tree copy)");
  EXPECT_STREQ(c.stages[13], "fence + flush (gpu pressure)");
  EXPECT_STREQ(c.stages[16], "sleep (actual)");
  ASSERT_EQ(c.subs.size(), 3u);
  EXPECT_STREQ(c.subs[2], "resolve.walk");
  EXPECT_EQ(c.sleepRequestedColumn, 15);
  EXPECT_EQ(c.sleepActualColumn, 16);
  EXPECT_EQ(c.waitColumn, -1);

  float row[20] = {};
  EXPECT_EQ(Engine::dominantStage(row, 20, c), -1);
  row[15] = 50.f;  // sleeping never dominates
  row[16] = 50.f;
  row[4] = 3.f;
  row[9] = 3.f;
  EXPECT_EQ(Engine::dominantStage(row, 20, c), 4);
}

TEST_F(EngineFixture, CensusCountsNodesPropsLiveAndBound) {
  StateTree t;
  t.ensureProp(paths::parse("a/b/x"), PropType::Float);
  t.ensureProp(paths::parse("a/b/y"), PropType::Float).signal = true;
  t.ensureProp(paths::parse("a/c/z"), PropType::Float).binds[3] = PathId(5);
  t.ensureProp(paths::parse("d/t"), PropType::Float).transient = true;
  std::array<std::int32_t, 4> counts{};
  EXPECT_TRUE(Engine::stateCensus(t.root, counts));
  EXPECT_EQ(counts[0], 5);  // root, a, a/b, a/c, d
  EXPECT_EQ(counts[1], 4);
  EXPECT_EQ(counts[2], 4);  // a/b, d, and their ancestors a and root
  EXPECT_EQ(counts[3], 1);
}

TEST_F(EngineFixture, ReportsCarryTheirFieldsAndFlags) {
  EngineBridge& b = engine->bridge();
  b.appliedSwapSerial = 12;

  // An effect index beyond the table: no record, but the reload flag.
  b.onEffectActivated(6272, SlotActivation::Fresh);
  EXPECT_EQ(engine->pendingHitchFlags(), kHitchReload);
  EXPECT_EQ(engine->eventCount(), 0u);

  // A workbench without a host: nothing at all.
  b.onWorkbenchActivated(SlotActivation::Fresh);
  EXPECT_EQ(engine->eventCount(), 0u);

  // A slot playing a component raises the component flag too.
  SlotPair& pair = engine->slotPairs()[6];
  pair.onAirSource().play(GeneratorKind::Component, std::make_unique<test::RecordingHost>());
  b.slotRecordMut(6).id = "show.tox";
  b.onSlotActivated(6, SlotActivation::Reloaded, true);
  EXPECT_EQ(engine->pendingHitchFlags(), kHitchReload | kHitchTox);

  b.setEffectSource(905, std::make_unique<Source>());
  b.effectRecordFor(905).id = "blur";
  b.effectSource(905)->play(GeneratorKind::Plugin, std::make_unique<test::RecordingHost>());
  b.onEffectActivated(905, SlotActivation::Fresh);

  b.workbench.host = std::make_unique<test::RecordingHost>();
  b.workbench.filter = false;
  b.onWorkbenchActivated(SlotActivation::Fresh);

  b.onValueAdopted(paths::parse("compositor/decks/2/layers/5/effects/slots/3/amount"), 0.5f);
  b.onValueAdopted(paths::parse("compositor/decks/2/layers/5/opacity"), 0.25f);
  b.onSlotFailed(9, "no such plug-in", false);
  b.onRowFadeDone(3, 11);
  ToxPoolState pool;
  EXPECT_TRUE(b.onToxPoolState(pool));
  EXPECT_EQ(pool.limit, 8);

  std::vector<EngineEvent> ev = engine->takeEvents();
  ASSERT_EQ(ev.size(), 7u);
  EXPECT_EQ(ev[0].kind, kEngineActivated);
  EXPECT_EQ(ev[0].slot, 6);
  EXPECT_TRUE(ev[0].solo);
  EXPECT_EQ(ev[0].activation, 1);
  EXPECT_EQ(ev[0].frame, 12);
  EXPECT_TRUE(ev[0].generator.valid);
  EXPECT_EQ(ev[0].generator.generatorId, "show.tox");
  EXPECT_EQ(ev[0].generator.identifier, "RCRD");
  ASSERT_EQ(ev[0].generator.parameters.size(), 1u);

  EXPECT_TRUE(ev[1].isEffect);
  EXPECT_EQ(ev[1].slot, 905);
  EXPECT_EQ(ev[1].generator.generatorId, "blur");

  // The workbench reports its own shape: a generator, no inputs, no identity.
  EXPECT_TRUE(ev[2].isWorkbench);
  EXPECT_EQ(ev[2].slot, -1);
  EXPECT_EQ(ev[2].generator.pluginType, 1);
  EXPECT_EQ(ev[2].generator.minInputs, 0);
  EXPECT_EQ(ev[2].generator.maxInputs, 0);
  EXPECT_TRUE(ev[2].generator.generatorId.empty());

  EXPECT_TRUE(ev[3].isEffect);
  EXPECT_FLOAT_EQ(ev[3].value, 0.5f);
  EXPECT_FALSE(ev[4].isEffect);
  EXPECT_EQ(ev[5].kind, kEngineFailed);
  EXPECT_EQ(ev[5].text, "no such plug-in");
  EXPECT_EQ(ev[6].kind, kEngineRowFadeDone);
  EXPECT_EQ(ev[6].deck, 3);
  EXPECT_EQ(ev[6].row, 11);
  EXPECT_EQ(ev[6].slot, -1);
  EXPECT_TRUE(engine->takeEvents().empty());
}

TEST_F(EngineFixture, PendingReadyNeedsAFadeAndALoadedStandby) {
  SlotPair& p = engine->slotPairs()[0];
  EXPECT_FALSE(Engine::pairHasPendingReady(p));
  p.standby().play(GeneratorKind::Shader, std::make_unique<test::RecordingHost>(), "/a.fs");
  EXPECT_FALSE(Engine::pairHasPendingReady(p));
  p.fadeState = 1;
  EXPECT_TRUE(Engine::pairHasPendingReady(p));
  p.standby().clear();
  EXPECT_FALSE(Engine::pairHasPendingReady(p));
}

TEST_F(EngineFixture, ContextJobsRunAtOnceOutsideARun) {
  int ran = 0;
  engine->withContextReleased([&] { ++ran; });
  EXPECT_EQ(ran, 1);
  // An empty job throws, and its request is withdrawn: the next job still runs.
  EXPECT_THROW(engine->withContextReleased(std::function<void()>()), std::bad_function_call);
  auto later = std::async(std::launch::async, [&] { engine->withContextReleased([&] { ++ran; }); });
  ASSERT_EQ(later.wait_for(30s), std::future_status::ready);
  EXPECT_EQ(ran, 2);
}

TEST_F(EngineFixture, StartWithoutAContextStopsAtTheFirstStep) {
  test::DeadContextWindow dead;
  engine->setContextWindow(&dead);
  ProfileHistory history(0, "engine", false);
  engine->start(history);
  EXPECT_FALSE(engine->ready());
  StepContext ctx;
  const StepResult r = engine->step(ctx);
  EXPECT_EQ(r.kind, std::uint8_t(StepKind::stop));
  EXPECT_FLOAT_EQ(r.fps, 60.f);
  EXPECT_FLOAT_EQ(r.gpuMs, -1.f);
  EXPECT_EQ(r.flags, 0);
  engine->finish();
  EXPECT_EQ(engine->frameCounter(), 0u);

  // On a real worker the stop answer ends the thread by itself.
  auto second = std::make_unique<Engine>(resolver);
  second->setContextWindow(&dead);
  PartWorker worker(second.get(), 0, "engine", false);
  worker.start();
  auto joined = std::async(std::launch::async, [&] { joinWorker(worker); });
  ASSERT_EQ(joined.wait_for(30s), std::future_status::ready);
  // Finished: jobs run at once again.
  int ran = 0;
  second->withContextReleased([&] { ++ran; });
  EXPECT_EQ(ran, 1);
}

TEST_F(EngineFixture, PreviewSlotsShareOnlyOnAPreviewSide) {
  EngineBridge& b = engine->bridge();
  const int slot = 256 + 32 * 3 + 6;  // deck 3's preview side
  b.shared[std::size_t(slot % 256)] = true;
  EXPECT_FALSE(b.previewSharesOnAir(slot));  // deck 3 has no preview side
  b.hasPreview[3] = true;
  EXPECT_TRUE(b.previewSharesOnAir(slot));
  EXPECT_FALSE(b.previewSharesOnAir(slot - 256));  // program slots never share
}

TEST_F(EngineFixture, SlotPicturesForThumbnailsFollowSharedPreviewSlots) {
  std::array<unsigned, 512>& t = engine->slotTextures();
  t[2 * (3 * 16 + 5)] = 11;        // deck 3, layer 5 on air
  t[256 + 2 * (3 * 16 + 5)] = 22;  // its preview twin
  EXPECT_EQ(engine->slotTextureOf(3, 0, 5), 11u);
  EXPECT_EQ(engine->slotTextureOf(3, 1, 5), 22u);
  engine->bridge().hasPreview[3] = true;
  engine->bridge().shared[std::size_t(2 * (3 * 16 + 5))] = true;
  EXPECT_EQ(engine->slotTextureOf(3, 1, 5), 11u);
  EXPECT_EQ(engine->slotTextureOf(8, 0, 5), 0u);
  EXPECT_EQ(engine->slotTextureOf(3, 0, 16), 0u);
}
