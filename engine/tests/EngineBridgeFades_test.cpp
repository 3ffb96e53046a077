// Card, row and flow fades: the two-sided fade, the take handshake with the
// application (arm, fade, report once, settle on the answering swap), and
// the idle tick that must keep a running fade moving.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "BridgeFixture.h"
#include "EngineTestSupport.h"
#include "ovrak/engine/Engine.h"
#include "ovrak/engine/EngineBridge.h"

namespace ovrak::engine {
namespace {

using bridgetest::fillProject;
using bridgetest::setF;
using bridgetest::setT;

TEST(Fade, UpdateCutsFadesAndReverses) {
  struct Case {
    const char* what;
    Fade start;
    int want;
    float seconds, delta;
    Fade expected;
  };
  const Case cases[] = {
      {"first target cuts", {-1, -1, 1.f, 0.f}, 3, 2.f, 0.1f, {3, -1, 1.f, 0.f}},
      {"zero seconds cut", {1, -1, 1.f, 0.f}, 0, 0.f, 0.1f, {0, -1, 1.f, 0.f}},
      {"new target starts at 0", {1, -1, 1.f, 0.f}, 2, 2.f, 0.1f, {2, 1, 0.f, 2.f}},
      {"advances by delta / seconds", {2, 1, 0.25f, 2.f}, 2, 9.f, 0.5f, {2, 1, 0.5f, 2.f}},
      {"ends at 1", {2, 1, 0.9f, 2.f}, 2, 2.f, 0.5f, {2, -1, 1.f, 2.f}},
      {"reversal continues from the mix", {3, 1, 0.3f, 1.f}, 1, 1.f, 0.1f, {1, 3, 0.7f, 1.f}},
      {"settled stays", {2, -1, 1.f, 1.f}, 2, 1.f, 0.1f, {2, -1, 1.f, 1.f}},
  };
  for (const Case& c : cases) {
    Fade f = c.start;
    f.update(c.want, c.seconds, c.delta);
    EXPECT_EQ(f.target, c.expected.target) << c.what;
    EXPECT_EQ(f.from, c.expected.from) << c.what;
    EXPECT_NEAR(f.progress, c.expected.progress, 1e-5f) << c.what;
    EXPECT_FLOAT_EQ(f.seconds, c.expected.seconds) << c.what;
  }
}

TEST(CardFade, WaitsAtMostTwoSecondsThenTakesAnyway) {
  CardFade f;
  f.update(0, 0.f, 0.f);
  int frames = 0;
  while (f.target != 1 && frames < 100) {
    EXPECT_FALSE(f.tick(true, false, 1.f, 0.25f, 7));
    ++frames;
  }
  EXPECT_EQ(frames, 9);  // eight frames of waiting make 2 s, the ninth takes
  EXPECT_TRUE(f.ready);
  EXPECT_EQ(f.armSerial, 7);
}

TEST(CardFade, ReleasingMidFadeReversesAndDisarms) {
  CardFade f;
  f.update(0, 0.f, 0.f);
  f.tick(true, true, 1.f, 0.1f, 1);  // starts at 0
  for (int i = 0; i < 3; ++i) f.tick(true, true, 1.f, 0.1f, 1);
  EXPECT_NEAR(f.sideOneWeight(), 0.3f, 1e-5f);
  EXPECT_FALSE(f.tick(false, true, 1.f, 0.1f, 1));
  EXPECT_EQ(f.target, 0);
  EXPECT_EQ(f.from, 1);
  EXPECT_NEAR(f.progress, 0.7f, 1e-5f);
  EXPECT_FALSE(f.armed);
}

TEST(Transition, CardSettingsOverTheDeck) {
  struct Case {
    int cardTransition;
    float cardSeconds;
    int deckTransition;
    float deckSeconds;
    int index;
    float seconds;
  } const cases[] = {{0, -1.f, 1, 2.f, 1, 2.f}, {1, 3.f, 1, 2.f, 0, 3.f}, {2, 25.f, 0, 2.f, 1, 10.f},
                     {0, -1.f, 5, -4.f, 1, 0.f}, {0, 0.5f, -2, 2.f, 0, 0.5f}};
  for (const auto& c : cases) {
    const Transition t = resolveTransition(c.cardTransition, c.cardSeconds, c.deckTransition, c.deckSeconds);
    EXPECT_EQ(t.index, c.index) << c.cardTransition << " " << c.deckTransition;
    EXPECT_FLOAT_EQ(t.seconds, c.seconds) << c.cardSeconds << " " << c.deckSeconds;
  }
}

// Deck 0 live with two layers and a preview side previewing card 5.
struct TakeFixture : ::testing::Test {
  TakeFixture() {
    fillProject(tree, 2, 2);
    setF(tree, "compositor/decks/0/preview/layers/0/opacity", 1.f);
    setT(tree, "compositor/decks/0/preview/layers/0/content/plugin", "Gradient");
    setF(tree, "compositor/decks/0/cards/previewId", 5.f);
    setF(tree, "compositor/decks/0/cards/list/0/id", 5.f);
    setF(tree, "compositor/decks/0/cards/list/0/transition", 2.f);  // crossfade
    setF(tree, "compositor/decks/0/cards/list/0/fadeSec", 0.5f);
  }

