// The Cards service on the catalog's services: commands fired through the
// tree, the engine's fade report raised by hand, the tick run phase by phase.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "ServicesRig.h"
#include "ovrak/Clipboard.h"
#include "ovrak/EventBus.h"
#include "ovrak/Events.h"
#include "ovrak/SchemaPaths.h"
#include "ovrak/StateTree.h"
#include "ovrak/TreeJson.h"
#include "ovrak/cards/CardRecord.h"
#include "ovrak/cards/Cards.h"
#include "ovrak/cards/Looks.h"
#include "ovrak/cards/Takes.h"
#include "ovrak/schema/DeckDeclare.h"
#include "ovrak/schema/DeckQueries.h"
#include "ovrak/services/SwapLog.h"

namespace ovrak {
namespace {

Path svcAt(const std::string& text) { return paths::parse(text); }

// Deck 0 (2 layers, "red" on air) and deck 1 live; deck 2 absent. Card 2 of
// deck 0 holds a look that plays "green".
struct CardsServiceFixture : ::testing::Test, test::ServicesRig {
  std::vector<int> swappedDecks;
  double now = 1.0;

  void SetUp() override {
    moreFactories = &installCardsService;
    std::string error;
    ASSERT_TRUE(start(
        [](StateTree& t) {
          for (int d = 0; d < 2; ++d) {
            schema::declareDeck(t, d, 2);
            t.setFloat(svcAt("compositor/decks/" + std::to_string(d) + "/live"), 1.f);
          }
        },
        &error))
        << error;
    tree.setText(svcAt("compositor/decks/0/layers/0/content/plugin"), "green");
    greenLook = cards::contentText(cards::captureContent(tree, 0, 0));
    tree.setText(svcAt("compositor/decks/0/layers/0/content/plugin"), "red");
    bus.subscribe<BanksSwapped>([this](const BanksSwapped& e) {
      // Subscribers see the banks swapped while the card fields still name the old card.
      swappedDecks.push_back(e.deck);
      EXPECT_EQ(test::rigText(tree, "compositor/decks/0/layers/0/content/plugin"), "green");
      EXPECT_EQ(cards::previewId(tree, e.deck), cards::readCard(tree, e.deck)[1].id);
    });
    quietTick();  // seeds the decks' cards
    tree.setText(cards::cardKeyPath(0, 1, "state"), greenLook);
  }

  void quietTick() {
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    tickOnce();
    testing::internal::GetCapturedStdout();
    testing::internal::GetCapturedStderr();
  }
  void tickOnce() {
    now += 0.02;
    ServiceCtx ctx{&tree, &bus, now, 0.02f, &commands};
    for (int phase : {phaseCommands, phaseStructure, phaseMirrors}) {
      registry.runPhase(phase, ctx);
      if (phase == phaseStructure) history.tick(tree, 0, now);
    }
  }
  // Fires a cards command with its arguments; the lines printed on each stream.
  std::pair<std::string, std::string> fire(const std::string& command, std::vector<std::pair<std::string, float>> args) {
    for (const auto& [key, v] : args) EXPECT_TRUE(tree.setFloat(svcAt("cards/commands/" + key), v)) << key;
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    EXPECT_TRUE(tree.fire(svcAt("cards/commands/" + command))) << command;
    tickOnce();
    std::string err = testing::internal::GetCapturedStderr();
    return {testing::internal::GetCapturedStdout(), err};
  }
  std::string result() const { return test::rigText(tree, "cards/result"); }
  bool resultOk() const { return test::rigValue(tree, "cards/resultOk") == 1.f; }
  std::string listJson(int deck) const {
    return treejson::nodeJsonAt(tree, schema::cardsListPath(deck)).dump();
  }

