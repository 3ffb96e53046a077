// A Grid deck on the catalog's services: cells triggered and previewed by
// command, the engine's row reports raised by hand, the tick run phase by phase.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "ServicesRig.h"
#include "ovrak/EventBus.h"
#include "ovrak/Events.h"
#include "ovrak/SchemaPaths.h"
#include "ovrak/StateTree.h"
#include "ovrak/TreeJson.h"
#include "ovrak/cards/CardRecord.h"
#include "ovrak/cards/Cards.h"
#include "ovrak/cards/GridRows.h"
#include "ovrak/cards/Looks.h"
#include "ovrak/schema/DeckDeclare.h"
#include "ovrak/schema/DeckQueries.h"
#include "ovrak/services/SwapLog.h"

namespace ovrak {
namespace {

Path gridAt(const std::string& text) { return paths::parse(text); }

float gridValue(const StateTree& t, const std::string& path) {
  const Property* p = t.findProp(gridAt(path));
  return p ? p->fval : -12345.f;
}

std::string gridText(const StateTree& t, const std::string& path) {
  const Property* p = t.findProp(gridAt(path));
  return p ? p->sval : std::string("<missing>");
}

// Deck 0 is a Grid deck of 2 rows playing "red" and "grey" in its first
// column; column 2 holds "green" in row 0, column 3 "blue" in row 0. Deck 1
// stays a Layers deck.
struct GridRowsFixture : ::testing::Test, test::ServicesRig {
  double now = 1.0;
  std::vector<std::pair<int, int>> rowsSwapped;
  int id[4] = {};

  void SetUp() override {
    moreFactories = &installCardsService;
    std::string error;
    ASSERT_TRUE(start(
        [](StateTree& t) {
          for (int d = 0; d < 2; ++d) {
            schema::declareDeck(t, d, 2);
            t.setFloat(gridAt("compositor/decks/" + std::to_string(d) + "/live"), 1.f);
          }
        },
        &error))
        << error;
    bus.subscribe<RowSwapped>([this](const RowSwapped& e) { rowsSwapped.emplace_back(e.deck, e.row); });
    quiet([&] { tickOnce(); });
    fire("deckMode", {{"cardDeck", 0}, {"cardMode", 2}});
    ASSERT_EQ(schema::deckMode(tree, 0), 2) << result();
    const std::vector<cards::CardRecord> list = cards::readCard(tree, 0);
    for (int i = 0; i < 4; ++i) id[i] = list[std::size_t(i)].id;
    ASSERT_TRUE(cards::storeCell(tree, 0, id[1], 0, cellPlaying("green")));
    ASSERT_TRUE(cards::storeCell(tree, 0, id[2], 0, cellPlaying("blue")));
    setPlugin(0, 0, "red");
    setPlugin(0, 1, "grey");
    quiet([&] { tickOnce(); });
  }

  void setPlugin(int bank, int row, const std::string& plugin) {
    tree.setText(schema::generatorPluginPath(2 * (bank * 128 + row)), plugin);
  }
  std::string plugin(int bank, int row) const {
    const Property* p = tree.findProp(schema::generatorPluginPath(2 * (bank * 128 + row)));
    return p ? p->sval : std::string("<missing>");
  }
  // A cell that plays the plug-in, as an on-air slot would hold it.
  cards::LayerContent cellPlaying(const std::string& name) {
    const std::string before = plugin(0, 0);
    setPlugin(0, 0, name);
    cards::LayerContent cell = cards::layerContentDoc(tree, 0, 0, 0);
    setPlugin(0, 0, before);
    return cell;
  }

