#include "ovrak/services/FxClipboard.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <string>
#include <utility>

#include "ServicesRig.h"
#include "ovrak/Clipboard.h"
#include "ovrak/History.h"
#include "ovrak/KeyCatalog.h"
#include "ovrak/SchemaPaths.h"
#include "ovrak/StateTree.h"
#include "ovrak/TreeJson.h"

namespace ovrak {
namespace {

Path fxClipAt(const std::string& text) { return paths::parse(text); }

// Deck 0 with 3 layers; its layer 0 rack and master rack are the subjects.
struct FxClipboardFixture : ::testing::Test, test::ServicesRig {
  void SetUp() override {
    std::string error;
    ASSERT_TRUE(start([](StateTree& t) { schema::declarePick(t, 0, 3); }, &error)) << error;
  }
  void setKind(const std::string& rack, int item, float kind) {
    ASSERT_TRUE(tree.setFloat(fxClipAt(rack + "/" + std::to_string(item) + "/effect"), kind)) << rack;
  }
  // Fires one fx command with its arguments; the printed line (output or error).
  std::string fire(const std::string& command, int layer, int slot, int deck = 0) {
    tree.setFloat(fxClipAt("compositor/commands/fxLayer"), static_cast<float>(layer));
    tree.setFloat(fxClipAt("compositor/commands/fxSlot"), static_cast<float>(slot));
    tree.setFloat(fxClipAt("compositor/commands/fxDeck"), static_cast<float>(deck));
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    EXPECT_TRUE(tree.fire(fxClipAt("compositor/commands/" + command)));
    runPhases({phaseCommands});
    const std::string err = testing::internal::GetCapturedStderr();
    return testing::internal::GetCapturedStdout() + err;
  }
  static constexpr const char* kLayer0 = "compositor/decks/0/layers/0/fx";
  static constexpr const char* kMaster = "compositor/decks/0/master/fx";
};

TEST(FxRackRef, ALayerBeyondTheRangeIsClampedToTheLastSlot) {
  const deck::FxRackRef r = deck::fxRackRef(0, 0, 300);
  EXPECT_EQ(r.slot, 255);
  EXPECT_EQ(r.deck, 7);
  EXPECT_EQ(r.bank, 1);
  EXPECT_EQ(paths::toText(deck::fxRackPath(r)), "compositor/decks/7/preview/layers/15/fx");
  EXPECT_EQ(deck::fxRackName(r), "the FX rack of Layer 16");
  EXPECT_EQ(deck::fxRackName(deck::fxRackRef(3, 1, -1)), "the master FX rack");
}

TEST_F(FxClipboardFixture, ARackCopiesWithItsNamesAndPastesOntoTheMasterUnchecked) {
  setKind(kLayer0, 0, 1);  // Kaleido
  setKind(kLayer0, 2, 7);  // Posterize
  EXPECT_EQ(fire("fxCopy", 0, -1), "Deck: copied the FX rack of Layer 1\n");
  EXPECT_EQ(clipboard.kind, Clipboard::fxRack);
  EXPECT_EQ(clipboard.label, "Kaleido, Posterize");
  EXPECT_EQ(fire("fxPaste", -1, -1), "Deck: pasted an FX rack over the master FX rack\n");
  EXPECT_EQ(treejson::nodeJsonAt(tree, fxClipAt(kMaster)), treejson::nodeJsonAt(tree, fxClipAt(kLayer0)));

  // The paste is one undo step of the master rack.
  history.tick(tree, 0, 1.0);
  ASSERT_TRUE(history.undo(tree));
  EXPECT_EQ(deck::fxSlotKind(tree, deck::fxRackRef(0, 0, -1), 0), 0);
  ASSERT_TRUE(history.redo(tree));
  EXPECT_EQ(deck::fxSlotKind(tree, deck::fxRackRef(0, 0, -1), 0), 1);
}

TEST_F(FxClipboardFixture, AnEmptyRackCopiesAsSuchAndClearsWithoutComplaint) {
  EXPECT_EQ(fire("fxCopy", 1, -1), "Deck: copied the FX rack of Layer 2\n");
  EXPECT_EQ(clipboard.label, "empty rack");
  EXPECT_EQ(fire("fxClear", 1, -1), "Deck: cleared the FX rack of Layer 2\n");
  EXPECT_EQ(fire("fxCopy", 1, 2), "Deck: copied FX slot 3 of the FX rack of Layer 2\n");
  EXPECT_EQ(clipboard.label, "empty FX slot");
}

struct FxPasteCase {
  const char* name;
  float kind;   // copied from layer 0's item 0 (or 3 for colour and feedback)
  int target;   // item of layer 1's rack
  float feedbackAt;  // item of layer 1 holding Feedback, -1 none
  const char* line;
};

TEST_F(FxClipboardFixture, ItemPastesFollowThePlacementRules) {
  const FxPasteCase cases[] = {
      {"SpaceIntoAColourPlace", 1, 2, -1, "Deck: FX paste refused: a space effect goes in slot 1 or 2\n"},
      {"ColourIntoASpacePlace", 6, 0, -1, "Deck: FX paste refused: a colour effect goes in slot 3 or 4\n"},
      {"SecondFeedback", 11, 1, 0, "Deck: FX paste refused: Feedback is already loaded in this rack\n"},
      {"FeedbackOntoItself", 11, 0, 0, "Deck: pasted Feedback into slot 1 of the FX rack of Layer 2\n"},
      {"RoundedAndClamped", 12.6f, 3, -1, "Deck: pasted Feedback into slot 4 of the FX rack of Layer 2\n"},
      {"NoneAnywhere", -3, 2, -1, "Deck: pasted None into slot 3 of the FX rack of Layer 2\n"},
  };
  const std::string layer1 = "compositor/decks/0/layers/1/fx";
  for (const FxPasteCase& c : cases) {
    SCOPED_TRACE(c.name);
    for (int i = 0; i < 4; ++i) setKind(layer1, i, c.feedbackAt == i ? 11.f : 0.f);
    setKind(kLayer0, 0, c.kind);
    fire("fxCopy", 0, 0);
    const nlohmann::json before = treejson::nodeJsonAt(tree, fxClipAt(layer1));
    EXPECT_EQ(fire("fxPaste", 1, c.target), c.line);
    if (std::string(c.line).find("refused") != std::string::npos) {
      EXPECT_EQ(treejson::nodeJsonAt(tree, fxClipAt(layer1)), before);
    }
  }
}

TEST_F(FxClipboardFixture, ForeignClipboardsAndMissingRacksAreRefused) {
  std::string label = "cards";
  nlohmann::json payload = {{"slots", nlohmann::json::array({1, 2, 3, 4})}};
  clipboard.put(Clipboard::gridCells, label, payload, 4);
  EXPECT_EQ(fire("fxPaste", 0, -1), "Deck: FX paste refused: the clipboard holds no FX rack\n");
  EXPECT_EQ(fire("fxPaste", 0, 1), "Deck: FX paste refused: the clipboard holds no FX slot\n");
  EXPECT_EQ(fire("fxCopy", 9, -1), "Deck: FX copy refused: that rack is not there\n");
  EXPECT_EQ(fire("fxClear", 9, 0), "Deck: FX clear refused: that rack is not there\n");
}

}  // namespace
}  // namespace ovrak
