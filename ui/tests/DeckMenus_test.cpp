// A generator target's menu and a card's clipboard menu, drawn headless:
// which items show and which refuse for a table of targets and cards, and
// what their clicks leave in the outbox.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <variant>
#include <vector>

#include "MenuDriver.h"
#include "OutboxReaders.h"
#include "TempFolder.h"
#include "ovrak/SchemaPaths.h"
#include "ovrak/schema/BridgePaths.h"
#include "ovrak/schema/DeckDeclare.h"
#include "ovrak/schema/DeckQueries.h"
#include "ovrak/ui/CardStrip.h"
#include "ovrak/ui/DeckPanel.h"

namespace ovrak::ui {
namespace {

using test::Look;

struct GeneratorMenuFixture : ::testing::Test {
  test::TempFolder tmp;
  test::ControlHarness h;
  test::MenuDriver menus{h};
  std::string clip, link;

  void SetUp() override {
    namespace fs = std::filesystem;
    clip = (tmp.path() / "clip.mp4").string();
    link = (tmp.path() / "link.mp4").string();
    std::ofstream(clip) << "x";
    fs::create_symlink(clip, link);
    for (const char* c : {"slotClear", "slotReload", "slotCopy", "slotPaste"})
      h.tree.ensureProp(paths::parse(std::string("compositor/commands/") + c), PropType::Trigger);
    h.tree.ensureProp(paths::parse("library/commands/pinThumbnail"), PropType::Trigger);
    h.tree.ensureProp(schema::uiSelectionKindPath(), PropType::Int).fval = 4.f;
    h.tree.ensureProp(schema::uiSelectionIndexPath(), PropType::Int).fval = 3.f;
    target(6, link, -1);
    target(8, "ovrak:router", -1);
    h.tree.ensureProp(paths::withSeg(schema::generatorParamsPath(8), Seg(keys::intern("Source"))), PropType::Text);
    target(10, "", 2);  // shows deck 3, plays nothing
    target(12, "", -1);
    target(13, "", 1);  // a mask's "deck" does not count
    target(14, clip, -1);
    target(16, "ovrak:router-fx", -1);
  }
  void target(int t, const std::string& plugin, int deck) {
    h.tree.ensureProp(schema::generatorPluginPath(t), PropType::Text).sval = plugin;
    h.tree.ensureProp(schema::generatorKeyPath(t, Seg(keys::intern("deck"))), PropType::Int).fval = float(deck);
  }
  std::function<void(UiTree&)> menu(int t, FrameSurfaceId picture) {
    return [t, picture](UiTree& ui) {
      SlotRecord record;
      record.picture = picture;
      generatorTargetMenu(ui, record, t, nullptr, nullptr);
    };
  }
};

TEST_F(GeneratorMenuFixture, ItemsFollowWhatTheTargetPlays) {
  const struct {
    const char* what;
    int t;
    FrameSurfaceId picture;
    std::vector<std::pair<const char*, Look>> items;
  } cases[] = {
      {"a clip that is a link", 6, {},
       {{"Reveal in file browser", Look::off}, {"Reload", Look::on}, {"Clear", Look::on},
        {"Set thumbnail from current frame", Look::off}, {"Router source", Look::gone}}},
      {"a clip that is a file", 14, {1, 0}, {{"Reveal in file browser", Look::on}, {"Set thumbnail from current frame", Look::on}}},
      {"the router", 8, {},
       {{"Router source", Look::on}, {"Reload", Look::off}, {"Reveal in file browser", Look::off}, {"Clear", Look::on}}},
      {"the router effect", 16, {}, {{"Router source", Look::gone}, {"Reload", Look::off}}},
      {"a content target that shows a deck", 10, {}, {{"Clear", Look::on}, {"Reload", Look::off}}},
      {"an empty content target", 12, {}, {{"Clear", Look::off}, {"Edit shader", Look::off}}},
      {"an empty mask target with a deck value", 13, {}, {{"Clear", Look::off}, {"Copy", Look::on}}},
  };
  for (const auto& c : cases) test::MenuDriver::expectLooks(menus.draw(menu(c.t, c.picture)), c.items, c.what);
}

TEST_F(GeneratorMenuFixture, ClearOfADeckShowingTargetAndTheThumbnailSelectFirst) {
  std::vector<test::OutboxFire> fires = test::outboxFires(menus.click(menu(10, {}), "Clear"));
  ASSERT_EQ(fires.size(), 1u);
  EXPECT_EQ(fires[0].path, "compositor/commands/slotClear");

  const std::vector<UiOutbox::Entry> out = menus.click(menu(14, {1, 0}), "Set thumbnail from current frame");
  const std::string index = paths::toText(schema::uiSelectionIndexPath());
  int selectedAt = -1, firedAt = -1;
  for (std::size_t i = 0; i < out.size(); ++i)
    if (const UiEdit* e = std::get_if<UiEdit>(&out[i])) {
      if (e->kind == UiEditKind::setFloat && paths::toText(e->path) == index && e->value == 14.f) selectedAt = int(i);
      if (e->kind == UiEditKind::fire && paths::toText(e->path) == "library/commands/pinThumbnail") firedAt = int(i);
    }
  ASSERT_GE(selectedAt, 0);
  ASSERT_GE(firedAt, 0);
  EXPECT_LT(selectedAt, firedAt);
  EXPECT_EQ(test::outboxSetFloat(out, paths::toText(schema::uiSelectionKindPath())), 0.f);
}

// Deck 0 (three cards, the second on air) and deck 1 (two cards) have layers.
struct CardMenuFixture : ::testing::Test {
  test::ControlHarness h;
  test::MenuDriver menus{h};

