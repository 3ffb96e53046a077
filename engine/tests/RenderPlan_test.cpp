// The render plan from hand-made compositor plans and slot pairs with loaded
// test hosts; no GL.
#include "ovrak/engine/RenderPlan.h"

#include <gtest/gtest.h>

#include <memory>

#include "TestHosts.h"
#include "ovrak/engine/CompositorPlan.h"
#include "ovrak/engine/Generators.h"

using namespace ovrak;
using namespace ovrak::engine;

namespace {

constexpr std::int32_t kLive = std::int32_t(ExecState::Live);
constexpr std::int32_t kMonitorOnly = std::int32_t(ExecState::MonitorOnly);
constexpr std::int32_t kIdle = std::int32_t(ExecState::Idle);
std::int32_t code(IdleReason r) { return std::int32_t(r); }

struct RenderPlanTest : ::testing::Test {
  // The default plan: deck 0 live with layers 0..2 present, output 0 live on deck 0.
  std::unique_ptr<CompositorPlan> cp = std::make_unique<CompositorPlan>();
  std::unique_ptr<std::array<SlotPair, 512>> pairs = std::make_unique<std::array<SlotPair, 512>>();

  void play(int slot) {
    (*pairs)[std::size_t(slot)].onAirSource().play(GeneratorKind::Plugin, std::make_unique<test::TestHost>());
  }
  void presentLayers(int deck, int count) {
    for (int l = 0; l < count; ++l) cp->layerPresent[std::size_t(deck * 16 + l)] = true;
    cp->layerCount[std::size_t(deck)] = count;
  }
  RenderPlan build(WatchedTarget watched = {}, std::uint32_t watchedDecks = 0, std::uint32_t deckWindows = 0,
                   std::uint32_t watchedOutputs = 0, std::uint32_t watchedPreviews = 0) {
    return buildRenderPlan(*cp, pairs->data(), watched, watchedDecks, cp->mapping, deckWindows, watchedOutputs,
                           watchedPreviews);
  }
};

}  // namespace

TEST_F(RenderPlanTest, OutputDeckRendersItsPlayableLayersAndSaysWhyTheOthersIdle) {
  play(0);
  play(2);
  const RenderPlan p = build();
  EXPECT_TRUE(p.programNeeded[0]);
  EXPECT_FALSE(p.programNeeded[1]);
  EXPECT_TRUE(p.renderOnAir[0]);
  EXPECT_TRUE(p.renderOnAir[2]);
  EXPECT_EQ(p.execState[0], kLive);
  EXPECT_EQ(p.idleReason[0], code(IdleReason::None));
  EXPECT_EQ(p.idleReason[1], code(IdleReason::NoPlugin));  // layer 0's mask slot has nothing
  EXPECT_EQ(p.idleReason[4], code(IdleReason::NoPlugin));  // layer 2 plays nothing
  EXPECT_EQ(p.idleReason[5], code(IdleReason::ContentOff));
  EXPECT_EQ(p.idleReason[6], code(IdleReason::NoLayer));
  EXPECT_TRUE(p.layerDrawn[0]);
  EXPECT_TRUE(p.layerDrawn[1]);
  EXPECT_FALSE(p.layerDrawn[2]);
  EXPECT_EQ(p.presentSlots, 6);
  EXPECT_EQ(p.liveSlots, 2);
  EXPECT_EQ(p.deckOrderCount, 1);
  EXPECT_EQ(p.deckOrder[0], 0);
  EXPECT_STREQ(idleReasonText(p.idleReason[5]), "content is off");
  EXPECT_STREQ(idleReasonText(99), "");
}

