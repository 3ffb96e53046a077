// A Grid deck on the catalog's services: cells triggered and previewed by
// command, the engine's row reports raised by hand, the tick run phase by phase.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "GridRowsFixture.h"
#include "ServicesRig.h"
#include "ovrak/Clipboard.h"
#include "ovrak/EventBus.h"
#include "ovrak/Events.h"
#include "ovrak/SchemaPaths.h"
#include "ovrak/StateTree.h"
#include "ovrak/TreeJson.h"
#include "ovrak/cards/CardRecord.h"
#include "ovrak/cards/Cards.h"
#include "ovrak/cards/DeckModes.h"
#include "ovrak/cards/GridRows.h"
#include "ovrak/cards/Looks.h"
#include "ovrak/schema/DeckDeclare.h"
#include "ovrak/schema/DeckQueries.h"
#include "ovrak/services/SlotClipboard.h"
#include "ovrak/services/SwapLog.h"

namespace ovrak {
namespace {

using test::GridRowsFixture;
using test::gridAt;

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
  EXPECT_FLOAT_EQ(test::rigValue(tree, "compositor/decks/0/preview/layers/0/opacity"), 0.25f);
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

TEST_F(GridRowsFixture, LoadingACellThatPlaysFadesTheRowToIt) {
  const std::string label = "\u201c" + generatorLabel("/clips/wave.mov") + "\u201d";
  const std::string cell = "Deck 1 row 1, column " + std::to_string(id[0]);
  fire("cellLoad", {{"cardDeck", 0}, {"cardRow", 0}, {"cardColumn", float(id[0])}});
  EXPECT_EQ(result(), "cellLoad: nothing to load (cardPath is empty)");
  tree.setText(gridAt("cards/commands/cardPath"), "/clips/wave.mov");
  fire("cellLoad", {{"cardDeck", 0}, {"cardRow", 0}, {"cardColumn", float(id[0])}});
  EXPECT_EQ(result(), cell + ": loaded " + label + " (on its way to air)");
  EXPECT_EQ(plugin(0, 0), "red");  // plays on until the row lands
  EXPECT_EQ(plugin(1, 0), "/clips/wave.mov");
  rowFadeDone(0, swapHead());
  EXPECT_EQ(plugin(0, 0), "/clips/wave.mov");
  EXPECT_EQ(cards::slotColumn(tree, 0, 0, 0), id[0]);
  EXPECT_EQ(cards::onAirId(tree, 0), id[0]);

  // A column that does not play only has its card's cell rewritten.
  fire("cellLoad", {{"cardDeck", 0}, {"cardRow", 0}, {"cardColumn", float(id[3])}});
  EXPECT_EQ(result(), "Deck 1 row 1, column " + std::to_string(id[3]) + ": loaded " + label);
  EXPECT_EQ(schema::pluginOf(cards::columnCell(tree, 0, id[3], 0).content), "/clips/wave.mov");
  EXPECT_FALSE(rowTaking(0));
  fire("cellLoad", {{"cardDeck", 1}, {"cardRow", 0}, {"cardColumn", 1}});
  EXPECT_EQ(result(), "cellLoad: Deck 2 is not a Grid deck");
}

TEST_F(GridRowsFixture, DeletingCellsEmptiesTheirCardsAndFadesWhatPlays) {
  const std::string cells = "0:" + std::to_string(id[0]) + ",0:" + std::to_string(id[1]);
  tree.setText(gridAt("cards/commands/cardCells"), cells);
  fire("cellDelete", {{"cardDeck", 0}});
  EXPECT_EQ(result(), "Deleted 2 cells (1 fading out)");
  EXPECT_EQ(cards::slotColumn(tree, 0, 0, 0), -1);  // at once, while the row fades out
  EXPECT_TRUE(rowTaking(0));
  EXPECT_TRUE(cards::columnCell(tree, 0, id[1], 0).content.is_null());
  rowFadeDone(0, swapHead());
  EXPECT_EQ(plugin(0, 0), "");
  fire("cellDelete", {{"cardDeck", 0}});
  EXPECT_EQ(result(), "Nothing to delete");
}

TEST_F(GridRowsFixture, ACellsTransitionIsStoredWithIt) {
  fire("cellTransition",
       {{"cardDeck", 0}, {"cardRow", 1}, {"cardColumn", float(id[1])}, {"cardTransition", 1}, {"cardFadeSec", 2.5f}});
  EXPECT_EQ(result(), "Deck 1 row 2, column " + std::to_string(id[1]) + ": an empty cell has no transition");
  EXPECT_FALSE(resultOk());
  fire("cellTransition",
       {{"cardDeck", 0}, {"cardRow", 0}, {"cardColumn", float(id[1])}, {"cardTransition", 2}, {"cardFadeSec", 2.5f}});
  EXPECT_EQ(result(), "Deck 1 row 1, column " + std::to_string(id[1]) + ": transition set");
  const cards::Json stored = cards::columnCell(tree, 0, id[1], 0).content;
  EXPECT_EQ(schema::propNamed(stored, "transition")->at("fval"), 2);
  EXPECT_EQ(schema::propNamed(stored, "fadeSec")->at("fval"), 2.5);
  EXPECT_EQ(schema::pluginOf(stored), "green");
}

TEST_F(GridRowsFixture, CellBlocksCopyPasteAndMoveKeepTheirShape) {
  tree.setText(gridAt("cards/commands/cardCells"), "");
  fire("cellCopy", {{"cardDeck", 0}});
  EXPECT_EQ(result(), "cellCopy: Deck 1 has none of the cells \u201c\u201d");
  EXPECT_FALSE(resultOk());

  tree.setText(gridAt("cards/commands/cardCells"), "0:" + std::to_string(id[1]));
  fire("cellCopy", {{"cardDeck", 0}});
  EXPECT_EQ(result(), "copied " + generatorLabel("green") + " to the clipboard");
  EXPECT_EQ(clipboard.kind, Clipboard::gridCells);
  fire("cellPaste", {{"cardDeck", 0}, {"cardRow", 1}, {"cardColumn", float(id[2])}});
  EXPECT_TRUE(resultOk()) << result();
  EXPECT_EQ(result().rfind("Pasted", 0), 0u) << result();
  EXPECT_EQ(schema::pluginOf(cards::columnCell(tree, 0, id[2], 1).content), "green");
  EXPECT_EQ(schema::pluginOf(cards::columnCell(tree, 0, id[1], 0).content), "green");  // a copy leaves its source

  fire("cellMove", {{"cardDeck", 0}, {"cardToDeck", 0}, {"cardToRow", 0}, {"cardToColumn", float(id[3])}});
  EXPECT_EQ(result().rfind("Moved", 0), 0u) << result();
  EXPECT_EQ(schema::pluginOf(cards::columnCell(tree, 0, id[3], 0).content), "green");
  EXPECT_TRUE(cards::columnCell(tree, 0, id[1], 0).content.is_null());
  tree.setText(gridAt("cards/commands/cardCells"), "9:" + std::to_string(id[1]));
  fire("cellMove", {{"cardDeck", 0}, {"cardToDeck", 0}, {"cardToRow", 0}, {"cardToColumn", float(id[1])}});
  EXPECT_EQ(result(), "cellMove: Deck 1 has none of the cells \u201c9:" + std::to_string(id[1]) + "\u201d");
  tree.setText(gridAt("cards/commands/cardCells"), "0:" + std::to_string(id[3]));
  fire("cellMove", {{"cardDeck", 0}, {"cardToDeck", 0}, {"cardToRow", 0}, {"cardToColumn", float(id[3])}});
  EXPECT_EQ(result(), "Nothing to move");

  // Onto a Layers deck only the first filled cell lands, on the row's layer.
  fire("cellMove", {{"cardDeck", 0}, {"cardToDeck", 1}, {"cardToRow", 1}, {"cardToColumn", -1}});
  EXPECT_EQ(result(), "pasted \u201c" + generatorLabel("green") + "\u201d into Deck 2 Layer 2");
  EXPECT_EQ(test::rigText(tree, "compositor/decks/1/layers/1/content/plugin"), "green");
  EXPECT_EQ(schema::pluginOf(cards::columnCell(tree, 0, id[3], 0).content), "green");

  std::string label = "Card 1";
  cards::Json payload = cards::Json::object();
  clipboard.put(Clipboard::card, label, payload, 1);
  fire("cellPaste", {{"cardDeck", 0}, {"cardRow", 1}, {"cardColumn", float(id[2])}});
  EXPECT_EQ(result(), "cellPaste: the clipboard holds a column \u2014 paste it with the card items");
}

TEST_F(GridRowsFixture, AWholeRowCarriesItsLayersSettings) {
  std::string cells;
  for (const cards::CardRecord& c : cards::readCard(tree, 0)) cells += (cells.empty() ? "0:" : ",0:") + std::to_string(c.id);
  tree.setText(gridAt("cards/commands/cardCells"), cells);
  tree.setFloat(gridAt("compositor/decks/0/layers/0/opacity"), 0.5f);
  fire("cellCopy", {{"cardDeck", 0}});
  EXPECT_EQ(result(), "copied 8 cells (a row) to the clipboard");
  fire("cellPaste", {{"cardDeck", 0}, {"cardRow", 1}, {"cardColumn", -1}});
  EXPECT_NE(result().find(" with the row's settings"), std::string::npos) << result();
  EXPECT_FLOAT_EQ(test::rigValue(tree, "compositor/decks/0/layers/1/opacity"), 0.5f);
  EXPECT_EQ(cards::slotColumn(tree, 0, 1, 0), id[0]);  // the row keeps its column
}

TEST_F(GridRowsFixture, AMirrorBindMovesTheActiveDeckOnly) {
  const Path knob = gridAt("test/knob");
  tree.ensureProp(knob, PropType::Float);
  tree.findProp(knob)->maxValue = 10.f;
  ASSERT_TRUE(tree.bindAs(gridAt("compositor/active/card"), PathId::fromText("test/knob"), BindClass::Value));
  tree.setFloat(gridAt("compositor/activeDeck"), 1.f);
  quiet([&] { tickOnce(); });
  const std::vector<cards::CardRecord> list = cards::readCard(tree, 1);
  ASSERT_EQ(list.size(), 8u);
  // A Value bind hands its source's value over as it is: position 2.
  tree.setFloat(knob, 2.f);
  quiet([&] { tickOnce(); });
  EXPECT_EQ(cards::previewId(tree, 1), list[2].id);
  EXPECT_TRUE(cards::isTaking(tree, 1));
  EXPECT_EQ(cards::previewId(tree, 0), -1);
  EXPECT_FALSE(cards::isTaking(tree, 0));
  // Nothing moves while the knob rests.
  const std::uint64_t v = tree.version;
  quiet([&] { tickOnce(); });
  EXPECT_EQ(tree.version, v);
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

// The pads' "state" codes over the deck states, each case on a fresh rig.
// Grid rows run highest slot first: pad row 0 is slot 1, pad row 1 slot 0.
struct GridPadStateCase {
  const char* name;
  std::function<void(GridRowsFixture&)> setUp;
  std::vector<std::pair<std::string, int>> codes;
};

const std::vector<GridPadStateCase>& gridPadStateCases() {
  static const std::vector<GridPadStateCase> cases = {
      {"idle",
       [](GridRowsFixture&) {},
       {{"0/cards/grid/cells/1/0", 6}, {"0/cards/grid/cells/0/0", 6}, {"0/cards/grid/columns/0", 6},
        {"0/cards/pads/0", 6},         {"0/cards/grid/cells/1/1", 2}, {"0/cards/grid/cells/0/1", 1},
        {"0/cards/grid/columns/1", 2}, {"0/cards/grid/cells/1/2", 3}, {"0/cards/grid/columns/2", 3},
        {"0/cards/pads/2", 3},         {"0/cards/grid/columns/3", 1}, {"0/cards/grid/rows/0", 6},
        {"0/cards/grid/rows/1", 6},    {"0/cards/grid/cells/2/0", 0}, {"0/cards/grid/rows/2", 0},
        {"0/cards/pads/8", 0},         {"1/cards/pads/0", 6},         {"1/cards/pads/8", 0},
        {"1/cards/grid/cells/0/0", 0}}},
      {"a cell previewed",
       [](GridRowsFixture& f) { f.fire("cellPreview", {{"cardDeck", 0}, {"cardRow", 0}, {"cardColumn", float(f.id[2])}}); },
       {{"0/cards/grid/cells/1/2", 4}, {"0/cards/grid/columns/2", 3}, {"0/cards/grid/cells/1/0", 6}}},
      {"a cell on its way",
       [](GridRowsFixture& f) { f.fire("cellTrigger", {{"cardDeck", 0}, {"cardRow", 0}, {"cardColumn", float(f.id[1])}}); },
       {{"0/cards/grid/cells/1/1", 5}, {"0/cards/grid/columns/1", 2}, {"0/cards/grid/rows/1", 6},
        {"0/cards/grid/cells/1/0", 6}}},
      {"a column previewed",
       [](GridRowsFixture& f) { f.fire("cardSelect", {{"cardDeck", 0}, {"cardPos", 1}}); },
       {{"0/cards/grid/columns/1", 4}, {"0/cards/grid/cells/1/1", 4}, {"0/cards/grid/cells/0/1", 4},
        {"0/cards/pads/1", 4}}},
      {"a column on its way",
       [](GridRowsFixture& f) {
         f.fire("cardSelect", {{"cardDeck", 0}, {"cardPos", 1}});
         f.fire("cardTake", {{"cardDeck", 0}});
       },
       {{"0/cards/grid/columns/1", 5}, {"0/cards/grid/cells/1/1", 5}, {"0/cards/pads/1", 5}}},
      {"a Layers card previewed",
       [](GridRowsFixture& f) { f.fire("cardSelect", {{"cardDeck", 1}, {"cardPos", 1}}); },
       {{"1/cards/pads/1", 4}, {"1/cards/pads/0", 6}}},
      {"a Layers card on its way",
       [](GridRowsFixture& f) {
         f.fire("cardSelect", {{"cardDeck", 1}, {"cardPos", 1}});
         f.fire("cardTake", {{"cardDeck", 1}});
       },
       {{"1/cards/pads/1", 5}, {"1/cards/pads/0", 6}}},
  };
  return cases;
}

struct GridPadStatesTest : GridRowsFixture, ::testing::WithParamInterface<std::size_t> {};

TEST_P(GridPadStatesTest, PadsShowTheirCodes) {
  // Every plug-in but "blue" is known here.
  for (const char* name : {"red", "grey", "green"}) {
    GeneratorAppeared e;
    e.item.name = name;
    bus.emit(e);
  }
  quiet([&] { tickOnce(); });
  const GridPadStateCase& c = gridPadStateCases()[GetParam()];
  c.setUp(*this);
  quiet([&] { tickOnce(); });
  for (const auto& [path, code] : c.codes)
    EXPECT_EQ(test::rigValue(tree, "compositor/decks/" + path + "/state"), float(code)) << c.name << ": " << path;
}

INSTANTIATE_TEST_SUITE_P(Cases, GridPadStatesTest, ::testing::Range<std::size_t>(0, gridPadStateCases().size()));

TEST_F(GridRowsFixture, TheActivePadsFollowTheActiveDeck) {
  tree.setFloat(gridAt("compositor/activeDeck"), 0.f);
  quiet([&] { tickOnce(); });
  EXPECT_EQ(test::rigValue(tree, "compositor/active/cards/grid/cells/1/0/state"), 6.f);
  // Not one plug-in is announced: nothing counts as missing yet.
  EXPECT_EQ(test::rigText(tree, "compositor/decks/0/cards/gridState"), "0 62211111\n1 61111111\n");
  tree.setFloat(gridAt("compositor/activeDeck"), 1.f);
  quiet([&] { tickOnce(); });
  EXPECT_EQ(test::rigValue(tree, "compositor/active/cards/grid/cells/1/0/state"), 0.f);
  EXPECT_EQ(test::rigValue(tree, "compositor/active/cards/pads/0/state"), 6.f);
}

TEST_F(GridRowsFixture, GridPadsPageAndPlay) {
  const auto pad = [this](const std::string& path) {
    quiet([&] {
      EXPECT_TRUE(tree.fire(gridAt("compositor/" + path))) << path;
      tickOnce();
    });
    return result();
  };
  EXPECT_EQ(pad("decks/0/cards/grid/right"), "Deck 1: pad window at row 1, column 1");
  for (int i = 0; i < 4; ++i) fire("cardAdd", {{"cardDeck", 0}, {"cardPos", -1}});
  EXPECT_EQ(pad("decks/0/cards/grid/right"), "Deck 1: pad window at row 1, column 5");
  EXPECT_EQ(pad("decks/0/cards/grid/right"), "Deck 1: pad window at row 1, column 5");
  EXPECT_EQ(pad("decks/0/cards/grid/down"), "Deck 1: pad window at row 1, column 5");
  EXPECT_EQ(pad("decks/0/cards/grid/left"), "Deck 1: pad window at row 1, column 1");

  EXPECT_EQ(pad("decks/0/cards/grid/cells/7/7/trigger"), "Deck 1: no cell under pad 8, 8");
  EXPECT_EQ(pad("decks/0/cards/grid/cells/1/1/preview"), "Deck 1 row 1, column " + std::to_string(id[1]) + ": previewed");
  EXPECT_EQ(pad("decks/0/cards/grid/cells/1/1/preview"), "Deck 1 row 1, column " + std::to_string(id[1]) + ": triggered");
  rowFadeDone(0, swapHead());
  EXPECT_EQ(plugin(0, 0), "green");
  // An empty cell's trigger pad stops its row.
  EXPECT_EQ(pad("decks/0/cards/grid/cells/1/3/trigger"), "Deck 1 row 1, empty: triggered");
  rowFadeDone(0, swapHead());
  EXPECT_EQ(plugin(0, 0), "");
  EXPECT_EQ(pad("decks/0/cards/grid/rows/0/clear"), "Deck 1 row 2, empty: triggered");
  EXPECT_EQ(pad("decks/0/cards/grid/columns/1/preview"), "Deck 1: previewing \u201cCard 2\u201d");
  EXPECT_EQ(pad("decks/0/cards/grid/columns/2/trigger"), "Deck 1: taking \u201cCard 3\u201d");

  tree.setFloat(gridAt("compositor/activeDeck"), 1.f);
  EXPECT_EQ(pad("active/cards/grid/up"), "Deck 2 is not a Grid deck");
  tree.setFloat(gridAt("compositor/activeDeck"), 2.f);
  EXPECT_EQ(pad("active/cards/grid/cells/0/0/trigger"), "no active deck");
}

TEST_F(GridRowsFixture, AfterAShowSwitchAGridPreviewKeepsOnlyWhatStillHolds) {
  const auto switched = [&] {
    return quiet([&] {
      bus.emit(ShowSwitched{});
      tickOnce();
    });
  };
  // A previewed column stays and is reported.
  fire("cardSelect", {{"cardDeck", 0}, {"cardPos", 1}});
  ASSERT_EQ(cards::previewId(tree, 0), id[1]) << result();
  auto [out, err] = switched();
  EXPECT_EQ(cards::previewId(tree, 0), id[1]);
  EXPECT_NE(out.find("Cards: Deck 1 previewing column " + std::to_string(id[1]) + " (0 slot(s) carried over)"),
            std::string::npos)
      << out;
  fire("cardSelect", {{"cardDeck", 0}, {"cardPos", -1}});
  ASSERT_FALSE(schema::hasPreviewSide(tree, 0));

  // A previewed cell, and row 1 staged for column 3 as a pre-roll leaves it.
  fire("cellPreview", {{"cardDeck", 0}, {"cardRow", 0}, {"cardColumn", float(id[1])}});
  ASSERT_EQ(cards::previewCellOf(tree, 0), std::make_pair(0, id[1])) << result();
  setPlugin(1, 1, "violet");
  cards::setSlotColumn(tree, 0, 1, 1, id[2]);
  switched();
  EXPECT_EQ(cards::previewCellOf(tree, 0), std::make_pair(0, id[1]));
  EXPECT_EQ(plugin(1, 0), "green");
  EXPECT_NE(cards::columnCell(tree, 0, id[2], 1).content.dump().find("violet"), std::string::npos)
      << "the staged row went back into its card";
  EXPECT_EQ(cards::slotColumn(tree, 0, 1, 1), -1);
  EXPECT_NE(plugin(1, 1), "violet");

  // The previewed cell's slot now plays another column: the cell goes, and so does the empty preview.
  cards::setSlotColumn(tree, 0, 0, 1, id[3]);
  switched();
  EXPECT_EQ(cards::previewCellOf(tree, 0).first, -1);
  EXPECT_NE(cards::columnCell(tree, 0, id[3], 0).content.dump().find("green"), std::string::npos);
  EXPECT_FALSE(schema::hasPreviewSide(tree, 0));
  EXPECT_FALSE(rowTaking(0));
}

}  // namespace
}  // namespace ovrak
