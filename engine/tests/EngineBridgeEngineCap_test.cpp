// The TouchEngine cap: program slots always get an instance, taking one from
// the preview slot that started earliest when the pool is full; preview
// slots wait while it is full.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "SlotFixture.h"

namespace ovrak::engine {
namespace {

using Log = std::vector<std::string>;

struct EngineCapFixture : test::SlotFixture {
  EngineCapFixture() {
    // The pool as the fake hosts fill it: every host that holds an instance counts.
    bridge->onToxPoolState = [this](ToxPoolState& s) {
      int held = 0;
      for (const SlotPair& p : *pairs)
        for (const Source& src : p.sources)
          if (src.host() && src.host()->holdsEngine()) ++held;
      s.pooled = held;
      s.entries = held;
      s.limit = cap;
      return true;
    };
    for (const char* id : {"a.tox", "b.tox", "c.tox", "p.tox", "q.tox"}) catalogue(id);
  }
  int cap = 2;
};

constexpr int kPreview = 256 + 32;  // deck 1 preview, layer 0 content

TEST_F(EngineCapFixture, AFullPoolKeepsPreviewsWaitingAndLetsProgramSlotsGoOver) {
  name(0, "a.tox");
  name(2, "b.tox");
  tick();
  ASSERT_TRUE(live(0) && live(2));
  EXPECT_EQ(bridge->slotRecord(2).loadSerial, 2u);
  name(kPreview, "p.tox");
  tick();
  tick();  // asks again every frame
  EXPECT_EQ(makes["p.tox"], 0);
  EXPECT_TRUE(bridge->slotRecord(kPreview).toxWaiting);
  name(4, "c.tox");  // nobody on a preview side to take from: over the cap
  tick();
  EXPECT_TRUE(live(4));
  EXPECT_FALSE(bridge->slotRecord(4).toxWaiting);

  // Without the pool's answer every request is allowed.
  bridge->onToxPoolState = nullptr;
  EXPECT_TRUE(bridge->mayTakeEngine(kPreview + 2));
}

TEST_F(EngineCapFixture, AProgramSlotTakesThePreviewInstanceWhichThenWaits) {
  name(0, "a.tox");
  name(kPreview, "p.tox");
  tick();
  ASSERT_TRUE(live(kPreview));
  takeLog();
  name(2, "b.tox");
  ::testing::internal::CaptureStdout();
  tick();
  const std::string out = ::testing::internal::GetCapturedStdout();
  EXPECT_NE(out.find("EngineBridge: engine cap \xE2\x80\x94 D2 Preview L1 Content gives its engine to program and waits\n"),
            std::string::npos)
      << out;
  EXPECT_EQ(takeLog(), (Log{"D" + std::to_string(kPreview), "A2:0"}));
  EXPECT_TRUE(live(2));
  EXPECT_FALSE(live(kPreview));
  const EngineBridge::SlotRecord& rec = bridge->slotRecord(kPreview);
  EXPECT_TRUE(rec.toxWaiting);
  EXPECT_EQ(rec.id, "p.tox");  // started again once there is room
  tick();
  EXPECT_EQ(makes["p.tox"], 1);
  cap = 3;
  tick();
  EXPECT_TRUE(live(kPreview));
  EXPECT_FALSE(bridge->slotRecord(kPreview).toxWaiting);
  EXPECT_EQ(takeLog(), (Log{"A" + std::to_string(kPreview) + ":0"}));
}

TEST_F(EngineCapFixture, TheEarliestStartedPreviewHolderYieldsFirst) {
  name(kPreview, "p.tox");
  name(kPreview + 2, "q.tox");
  tick();
  ASSERT_TRUE(live(kPreview) && live(kPreview + 2));
  bridge->slotRecordMut(kPreview).loadSerial = 7;
  bridge->slotRecordMut(kPreview + 2).loadSerial = 4;
  ::testing::internal::CaptureStdout();
  EXPECT_TRUE(bridge->mayTakeEngine(0));
  ::testing::internal::GetCapturedStdout();
  EXPECT_TRUE(live(kPreview));
  EXPECT_FALSE(live(kPreview + 2));
}

TEST(SlotLabels, NameDeckBankLayerAndPart) {
  EXPECT_EQ(slotLabel(0), "L1 Content");
  EXPECT_EQ(slotLabel(1), "L1 Mask");
  EXPECT_EQ(slotLabel(34), "D2 L2 Content");
  EXPECT_EQ(slotLabel(290), "D2 Preview L2 Content");
  EXPECT_EQ(deckLabel(0, 1), "Preview ");
}

}  // namespace
}  // namespace ovrak::engine
