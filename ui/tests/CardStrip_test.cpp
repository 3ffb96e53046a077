// The card strip and Take panel: readers and payload rules by tables, the
// gestures in whole headless shell frames, checked by their outbox records.
#include <gtest/gtest.h>

#include <cstring>
#include <variant>

#include <imgui_internal.h>

#include "ControlHarness.h"
#include "OutboxReaders.h"
#include "ShownTooltip.h"
#include "ShellHarness.h"
#include "ovrak/SchemaPaths.h"
#include "ovrak/schema/BridgePaths.h"
#include "ovrak/schema/DeckDeclare.h"
#include "ovrak/schema/DeckQueries.h"
#include "ovrak/schema/UiLayout.h"
#include "ovrak/ui/CardStrip.h"
#include "ovrak/ui/DeckPanel.h"
#include "ovrak/ui/Theme.h"

namespace ovrak::ui {
namespace {

using test::OutboxFire;
using test::outboxFires;
using test::outboxSetFloat;

void csSet(StateTree& t, const std::string& path, float v, PropType type = PropType::Int) {
  t.ensureProp(paths::parse(path), type).fval = v;
}

// Cards as the Cards service lists them: ids 11, 12, ...
void csDeclareCards(StateTree& t, int deck, const std::vector<std::string>& names) {
  const std::string base = "compositor/decks/" + std::to_string(deck) + "/cards/";
  for (std::size_t i = 0; i < names.size(); ++i) {
    const std::string c = base + "list/" + std::to_string(i) + "/";
    csSet(t, c + "id", float(11 + i));
    t.ensureProp(paths::parse(c + "name"), PropType::Text).sval = names[i];
    csSet(t, c + "thumbStamp", 0.f);
    csSet(t, c + "pinned", 0.f, PropType::Bool);
    csSet(t, c + "transition", 0.f);
    csSet(t, c + "fadeSec", -1.f, PropType::Float);
  }
}

TEST(CardStripState, ReadsTheListUpToTheFirstGapWithItsMarks) {
  StateTree t;
  EXPECT_TRUE(cardStripState(t, 0).empty());
  EXPECT_TRUE(cardStripState(t, 9).empty());
  csDeclareCards(t, 0, {"Intro", "Drop", "Outro"});
  csSet(t, "compositor/decks/0/cards/list/4/id", 99.f);  // after a gap: not listed
  csSet(t, "compositor/decks/0/cards/onAirId", 11.f);
  csSet(t, "compositor/decks/0/cards/previewId", 13.f);
  csSet(t, "compositor/decks/0/cards/list/2/pinned", 1.f, PropType::Bool);
  csSet(t, "compositor/decks/0/cards/list/1/thumbStamp", 6.6f);
  const std::vector<CardStripEntry> e = cardStripState(t, 0);
  ASSERT_EQ(e.size(), 3u);
  EXPECT_TRUE(e[0].onAir && !e[0].previewing);
  EXPECT_TRUE(!e[2].onAir && e[2].previewing && e[2].pinned);
  EXPECT_EQ(e[1].thumbStamp, 7);
  EXPECT_EQ(previewedCardName(e), "Outro");
  // A preview id of -1 marks nothing, even for a card whose id is missing (-1 is never an id).
  csSet(t, "compositor/decks/0/cards/previewId", -1.f);
  EXPECT_EQ(previewedCardName(cardStripState(t, 0)), "");
}

TEST(CardStripState, SmallReadersFallBackOnMissingValues) {
  StateTree t;
  EXPECT_EQ(cardSelectOf(t, 0), -1);
  EXPECT_FALSE(isTakeInFlight(t, 0));
  EXPECT_EQ(cardFadeMix(t, 0), 0.f);
  EXPECT_FALSE(cardStripOnTop(t, 0));
  csSet(t, "compositor/decks/2/cardSelect", 2.6f);
  csSet(t, "compositor/decks/2/cards/fade/taking", 0.5f, PropType::Float);
  csSet(t, "compositor/decks/2/cards/fade/mix", 1.7f, PropType::Float);
  csSet(t, "ui/deckCards/2/strip", 1.f);
  EXPECT_EQ(cardSelectOf(t, 2), 3);
  EXPECT_TRUE(isTakeInFlight(t, 2));
  EXPECT_EQ(cardFadeMix(t, 2), 1.f);
  EXPECT_TRUE(cardStripOnTop(t, 2));
  EXPECT_FALSE(isTakeInFlight(t, 8));
}

TEST(CardStripState, DeckLabelsAndExportNames) {
  StateTree t;
  struct Case {
    const char* name;
    const char* label;
  } cases[] = {{nullptr, "Deck 2"}, {"", "Deck 2"}, {"Deck 2", "Deck 2"}, {"Deck 1", "Deck 2 \xC2\xB7 Deck 1"},
               {"Bass", "Deck 2 \xC2\xB7 Bass"}};
  for (const Case& c : cases) {
    if (c.name) t.ensureProp(paths::parse("compositor/decks/1/name"), PropType::Text).sval = c.name;
    EXPECT_EQ(deckMenuLabel(t, 1), c.label) << (c.name ? c.name : "(missing)");
  }
  EXPECT_EQ(cardExportFileName(""), "card.json");
  EXPECT_EQ(cardExportFileName("a/b:c\\d"), "a-b-c-d.json");
  EXPECT_EQ(cardPickerKey(3), "deckCards3");
}

TEST(CardStripState, CardPayloadIsTakenOnlyWhole) {
  CardDragPayload good{};
  std::snprintf(good.name, sizeof good.name, "Drop");
  good.deck = 2;
  good.position = 4;
  CardDragPayload otherShow = good;
  std::snprintf(otherShow.show, sizeof otherShow.show, "Other");
  CardDragPayload unterminated = good;
  std::memset(unterminated.name, 'x', sizeof unterminated.name);
  struct Case {
    const char* what;
    const CardDragPayload* data;
    int size;
    int deck;
    bool taken;
  } cases[] = {{"whole", &good, 392, 2, true},          {"short", &good, 391, 2, false},
               {"another deck", &good, 392, 1, false},  {"another show", &otherShow, 392, 2, false},
               {"unterminated", &unterminated, 392, 2, false}, {"no data", nullptr, 392, 2, false}};
  for (const Case& c : cases) EXPECT_EQ(acceptCardPayload(c.data, c.size, c.deck) != nullptr, c.taken) << c.what;
}

TEST(CardStripState, TakeButtonFollowsTheDeck) {
  struct Case {
    const char* what;
    int mode;
    bool preview, taking, cell, column, landing;
    const char* label;
    bool disabled, accent;
  } cases[] = {
      {"layers, nothing", 0, false, false, false, false, false, "Take##take", false, false},
      {"layers, preview side", 0, true, false, false, false, false, "Take##take", false, false},
      {"layers, in flight", 0, true, true, false, false, false, "Cancel##take", false, true},
      {"grid, cell and landing", 2, false, false, true, false, true, "Take cell##take", false, false},
      {"grid, column", 2, false, false, false, true, false, "Take column##take", false, false},
      {"grid, landing", 2, false, false, false, false, true, "Landing\xE2\x80\xA6##take", true, false},
      {"grid, nothing", 2, false, false, false, false, false, "Take##take", false, false},
  };
  for (const Case& c : cases) {
    StateTree t;
    schema::declareCompositor(t);
    t.setFloat(schema::deckKeyPath(0, Seg(keys::intern("mode"))), float(c.mode));
    if (c.preview) schema::declarePick(t, 0, 3);
    csSet(t, "compositor/decks/0/cards/fade/taking", c.taking ? 1.f : 0.f, PropType::Bool);
    csSet(t, "compositor/decks/0/cards/previewCell/column", c.cell ? 2.f : -1.f);
    csSet(t, "compositor/decks/0/cards/previewId", c.column ? 12.f : -1.f);
    csSet(t, "compositor/decks/0/cards/rows/3/taking", c.landing ? 1.f : 0.f, PropType::Bool);
    const TakeButtonLook look = takeButtonLook(t, 0);
    EXPECT_STREQ(look.label, c.label) << c.what;
    EXPECT_EQ(look.disabled, c.disabled) << c.what;
    EXPECT_EQ(look.accent, c.accent) << c.what;
  }
}

struct CardStripFixture : ::testing::Test {
  test::TempFolder tmp;
  std::unique_ptr<test::ShellHarness> h;

