// The Routing deck body and the generator target menu: labels and refusals by
// tables, files by real ones on disk, gestures in headless shell frames
// checked by their outbox records.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <variant>

#include "ControlHarness.h"
#include "DrawnText.h"
#include "ShellHarness.h"
#include "ovrak/SchemaPaths.h"
#include "ovrak/schema/BridgePaths.h"
#include "ovrak/schema/DeckDeclare.h"
#include "ovrak/schema/DeckQueries.h"
#include "ovrak/schema/UiLayout.h"
#include "ovrak/ui/DeckClipboard.h"
#include "ovrak/ui/DeckPanel.h"
#include "ovrak/ui/Theme.h"

namespace ovrak::ui {
namespace {

struct RtEdit {
  UiEditKind kind;
  std::string path;
  float value = 0.f;
  std::vector<std::pair<std::string, float>> args;
};

std::vector<RtEdit> rtEdits(const std::vector<UiOutbox::Entry>& entries) {
  std::vector<RtEdit> out;
  for (const UiOutbox::Entry& e : entries)
    if (const UiEdit* edit = std::get_if<UiEdit>(&e)) {
      RtEdit r{edit->kind, paths::toText(edit->path), edit->value, {}};
      for (const UiArgEdit& a : edit->args) r.args.emplace_back(paths::toText(a.path), a.value);
      out.push_back(std::move(r));
    }
  return out;
}

// The alpha bytes of wire-coloured vertices drawn in the last frame.
std::vector<std::uint32_t> rdWireAlphas() {
  std::vector<std::uint32_t> out;
  const ImDrawData* dd = ImGui::GetDrawData();
  for (int l = 0; dd && l < dd->CmdListsCount; ++l)
    for (const ImDrawVert& v : dd->CmdLists[l]->VtxBuffer)
      if ((v.col & 0x00FFFFFFu) == (packColor(0x78, 0xBE, 0xFF) & 0x00FFFFFFu) && (v.col >> 24) != 0)
        if (std::find(out.begin(), out.end(), v.col >> 24) == out.end()) out.push_back(v.col >> 24);
  return out;
}

TEST(PickWire, ARowWithACentreAndAWeightGetsAWireAsOpaqueAsItsWeight) {
  std::array<float, 16> centres;
  centres.fill(-1.f);
  centres[0] = 60.f;
  centres[5] = 200.f;
  const struct {
    int row;
    float weight;
    std::vector<std::uint32_t> alphas;  // empty: no wire
  } cases[] = {
      {0, 1.f, {255}}, {5, 0.5f, {128}}, {5, 0.25f, {64}}, {0, 0.f, {}},  {0, -1.f, {}},
      {1, 1.f, {}},  // a row not drawn
      {-1, 1.f, {}}, {16, 1.f, {}},   {0, 3.f, {255}},
  };
  test::ControlHarness h;
  for (const auto& c : cases) {
    h.frame([&](UiTree&) {
      const pickWire wires{centres.data(), 40.f, 300.f, 150.f, ImGui::GetWindowDrawList()};
      wires.draw(c.row, c.weight);
    });
    EXPECT_EQ(rdWireAlphas(), c.alphas) << c.row << " " << c.weight;
  }
}

TEST(DeckPaths, CachedDeckPathsAndTheSevenReadouts) {
  EXPECT_EQ(paths::toText(schema::deckLivePath(2)), "compositor/decks/2/live");
  EXPECT_EQ(paths::toText(schema::deckMasksPath(2)), "compositor/decks/2/masks");
  EXPECT_EQ(paths::toText(schema::deckWidthPath(7)), "compositor/decks/7/width");
  EXPECT_EQ(paths::toText(schema::deckHeightPath(9)), "compositor/decks/9/height");
  EXPECT_EQ(&schema::deckLivePath(3), &schema::deckLivePath(3));  // kept, not rebuilt
  const char* names[] = {"contentLive", "maskLive", "delayedInputs", "previewMs", "passes", "effectsLive", "effectsMs"};
  for (const int deck : {0, 7, 9}) {
    EXPECT_EQ(paths::toText(schema::deckDebugPath(deck)), "debug/decks/" + std::to_string(deck));
    const std::array<Path, 7> stats = schema::deckDebugStatPaths(deck);
    for (std::size_t i = 0; i < stats.size(); ++i)
      EXPECT_EQ(paths::toText(stats[i]), "debug/decks/" + std::to_string(deck) + "/" + names[i]) << deck;
  }
  EXPECT_EQ(paths::toText(schema::deckDebugStatPath(4, schema::DeckDebugStat::effectsMs)), "debug/decks/4/effectsMs");
}

TEST(RoutingInputs, ADeckInputSaysWhatItShows) {
  StateTree t;
  schema::declareCompositor(t);  // deck 0 live with layers
  struct Case {
    int deck;
    bool running, involved;
    const char* label;
    const char* tooltip;
    int state;
  } cases[] = {
      {0, true, false, "\xE2\x96\xB8 Deck 1", "deck input: Deck 1 \xE2\x80\x94 running", 1},
      {0, false, true, "\xE2\x96\xB8 Deck 1", "deck input: Deck 1 \xE2\x80\x94 that deck is not rendering", 0},
      {0, false, false, "\xE2\x96\xB8 Deck 1",
       "deck input: Deck 1 \xE2\x80\x94 idle: not picked, and that deck is not rendering", 0},
      {3, false, true, "\xE2\x96\xB8 Deck 4 (none)", "deck input: Deck 4 \xE2\x80\x94 that deck does not exist", 0},
  };
  RoutingInputLook look;
  for (const Case& c : cases) {
    routingInputLook(t, c.deck, c.running, c.involved, look);
    EXPECT_EQ(look.label, c.label);
    EXPECT_EQ(look.tooltip, c.tooltip);
    EXPECT_EQ(look.state, c.state);
  }
}

TEST(GeneratorTargetMenu, SlotPasteKeepsContentAndMaskApart) {
  ClipboardView content;
  content.kind = 4;
  content.role = 0;
  ClipboardView mask = content;
  mask.role = 1;
  ClipboardView empty;
  EXPECT_EQ(slotPasteRefusal(content, 6), "");
  EXPECT_EQ(slotPasteRefusal(content, 7),
            "The clipboard holds a content slot \xE2\x80\x94 it pastes only onto a content cell.");
  EXPECT_EQ(slotPasteRefusal(mask, 6), "The clipboard holds a mask slot \xE2\x80\x94 it pastes only onto a mask cell.");
  EXPECT_EQ(slotPasteRefusal(mask, 7), "");
  EXPECT_EQ(slotPasteRefusal(empty, 6), "The clipboard is empty \xE2\x80\x94 copy a deck slot first.");
}

TEST(GeneratorTargetMenu, TheFileBehindAnIdIsARealFileOrNone) {
  test::TempFolder tmp;
  namespace fs = std::filesystem;
  const fs::path root = tmp.path();
  fs::create_directories(root / "a");
  fs::create_directories(root / "b");
  std::ofstream(root / "b" / "glow.fs") << "void main(){}";
  std::ofstream(root / "clip.mp4") << "x";
  fs::create_symlink(root / "clip.mp4", root / "link.mp4");
  StateTree t;
  t.ensureProp(paths::parse("settings/isfDirs"), PropType::Text).sval =
      (root / "a").string() + "\n" + (root / "b").string();
  EXPECT_EQ(generatorTargetFile(t, "glow.fs"), (root / "b" / "glow.fs").string());
  EXPECT_EQ(generatorTargetFile(t, "other.fs"), "");
  EXPECT_EQ(generatorTargetFile(t, (root / "clip.mp4").string()), (root / "clip.mp4").string());
  EXPECT_EQ(generatorTargetFile(t, (root / "link.mp4").string()), "");  // a link is not offered
  EXPECT_EQ(generatorTargetFile(t, "ovrak:router"), "");
  EXPECT_EQ(generatorTargetFile(t, ""), "");
}

struct RoutingFixture : ::testing::Test {
  test::TempFolder tmp;
  std::unique_ptr<test::ShellHarness> h;