  template <class Fn>
  std::pair<std::string, std::string> quiet(Fn&& fn) {
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    fn();
    std::string err = testing::internal::GetCapturedStderr();
    return {testing::internal::GetCapturedStdout(), err};
  }
  void tickOnce() {
    now += 0.02;
    ServiceCtx ctx{&tree, &bus, now, 0.02f, &commands};
    for (int phase : {phaseCommands, phaseStructure, phaseMirrors}) {
      registry.runPhase(phase, ctx);
      if (phase == phaseStructure) history.tick(tree, 0, now);
    }
  }
  std::pair<std::string, std::string> fire(const std::string& command, std::vector<std::pair<std::string, float>> args) {
    for (const auto& [key, v] : args) EXPECT_TRUE(tree.setFloat(gridAt("cards/commands/" + key), v)) << key;
    return quiet([&] {
      EXPECT_TRUE(tree.fire(gridAt("cards/commands/" + command))) << command;
      tickOnce();
    });
  }
  // The engine's report that row's fade ended, stamped with the newest op it applied.
  std::pair<std::string, std::string> rowFadeDone(int row, int op) {
    return quiet([&] {
      bus.emit(RowFadeDone{0, row, op});
      tickOnce();
    });
  }
  int swapHead() const { return deck::SwapLog::read(tree).head; }
  std::string result() const { return gridText(tree, "cards/result"); }
  bool resultOk() const { return gridValue(tree, "cards/resultOk") == 1.f; }
  bool rowTaking(int row) const { return cards::isRowTaking(tree, 0, row); }
};

TEST_F(GridRowsFixture, CellTriggerLandsOneRow) {
  const auto [out, err] = fire("cellTrigger", {{"cardDeck", 0}, {"cardRow", 0}, {"cardColumn", float(id[1])}});
  EXPECT_EQ(result(), "Deck 1 row 1, column " + std::to_string(id[1]) + ": triggered") << err;
  EXPECT_TRUE(resultOk());
  EXPECT_TRUE(rowTaking(0));
  EXPECT_FALSE(rowTaking(1));
  EXPECT_EQ(plugin(1, 0), "green");
  EXPECT_EQ(cards::slotColumn(tree, 0, 0, 1), id[1]);
  EXPECT_EQ(plugin(0, 0), "red");  // nothing moves before the engine's report

  const int before = swapHead();
  const auto [landed, landErr] = rowFadeDone(0, before);
  EXPECT_EQ(landed, "Cards: deck 1 row 1 landed column " + std::to_string(id[1]) + " (row op " +
                        std::to_string(before + 1) + ")\n")
      << landErr;
  EXPECT_EQ(rowsSwapped, (std::vector<std::pair<int, int>>{{0, 0}}));
  EXPECT_EQ(plugin(0, 0), "green");
  EXPECT_EQ(plugin(0, 1), "grey");
  EXPECT_EQ(cards::slotColumn(tree, 0, 0, 0), id[1]);
  EXPECT_EQ(cards::slotColumn(tree, 0, 1, 0), id[0]);
  EXPECT_FALSE(rowTaking(0));
  // The outgoing cell went back into its card; nothing is staged any more.
  EXPECT_TRUE(cards::contentsMatch(cards::columnCell(tree, 0, id[0], 0).content, cellPlaying("red").content));
  EXPECT_FALSE(schema::hasPreviewSide(tree, 0));
  // Rows now play two columns: no single card is on air.
  EXPECT_EQ(cards::onAirId(tree, 0), -1);
}

TEST_F(GridRowsFixture, AReportOlderThanTheRowsNewestOperationIsIgnored) {
  fire("cellTrigger", {{"cardDeck", 0}, {"cardRow", 0}, {"cardColumn", float(id[1])}});
  rowFadeDone(0, swapHead());
  const int k = swapHead();
  ASSERT_EQ(plugin(0, 0), "green");
  fire("cellTrigger", {{"cardDeck", 0}, {"cardRow", 0}, {"cardColumn", float(id[2])}});
  ASSERT_TRUE(rowTaking(0)) << result();

  // A late second report of the first fade, from before the landing.
  const auto [out, err] = rowFadeDone(0, k - 1);
  EXPECT_EQ(out, "Cards: Deck 1 row 1: a stale landing (op " + std::to_string(k - 1) + ") ignored\n");
  EXPECT_TRUE(rowTaking(0));
  EXPECT_EQ(plugin(0, 0), "green");

  rowFadeDone(0, k);
  EXPECT_FALSE(rowTaking(0));
  EXPECT_EQ(plugin(0, 0), "blue");
  EXPECT_EQ(rowsSwapped.size(), 2u);
}

TEST_F(GridRowsFixture, AReportForARowThatIsNotTakingIsConsumed) {
  const std::uint64_t v = tree.version;
  const auto [out, err] = rowFadeDone(1, swapHead());
  EXPECT_EQ(out, "");
  EXPECT_EQ(tree.version, v);
  EXPECT_TRUE(rowsSwapped.empty());
}

TEST_F(GridRowsFixture, RowClearFadesTheRowToNothing) {
  const auto [out, err] = fire("rowClear", {{"cardDeck", 0}, {"cardRow", 1}});
  EXPECT_EQ(result(), "Deck 1 row 2, empty: triggered") << err;
  ASSERT_TRUE(rowTaking(1));
  rowFadeDone(1, swapHead());
  EXPECT_EQ(plugin(0, 1), "");
  EXPECT_EQ(cards::slotColumn(tree, 0, 1, 0), -1);
  EXPECT_EQ(plugin(0, 0), "red");
  // The cleared cell is kept by its card.
  EXPECT_TRUE(cards::contentsMatch(cards::columnCell(tree, 0, id[0], 1).content, cellPlaying("grey").content));
  EXPECT_FALSE(cards::contentsMatch(cards::columnCell(tree, 0, id[0], 1).content, cellPlaying("red").content));
}

TEST_F(GridRowsFixture, TriggeringWhatIsOnAirOrOnItsWayChangesNothing) {
  fire("cellTrigger", {{"cardDeck", 0}, {"cardRow", 0}, {"cardColumn", float(id[1])}});
  fire("cellTrigger", {{"cardDeck", 0}, {"cardRow", 0}, {"cardColumn", float(id[1])}});
  EXPECT_EQ(result(), "Deck 1 row 1, column " + std::to_string(id[1]) + ": already on its way");
  EXPECT_TRUE(resultOk());
  rowFadeDone(0, swapHead());
  fire("cellTrigger", {{"cardDeck", 0}, {"cardRow", 0}, {"cardColumn", float(id[1])}});
  EXPECT_EQ(result(), "Deck 1 row 1, column " + std::to_string(id[1]) + ": restarted");
  // A column whose cell matches what plays takes the row without a fade.
  cards::storeCell(tree, 0, id[3], 0, cellPlaying("green"));
  fire("cellTrigger", {{"cardDeck", 0}, {"cardRow", 0}, {"cardColumn", float(id[3])}});
  EXPECT_EQ(result(), "Deck 1 row 1, column " + std::to_string(id[3]) + ": on air (the same cell)");
  EXPECT_FALSE(rowTaking(0));
  EXPECT_EQ(cards::slotColumn(tree, 0, 0, 0), id[3]);
}

TEST_F(GridRowsFixture, EveryRefusalLeavesTheCardsAndIsWorded) {
  struct Case {
    std::string command;
    std::vector<std::pair<std::string, float>> args;
    std::string said;
  };
  const std::vector<Case> cases = {
      {"cellTrigger", {{"cardDeck", 1}, {"cardRow", 0}, {"cardColumn", 1}}, "Deck 2 is not a Grid deck"},
      {"cellTrigger", {{"cardDeck", 2}, {"cardRow", 0}, {"cardColumn", 1}}, "Deck 3 does not exist"},
      {"cellTrigger", {{"cardDeck", 0}, {"cardRow", 5}, {"cardColumn", 1}}, "Deck 1 has no row 6"},
      {"cellTrigger", {{"cardDeck", 0}, {"cardRow", 0}, {"cardColumn", 999}}, "Deck 1 has no column 999"},
      {"cellTrigger",
       {{"cardDeck", 0}, {"cardRow", 0}, {"cardColumn", -1}},
       "Deck 1: cellTrigger names no column \u2014 rowClear clears a row"},
      {"rowClear", {{"cardDeck", 1}, {"cardRow", 0}}, "Deck 2 is not a Grid deck"},
      {"cellPreview", {{"cardDeck", 0}, {"cardRow", 3}, {"cardColumn", 1}}, "Deck 1 has no row 4"},
  };
  for (const Case& c : cases) {
    const std::string lists = treejson::nodeJsonAt(tree, schema::cardsListPath(0)).dump() +
                              treejson::nodeJsonAt(tree, schema::cardsListPath(1)).dump();
    const auto [out, err] = fire(c.command, c.args);
    EXPECT_EQ(result(), c.said) << c.command;
    EXPECT_FALSE(resultOk()) << c.said;
    EXPECT_EQ(err, "Cards: " + c.said + "\n");
    EXPECT_EQ(treejson::nodeJsonAt(tree, schema::cardsListPath(0)).dump() +
                  treejson::nodeJsonAt(tree, schema::cardsListPath(1)).dump(),
              lists)
        << c.said;
    EXPECT_FALSE(rowTaking(0));
  }
}

TEST_F(GridRowsFixture, APreviewedCellIsTakenByTheTakeCommand) {
  fire("cellPreview", {{"cardDeck", 0}, {"cardRow", 0}, {"cardColumn", float(id[2])}});
  EXPECT_EQ(result(), "Deck 1 row 1, column " + std::to_string(id[2]) + ": previewed");
  EXPECT_EQ(plugin(1, 0), "blue");
  EXPECT_EQ(cards::previewCellOf(tree, 0), std::make_pair(0, id[2]));
  EXPECT_FALSE(rowTaking(0));

  fire("cardTake", {{"cardDeck", 0}});
  EXPECT_EQ(result(), "Deck 1 row 1, column " + std::to_string(id[2]) + ": triggered");
  EXPECT_TRUE(rowTaking(0));
  EXPECT_EQ(cards::previewCellOf(tree, 0), std::make_pair(-1, -1));
  rowFadeDone(0, swapHead());
  EXPECT_EQ(plugin(0, 0), "blue");
  EXPECT_FALSE(schema::hasPreviewSide(tree, 0));

  // Dropping a cell preview empties the staged slot and drops the side.
  fire("cellPreview", {{"cardDeck", 0}, {"cardRow", 1}, {"cardColumn", float(id[1])}});
  ASSERT_TRUE(schema::hasPreviewSide(tree, 0));
  fire("cellPreview", {{"cardDeck", 0}, {"cardRow", 1}, {"cardColumn", -1}});
  EXPECT_EQ(result(), "Deck 1: no cell preview");
  EXPECT_FALSE(schema::hasPreviewSide(tree, 0));
}

TEST_F(GridRowsFixture, ThePreviewIsDressedLikeTheBankOnAir) {
  fire("cellPreview", {{"cardDeck", 0}, {"cardRow", 0}, {"cardColumn", float(id[1])}});
  ASSERT_TRUE(schema::hasPreviewSide(tree, 0));
  tree.setFloat(gridAt("compositor/decks/0/layers/0/opacity"), 0.25f);
  quiet([&] { tickOnce(); });
  EXPECT_FLOAT_EQ(gridValue(tree, "compositor/decks/0/preview/layers/0/opacity"), 0.25f);
  EXPECT_EQ(plugin(1, 0), "green");
  EXPECT_EQ(cards::slotColumn(tree, 0, 0, 1), id[1]);
  // Nothing changed: the next ticks write nothing.
  const std::uint64_t v = tree.version;
  quiet([&] { tickOnce(); });
  quiet([&] { tickOnce(); });
  EXPECT_EQ(tree.version, v);
}

TEST_F(GridRowsFixture, TakingAPreviewedColumnFadesOnlyTheRowsThatDiffer) {
  cards::storeCell(tree, 0, id[1], 1, cellPlaying("grey"));
  fire("cardSelect", {{"cardDeck", 0}, {"cardPos", 1}});
  EXPECT_EQ(result(), "Deck 1: previewing \u201cCard 2\u201d");
  EXPECT_EQ(plugin(1, 0), "green");
  EXPECT_EQ(plugin(1, 1), "grey");

  const auto [out, err] = fire("cardTake", {{"cardDeck", 0}});
  EXPECT_EQ(result(), "Deck 1: taking \u201cCard 2\u201d") << err;
  EXPECT_EQ(cards::previewId(tree, 0), -1);
  EXPECT_TRUE(rowTaking(0));
  EXPECT_FALSE(rowTaking(1));  // the same cell already plays: relabelled, no fade
  EXPECT_EQ(cards::slotColumn(tree, 0, 1, 0), id[1]);
  fire("cardTake", {{"cardDeck", 0}});
  EXPECT_EQ(result(), "Deck 1: the rows are landing");

  rowFadeDone(0, swapHead());
  EXPECT_EQ(plugin(0, 0), "green");
  EXPECT_EQ(plugin(0, 1), "grey");
  EXPECT_EQ(cards::onAirId(tree, 0), id[1]);
  EXPECT_FALSE(schema::hasPreviewSide(tree, 0));
  fire("cardTake", {{"cardDeck", 0}});
  EXPECT_EQ(result(), "Deck 1: no card is selected \u2014 select one to take it");
}

TEST_F(GridRowsFixture, PreviewingACardLandsTheRowsStillFading) {
  fire("cellTrigger", {{"cardDeck", 0}, {"cardRow", 0}, {"cardColumn", float(id[1])}});
  fire("rowClear", {{"cardDeck", 0}, {"cardRow", 1}});
  ASSERT_TRUE(rowTaking(0) && rowTaking(1));
  fire("cardSelect", {{"cardDeck", 0}, {"cardPos", 2}});
  EXPECT_FALSE(rowTaking(0) || rowTaking(1));
  EXPECT_EQ(plugin(0, 0), "green");
  EXPECT_EQ(plugin(0, 1), "");
  EXPECT_EQ(cards::previewId(tree, 0), id[2]);
  EXPECT_EQ(plugin(1, 0), "blue");
}

TEST_F(GridRowsFixture, StoringALiveRowKeepsItsEditsOnce) {
  // Row 0 of the first column plays on air with an edit.
  setPlugin(0, 0, "orange");
  EXPECT_EQ(schema::pluginOf(cards::columnCell(tree, 0, id[0], 0).content), "orange");
  EXPECT_TRUE(cards::storeRowCell(tree, 0, 0, 0));
  EXPECT_FALSE(cards::storeRowCell(tree, 0, 0, 0));
  EXPECT_EQ(schema::pluginOf(schema::layerContentOf(cards::parseContent(cards::readCard(tree, 0)[0].state), 0).doc),
            "orange");
  EXPECT_EQ(cards::cellPlayState(tree, 0, 0, id[0]), 2);
  EXPECT_EQ(cards::cellPlayState(tree, 0, 0, id[1]), 0);
}

}  // namespace
}  // namespace ovrak