  void SetUp() override {
    h = std::make_unique<test::ShellHarness>(tmp.path().string());
    StateTree& t = h->tree;
    schema::declareCompositor(t);  // deck 0 live with 3 layers
    schema::declareUiLayout(t);
    t.ensureProp(paths::parse("compositor/activeDeck"), PropType::Int).maxValue = 7;
    csSet(t, "clipboard/kind", 0.f);
    t.ensureProp(paths::parse("compositor/decks/0/cards/commands/take"), PropType::Trigger);
    for (const char* c : {"cardAdd", "cardMove", "cardRemove", "cardDuplicate", "cardPaste", "cardPasteNew",
                          "cardClip", "cardRename"})
      t.ensureProp(paths::parse(std::string("cards/commands/") + c), PropType::Trigger);
    csDeclareCards(t, 0, {"Intro", "Drop", "Outro"});
    t.findProp(paths::parse("compositor/decks/0/cardSelect"))->maxValue = 32;
    h->frames(3);
    h->takeOutbox();
  }
  ProbeRect rect(const std::string& name) const { return h->rect(name); }
  void setSelect(int j) {
    h->tree.setFloat(paths::parse("compositor/decks/0/cardSelect"), float(j));
    h->frames(2);
    h->takeOutbox();
  }
};

TEST_F(CardStripFixture, ClickPreviewsAndASecondClickTakesOnlyWithAPreviewSideAndNoTakeInFlight) {
  struct Case {
    const char* what;
    bool preview, taking;
    bool takes;
  } cases[] = {{"no preview side", false, false, false},
               {"preview side", true, false, true},
               {"take in flight", true, true, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    if (c.preview) schema::declarePick(h->tree, 0, 3);
    csSet(h->tree, "compositor/decks/0/cards/fade/taking", c.taking ? 1.f : 0.f, PropType::Bool);
    setSelect(0);
    h->click("deck0/card1");
    std::vector<UiOutbox::Entry> out = h->takeOutbox();
    EXPECT_EQ(outboxSetFloat(out, "compositor/decks/0/cardSelect"), 1.f);
    EXPECT_TRUE(outboxFires(out).empty());
    h->frames(2);
    h->click("deck0/card1");
    out = h->takeOutbox();
    EXPECT_FALSE(outboxSetFloat(out, "compositor/decks/0/cardSelect"));
    const std::vector<OutboxFire> fires = outboxFires(out);
    EXPECT_EQ(fires.size(), c.takes ? 1u : 0u);
    if (!fires.empty()) {
      EXPECT_EQ(fires[0].path, "compositor/decks/0/cards/commands/take");
    }
  }
}

TEST_F(CardStripFixture, AutopilotLocksEveryTileButTheOnAirAndPreviewedOnes) {
  csSet(h->tree, "compositor/decks/0/cards/previewOwner", 1.f);
  csSet(h->tree, "compositor/decks/0/cards/onAirId", 11.f);
  csSet(h->tree, "compositor/decks/0/cards/previewId", 12.f);
  setSelect(1);
  h->click("deck0/card2");  // locked
  EXPECT_TRUE(h->takeOutbox().empty());
  h->click("deck0/card0");  // on air: still clickable
  EXPECT_EQ(outboxSetFloat(h->takeOutbox(), "compositor/decks/0/cardSelect"), 0.f);
  // A locked card's menu holds Rename… but no Duplicate.
  h->rightClick("deck0/card2");
  EXPECT_GT(h->probes.count("card/rename"), 0u);
  h->probes.erase("card/duplicate");
  h->frame();
  EXPECT_EQ(h->probes.count("card/duplicate"), 0u);
}

TEST_F(CardStripFixture, DraggingACardOntoAnotherOrOntoPlusFiresCardMove) {
  struct Case {
    const char* target;
    const char* to;
  } cases[] = {{"deck0/card2", "2"}, {"deck0/cardAdd", "2"}, {"deck0/card0", nullptr}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.target);
    const ProbeRect from = rect("deck0/card0"), to = rect(c.target);
    h->drag(from.cx(), from.cy(), to.cx(), to.cy() + 1.f);
    const std::vector<OutboxFire> fires = outboxFires(h->takeOutbox());
    if (!c.to) {
      EXPECT_TRUE(fires.empty());
      continue;
    }
    ASSERT_EQ(fires.size(), 1u);
    EXPECT_EQ(fires[0].path, "cards/commands/cardMove");
    EXPECT_EQ(fires[0].args, (std::vector<std::pair<std::string, std::string>>{{"cards/commands/cardDeck", "0"},
                                                                               {"cards/commands/cardPos", "0"},
                                                                               {"cards/commands/cardToPos", c.to},
                                                                               {"cards/commands/cardInShow", ""}}));
  }
}

TEST_F(CardStripFixture, CardMenuDuplicatesAndRemovesBehindItsQuestion) {
  h->rightClick("deck0/card1");
  h->click("card/duplicate");
  std::vector<OutboxFire> fires = outboxFires(h->takeOutbox());
  ASSERT_EQ(fires.size(), 1u);
  EXPECT_EQ(fires[0].path, "cards/commands/cardDuplicate");
  h->rightClick("deck0/card1");
  h->click("card/remove");
  EXPECT_TRUE(outboxFires(h->takeOutbox()).empty());
  h->frames(2);
  h->click("Remove card?/ok");
  fires = outboxFires(h->takeOutbox());
  ASSERT_EQ(fires.size(), 1u);
  EXPECT_EQ(fires[0].path, "cards/commands/cardRemove");
  EXPECT_EQ(fires[0].args[1], (std::pair<std::string, std::string>{"cards/commands/cardPos", "1"}));
}

TEST_F(CardStripFixture, RenameAsksForTheNameAndFiresItWithThePosition) {
  h->rightClick("deck0/card2");
  h->click("card/rename");
  h->frames(2);
  // The field starts with the card's name, selected by the focus: typing replaces it.
  ImGui::GetIO().KeyCtrl = true;
  ImGui::GetIO().KeysDown[GLFW_KEY_A] = true;
  h->frame();
  ImGui::GetIO().KeysDown[GLFW_KEY_A] = false;
  ImGui::GetIO().KeyCtrl = false;
  h->type("Finale");
  h->click("Rename card/ok");
  const std::vector<OutboxFire> fires = outboxFires(h->takeOutbox());
  ASSERT_EQ(fires.size(), 1u);
  EXPECT_EQ(fires[0].path, "cards/commands/cardRename");
  EXPECT_EQ(fires[0].args, (std::vector<std::pair<std::string, std::string>>{{"cards/commands/cardDeck", "0"},
                                                                             {"cards/commands/cardPos", "2"},
                                                                             {"cards/commands/cardName", "Finale"}}));
}

TEST_F(CardStripFixture, PasteItemsWaitForACardOnTheClipboardAndNeverReplaceTheCardOnAir) {
  csSet(h->tree, "compositor/decks/0/cards/onAirId", 12.f);
  struct Case {
    int kind;
    const char* item;
    int card;
    const char* fired;
  } cases[] = {{0, "card/paste", 0, nullptr},
               {0, "card/pasteNew", 0, nullptr},
               {5, "card/paste", 1, nullptr},  // on air
               {5, "card/pasteNew", 1, "cards/commands/cardPasteNew"},
               {5, "card/paste", 0, "cards/commands/cardPaste"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.item) + " kind " + std::to_string(c.kind) + " card " + std::to_string(c.card));
    csSet(h->tree, "clipboard/kind", float(c.kind));
    h->frames(2);
    h->rightClick("deck0/card" + std::to_string(c.card));
    h->click(c.item);
    const std::vector<OutboxFire> fires = outboxFires(h->takeOutbox());
    if (!c.fired) {
      EXPECT_TRUE(fires.empty());
    } else {
      ASSERT_EQ(fires.size(), 1u);
      EXPECT_EQ(fires[0].path, c.fired);
    }
    ImGui::GetIO().KeysDown[GLFW_KEY_ESCAPE] = true;
    h->frame();
    ImGui::GetIO().KeysDown[GLFW_KEY_ESCAPE] = false;
    h->frames(2);
  }
}

TEST_F(CardStripFixture, TakeButtonFiresTheTakeAndPadsShowPositions) {
  schema::declarePick(h->tree, 0, 3);
  h->frames(2);
  h->click("deck0/take");
  const std::vector<OutboxFire> fires = outboxFires(h->takeOutbox());
  ASSERT_EQ(fires.size(), 1u);
  EXPECT_EQ(fires[0].path, "compositor/decks/0/cards/commands/take");
  EXPECT_GT(h->probes.count("deck0/takeStatus"), 0u);
  EXPECT_GT(h->probes.count("pad/Card"), 0u);
  EXPECT_GT(h->probes.count("pad/Sel"), 0u);
}

TEST_F(CardStripFixture, ACardsControlMenuLearnsItsPadTrigger) {
  h->tree.ensureProp(paths::parse("compositor/decks/0/cards/pads/1/select"), PropType::Trigger);
  h->frames(2);
  h->rightClick("deck0/card1");
  const ProbeRect control = rect("card/control");
  h->probes.erase("Learn control");
  h->probes.erase("Drive with Rhythm");
  h->moveTo(control.cx(), control.cy());
  h->frames(3);
  // A pad is a trigger: the menu learns it and offers no value bindings.
  EXPECT_GT(h->probes.count("Learn control"), 0u);
  EXPECT_EQ(h->probes.count("Drive with Rhythm"), 0u);
}

TEST_F(CardStripFixture, TheAutopilotPanelGetsItsOwnRoomBesideATopStripOrUnderALeftOne) {
  csSet(h->tree, "compositor/decks/0/autopilot/enabled", 1.f, PropType::Float);
  const float s = scale();
  for (float onTop : {1.f, 0.f}) {
    SCOPED_TRACE(onTop ? "top" : "left");
    csSet(h->tree, "ui/deckCards/0/strip", onTop);
    h->frames(3);
    const ImGuiWindow* strip = nullptr;
    for (const ImGuiWindow* w : GImGui->Windows)
      if (w->Active && std::strstr(w->Name, "##cardstrip") && !std::strstr(w->Name, "##cardtiles")) strip = w;
    ASSERT_NE(strip, nullptr);
    const ProbeRect progress = rect("deck0/pilotProgress"), take = rect("deck0/take");
    const float M = take.w + ImGui::GetFrameHeight() + ImGui::GetStyle().ItemSpacing.x;
    EXPECT_NEAR(progress.w, onTop ? std::max(150.f * s, M) : M, 0.5f);
    // The whole panel stays inside the strip, none of it scrolled or clipped away.
    EXPECT_LE(progress.x + progress.w, strip->Pos.x + strip->Size.x + 0.5f);
    EXPECT_LE(progress.y + progress.h, strip->Pos.y + strip->Size.y + 0.5f);
  }
}

TEST_F(CardStripFixture, PlusAddsABlankCardAtTheEnd) {
  h->click("deck0/cardAdd");
  const std::vector<OutboxFire> fires = outboxFires(h->takeOutbox());
  ASSERT_EQ(fires.size(), 1u);
  EXPECT_EQ(fires[0].path, "cards/commands/cardAdd");
  EXPECT_EQ(fires[0].args[1], (std::pair<std::string, std::string>{"cards/commands/cardPos", "-1"}));
}

// A tile's name is cut to its band and shown whole while the band is hovered.
TEST(CardTile, ACutNameShowsWholeOverTheBand) {
  test::ControlHarness h;
  const std::string longName = "A card named after the whole evening's running order";
  struct Row {
    const char* name;
    std::string text;
    ImVec2 mouse;
    bool tip;
  } rows[] = {
      {"cut, over the band", longName, {60, 152}, true},
      {"cut, over the picture", longName, {60, 80}, false},
      {"whole, over the band", "Intro", {60, 152}, false},
  };
  for (const Row& r : rows) {
    h.mouse(r.mouse.x, r.mouse.y, false);
    for (int i = 0; i < 2; ++i)
      h.frame([&](UiTree&) { drawCardTile(20.f, 40.f, 120.f, 1, r.text, false, false, false, 0, false); });
    EXPECT_EQ(test::tooltipShown(), r.tip) << r.name;
  }
}

}  // namespace
}  // namespace ovrak::ui