  void SetUp() override {
    schema::declareCompositor(h.tree);
    schema::declareDeck(h.tree, 1, 2);
    h.tree.setFloat(paths::parse("compositor/decks/1/live"), 1.f);
    for (const char* c : {"cardPaste", "cardPasteNew", "cardClip", "cardReplace"})
      h.tree.ensureProp(paths::parse(std::string("cards/commands/") + c), PropType::Trigger);
    h.tree.ensureProp(paths::parse("clipboard/kind"), PropType::Int).fval = 5.f;
    h.tree.ensureProp(paths::parse("clipboard/label"), PropType::Text).sval = "Drop";
    cards(0, {"Intro", "Drop", "Outro"});
    cards(1, {"Calm", "Storm"});
    h.tree.ensureProp(paths::parse("compositor/decks/0/cards/onAirId"), PropType::Int).fval = 12.f;
  }
  void cards(int deck, const std::vector<std::string>& names) {
    const std::string base = "compositor/decks/" + std::to_string(deck) + "/cards/list/";
    for (std::size_t i = 0; i < names.size(); ++i) {
      const std::string c = base + std::to_string(i) + "/";
      h.tree.ensureProp(paths::parse(c + "id"), PropType::Int).fval = float(11 + i);
      h.tree.ensureProp(paths::parse(c + "name"), PropType::Text).sval = names[i];
    }
  }
  static std::function<void(UiTree&)> menu(std::string show, int deck, int position, bool onAir) {
    return [show, deck, position, onAir](UiTree& ui) { cardClipboardMenu(ui, show, deck, position, onAir, show.empty()); };
  }
  // The lines drawn once the pointer rests on "Replace", then on the deck's submenu.
  std::vector<test::DrawnLine> replaceMenu(const std::function<void(UiTree&)>& items, const std::string& deckLabel) {
    menus.hover(items, "Replace");
    return menus.hover(items, deckLabel);
  }
};

TEST_F(CardMenuFixture, ReplaceListsEveryDecksCardsAndRefusesItselfAndTheOnAirCard) {
  ASSERT_TRUE(schema::deckHasLayers(h.tree, 1));
  const std::string dot = " \xC2\xB7 ";
  const struct {
    const char* what;
    std::string show;
    int deck, position;
    const char* submenu;
    std::vector<std::pair<std::string, Look>> items;
  } cases[] = {
      {"its own deck", "", 0, 2, "Deck 1",
       {{"1" + dot + "Intro", Look::on}, {"2" + dot + "Drop", Look::off}, {"3" + dot + "Outro", Look::off}}},
      {"another deck at the same position", "", 0, 0, "Deck 2",
       {{"1" + dot + "Calm", Look::on}, {"2" + dot + "Storm", Look::on}}},
      {"a card of another show is never itself", "Other", 0, 0, "Deck 1",
       {{"1" + dot + "Intro", Look::on}, {"2" + dot + "Drop", Look::off}}},
  };
  for (const auto& c : cases) {
    const std::vector<test::DrawnLine> lines = replaceMenu(menu(c.show, c.deck, c.position, false), c.submenu);
    std::vector<std::pair<const char*, Look>> items;
    for (const auto& [label, look] : c.items) items.emplace_back(label.c_str(), look);
    test::MenuDriver::expectLooks(lines, items, c.what);
    menus.leave();
    menus.draw([](UiTree&) {});
  }
  // The refusals say why.
  const auto items = menu("", 0, 2, false);
  menus.hover(items, "Replace");
  menus.hover(items, "Deck 1");
  const std::vector<test::DrawnLine> own = menus.hover(items, "3" + dot + "Outro");
  EXPECT_NE(test::findDrawn(own, "This is the card itself."), nullptr);
}

TEST_F(CardMenuFixture, PasteItemsOfAReadOnlyOrOnAirCard) {
  const char* readOnly = "Another show's cards are read-only \xE2\x80\x94 switch to it to change them.";
  const struct {
    const char* what;
    std::string show;
    bool onAir;
    std::vector<std::pair<const char*, Look>> items;
    const char* hovered;
    const char* tooltip;
  } cases[] = {
      {"another show's card", "Other", false,
       {{"Copy", Look::on}, {"Paste (replace): Drop", Look::off}, {"Paste as new card: Drop", Look::off}, {"Replace", Look::on}},
       "Paste (replace): Drop", readOnly},
      {"the card on air", "", true, {{"Paste (replace): Drop", Look::off}, {"Paste as new card: Drop", Look::on}},
       "Paste (replace): Drop", "This card is on air \xE2\x80\x94 it cannot be replaced while it plays."},
  };
  for (const auto& c : cases) {
    const auto items = menu(c.show, 0, 1, c.onAir);
    test::MenuDriver::expectLooks(menus.draw(items), c.items, c.what);
    EXPECT_NE(test::findDrawn(menus.hover(items, c.hovered), c.tooltip), nullptr) << c.what;
    menus.leave();
  }
}

TEST_F(CardMenuFixture, ReplaceIsDisabledWithoutAnyDeckWithLayers) {
  for (int d = 0; d < 2; ++d) h.tree.setFloat(paths::parse("compositor/decks/" + std::to_string(d) + "/live"), 0.f);
  test::MenuDriver::expectLooks(menus.draw(menu("", 0, 0, false)), {{"Replace", Look::off}}, "no live deck");
}

}  // namespace
}  // namespace ovrak::ui
