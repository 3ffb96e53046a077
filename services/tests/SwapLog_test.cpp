#include "ovrak/services/SwapLog.h"

#include <gtest/gtest.h>

#include "ovrak/Events.h"
#include "ovrak/SchemaPaths.h"
#include "ovrak/StateTree.h"
#include "ovrak/schema/Sections.h"

namespace ovrak::deck {
namespace {

struct SwapLogFixture : ::testing::Test {
  StateTree tree;
  void SetUp() override { schema::declareSwapOps(tree); }
  SwapLog log() const { return SwapLog::read(tree); }
};

TEST_F(SwapLogFixture, EmptyLogChangesNothing) {
  const SwapLog l = log();
  EXPECT_EQ(l.head, 0);
  EXPECT_EQ(l.remapGeneratorSlot(77, 0), 77);
  EXPECT_EQ(l.remapEffectSlot(900, 0), 900);
  EXPECT_EQ(l.remapRow(1, 4, 0), 4);
  EXPECT_FALSE(l.rowSwappedSince(0, 0, 0));
}

TEST_F(SwapLogFixture, NinePushesOverwriteTheOldestEntry) {
  for (int i = 0; i < 9; ++i) recordLayerShift(tree, 0, 1);
  const SwapLog l = log();
  EXPECT_EQ(l.head, 9);
  EXPECT_EQ(l.entries[0].serial, 8);
  EXPECT_EQ(l.entries[1].serial, 9);
  // Eight shifts 0 -> 1 apply (serials 2..9): an even count gives slot 0 back; with serial 1 it would be odd.
  EXPECT_EQ(l.remapGeneratorSlot(0, 0), 0);
  EXPECT_EQ(l.remapGeneratorSlot(0, 1), 0);
  EXPECT_EQ(l.remapGeneratorSlot(0, 2), 2);
}

TEST_F(SwapLogFixture, BankSwapMovesSlotsTargetsAndMasters) {
  recordBankSwap(tree, 2);
  const SwapLog l = log();
  EXPECT_EQ(l.remapGeneratorSlot(64, 0), 320);
  EXPECT_EQ(l.remapGeneratorSlot(321, 0), 65);
  for (int p = 0; p < 3; ++p) EXPECT_EQ(l.remapEffectSlot((3 * 32 + p) * 8 + 5, 0), (3 * 160 + p) * 8 + 5) << p;
  EXPECT_EQ(l.remapEffectSlot(770 * 8, 0), 778 * 8);
  const Path moved = l.remapPath(paths::parse("compositor/decks/2/preview/layers/4/content/plugin"), 0);
  EXPECT_EQ(paths::toText(moved), "compositor/decks/2/layers/4/content/plugin");
}

TEST_F(SwapLogFixture, RowSwapMovesOnlyTheRowsContent) {
  recordRowSwap(tree, 0, 3);
  const SwapLog l = log();
  EXPECT_EQ(l.remapGeneratorSlot(6, 0), 262);
  EXPECT_EQ(l.remapGeneratorSlot(7, 0), 7);
  EXPECT_EQ(l.remapEffectSlot(9 * 8, 0), 393 * 8);
  EXPECT_EQ(l.remapEffectSlot(10 * 8, 0), 10 * 8);
  EXPECT_TRUE(l.rowSwappedSince(0, 3, 0));
  EXPECT_FALSE(l.rowSwappedSince(0, 3, 1));
  EXPECT_FALSE(l.rowSwappedSince(0, 4, 0));
}

TEST_F(SwapLogFixture, LayerShiftBothWays) {
  struct Case {
    int from, to, slot, expect;
  };
  const Case cases[] = {{2, 5, 2, 5}, {2, 5, 3, 2}, {2, 5, 5, 4}, {2, 5, 1, 1}, {2, 5, 6, 6},
                        {5, 2, 5, 2}, {5, 2, 2, 3}, {5, 2, 4, 5}};
  for (const Case& c : cases) {
    StateTree t;
    schema::declareSwapOps(t);
    recordLayerShift(t, c.from, c.to);
    EXPECT_EQ(SwapLog::read(t).remapGeneratorSlot(2 * c.slot, 0), 2 * c.expect) << c.from << "->" << c.to << " " << c.slot;
  }
}

TEST_F(SwapLogFixture, EffectMovesAndContentSwaps) {
  recordEffectMove(tree, 9, 1, 4);
  SwapLog l = log();
  EXPECT_EQ(l.remapEffectSlot(9 * 8 + 1, 0), 9 * 8 + 4);
  EXPECT_EQ(l.remapEffectSlot(9 * 8 + 2, 0), 9 * 8 + 1);
  EXPECT_EQ(l.remapEffectSlot(10 * 8 + 1, 0), 10 * 8 + 1);
  SwapLog own = l;
  own.push(tree, SwapOp{0, SwapKind::ContentSwap, 3, 20, 0});
  l = log();
  for (int p = 0; p < 3; ++p) {
    EXPECT_EQ(l.remapEffectSlot((9 + p) * 8, 1), (60 + p) * 8);
    EXPECT_EQ(l.remapEffectSlot((60 + p) * 8, 1), (9 + p) * 8);
  }
}

TEST_F(SwapLogFixture, OperationsApplyInSerialOrderToEvents) {
  recordLayerShift(tree, 2, 5);
  SwapLog own = SwapLog::read(tree);
  own.push(tree, SwapOp{0, SwapKind::ContentSwap, 5, 40, 0});
  const SwapLog l = log();
  EXPECT_EQ(l.remapGeneratorSlot(4, 0), 80);
  EngineEvent e;
  e.kind = kEngineFailed;
  e.slot = 4;
  e.frame = 0;
  l.remapEvent(e);
  EXPECT_EQ(e.slot, 80);
  EngineEvent late = e;
  late.slot = 4;
  late.frame = 2;  // already applied both
  l.remapEvent(late);
  EXPECT_EQ(late.slot, 4);
}

}  // namespace
}  // namespace ovrak::deck
