// Frames whose slot passes are skipped because nothing they read changed:
// every change that reaches the slots without a tree change still acts in
// the frame it happens.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "SlotFixture.h"

namespace ovrak::engine {
namespace {

using test::SlotFixture;
using Log = std::vector<std::string>;

struct IdleSyncFixture : SlotFixture {
  // Two slots playing, both switch-overs run out, and the passes idle.
  void playAndIdle() {
    catalogue("a.fs");
    catalogue("b.fs");
    name(0, "a.fs");
    name(2, "b.fs");
    tick();
    settle(0);
    settle(2);
    tick();
    tick();
    takeLog();
    expectIdle();
  }
  void expectIdle() {
    const std::uint64_t before = bridge->idleSyncs;
    tick();
    ASSERT_EQ(bridge->idleSyncs, before + 1) << "the slot passes should idle here";
  }
};

TEST_F(IdleSyncFixture, AHostThatStopsOutsideTheTreeIsStartedAgainThatFrame) {
  playAndIdle();
  test::SlotHost* h = hostAt(0);
  h->loaded = false;  // e.g. lost by its renderer; nothing in the tree moves
  tick();
  EXPECT_EQ(makes["a.fs"], 2);
  EXPECT_EQ(takeLog(), (Log{"A0:0"}));
}

TEST_F(IdleSyncFixture, ARetryWaitingOnTheCatalogueKeepsThePassesRunning) {
  playAndIdle();
  name(4, "later.so");
  for (int f = 0; f < 3; ++f) {
    const std::uint64_t before = bridge->idleSyncs;
    tick();
    EXPECT_EQ(bridge->idleSyncs, before);
  }
  catalogue("later.so");  // the catalogue changes, the tree does not
  tick();
  EXPECT_EQ(takeLog(), (Log{"A4:0"}));
}

TEST_F(IdleSyncFixture, ALoadThatCompletesIsReportedInTheFrameItIsReady) {
  slow.insert("c.fs");
  catalogue("c.fs");
  playAndIdle();
  name(4, "c.fs");
  tick();
  for (int f = 0; f < 3; ++f) tick();
  EXPECT_TRUE(takeLog().empty());
  hostAt(4)->ready = true;
  tick();
  EXPECT_EQ(takeLog(), (Log{"A4:0"}));
}

TEST_F(IdleSyncFixture, ASwitchOverThatEndsUnloadsItsStandbyTheNextFrame) {
  playAndIdle();
  name(0, "b.fs");
  tick();
  EXPECT_EQ(takeLog(), (Log{"D0", "A0:0"}));
  // A cut while the fade runs leaves the outgoing picture in the standby.
  name(0, "a.fs");
  tick();
  settle(0);
  ASSERT_TRUE((*pairs)[0].standby().holdsGenerator() || (*pairs)[0].fadeState == SlotPair::kIdle);
  tick();
  EXPECT_FALSE((*pairs)[0].standby().holdsGenerator() && (*pairs)[0].fadeState == SlotPair::kIdle);
  tick();
  expectIdle();
}

TEST_F(IdleSyncFixture, TreeChangesAfterIdleFramesActInTheirFrame) {
  playAndIdle();
  bridgetest::setF(tree, bridgetest::deckText(0) + "/width", 640.f);
  bridgetest::setF(tree, bridgetest::deckText(0) + "/height", 360.f);
  tick();
  ASSERT_FALSE(hostAt(0)->resizes.empty());
  EXPECT_EQ(hostAt(0)->resizes.back(), (std::array<int, 2>{640, 360}));
  tick();
  expectIdle();

  // A preview that plays, then goes away: its slot is released in that frame.
  const int p0 = 256 + 32 * 2;
  name(p0, "a.fs");
  tick();
  settle(p0);
  tick();
  tick();
  takeLog();
  expectIdle();
  tree.root.removeKey(paths::parse("compositor/decks/2/preview"));
  tree.touch(paths::parse("compositor/decks/2"));  // as the seams stamp a removal
  tick();
  EXPECT_EQ(takeLog(), (Log{"D" + std::to_string(p0)}));
  EXPECT_FALSE(live(p0));

  // A bridge-side change is seen through the state serial.
  tick();
  expectIdle();
  bridge->slotRecordMut(2).id.clear();
  tick();
  EXPECT_EQ(bridge->slotRecord(2).id, "b.fs");
}

}  // namespace
}  // namespace ovrak::engine