  void SetUp() override {
    h = std::make_unique<test::ShellHarness>(tmp.path().string());
    StateTree& t = h->tree;
    schema::declareCompositor(t);  // deck 0 live with 3 layers
    schema::declareUiLayout(t);
    t.ensureProp(paths::parse("compositor/activeDeck"), PropType::Int).maxValue = 7;
    t.ensureProp(paths::parse("clipboard/kind"), PropType::Int);
    for (const char* c : {"layerAdd", "contentSwap", "slotCopy", "slotPaste", "slotClear"})
      t.ensureProp(paths::parse(std::string("compositor/commands/") + c), PropType::Trigger);
    t.setFloat(schema::deckKeyPath(0, Seg(keys::intern("mode"))), 1.f);
    h->frames(3);
    h->takeOutbox();
  }
  ProbeRect rect(const std::string& name) const { return h->rect(name); }
};

TEST_F(RoutingFixture, PickButtonsAddInputAndArrowsEditTheDeck) {
  const int n = schema::deckLayerCount(h->tree, 0);
  ASSERT_GE(n, 2);
  struct Case {
    std::string probe;
    UiEditKind kind;
    std::string path;
    std::vector<std::pair<std::string, float>> args;
    float value;
  } cases[] = {
      {"deck0/pick1", UiEditKind::setFloat, "compositor/decks/0/pick", {}, 1.f},
      {"deck0/addInput", UiEditKind::fire, "compositor/commands/layerAdd",
       {{"compositor/commands/layerDeck", 0.f}, {"compositor/commands/layerBank", 0.f}}, 0.f},
      {"deck0/up0", UiEditKind::fire, "compositor/commands/contentSwap",
       {{"compositor/commands/contentSwapA", 0.f}, {"compositor/commands/contentSwapB", 1.f}}, 0.f},
      {"deck0/down0", UiEditKind::fire, "", {}, 0.f},  // the bottom row's arrow is disabled
      {"deck0/up" + std::to_string(n - 1), UiEditKind::fire, "", {}, 0.f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.probe);
    h->click(c.probe);
    const std::vector<RtEdit> edits = rtEdits(h->takeOutbox());
    if (c.path.empty()) {
      EXPECT_TRUE(edits.empty());
      continue;
    }
    ASSERT_EQ(edits.size(), 1u);
    EXPECT_EQ(edits[0].kind, c.kind);
    EXPECT_EQ(edits[0].path, c.path);
    EXPECT_EQ(edits[0].args, c.args);
    if (c.kind == UiEditKind::setFloat) {
      EXPECT_EQ(edits[0].value, c.value);
    }
    h->frames(2);
  }
}

TEST_F(RoutingFixture, DeckInputMenuRoutesADeckAndNoneClearsIt) {
  h->rightClick("cell/0");
  h->moveTo(rect("input/menu").cx(), rect("input/menu").cy());
  h->frames(3);
  h->click("input/deck0");  // the window's own deck is offered like any other
  std::vector<RtEdit> edits = rtEdits(h->takeOutbox());
  ASSERT_EQ(edits.size(), 1u);
  EXPECT_EQ(edits[0].path, paths::toText(schema::generatorKeyPath(0, Seg(keys::intern("deck")))));
  EXPECT_EQ(edits[0].value, 0.f);
  h->frames(2);
  // The cell now shows the deck; "None" puts it back.
  h->rightClick("cell/0");
  h->moveTo(rect("input/menu").cx(), rect("input/menu").cy());
  h->frames(3);
  h->click("input/none");
  edits = rtEdits(h->takeOutbox());
  ASSERT_EQ(edits.size(), 1u);
  EXPECT_EQ(edits[0].value, -1.f);
}

TEST_F(RoutingFixture, TargetMenuCopiesAndRefusesAPasteOfTheOtherRole) {
  h->tree.ensureProp(paths::parse("clipboard/kind"), PropType::Int).fval = 4.f;
  h->tree.ensureProp(paths::parse("clipboard/role"), PropType::Int).fval = 1.f;  // a mask slot
  h->frames(2);
  h->rightClick("cell/0");
  h->click("slot/paste");
  EXPECT_TRUE(rtEdits(h->takeOutbox()).empty());
  h->click("slot/copy");
  const std::vector<RtEdit> edits = rtEdits(h->takeOutbox());
  ASSERT_EQ(edits.size(), 1u);
  EXPECT_EQ(edits[0].path, "compositor/commands/slotCopy");
  EXPECT_EQ(edits[0].args, (std::vector<std::pair<std::string, float>>{{"compositor/commands/clipSlot", 0.f}}));
}

TEST_F(RoutingFixture, AddInputShowsUpTo15InputsAndIsGoneAt16) {
  const struct {
    int inputs;
    const char* tooltip;  // null: no button
  } cases[] = {{15, "Add an input slot at the top of this deck (15 of 16 used)."}, {16, nullptr}};
  for (const auto& c : cases) {
    for (int l = schema::deckLayerCount(h->tree, 0); l < c.inputs; ++l) schema::declareLayer(h->tree, 0, l, 0);
    ASSERT_EQ(schema::deckLayerCount(h->tree, 0), c.inputs);
    h->probes.clear();
    h->frames(2);
    ASSERT_GT(h->probes.count("deck0/pickpos"), 0u) << "the header is drawn";
    if (!c.tooltip) {
      EXPECT_EQ(h->probes.count("deck0/addInput"), 0u) << c.inputs;
      continue;
    }
    const ProbeRect add = rect("deck0/addInput");
    h->moveTo(add.cx(), add.cy());
    h->frame();
    EXPECT_TRUE(test::drawnContains(test::drawnLines(), c.tooltip)) << c.inputs;
    h->moveTo(0.f, 0.f);
  }
}

}  // namespace
}  // namespace ovrak::ui