  void arm(int serial) {
    setF(tree, "compositor/decks/0/cards/fade/taking", 1.f);
    setF(tree, "compositor/decks/0/cards/fade/armSerial", float(serial));
  }
  void pushSwap(int serial, int kind, int a, int deck) {
    const std::string entry = "engine/swapOps/" + std::to_string(serial % 8);
    setF(tree, entry + "/serial", float(serial));
    setF(tree, entry + "/kind", float(kind));
    setF(tree, entry + "/layerA", float(a));
    setF(tree, entry + "/layerB", 0.f);
    setF(tree, entry + "/deck", float(deck));
    setF(tree, "engine/swapOps/head", float(serial));
  }
  // One engine frame as far as the card fades go: the tick, then the deck compositing's fade tick.
  bool frame(EngineBridge& b, bool ready) {
    b.tickEntities(tree, kDt, 1.f);
    return b.tickCardFade(0, ready);
  }

  static constexpr float kDt = 0.1f;
  StateTree tree;
};

TEST_F(TakeFixture, CardTakeHandshakeReportsOnceAndSettlesOnTheSwap) {
  auto bridge = bridgetest::makeBridge();
  std::vector<int> done;
  bridge->onCardFadeDone = [&](int deck) { done.push_back(deck); };
  frame(*bridge, false);
  arm(1);

  // Armed while the preview is not ready: nothing moves.
  for (int i = 0; i < 3; ++i) EXPECT_FALSE(frame(*bridge, false));
  EXPECT_TRUE(bridge->plan().cardTaking[0]);
  EXPECT_FLOAT_EQ(bridge->cardFadeSeconds[0], 0.5f);
  EXPECT_TRUE(bridge->cardFades[0].armed);
  EXPECT_EQ(bridge->cardFades[0].target, 0);

  // Ready: 0.5 s at 0.1 s per frame, reported in the frame progress reaches 1.
  std::vector<float> weights;
  bool settled = false;
  for (int i = 0; i < 10 && !settled; ++i) {
    settled = frame(*bridge, true);
    weights.push_back(bridge->cardFades[0].sideOneWeight());
    EXPECT_EQ(done.size(), settled ? 1u : 0u) << "frame " << i;
  }
  ASSERT_TRUE(settled);
  ASSERT_EQ(weights.size(), 6u);  // starts at 0, then five steps of 0.2
  for (std::size_t i = 0; i < weights.size(); ++i) EXPECT_NEAR(weights[i], 0.2f * float(i), 1e-4f);
  EXPECT_TRUE(bridge->plan().cardFading[0]);
  for (int i = 0; i < 5; ++i) EXPECT_TRUE(frame(*bridge, true));
  EXPECT_EQ(done, std::vector<int>{0});

  // The application answers with the bank swap; the same arming is not taken again.
  pushSwap(1, 1, 0, 0);
  frame(*bridge, true);
  EXPECT_EQ(bridge->appliedSwapSerial, 1u);
  EXPECT_EQ(bridge->cardFades[0].target, 0);
  EXPECT_TRUE(bridge->cardFades[0].consumed);
  EXPECT_EQ(bridge->cardFades[0].lastSerial, 1);
  for (int i = 0; i < 10; ++i) EXPECT_FALSE(frame(*bridge, true));
  EXPECT_FALSE(bridge->plan().cardFading[0]);
  EXPECT_EQ(done.size(), 1u);

  // A new arming takes again.
  arm(2);
  bool again = false;
  for (int i = 0; i < 10 && !again; ++i) again = frame(*bridge, true);
  EXPECT_TRUE(again);
  EXPECT_EQ(done.size(), 2u);
}

TEST_F(TakeFixture, EngineQueuesCardFadeDoneForTheApplication) {
  test::FakeResolver resolver;
  auto engine = std::make_unique<Engine>(resolver);
  EngineBridge& b = engine->bridge();
  arm(1);
  for (int i = 0; i < 10; ++i) frame(b, true);
  const std::vector<EngineEvent> events = engine->takeEvents();
  int cards = 0;
  for (const EngineEvent& e : events)
    if (e.kind == kEngineCardFadeDone) {
      ++cards;
      EXPECT_EQ(e.deck, 0);
    }
  EXPECT_EQ(cards, 1);
}

TEST_F(TakeFixture, CardCutAndLostPreviewResetTakesWithoutReport) {
  auto bridge = bridgetest::makeBridge();
  int done = 0;
  bridge->onCardFadeDone = [&](int) { ++done; };
  setF(tree, "compositor/cardCut", 4.f);
  frame(*bridge, false);
  arm(1);
  frame(*bridge, true);
  frame(*bridge, true);
  ASSERT_EQ(bridge->cardFades[0].target, 1);
  setF(tree, "compositor/cardCut", 5.f);
  setF(tree, "compositor/decks/0/cards/fade/taking", 0.f);
  frame(*bridge, true);
  EXPECT_EQ(bridge->cardFades[0].target, 0);  // reset to no side, then the idle fade cuts to 0
  EXPECT_EQ(bridge->cardFades[0].from, -1);
  EXPECT_FALSE(bridge->plan().cardFading[0]);

  arm(2);
  frame(*bridge, true);
  frame(*bridge, true);
  ASSERT_EQ(bridge->cardFades[0].target, 1);
  tree.root.removeKey(paths::parse("compositor/decks/0/preview"));
  setF(tree, "debug/value", 1.f);  // a versioned change beside the unstamped removal
  frame(*bridge, false);
  EXPECT_FALSE(bridge->plan().cardTaking[0]);
  EXPECT_FALSE(bridge->plan().cardFading[0]);
  EXPECT_FLOAT_EQ(bridge->cardFadeSeconds[0], 0.f);
  EXPECT_EQ(done, 0);
}

TEST_F(TakeFixture, CardTransitionSecondsFollowTheCardTheDeckAndTheOverride) {
  EXPECT_FLOAT_EQ(EngineBridge::cardTransitionSeconds(tree, 0), 0.5f);
  setF(tree, "compositor/decks/0/cards/fade/overrideSec", 25.f);
  EXPECT_FLOAT_EQ(EngineBridge::cardTransitionSeconds(tree, 0), 10.f);
  setF(tree, "compositor/decks/0/cards/list/0/transition", 1.f);  // Cut
  EXPECT_FLOAT_EQ(EngineBridge::cardTransitionSeconds(tree, 0), 0.f);
  setF(tree, "compositor/decks/0/cards/fade/overrideSec", -1.f);
  setF(tree, "compositor/decks/0/cards/previewId", 9.f);  // no such card: the preview's own settings
  setF(tree, "compositor/decks/0/preview/fadeSec", 3.f);
  EXPECT_FLOAT_EQ(EngineBridge::cardTransitionSeconds(tree, 0), 3.f);
}

TEST_F(TakeFixture, GridRowTakeReportsOnceAndLandsOnTheRowSwap) {
  setF(tree, "compositor/decks/0/mode", 2.f);
  setF(tree, "compositor/decks/0/cardFadeSec", 0.5f);
  setF(tree, "compositor/decks/0/cards/rows/0/taking", 1.f);
  setF(tree, "compositor/decks/0/cards/rows/0/armSerial", 3.f);
  auto bridge = bridgetest::makeBridge();
  std::vector<std::pair<int, int>> done;
  bridge->onRowFadeDone = [&](int d, int r) { done.emplace_back(d, r); };
  std::array<bool, kSlotPairs> onAir{};
  std::array<unsigned, kSlotPairs> textures{};
  const auto rowFrame = [&] {
    bridge->tickEntities(tree, 0.1f, 1.f);
    bridge->tickRowFades(onAir, textures);
  };

  rowFrame();
  EXPECT_TRUE(bridge->plan().rowActive[0]);
  EXPECT_FLOAT_EQ(bridge->rowSeconds[0], 0.5f);
  EXPECT_EQ(bridge->rowNext[0], -1);  // the preview layer has a plug-in but no column
  float main = 0.f, preview = 0.f;
  for (int i = 0; i < 3; ++i) rowFrame();
  ASSERT_TRUE(bridge->rowWeights(0, 0, main, preview));
  EXPECT_NEAR(preview, 0.6f, 1e-4f);  // started at 0, then three steps of 0.2
  EXPECT_NEAR(main, 0.4f, 1e-4f);
  EXPECT_FALSE(bridge->rowWeights(0, 1, main, preview));  // row 1 is not taking
  for (int i = 0; i < 6; ++i) rowFrame();
  EXPECT_EQ(done, (std::vector<std::pair<int, int>>{{0, 0}}));

  pushSwap(1, 5, 0, 0);
  rowFrame();
  EXPECT_EQ(bridge->rowFades[0].target, 0);
  EXPECT_TRUE(bridge->rowFades[0].consumed);
  for (int i = 0; i < 5; ++i) rowFrame();
  EXPECT_EQ(done.size(), 1u);
  EXPECT_FLOAT_EQ(bridge->rowFades[0].level, 1.f);
}

TEST_F(TakeFixture, RowReadinessWaitsForHeldRowsAndPictures) {
  setF(tree, "compositor/decks/0/mode", 2.f);
  setT(tree, "compositor/decks/0/preview/layers/0/content/plugin", "");  // the generator slots follow the tree
  auto pairs = std::make_unique<std::array<SlotPair, 512>>();
  EngineBridge bridge(pairs->data(), nullptr, nullptr, nullptr);
  bridge.tickEntities(tree, 0.1f, 1.f);
  std::array<bool, kSlotPairs> onAir{};
  std::array<unsigned, kSlotPairs> textures{};
  const int p = 256;
  EXPECT_TRUE(bridge.rowReady(0, 0, onAir, textures));  // no generator named
  bridge.slotRecordMut(p).id = "Gradient";
  EXPECT_FALSE(bridge.rowReady(0, 0, onAir, textures));  // nothing loaded
  (*pairs)[p].onAirSource().play(GeneratorKind::Plugin, std::make_unique<test::RecordingHost>());
  EXPECT_TRUE(bridge.rowReady(0, 0, onAir, textures));
  onAir[p] = true;
  EXPECT_FALSE(bridge.rowReady(0, 0, onAir, textures));  // rendered without a picture
  textures[p] = 7;
  EXPECT_TRUE(bridge.rowReady(0, 0, onAir, textures));
  bridge.heldRows[0] = 1;
  EXPECT_FALSE(bridge.rowReady(0, 0, onAir, textures));
  bridge.slotRecordMut(p).failedId = "Gradient";
  EXPECT_TRUE(bridge.rowReady(0, 0, onAir, textures));
  EXPECT_TRUE(bridge.rowReady(0, 1, onAir, textures));  // no preview layer on row 1
}

TEST(FlowFades, FadeBetweenGroupsAndOffToNone) {
  StateTree tree;
  fillProject(tree, 1, 1);
  setF(tree, "mapping/0/groups/count", 3.f);
  setF(tree, "flow/0/mode", 1.f);
  setF(tree, "flow/0/active", 7.f);  // clamped to the last group
  setF(tree, "flow/0/fadeSec", 0.5f);
  auto bridge = bridgetest::makeBridge();
  bridge->tickEntities(tree, 0.1f, 1.f);
  EXPECT_EQ(bridge->flowFades[0].target, 2);
  EXPECT_EQ(bridge->flowFades[1].target, 64);  // mode missing: off
  EXPECT_FALSE(bridge->flowDrives[1].live);

  setF(tree, "flow/0/mode", 0.f);
  bridge->tickEntities(tree, 0.1f, 1.f);
  EXPECT_TRUE(bridge->flowDrives[0].live);
  EXPECT_EQ(bridge->flowDrives[0].from, 2);
  EXPECT_EQ(bridge->flowDrives[0].to, 64);
  for (int i = 0; i < 5; ++i) bridge->tickEntities(tree, 0.1f, 1.f);  // no tree change: the fade still runs
  EXPECT_FALSE(bridge->flowDrives[0].live);
  EXPECT_FLOAT_EQ(bridge->flowDrives[0].progress, 1.f);

  setF(tree, "mapping/0/groups/count", 0.f);  // counts as one group
  setF(tree, "flow/0/mode", 1.f);
  setF(tree, "flow/cut", 1.f);
  bridge->tickEntities(tree, 0.1f, 1.f);
  EXPECT_EQ(bridge->flowFades[0].target, 0);
}

TEST(IdleTick, RunningFadesKeepTheTickReadingUntilTheyEnd) {
  StateTree tree;
  fillProject(tree, 1, 3);
  setF(tree, "compositor/decks/0/pick", 0.f);
  setF(tree, "compositor/decks/0/fadeSec", 0.4f);
  auto bridge = bridgetest::makeBridge();
  bridge->tickEntities(tree, 0.1f, 1.f);
  bridge->tickEntities(tree, 0.1f, 1.f);
  const std::uint64_t idleBefore = bridge->idleTicks;
  EXPECT_GT(idleBefore, 0u);  // nothing moves: the tick reuses its plan

  setF(tree, "compositor/decks/0/pick", 2.f);
  std::vector<float> progress;
  for (int i = 0; i < 8; ++i) {
    const CompositorPlan& plan = bridge->tickEntities(tree, 0.1f, 1.f);
    progress.push_back(plan.pickProgress[0]);
  }
  EXPECT_EQ(bridge->plan().pickTarget[0], 2);
  EXPECT_EQ(bridge->plan().pickFrom[0], -1);
  ASSERT_GE(progress.size(), 5u);
  EXPECT_NEAR(progress[0], 0.f, 1e-5f);
  EXPECT_NEAR(progress[2], 0.5f, 1e-5f);
  EXPECT_FLOAT_EQ(progress[4], 1.f);
  // Idle again only once the fade has ended: frames 0..4 read in full, 5..7 are idle.
  EXPECT_EQ(bridge->idleTicks, idleBefore + 3);
}

}  // namespace
}  // namespace ovrak::engine
