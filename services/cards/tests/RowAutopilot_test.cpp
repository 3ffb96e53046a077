// The row autopilots of a Grid deck: the beat clock stepped by hand, each
// row's fade reported done by hand in the step after it was armed.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "GridRowsFixture.h"
#include "ovrak/cards/GridRows.h"
#include "ovrak/services/SwapLog.h"

namespace ovrak {
namespace {

struct RowAutopilotFixture : test::GridRowsFixture {
  std::string out, err;
  std::vector<int> landed;  // the columns row 0 landed, in order

  void SetUp() override {
    GridRowsFixture::SetUp();
    // Column 4 has no cell in row 0: blank for that row.
    ASSERT_FALSE(cards::cellHasGenerator(tree, 0, 0, 1) && cards::columnCell(tree, 0, id[3], 0).content.is_object());
  }
  // One step at the beat: the fades armed in the last step end first.
  void step(double beat) {
    beats = beat;
    const int before = cards::slotColumn(tree, 0, 0, 0);
    const auto [o, e] = quiet([&] {
      for (int r = 0; r < 2; ++r)
        if (rowTaking(r)) bus.emit(RowFadeDone{0, r, swapHead()});
      tickOnce();
    });
    out += o;
    err += e;
    if (const int now = cards::slotColumn(tree, 0, 0, 0); now != before && !rowsSwapped.empty()) landed.push_back(now);
  }
  void runTo(double to) {
    while (beats + 0.25 <= to + 1e-9) step(beats + 0.25);
  }
  void pilot(int row, std::vector<std::pair<std::string, float>> settings) {
    for (const auto& [k, v] : settings)
      EXPECT_TRUE(tree.setFloat(test::gridAt("compositor/decks/0/layers/" + std::to_string(row) + "/autopilot/" + k), v))
          << k;
  }
  float status(int row, const std::string& key) const {
    return test::rigValue(tree, "compositor/decks/0/cards/rows/" + std::to_string(row) + "/autopilot/" + key);
  }
  std::string reason(int row) const {
    return test::rigText(tree, "compositor/decks/0/cards/rows/" + std::to_string(row) + "/autopilot/reason");
  }
  void pad(int row, const std::string& kind) {
    const auto [o, e] = quiet([&] {
      EXPECT_TRUE(tree.fire(test::gridAt("compositor/decks/0/cards/rows/" + std::to_string(row) + "/autopilot/" + kind)));
      tickOnce();
    });
    out += o;
    err += e;
  }
};

TEST_F(RowAutopilotFixture, ForwardByBeatsPreRollsEachCellAndLandsItOnTheBeat) {
  pilot(0, {{"timing", 1}, {"dwell", 2}, {"lead", 1}, {"seed", 5}, {"enabled", 1}});
  step(0.0);
  EXPECT_NE(out.find("Cards: Deck 1 row 1 autopilot on\n"), std::string::npos) << out;
  EXPECT_EQ(status(0, "nextColumn"), float(id[1]));
  EXPECT_EQ(reason(0), "");
  EXPECT_EQ(cards::autoPreviewCell(tree, 0, 0), -1);

  runTo(1.0);  // the pre-roll window opens one beat ahead
  EXPECT_EQ(cards::autoPreviewCell(tree, 0, 0), id[1]);
  EXPECT_EQ(plugin(1, 0), "green");
  EXPECT_EQ(plugin(0, 0), "red");
  EXPECT_FLOAT_EQ(status(0, "remaining"), 1.f);

  runTo(2.0);
  EXPECT_TRUE(rowTaking(0));
  quiet([&] { tickOnce(); });  // the engine still fades
  EXPECT_EQ(reason(0), "a Take is in flight");
  EXPECT_EQ(status(0, "holding"), 1.f);
  EXPECT_FALSE(rowTaking(1));

  // Column 4 has no cell in this row and is passed over.
  runTo(8.5);
  EXPECT_EQ(landed, (std::vector<int>{id[1], id[2], id[0], id[1]}));
  EXPECT_EQ(plugin(0, 0), "green");
  EXPECT_EQ(plugin(0, 1), "grey");
  EXPECT_EQ(status(0, "nextColumn"), float(id[2]));
  EXPECT_EQ(status(0, "pass"), 2.f);
  EXPECT_EQ(err, "");
}

TEST_F(RowAutopilotFixture, ATriggeredCellMovesTheOrderOn) {
  pilot(0, {{"timing", 1}, {"dwell", 4}, {"seed", 5}, {"enabled", 1}});
  step(0.0);
  ASSERT_EQ(status(0, "nextColumn"), float(id[1]));
  fire("cellTrigger", {{"cardDeck", 0}, {"cardRow", 0}, {"cardColumn", float(id[2])}});
  step(0.25);
  EXPECT_EQ(plugin(0, 0), "blue");
  EXPECT_EQ(status(0, "nextColumn"), float(id[0]));
}

TEST_F(RowAutopilotFixture, AChosenCellThatMatchesWhatPlaysRelabelsTheRowWithoutAFade) {
  ASSERT_TRUE(cards::storeCell(tree, 0, id[1], 0, cellPlaying("red")));
  pilot(0, {{"timing", 1}, {"dwell", 2}, {"seed", 5}, {"enabled", 1}});
  step(0.0);
  runTo(2.0);
  EXPECT_FALSE(rowTaking(0));
  EXPECT_TRUE(rowsSwapped.empty());
  EXPECT_EQ(cards::slotColumn(tree, 0, 0, 0), id[1]);
  EXPECT_EQ(plugin(0, 0), "red");
  EXPECT_EQ(cards::autoPreviewCell(tree, 0, 0), -1);  // nothing was staged for it
  EXPECT_EQ(status(0, "nextColumn"), float(id[2]));
}

struct RowPilotWaitCase {
  const char* name;
  std::function<void(RowAutopilotFixture&)> act;
  std::string reason;
};

struct RowPilotWaitFixture : RowAutopilotFixture, ::testing::WithParamInterface<RowPilotWaitCase> {};

TEST_P(RowPilotWaitFixture, EachWaitingReasonHoldsTheRowAndIsPublished) {
  pilot(0, {{"timing", 1}, {"dwell", 2}, {"seed", 5}, {"enabled", 1}});
  step(0.0);
  GetParam().act(*this);
  runTo(5.0);
  EXPECT_EQ(reason(0), GetParam().reason);
  EXPECT_EQ(status(0, "holding"), 1.f);
  EXPECT_TRUE(landed.empty());
  EXPECT_EQ(cards::slotColumn(tree, 0, 0, 0), id[0]);
}

INSTANTIATE_TEST_SUITE_P(
    Reasons, RowPilotWaitFixture,
    ::testing::Values(
        RowPilotWaitCase{"HoldPad", [](RowAutopilotFixture& f) { f.pad(0, "hold"); }, "held"},
        RowPilotWaitCase{"CellOfTheRowPreviewed",
                         [](RowAutopilotFixture& f) {
                           f.fire("cellPreview", {{"cardDeck", 0}, {"cardRow", 0}, {"cardColumn", float(f.id[2])}});
                         },
                         "a cell of this row is previewed"},
        RowPilotWaitCase{"WholeCardPreviewed",
                         [](RowAutopilotFixture& f) { f.fire("cardSelect", {{"cardDeck", 0}, {"cardPos", 2}}); },
                         "a column is coming"},
        RowPilotWaitCase{"TimingFollowDeck", [](RowAutopilotFixture& f) { f.pilot(0, {{"timing", 4}}); },
                         "the followed deck is not live"}),
    [](const ::testing::TestParamInfo<RowPilotWaitCase>& i) { return std::string(i.param.name); });

TEST_F(RowAutopilotFixture, OnePassPlayedSwitchesTheRowOff) {
  pilot(0, {{"timing", 1}, {"dwell", 1}, {"seed", 5}, {"end", 1}, {"enabled", 1}});
  step(0.0);
  runTo(6.0);
  EXPECT_EQ(landed, (std::vector<int>{id[1], id[2]}));
  EXPECT_NE(out.find("Cards: Deck 1 row 1 autopilot: one pass played\nCards: Deck 1 row 1 autopilot off\n"),
            std::string::npos)
      << out;
  EXPECT_EQ(test::rigValue(tree, "compositor/decks/0/layers/0/autopilot/enabled"), 0.f);
  EXPECT_EQ(reason(0), "");
  EXPECT_EQ(status(0, "nextColumn"), -1.f);
}

struct RowPilotMoveCase {
  const char* name;
  std::function<void(StateTree&)> ops;
  bool off;
};

struct RowPilotMoveFixture : RowAutopilotFixture, ::testing::WithParamInterface<RowPilotMoveCase> {};

TEST_P(RowPilotMoveFixture, LayerMovesSwitchOffTheRowsTheyDisplace) {
  pilot(0, {{"timing", 1}, {"dwell", 1}, {"seed", 5}, {"enabled", 1}});
  pilot(1, {{"timing", 1}, {"dwell", 1}, {"seed", 5}, {"enabled", 1}});
  step(0.0);
  runTo(1.5);  // row 1 landed column 2 through the service's own row op
  ASSERT_EQ(landed, std::vector<int>{id[1]});
  out.clear();
  GetParam().ops(tree);
  step(1.75);
  for (int row = 0; row < 2; ++row) {
    const std::string off = "Cards: Deck 1 row " + std::to_string(row + 1) + " autopilot off\n";
    EXPECT_EQ(out.find(off) != std::string::npos, GetParam().off) << out;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Moves, RowPilotMoveFixture,
    ::testing::Values(RowPilotMoveCase{"OnAnotherDeck", [](StateTree& t) { deck::recordLayerShift(t, 16, 17); }, false},
                      RowPilotMoveCase{"OnlyTheServicesOwnLanding", [](StateTree&) {}, false},
                      RowPilotMoveCase{"RowsTradePlaces", [](StateTree& t) { deck::recordLayerShift(t, 0, 1); }, true},
                      RowPilotMoveCase{"EightOperationsBetweenTwoPasses",
                                       [](StateTree& t) {
                                         for (int i = 0; i < 8; ++i) deck::recordRowSwap(t, 1, 0);
                                       },
                                       true}),
    [](const ::testing::TestParamInfo<RowPilotMoveCase>& i) { return std::string(i.param.name); });

TEST_F(RowAutopilotFixture, LeavingGridSwitchesEveryRowOff) {
  pilot(0, {{"timing", 1}, {"dwell", 4}, {"seed", 5}, {"enabled", 1}});
  pilot(1, {{"timing", 1}, {"dwell", 4}, {"seed", 5}, {"enabled", 1}});
  step(0.0);
  const auto [o, e] = fire("deckMode", {{"cardDeck", 0}, {"cardMode", 0}});
  ASSERT_EQ(schema::deckMode(tree, 0), 0) << e;
  EXPECT_NE(o.find("Cards: Deck 1 row 1 autopilot off\n"), std::string::npos) << o;
  EXPECT_NE(o.find("Cards: Deck 1 row 2 autopilot off\n"), std::string::npos) << o;
  EXPECT_EQ(reason(0), "");
  EXPECT_EQ(status(1, "pass"), 0.f);
}

TEST_F(RowAutopilotFixture, ThePadsAnswerForTheRow) {
  pad(0, "next");
  EXPECT_EQ(result(), "Deck 1 row 1: the row's autopilot is off");
  EXPECT_FALSE(resultOk());
  EXPECT_NE(err.find("Cards: Deck 1 row 1: the row's autopilot is off\n"), std::string::npos) << err;

  pilot(0, {{"timing", 1}, {"dwell", 8}, {"seed", 5}, {"enabled", 1}});
  step(0.0);
  pad(0, "hold");
  EXPECT_EQ(result(), "Deck 1 row 1: autopilot held");
  pad(0, "hold");
  EXPECT_EQ(result(), "Deck 1 row 1: autopilot released");
  pad(0, "skip");
  EXPECT_EQ(result(), "Deck 1 row 1: autopilot skip");
  EXPECT_TRUE(resultOk());
  EXPECT_TRUE(rowTaking(0));  // taken in the pad's own step, not at beat 8
}

}  // namespace
}  // namespace ovrak