  std::string greenLook;
};

TEST_F(CardsServiceFixture, TheFirstTickSeedsEveryLiveDeckWithCardOneOnAir) {
  for (int d = 0; d < 2; ++d) {
    const std::vector<cards::CardRecord> list = cards::readCard(tree, d);
    ASSERT_EQ(list.size(), 8u);
    EXPECT_EQ(cards::onAirId(tree, d), list[0].id);
    EXPECT_EQ(list[3].name, "Card 4");
  }
  EXPECT_FALSE(tree.findNode(schema::cardsListPath(2)) && !cards::readCard(tree, 2).empty());
}

TEST_F(CardsServiceFixture, ATakeSwapsTheBanksAfterTheFadeAndUndoPutsTheOldCardBack) {
  const int id2 = cards::readCard(tree, 0)[1].id;
  fire("cardSelect", {{"cardDeck", 0}, {"cardPos", 1}});
  EXPECT_EQ(result(), "Deck 1: previewing \u201cCard 2\u201d");
  EXPECT_TRUE(schema::hasPreviewSide(tree, 0));
  EXPECT_EQ(test::rigText(tree, "compositor/decks/0/preview/layers/0/content/plugin"), "green");
  EXPECT_EQ(cards::previewId(tree, 0), id2);
  EXPECT_EQ(cards::readCard(tree, 0)[1].state, "");  // the preview bank holds the look now

  const float serial = test::rigValue(tree, "compositor/decks/0/cards/fade/armSerial");
  auto [out, err] = fire("cardTake", {{"cardDeck", 0}});
  EXPECT_EQ(result(), "Deck 1: taking \u201cCard 2\u201d");
  EXPECT_EQ(out, "Cards: Deck 1: taking \u201cCard 2\u201d\n");
  EXPECT_EQ(test::rigValue(tree, "compositor/decks/0/cards/fade/taking"), 1.f);
  EXPECT_EQ(test::rigValue(tree, "compositor/decks/0/cards/fade/armSerial"), serial + 1.f);

  // Ticks without the engine's report change nothing.
  quietTick();
  EXPECT_TRUE(swappedDecks.empty());

  testing::internal::CaptureStdout();
  bus.emit(CardFadeDone{0});
  tickOnce();
  out = testing::internal::GetCapturedStdout();
  EXPECT_EQ(swappedDecks, std::vector<int>{0});
  EXPECT_NE(out.find("Cards: deck 1 took card 2 (bank op "), std::string::npos) << out;
  EXPECT_EQ(result(), "Deck 1: \u201cCard 2\u201d is on air");
  EXPECT_TRUE(resultOk());
  EXPECT_EQ(test::rigText(tree, "compositor/decks/0/layers/0/content/plugin"), "green");
  EXPECT_EQ(cards::onAirId(tree, 0), id2);
  EXPECT_EQ(cards::previewId(tree, 0), -1);
  EXPECT_EQ(test::rigValue(tree, "compositor/decks/0/card"), 1.f);
  EXPECT_EQ(test::rigValue(tree, "compositor/decks/0/cardSelect"), 1.f);
  EXPECT_EQ(test::rigValue(tree, "compositor/decks/0/cards/fade/taking"), 0.f);
  EXPECT_FALSE(schema::hasPreviewSide(tree, 0));
  const deck::SwapLog log = deck::SwapLog::read(tree);
  const deck::SwapOp& last = log.entries[static_cast<std::size_t>(log.head % deck::SwapLog::kRing)];
  EXPECT_EQ(last.kind, deck::SwapKind::BankSwap);
  EXPECT_NE(out.find("(bank op " + std::to_string(last.serial) + ")"), std::string::npos) << out;
  // The card that left air keeps the look it had there.
  const cards::Json left = cards::parseContent(cards::readCard(tree, 0)[0].state);
  EXPECT_NE(left.dump().find("red"), std::string::npos);

  // Later ticks take nothing for the service's own writes of "card" and "cardSelect".
  quietTick();
  EXPECT_EQ(swappedDecks.size(), 1u);

  ASSERT_TRUE(history.undo(tree));
  quietTick();
  EXPECT_EQ(test::rigText(tree, "compositor/decks/0/layers/0/content/plugin"), "red");
  EXPECT_NE(cards::onAirId(tree, 0), id2);
  EXPECT_EQ(test::rigValue(tree, "compositor/decks/0/cards/fade/taking"), 0.f);
  EXPECT_EQ(swappedDecks.size(), 1u);
}

TEST_F(CardsServiceFixture, TakingAgainBeforeTheFadeEndsCancelsAndKeepsThePreview) {
  fire("cardSelect", {{"cardDeck", 0}, {"cardPos", 1}});
  fire("cardTake", {{"cardDeck", 0}});
  fire("cardTake", {{"cardDeck", 0}});
  EXPECT_EQ(result(), "Deck 1: Take cancelled");
  EXPECT_TRUE(resultOk());
  EXPECT_EQ(test::rigValue(tree, "compositor/decks/0/cards/fade/taking"), 0.f);
  EXPECT_TRUE(schema::hasPreviewSide(tree, 0));
  // A report for the cancelled Take completes nothing.
  bus.emit(CardFadeDone{0});
  quietTick();
  EXPECT_TRUE(swappedDecks.empty());
  EXPECT_TRUE(schema::hasPreviewSide(tree, 0));
}

TEST_F(CardsServiceFixture, RefusalsAreWordedAndLeaveTheCardListAlone) {
  struct Case {
    const char* command;
    std::vector<std::pair<std::string, float>> args;
    const char* text;
  };
  const std::vector<Case> cases = {
      {"cardTake", {{"cardDeck", 0}}, "Deck 1: no card is selected \u2014 select one to take it"},
      {"cardTake", {{"cardDeck", 5}}, "Deck 6 does not exist"},
      {"cardTrigger", {{"cardDeck", 0}, {"cardColumn", 999}}, "Deck 1 has no card 999"},
      {"cardSelect", {{"cardDeck", 2}, {"cardPos", 1}}, "Deck 3 does not exist"},
      {"deckMode", {{"cardDeck", 0}, {"cardMode", 0}}, "Deck 1 is already Layers"},
  };
  for (const Case& c : cases) {
    const std::string before0 = listJson(0), before1 = listJson(1);
    const auto [out, err] = fire(c.command, c.args);
    EXPECT_EQ(result(), c.text) << c.command;
    EXPECT_EQ(listJson(0), before0) << c.command;
    EXPECT_EQ(listJson(1), before1) << c.command;
    const bool ok = resultOk();
    EXPECT_NE((ok ? out : err).find(std::string("Cards: ") + c.text), std::string::npos) << c.command;
  }
  // The one "refusal" that is a success: the mode is already the asked one.
  EXPECT_TRUE(resultOk());
}

TEST_F(CardsServiceFixture, SelectingNothingOrTheCardOnAirDropsThePreview) {
  for (float pos : {-1.f, 0.f, 200000.f}) {
    fire("cardSelect", {{"cardDeck", 0}, {"cardPos", 2}});
    ASSERT_TRUE(schema::hasPreviewSide(tree, 0));
    fire("cardSelect", {{"cardDeck", 0}, {"cardPos", pos}});
    EXPECT_EQ(result(), "Deck 1: no preview") << pos;
    EXPECT_TRUE(resultOk());
    EXPECT_FALSE(schema::hasPreviewSide(tree, 0)) << pos;
    EXPECT_EQ(cards::previewId(tree, 0), -1);
    // The previewed card got its look back from the preview bank.
    EXPECT_TRUE(cards::isFilledCard(cards::parseContent(cards::readCard(tree, 0)[2].state))) << pos;
  }
}

TEST_F(CardsServiceFixture, TriggeringACardByIdPreviewsAndTakesIt) {
  const std::vector<cards::CardRecord> list = cards::readCard(tree, 0);
  fire("cardTrigger", {{"cardDeck", 0}, {"cardColumn", float(list[0].id)}});
  EXPECT_EQ(result(), "Deck 1: \u201cCard 1\u201d is on air");
  fire("cardTrigger", {{"cardDeck", 0}, {"cardColumn", float(list[1].id)}});
  EXPECT_EQ(result(), "Deck 1: taking \u201cCard 2\u201d");
  EXPECT_EQ(cards::previewId(tree, 0), list[1].id);
  fire("cardTrigger", {{"cardDeck", 0}, {"cardColumn", float(list[1].id)}});
  EXPECT_EQ(result(), "Deck 1: \u201cCard 2\u201d is already on its way");
}

TEST_F(CardsServiceFixture, OutsideWritesOfCardAreActedOnFromTheSecondTick) {
  // Written before the service has seen the deck again: only recorded.
  bus.emit(ShowSwitched{});
  tree.setFloat(svcAt("compositor/decks/0/card"), 1.f);
  quietTick();
  EXPECT_FALSE(schema::hasPreviewSide(tree, 0));
  EXPECT_EQ(test::rigValue(tree, "compositor/decks/0/cards/fade/taking"), 0.f);

  // A later write moves the deck to that card: preview and Take.
  tree.setFloat(svcAt("compositor/decks/0/card"), 2.f);
  quietTick();
  EXPECT_EQ(cards::previewId(tree, 0), cards::readCard(tree, 0)[2].id);
  EXPECT_EQ(test::rigValue(tree, "compositor/decks/0/cards/fade/taking"), 1.f);

  // An outside write of cardSelect previews without taking.
  tree.setFloat(svcAt("compositor/decks/0/cardSelect"), 3.f);
  quietTick();
  EXPECT_EQ(cards::previewId(tree, 0), cards::readCard(tree, 0)[3].id);
  EXPECT_EQ(test::rigValue(tree, "compositor/decks/0/cards/fade/taking"), 0.f);
}

TEST_F(CardsServiceFixture, RenameRemoveAndMoveAnswerAsTheCardsGo) {
  const std::vector<cards::CardRecord> start = cards::readCard(tree, 0);
  tree.setText(svcAt("cards/commands/cardName"), "Dawn");
  fire("cardRename", {{"cardDeck", 0}, {"cardPos", 2}});
  EXPECT_EQ(result(), "renamed card 2 of Deck 1 to \u201cDawn\u201d");
  tree.setText(svcAt("cards/commands/cardName"), "");
  fire("cardRename", {{"cardDeck", 0}, {"cardPos", 2}});
  EXPECT_EQ(result(), "a card needs a name");

  fire("cardMove", {{"cardDeck", 0}, {"cardPos", 2}, {"cardToPos", 99999}});
  EXPECT_EQ(result(), "moved card 2 of Deck 1 to 7");
  EXPECT_EQ(cards::readCard(tree, 0)[7].id, start[2].id);
  fire("cardMove", {{"cardDeck", 0}, {"cardPos", 7}, {"cardToPos", -1}});
  EXPECT_EQ(result(), "moved card 7 of Deck 1 to 0");
  EXPECT_EQ(cards::readCard(tree, 0)[0].name, "Dawn");

  // The previewed card's preview closes first; the on-air card goes while the deck plays on.
  fire("cardSelect", {{"cardDeck", 0}, {"cardPos", 0}});
  ASSERT_TRUE(schema::hasPreviewSide(tree, 0));
  fire("cardRemove", {{"cardDeck", 0}, {"cardPos", 0}});
  EXPECT_EQ(result(), "removed \u201cDawn\u201d from Deck 1");
  EXPECT_FALSE(schema::hasPreviewSide(tree, 0));
  const int onAir = cards::indexOfCard(cards::readCard(tree, 0), cards::onAirId(tree, 0));
  fire("cardRemove", {{"cardDeck", 0}, {"cardPos", float(onAir)}});
  EXPECT_EQ(result(), "removed \u201cCard 1\u201d from Deck 1 (it was on air; the deck plays on)");
  EXPECT_EQ(test::rigText(tree, "compositor/decks/0/layers/0/content/plugin"), "red");
  EXPECT_EQ(cards::readCard(tree, 0).size(), 6u);

  const std::string before = listJson(0);
  tree.setText(svcAt("cards/commands/cardInShow"), "elsewhere");
  fire("cardRemove", {{"cardDeck", 0}, {"cardPos", 1}});
  EXPECT_EQ(result(),
            "cannot remove a card in show elsewhere \u2014 only the active show's cards can be changed");
  fire("cardRemove", {{"cardDeck", 0}, {"cardPos", -1}});
  tree.setText(svcAt("cards/commands/cardInShow"), "");
  fire("cardRemove", {{"cardDeck", 0}, {"cardPos", -1}});
  EXPECT_EQ(result(), "Deck 1 has no card at position -1");
  EXPECT_EQ(listJson(0), before);
}

TEST_F(CardsServiceFixture, ATickWithNothingChangedWritesNothing) {
  fire("cardSelect", {{"cardDeck", 0}, {"cardPos", 1}});
  quietTick();
  const std::uint64_t settled = tree.version;
  for (int i = 0; i < 3; ++i) quietTick();
  EXPECT_EQ(tree.version, settled);
  // A change under a deck is looked at on the next tick.
  tree.setFloat(svcAt("compositor/decks/0/cardSelect"), 3.f);
  quietTick();
  EXPECT_EQ(cards::previewId(tree, 0), cards::readCard(tree, 0)[3].id);
}

TEST_F(CardsServiceFixture, FadeReportsOutsideTheDecksAndRowsAreIgnored) {
  for (int d : {-1, 8}) bus.emit(CardFadeDone{d});
  bus.emit(RowFadeDone{0, 16, 3});
  bus.emit(RowFadeDone{9, 0, 3});
  auto* svc = static_cast<Cards*>(registry.services[4].get());
  ASSERT_EQ(svc->name, "cards");
  for (int d = 0; d < 8; ++d) {
    EXPECT_FALSE(svc->fadeDone(d));
    for (int r = 0; r < 16; ++r) EXPECT_EQ(svc->rowDoneOp(d, r), -1);
  }
  // A negative serial lifts -1 to 0; a smaller later one keeps the higher.
  bus.emit(RowFadeDone{3, 2, -5});
  EXPECT_EQ(svc->rowDoneOp(3, 2), 0);
  bus.emit(RowFadeDone{3, 2, 7});
  bus.emit(RowFadeDone{3, 2, 4});
  EXPECT_EQ(svc->rowDoneOp(3, 2), 7);
}

TEST_F(CardsServiceFixture, AnImportThatDoesNotReadChangesNoCardList) {
  const std::string folder = ::testing::TempDir() + "cards-import-" + std::to_string(::getpid());
  std::filesystem::create_directories(folder + "/a-folder");
  std::ofstream(folder + "/truncated.json") << "{\"formatVersion\": 1, \"card\": {\"name\": ";
  std::ofstream(folder + "/other.json") << "{\"formatVersion\": 1, \"show\": {}}";
  tree.setText(svcAt("cards/commands/cardCreated"), "earlier");
  for (const std::string& path : {std::string(), folder + "/missing.json", folder + "/truncated.json",
                                 folder + "/other.json", folder + "/a-folder"}) {
    const std::string before = listJson(1);
    tree.setText(svcAt("cards/commands/cardPath"), path);
    fire("cardImport", {{"cardDeck", 1}});
    EXPECT_FALSE(resultOk()) << path;
    EXPECT_EQ(result().rfind("import refused: ", 0), 0u) << result();
    EXPECT_EQ(listJson(1), before) << path;
    EXPECT_EQ(test::rigText(tree, "cards/commands/cardCreated"), "") << path;
    EXPECT_EQ(test::rigText(tree, "cards/imported"), "") << path;
  }
  std::filesystem::remove_all(folder);
}

TEST_F(CardsServiceFixture, AnExportedCardComesBackWithItsLookAndSettings) {
  const std::string file = ::testing::TempDir() + "cards-export-" + std::to_string(::getpid()) + ".json";
  tree.setFloat(cards::cardKeyPath(0, 1, "transition"), 1.f);
  tree.setFloat(cards::cardKeyPath(0, 1, "fadeSec"), 2.5f);
  tree.setText(svcAt("cards/commands/cardPath"), file);
  fire("cardExport", {{"cardDeck", 0}, {"cardPos", 1}});
  EXPECT_EQ(result(), "exported \u201cCard 2\u201d of Deck 1 to " + file);
  fire("cardImport", {{"cardDeck", 1}});
  EXPECT_EQ(result(), "imported \u201cCard 2\u201d into Deck 2 at 8");
  const cards::CardRecord back = cards::readCard(tree, 1)[8];
  EXPECT_EQ(back.transition, 1);
  EXPECT_FLOAT_EQ(back.fadeSec, 2.5f);
  EXPECT_EQ(cards::contentText(cards::parseContent(back.state)), greenLook);
  // A position outside the list is refused before anything is written.
  tree.setText(svcAt("cards/commands/cardPath"), file + ".not");
  fire("cardExport", {{"cardDeck", 0}, {"cardPos", 200000}});
  EXPECT_EQ(result(), "Deck 1 has no card at position 200000");
  EXPECT_FALSE(std::filesystem::exists(file + ".not"));
  std::filesystem::remove(file);
}

TEST_F(CardsServiceFixture, RefusalsOfTheCreatingAndClipboardCommandsAreWordedAndChangeNoList) {
  // Deck 1 becomes a Grid deck; a card of deck 0 waits on the clipboard unless a case clears it.
  fire("deckMode", {{"cardDeck", 1}, {"cardMode", 2}});
  ASSERT_TRUE(resultOk()) << result();
  fire("cardClip", {{"cardFromDeck", 0}, {"cardFromPos", 1}});
  ASSERT_EQ(clipboard.kind, Clipboard::card);
  const nlohmann::json cardPayload = clipboard.payload;
  struct Case {
    const char* command;
    std::vector<std::pair<std::string, float>> args;
    std::vector<std::pair<std::string, std::string>> texts;
    int clipKind;  // what the clipboard holds for the case: 5 the card, 7 cells, -5 a card that does not read
    const char* text;
    bool writesCreated;
  };
  const std::vector<Case> cases = {
      {"cardAdd", {{"cardDeck", 2}}, {}, 5, "Deck 3 does not exist", true},
      {"cardAdd", {{"cardDeck", 0}}, {{"cardInShow", "elsewhere"}}, 5,
       "cannot add a card in show elsewhere \u2014 only the active show's cards can be changed", false},
      {"cardDuplicate", {{"cardDeck", 0}, {"cardPos", 200000}}, {}, 5, "Deck 1 has no card at position 200000", true},
      {"cardDuplicate", {{"cardDeck", 1}, {"cardPos", 0}}, {}, 5,
       "Deck 2: duplicating a card on a Grid deck is not built yet", true},
      {"cardClip", {{"cardFromDeck", 0}, {"cardFromPos", 50}}, {}, 5, "Deck 1 has no card at position 50", false},
      {"cardClip", {{"cardFromDeck", 2}}, {}, 5, "Deck 3 does not exist", false},
      {"cardCopy", {{"cardToDeck", 0}}, {{"cardFromShow", "nosuch"}}, 5, "copy refused: show nosuch: no show store",
       true},
      {"cardCopy", {{"cardFromDeck", 0}, {"cardToDeck", 2}}, {}, 5, "Deck 3 does not exist", true},
      {"cardCopy", {{"cardFromDeck", 0}, {"cardToDeck", 1}}, {}, 5,
       "Deck 2: copying a card on a Grid deck is not built yet", true},
      {"cardPaste", {{"cardDeck", 0}, {"cardPos", 2}}, {}, 7, "paste refused: the clipboard holds no card", false},
      {"cardPaste", {{"cardDeck", 0}, {"cardPos", 2}}, {}, -5, "paste refused: the clipboard holds no card", false},
      {"cardPaste", {{"cardDeck", 0}, {"cardPos", 0}}, {}, 5,
       "Deck 1: \u201cCard 1\u201d is on air \u2014 it cannot be replaced while it plays", false},
      {"cardPaste", {{"cardDeck", 0}, {"cardPos", 8}}, {}, 5, "Deck 1 has no card at position 8", false},
      {"cardPasteNew", {{"cardDeck", 0}}, {}, 0, "paste refused: the clipboard holds no card", true},
      {"cardPasteNew", {{"cardDeck", 0}}, {}, -5, "paste refused: the clipboard holds no card", true},
      {"cardPasteNew", {{"cardDeck", 2}}, {}, 5, "Deck 3 does not exist", true},
      {"cardPasteNew", {{"cardDeck", 1}}, {}, 5, "Deck 2: pasting a card on a Grid deck is not built yet", true},
  };
  for (const Case& c : cases) {
    std::string label = "x";
    nlohmann::json payload = c.clipKind == 7    ? nlohmann::json{{"cells", nlohmann::json::array()}}
                             : c.clipKind == -5 ? nlohmann::json{{"formatVersion", 1}, {"kind", "show"}}
                                                : cardPayload;
    clipboard.put(c.clipKind < 0 ? -c.clipKind : c.clipKind, label, payload, 1);
    for (const auto& [key, v] : c.texts) tree.setText(svcAt("cards/commands/" + key), v);
    tree.setText(svcAt("cards/commands/cardCreated"), "earlier");
    const std::uint64_t clip = clipboard.generation;
    const std::string before0 = listJson(0), before1 = listJson(1);
    const auto [out, err] = fire(c.command, c.args);
    EXPECT_EQ(result(), c.text) << c.command;
    EXPECT_FALSE(resultOk()) << c.command;
    EXPECT_NE(err.find(std::string("Cards: ") + c.text), std::string::npos) << c.command << ": " << err;
    EXPECT_EQ(listJson(0), before0) << c.command;
    EXPECT_EQ(listJson(1), before1) << c.command;
    EXPECT_EQ(clipboard.generation, clip) << c.command;
    EXPECT_EQ(test::rigText(tree, "cards/commands/cardCreated"), c.writesCreated ? "" : "earlier") << c.command;
    for (const auto& [key, v] : c.texts) tree.setText(svcAt("cards/commands/" + key), "");
  }

  // The previewed card cannot be pasted over while its Take is in flight.
  std::string label = "card";
  nlohmann::json payload = cardPayload;
  clipboard.put(Clipboard::card, label, payload, 1);
  fire("cardSelect", {{"cardDeck", 0}, {"cardPos", 3}});
  fire("cardTake", {{"cardDeck", 0}});
  const std::string before = listJson(0);
  fire("cardPaste", {{"cardDeck", 0}, {"cardPos", 3}});
  EXPECT_EQ(result(), "Deck 1: a Take of that card is in flight");
  EXPECT_EQ(listJson(0), before);
}

TEST_F(CardsServiceFixture, AddedCardsAreBlankAndTakeTheNextIds) {
  const std::vector<cards::CardRecord> start = cards::readCard(tree, 0);
  fire("cardAdd", {{"cardDeck", 0}, {"cardPos", 200000}});
  EXPECT_EQ(result(), "added \u201cCard 9\u201d to Deck 1 at 8");
  EXPECT_EQ(test::rigText(tree, "cards/commands/cardCreated"), "8");
  const cards::CardRecord added = cards::readCard(tree, 0)[8];
  EXPECT_EQ(added.state, "{\"blank\":true}");

  tree.setText(svcAt("cards/commands/cardName"), "Dusk");
  fire("cardAdd", {{"cardDeck", 0}, {"cardPos", 0}});
  EXPECT_EQ(result(), "added \u201cDusk\u201d to Deck 1 at 0");
  // The card on air moved down one place; the deck still names it.
  EXPECT_EQ(test::rigValue(tree, "compositor/decks/0/card"), 1.f);
  EXPECT_EQ(cards::onAirId(tree, 0), start[0].id);
  fire("cardAdd", {{"cardDeck", 0}, {"cardPos", -1}});
  EXPECT_EQ(cards::readCard(tree, 0)[10].id, added.id + 2);
}

TEST_F(CardsServiceFixture, AClippedCardPastesAsANewCardAndOverACardWithItsLookAndSettings) {
  tree.setFloat(cards::cardKeyPath(0, 1, "transition"), 2.f);
  tree.setFloat(cards::cardKeyPath(0, 1, "fadeSec"), 3.f);
  tree.setText(cards::cardKeyPath(0, 1, "extras"), "{\"led\":1}");
  fire("cardClip", {{"cardFromDeck", 0}, {"cardFromPos", 1}});
  EXPECT_EQ(result(), "copied \u201cCard 2\u201d to the clipboard");
  EXPECT_EQ(clipboard.label, "Card 2 \u00b7 Card 2");
  EXPECT_EQ(clipboard.count, 1);

  fire("cardPasteNew", {{"cardDeck", 1}, {"cardPos", -1}});
  EXPECT_EQ(result(), "pasted \u201cCard 2\u201d into Deck 2 at 8");
  EXPECT_EQ(test::rigText(tree, "cards/commands/cardCreated"), "8");
  const cards::CardRecord pasted = cards::readCard(tree, 1)[8];
  EXPECT_EQ(cards::contentText(cards::parseContent(pasted.state)), greenLook);
  EXPECT_EQ(pasted.transition, 2);
  EXPECT_FLOAT_EQ(pasted.fadeSec, 3.f);
  EXPECT_EQ(pasted.extras, "");
  EXPECT_EQ(pasted.name, "Card 2");

  // Over a card: its id, follow and cells stay; the clipboard's name and look come in.
  tree.setFloat(cards::cardAutoKeyPath(1, 4, "follow"), 2.f);
  const std::vector<cards::CardRecord> before = cards::readCard(tree, 1);
  fire("cardPaste", {{"cardDeck", 1}, {"cardPos", 4}});
  EXPECT_EQ(result(), "replaced \u201cCard 5\u201d in Deck 2 with \u201cCard 2\u201d");
  const cards::CardRecord over = cards::readCard(tree, 1)[4];
  EXPECT_EQ(over.id, before[4].id);
  EXPECT_EQ(over.follow, 2);
  EXPECT_EQ(over.name, "Card 2");
  EXPECT_EQ(cards::contentText(cards::parseContent(over.state)), greenLook);

  // A paste over the previewed card shows the new look in the preview.
  fire("cardSelect", {{"cardDeck", 0}, {"cardPos", 3}});
  fire("cardPaste", {{"cardDeck", 0}, {"cardPos", 3}});
  EXPECT_TRUE(resultOk()) << result();
  EXPECT_EQ(cards::previewId(tree, 0), cards::readCard(tree, 0)[3].id);
  EXPECT_EQ(test::rigText(tree, "compositor/decks/0/preview/layers/0/content/plugin"), "green");
}

TEST_F(CardsServiceFixture, CopiesAndDuplicatesCarryTheLookAsItPlaysNow) {
  tree.setFloat(cards::cardAutoKeyPath(0, 1, "follow"), 3.f);
  fire("cardCopy", {{"cardFromDeck", 0}, {"cardFromPos", 1}, {"cardToDeck", 0}, {"cardToPos", 0}});
  EXPECT_EQ(result(), "copied \u201cCard 2\u201d to Deck 1 at 0");
  EXPECT_EQ(test::rigText(tree, "cards/commands/cardCreated"), "0");
  EXPECT_EQ(cards::readCard(tree, 0)[0].follow, 3);
  fire("cardCopy", {{"cardFromDeck", 0}, {"cardFromPos", 2}, {"cardToDeck", 1}, {"cardToPos", -1}});
  EXPECT_EQ(result(), "copied \u201cCard 2\u201d to Deck 2 at 8");
  const cards::CardRecord across = cards::readCard(tree, 1)[8];
  EXPECT_EQ(across.follow, -1);
  EXPECT_EQ(cards::contentText(cards::parseContent(across.state)), greenLook);

  // The card on air (now at 1) is duplicated with the look it plays, not the one it stored.
  tree.setText(cards::cardKeyPath(0, 1, "state"), greenLook);
  fire("cardDuplicate", {{"cardDeck", 0}, {"cardPos", 1}});
  EXPECT_EQ(result(), "duplicated \u201cCard 1\u201d as \u201cCard 1 copy\u201d");
  EXPECT_EQ(test::rigText(tree, "cards/commands/cardCreated"), "2");
  const cards::CardRecord copy = cards::readCard(tree, 0)[2];
  EXPECT_NE(copy.state.find("red"), std::string::npos) << copy.state;
  EXPECT_EQ(copy.extras, "");
  EXPECT_EQ(copy.thumbStamp, 0);
}

TEST(CardsTakeTiming, TransitionAndSecondsOfATake) {
  struct Case {
    int cardTransition;
    float cardFade;
    int deckTransition;
    float deckFade;
    int index;
    float seconds;
  };
  const Case cases[] = {
      {2, 12.f, 0, 1.f, 1, 10.f},  {0, -1.f, 0, 2.5f, 0, 2.5f}, {7, -1.f, 0, 1.f, 1, 1.f},
      {0, -1.f, -3, 1.f, 0, 1.f}, {0, -1.f, 1, -4.f, 1, 0.f},  {1, 0.5f, 1, 3.f, 0, 0.5f},
  };
  for (const Case& c : cases) {
    cards::CardRecord card;
    card.transition = c.cardTransition;
    card.fadeSec = c.cardFade;
    const auto [index, seconds] = cards::transitionOf(card, c.deckTransition, c.deckFade);
    EXPECT_EQ(index, c.index) << c.cardTransition << " " << c.deckTransition;
    EXPECT_FLOAT_EQ(seconds, c.seconds) << c.cardFade << " " << c.deckFade;
  }
}

TEST(CardsTakeTiming, ArmingWrapsTheSerialAndKeepsTaking) {
  StateTree t;
  schema::declareCompositor(t);
  schema::declareDeck(t, 0, 1);
  const Path serial = svcAt("compositor/decks/0/cards/fade/armSerial");
  t.setFloat(serial, 1048575.f);
  cards::armDeckTake(t, 0, 1, 1.f);
  EXPECT_EQ(test::rigValue(t, "compositor/decks/0/cards/fade/armSerial"), 0.f);
  cards::armDeckTake(t, 0, 1, 1.f);
  EXPECT_EQ(test::rigValue(t, "compositor/decks/0/cards/fade/armSerial"), 1.f);
  EXPECT_EQ(test::rigValue(t, "compositor/decks/0/cards/fade/taking"), 1.f);
  // A deck without its fade node cannot be armed: nothing is written.
  StateTree bare;
  bare.ensureProp(svcAt("compositor/decks/0/preview/transition"), PropType::Float);
  cards::armDeckTake(bare, 0, 1, 1.f);
  EXPECT_EQ(test::rigValue(bare, "compositor/decks/0/preview/transition"), 0.f);
  EXPECT_FALSE(bare.findNode(schema::deckCardsPath(0)));
}

}  // namespace
}  // namespace ovrak
