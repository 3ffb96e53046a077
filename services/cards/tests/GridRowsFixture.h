#pragma once
// A Grid deck on the catalog's services: the engine's row reports raised by
// hand, the tick run phase by phase at a beat position set by the test.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "ServicesRig.h"
#include "ovrak/EventBus.h"
#include "ovrak/Events.h"
#include "ovrak/SchemaPaths.h"
#include "ovrak/StateTree.h"
#include "ovrak/cards/CardRecord.h"
#include "ovrak/cards/Cards.h"
#include "ovrak/cards/GridRows.h"
#include "ovrak/cards/Looks.h"
#include "ovrak/schema/DeckDeclare.h"
#include "ovrak/schema/DeckQueries.h"
#include "ovrak/services/SwapLog.h"

namespace ovrak::test {

inline Path gridAt(const std::string& text) { return paths::parse(text); }

// Deck 0 is a Grid deck of 2 rows playing "red" and "grey" in its first
// column; column 2 holds "green" in row 0, column 3 "blue" in row 0. Deck 1
// stays a Layers deck.
struct GridRowsFixture : ::testing::Test, test::ServicesRig {
  double now = 1.0;
  double beats = 0.0;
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
    ctx.beats = beats;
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
  std::string result() const { return test::rigText(tree, "cards/result"); }
  bool resultOk() const { return test::rigValue(tree, "cards/resultOk") == 1.f; }
  bool rowTaking(int row) const { return cards::isRowTaking(tree, 0, row); }
};

}  // namespace ovrak::test