TEST_F(RenderPlanTest, WhichDecksOutputsNeed) {
  struct Case {
    const char* name;
    void (*setUp)(CompositorPlan&);
    std::array<bool, 8> needed;
  };
  const Case cases[] = {
      {"no output live", [](CompositorPlan& c) { c.outputLive[0] = false; }, {}},
      {"output 0 on a deck that is not live takes the first live deck",
       [](CompositorPlan& c) {
         c.deckLive = {false, false, true, true, false, false, false, false};
         c.outputDeck[0] = 5;
       },
       {false, false, true, false, false, false, false, false}},
      {"an output's deck outside 0..7 is not clamped",
       [](CompositorPlan& c) {
         c.outputLive[0] = false;
         c.outputLive[3] = c.outputSink[3] = true;
         c.outputDeck[3] = 9;
       },
       {}},
      {"a sink output needs its deck",
       [](CompositorPlan& c) {
         c.outputLive[0] = false;
         c.deckLive[4] = true;
         c.outputLive[3] = c.outputSink[3] = true;
         c.outputDeck[3] = 4;
       },
       {false, false, false, false, true, false, false, false}},
      {"a mapping slot without output still needs its underlay deck",
       [](CompositorPlan& c) {
         c.outputLive[0] = false;
         c.deckLive[6] = true;
         c.mapping[2].output = -1;
         c.mapping[2].underlayDeck = 6;
       },
       {false, false, false, false, false, false, true, false}},
      {"a mapping slot on a hidden output adds only its deck mask",
       [](CompositorPlan& c) {
         c.outputLive[0] = false;
         c.deckLive[1] = c.deckLive[2] = c.deckLive[3] = true;
         c.mapping[0].active = true;
         c.mapping[0].output = 2;
         c.mapping[0].deckMask = 1 << 1;
         c.mapping[0].underlayDeck = 3;
         c.mapping[0].sliceCount = 1;
         c.mapping[0].slices[0].sourceDeck = 2;
       },
       {false, true, false, false, false, false, false, false}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    cp = std::make_unique<CompositorPlan>();
    c.setUp(*cp);
    const RenderPlan p = build();
    EXPECT_EQ(p.programNeeded, c.needed);
  }
  cp = std::make_unique<CompositorPlan>();
  play(0);
  cp->outputLive[0] = false;
  const RenderPlan idle = build();
  EXPECT_EQ(idle.idleReason[0], code(IdleReason::DeckNotConsumed));
  EXPECT_EQ(idle.execState[0], kIdle);
}

TEST_F(RenderPlanTest, SoloProbeRendersOnlyTheSoloLayer) {
  cp->deckLive[2] = true;
  presentLayers(2, 4);
  play(64);
  play(70);
  cp->soloDeck = 2;
  cp->soloLayer = 35;
  const RenderPlan p = build(WatchedTarget{true, 0, 0, 1}, 0xFF, 0, 0xFF, 0xFF);
  EXPECT_EQ(p.programNeeded, (std::array<bool, 8>{false, false, true, false, false, false, false, false}));
  EXPECT_TRUE(p.renderOnAir[70]);
  EXPECT_FALSE(p.renderOnAir[64]);
  EXPECT_EQ(p.idleReason[64], code(IdleReason::OtherLayerSoloed));
  EXPECT_EQ(p.idleReason[65], code(IdleReason::OtherLayerSoloed));
  EXPECT_FALSE(p.renderOnAir[0]);  // the watched slot is ignored while soloing

  cp->deckLive[2] = false;
  const RenderPlan dead = build();
  EXPECT_EQ(dead.programNeeded, (std::array<bool, 8>{}));
}

TEST_F(RenderPlanTest, OntoBelowAlternatesAndNeedsTheLayerBelowDrawn) {
  presentLayers(0, 4);
  for (int L = 1; L < 4; ++L) cp->ontoBelow[std::size_t(L)] = true;
  for (int L = 0; L < 4; ++L) play(2 * L);
  RenderPlan p = build();
  EXPECT_EQ((std::array<bool, 4>{p.ontoBelowActive[0], p.ontoBelowActive[1], p.ontoBelowActive[2],
                                 p.ontoBelowActive[3]}),
            (std::array<bool, 4>{false, true, false, true}));
  for (int L = 0; L < 4; ++L) EXPECT_TRUE(p.layerDrawn[std::size_t(L)]) << L;

  (*pairs)[0].clear();
  p = build();
  EXPECT_FALSE(p.layerDrawn[1]);
  EXPECT_EQ(p.idleReason[2], code(IdleReason::OntoBelowOff));
  EXPECT_EQ(p.idleReason[3], code(IdleReason::OntoBelowOff));
  EXPECT_TRUE(p.layerDrawn[2]);
  EXPECT_TRUE(p.ontoBelowActive[3]);
  EXPECT_TRUE(p.layerDrawn[3]);
}

TEST_F(RenderPlanTest, RoutingDeckRendersItsPicksAndWhatItsWindowShows) {
  presentLayers(0, 6);
  for (int L = 0; L < 6; ++L) play(2 * L);
  cp->deckRouting[0] = true;
  cp->pickTarget[0] = 2;
  cp->pickFrom[0] = 5;
  cp->pickProgress[0] = 0.25f;
  RenderPlan p = build();
  EXPECT_TRUE(p.routingActive[0]);
  EXPECT_EQ(p.pick[0], 2);
  EXPECT_EQ(p.pickOther[0], 5);
  EXPECT_FLOAT_EQ(p.pickFade[0], 0.25f);
  for (int L = 0; L < 6; ++L) {
    const bool pick = L == 2 || L == 5;
    EXPECT_EQ(p.renderOnAir[std::size_t(2 * L)], pick) << L;
    EXPECT_EQ(p.idleReason[std::size_t(2 * L)], code(pick ? IdleReason::None : IdleReason::NotPicked)) << L;
    EXPECT_EQ(p.idleReason[std::size_t(2 * L + 1)], code(IdleReason::NoMasksInRoutingDeck)) << L;
  }
  p = build({}, 0, 1u << 0);
  for (int L = 0; L < 6; ++L) EXPECT_TRUE(p.renderOnAir[std::size_t(2 * L)]) << L;
  EXPECT_EQ(p.idleReason[0], code(IdleReason::NotPicked));
}

TEST_F(RenderPlanTest, RoutingDecksThatTakeEachOtherAreOrderedOnceWithTheCycleRecorded) {
  cp->deckLive[1] = true;
  presentLayers(1, 3);
  cp->deckRouting[0] = cp->deckRouting[1] = true;
  cp->pickTarget[0] = cp->pickTarget[1] = 0;
  cp->layerContentDeck[0] = 1;
  cp->layerContentDeck[16] = 0;
  const RenderPlan p = build();
  EXPECT_TRUE(p.programNeeded[0]);
  EXPECT_TRUE(p.programNeeded[1]);
  ASSERT_EQ(p.deckOrderCount, 2);
  EXPECT_EQ(p.deckOrder[0], 1);
  EXPECT_EQ(p.deckOrder[1], 0);
  EXPECT_EQ(p.deckCycles[1], 1);
  EXPECT_EQ(p.layerInputDeck[0], 1);
  EXPECT_EQ(p.layerInputDeck[16], 0);
  EXPECT_TRUE(p.layerDrawn[0]);
}

TEST_F(RenderPlanTest, RoutersPullInTheirSourcesThroughTheClosure) {
  play(0);
  cp->deckLive[5] = cp->deckLive[6] = true;
  presentLayers(5, 1);
  play(160);
  cp->routeInput[0] = RouteSource{1, 5, 0, 0};
  cp->routeInput[160] = RouteSource{1, 6, 0, 0};
  RenderPlan p = build();
  EXPECT_TRUE(p.programNeeded[5]);
  EXPECT_TRUE(p.programNeeded[6]);
  EXPECT_EQ(p.routedProgramDecks, std::uint8_t((1 << 5) | (1 << 6)));

  // A layer at opacity 0 that a router takes renders for the router only.
  cp->routeInput[160] = RouteSource{3, 0, 1, 0};
  play(2);
  cp->layerOpacity[1] = 0.f;
  p = build();
  EXPECT_TRUE(p.routeLayerDemand[1]);
  EXPECT_TRUE(p.renderOnAir[2]);
  EXPECT_EQ(p.idleReason[2], code(IdleReason::DrawnForRouter));
  EXPECT_FALSE(p.layerDrawn[1]);
  EXPECT_TRUE(p.drawnForRouter[1]);
  EXPECT_EQ(p.layerExecState[1], kMonitorOnly);
  EXPECT_EQ(p.execState[2], kMonitorOnly);
}

TEST_F(RenderPlanTest, SharedPreviewSlotRendersThroughItsProgramTwin) {
  cp->outputLive[0] = false;
  cp->deckPreview[0] = true;
  cp->layerPresent[128] = true;
  cp->slotMirrored[256] = true;
  play(0);
  const RenderPlan p = build({}, 0, 0, 0, 1u << 0);
  EXPECT_FALSE(p.programNeeded[0]);
  EXPECT_TRUE(p.previewNeeded[0]);
  EXPECT_EQ(p.idleReason[256], code(IdleReason::CarriedOverFromOnAir));
  EXPECT_FALSE(p.renderOnAir[256]);
  EXPECT_TRUE(p.renderOnAir[0]);
  EXPECT_EQ(p.execState[0], kLive);
}

TEST_F(RenderPlanTest, WatchedTargetsRenderAsMonitorOnly) {
  play(8);  // layer 4 is not present: its content would otherwise stay idle
  RenderPlan p = build(WatchedTarget{true, 4, 100, 3});
  EXPECT_EQ(p.watchedEffectLast, 102);
  EXPECT_TRUE(p.renderOnAir[8]);
  EXPECT_EQ(p.execState[8], kMonitorOnly);
  EXPECT_EQ(p.idleReason[8], code(IdleReason::NoLayer));

  p = build(WatchedTarget{true, 0, 600, 1});  // out of range: dropped
  EXPECT_FALSE(p.renderOnAir[8]);
  p = build(WatchedTarget{true, 1, 4, 1});
  EXPECT_TRUE(p.layerWatched);
  EXPECT_EQ(p.layerExecState[4], kMonitorOnly);
}

TEST_F(RenderPlanTest, FadingPairIsPlayableButRendersNothingUntilLoaded) {
  (*pairs)[0].fadeState = 1;
  const RenderPlan p = build();
  EXPECT_FALSE(p.renderOnAir[0]);
  EXPECT_EQ(p.idleReason[0], code(IdleReason::None));
  EXPECT_TRUE(p.layerDrawn[0]);
}
