// Take, pick and grid-row inputs that the layer sync reads for the fades.
#include <gtest/gtest.h>

#include "BridgeFixture.h"
#include "ovrak/engine/EngineBridge.h"

namespace ovrak::engine {
namespace {

using bridgetest::fillProject;
using bridgetest::setF;
using bridgetest::setT;

struct PickFixture : ::testing::Test {
  PickFixture() {
    fillProject(tree, 1, 4);
    setF(tree, "compositor/decks/0/pick", 1.f);
    setF(tree, "compositor/decks/0/fadeSec", 1.f);
  }
  const CompositorPlan& tick() { return bridge->tickEntities(tree, 0.1f, 1.f); }

  StateTree tree;
  std::unique_ptr<EngineBridge> bridge = bridgetest::makeBridge();
};

TEST_F(PickFixture, PickFadeReversesCutsAndClampsItsSeconds) {
  tick();
  EXPECT_EQ(bridge->plan().pickTarget[0], 1);  // the first pick cuts
  EXPECT_EQ(bridge->plan().pickFrom[0], -1);

  setF(tree, "compositor/decks/0/pick", 3.f);
  for (int i = 0; i < 4; ++i) tick();  // 0, then three steps of 0.1
  EXPECT_NEAR(bridge->plan().pickProgress[0], 0.3f, 1e-5f);
  setF(tree, "compositor/decks/0/pick", 1.f);
  const CompositorPlan& back = tick();
  EXPECT_EQ(back.pickTarget[0], 1);
  EXPECT_EQ(back.pickFrom[0], 3);
  EXPECT_NEAR(back.pickProgress[0], 0.7f, 1e-5f);
  for (int i = 0; i < 5; ++i) tick();

  setF(tree, "compositor/decks/0/fadeSec", 25.f);  // held to 10 s
  setF(tree, "compositor/decks/0/pick", 2.f);
  tick();
  tick();
  EXPECT_NEAR(bridge->plan().pickProgress[0], 0.01f, 1e-5f);

  setF(tree, "compositor/decks/0/fadeSec", 0.f);
  setF(tree, "compositor/decks/0/pick", 0.f);
  EXPECT_EQ(tick().pickFrom[0], -1);
  EXPECT_EQ(bridge->plan().pickTarget[0], 0);
}

TEST_F(PickFixture, PreviewSideReadsItsMasterWithItsOwnDefaults) {
  setF(tree, "compositor/decks/0/master/hue", 0.25f);
  setF(tree, "compositor/decks/0/preview/layers/0/opacity", 1.f);
  setF(tree, "compositor/decks/0/preview/layers/2/opacity", 1.f);
  setF(tree, "compositor/decks/0/preview/pick", 2.f);
  setF(tree, "compositor/decks/0/preview/master/fx/1/effect", 14.f);
  setF(tree, "compositor/decks/0/cards/previewOwner", 1.f);
  const CompositorPlan& plan = tick();
  EXPECT_TRUE(plan.deckPreview[0]);
  EXPECT_TRUE(plan.previewOwned[0]);
  EXPECT_EQ(plan.pickTarget[8], 2);
  EXPECT_EQ(plan.masterFxKind[8][1], 11);
  EXPECT_FLOAT_EQ(plan.masterFxCharacter[8][0], 0.5f);
  EXPECT_FLOAT_EQ(plan.masterHue[8], 0.f);  // missing on the preview side reads as 0
  EXPECT_FLOAT_EQ(plan.masterSaturation[8], 1.f);
  EXPECT_EQ(plan.layerCount[8], 2);
  EXPECT_FLOAT_EQ(plan.masterHue[0], 0.25f);
}

TEST(GridRows, RowInputsNextColumnsAndCutWatcher) {
  StateTree tree;
  fillProject(tree, 1, 3);
  const std::string deck = "compositor/decks/0";
  setF(tree, deck + "/mode", 2.f);
  setF(tree, deck + "/preview/layers/0/column", 4.f);
  setT(tree, deck + "/preview/layers/0/content/plugin", "Gradient");
  setF(tree, deck + "/preview/layers/1/column", 5.f);
  setT(tree, deck + "/preview/layers/1/content/plugin", "");
  setF(tree, deck + "/cards/rows/1/taking", 1.f);
  setF(tree, deck + "/cards/rows/1/armSerial", 9.f);
  setF(tree, deck + "/cards/rows/2/taking", 1.f);  // no preview layer on row 2
  setF(tree, deck + "/cards/previewCell/row", 1.f);
  setF(tree, "compositor/cardCut", 4.f);
  auto bridge = bridgetest::makeBridge();
  const CompositorPlan& plan = bridge->tickEntities(tree, 0.1f, 1.f);
  EXPECT_TRUE(plan.deckGrid[0]);
  EXPECT_EQ(plan.previewCellRow[0], 1);
  EXPECT_EQ(bridge->rowNext[0], 4);
  EXPECT_EQ(bridge->rowNext[1], -2);  // a take of an empty preview layer
  EXPECT_EQ(bridge->rowNext[2], -1);
  EXPECT_EQ(bridge->rowNext[3], -1);  // no on-air layer 3
  EXPECT_TRUE(bridge->rowTaking[1]);
  EXPECT_EQ(bridge->rowArmSerial[1], 9);
  EXPECT_TRUE(plan.rowActive[1]);
  EXPECT_FALSE(bridge->rowTaking[2]);
  EXPECT_FALSE(plan.rowActive[2]);

  std::array<bool, kSlotPairs> onAir{};
  std::array<unsigned, kSlotPairs> textures{};
  bridge->tickRowFades(onAir, textures);
  ASSERT_EQ(bridge->rowFades[1].target, 1);
  setF(tree, "compositor/cardCut", 5.f);
  bridge->tickEntities(tree, 0.1f, 1.f);
  EXPECT_EQ(bridge->rowFades[1].target, -1);  // abandoned, not finished
  EXPECT_FALSE(bridge->rowFades[1].armed);

  setF(tree, deck + "/mode", 0.f);  // no longer a grid deck: rows idle
  bridge->tickEntities(tree, 0.1f, 1.f);
  EXPECT_FALSE(plan.deckGrid[0]);
  EXPECT_FALSE(bridge->rowTaking[1]);
  EXPECT_EQ(bridge->rowNext[0], -1);
}

}  // namespace
}  // namespace ovrak::engine
