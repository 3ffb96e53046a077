// Generator slot copy and paste through the shared clipboard, the clipboard
// readouts, and the deck solo with its watchdog.
#include "ovrak/services/SlotClipboard.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>

#include "ServicesRig.h"
#include "ovrak/Clipboard.h"
#include "ovrak/KeyCatalog.h"
#include "ovrak/SchemaPaths.h"
#include "ovrak/StateTree.h"
#include "ovrak/TreeJson.h"
#include "ovrak/schema/DeckDeclare.h"
#include "ovrak/schema/DeckQueries.h"
#include "ovrak/schema/Sections.h"

namespace ovrak {
namespace {

Path slotClipAt(int g, const char* key) {
  Path p = schema::generatorSlotPath(g);
  for (const Seg& s : paths::parse(key)) p.push_back(s);
  return p;
}

struct SlotClipFixture : ::testing::Test {
  StateTree tree;
  Clipboard board;
  void SetUp() override {
    schema::declareCompositor(tree);
    schema::declareDeck(tree, 0, 3);
    tree.ensureProp(paths::parse("compositor/decks/2/live"), PropType::Bool);
    tree.setFloat(paths::parse("compositor/decks/2/live"), 1.f);
    schema::declareDeck(tree, 2, 2);
    deck::declareSoloReadouts(tree);
    deck::declareClipboardReadouts(tree);
  }
  void plugin(int g, const std::string& id) { tree.setText(slotClipAt(g, "plugin"), id); }
  std::string plugin(int g) { return tree.findProp(slotClipAt(g, "plugin"))->sval; }
  float number(const char* path) { return tree.findProp(paths::parse(path))->fval; }
};

TEST(GeneratorLabel, ShortNamesOfIdentities) {
  const std::pair<const char*, const char*> cases[] = {
      {"ffgl-plugin-ovrak-blur.dll", "Ovrak Blur"},
      {"ffgl-plugin-ovrak-blur.so", "Ovrak Blur"},
      {"/home/vj/clips/sunset_beach.mp4", "Sunset Beach"},
      {"C:\\shaders\\warp-tunnel.fs", "Warp Tunnel"},
      {"ovrak:router", "Ovrak Router"},
      {"ovrak:router-fx", "Ovrak Router"},
      {".hidden", ".hidden"},
      {"ffgl-plugin-", "ffgl-plugin-"},
      {"ffgl-plugin-x", "X"},
      {"", ""},
  };
  for (const auto& [id, label] : cases) EXPECT_EQ(generatorLabel(id), label) << id;
}

TEST_F(SlotClipFixture, CopyLabelsAndPasteRules) {
  plugin(0, "ffgl-plugin-ovrak-blur.dll");
  deck::Outcome out = deck::slotCopy(tree, 0, board);
  EXPECT_TRUE(out.ok);
  EXPECT_EQ(out.text, "copied L1 Content (Ovrak Blur)");
  EXPECT_EQ(board.kind, Clipboard::layerSlot);
  EXPECT_EQ(board.label, "Ovrak Blur");

  // A content slot that shows deck index 2 and plays nothing; an empty mask.
  tree.setFloat(slotClipAt(66, "deck"), 2.f);
  Clipboard input;
  EXPECT_EQ(deck::slotCopy(tree, 66, input).text, "copied D3 L2 Content (Deck 3 input)");
  Clipboard mask;
  EXPECT_EQ(deck::slotCopy(tree, 3, mask).text, "copied L2 Mask (empty slot)");

  struct Case {
    const char* name;
    int target;
    const Clipboard* source;
    const char* text;
  } cases[] = {
      {"content onto content", 2, &board, "pasted Ovrak Blur into L2 Content"},
      {"mask onto content", 4, &mask, "slot paste refused: a mask slot pastes only onto a mask slot"},
      {"content onto mask", 5, &board, "slot paste refused: a content slot pastes only onto a content slot"},
      {"beyond the slots", 512, &board, "slot paste refused: that slot is not there"},
      {"a missing layer", 10, &board, "slot paste refused: that slot is not there"},
  };
  for (const Case& c : cases) {
    const nlohmann::json before = treejson::nodeJsonAt(tree, Path{keys::compositor()});
    const deck::Outcome o = deck::slotPaste(tree, c.target, *c.source);
    EXPECT_EQ(o.text, c.text) << c.name;
    if (!o.ok) {
      EXPECT_EQ(treejson::nodeJsonAt(tree, Path{keys::compositor()}), before) << c.name;
    }
  }
  EXPECT_EQ(plugin(2), "ffgl-plugin-ovrak-blur.dll");
  EXPECT_EQ(deck::slotCopy(tree, 600, board).text, "slot copy refused: that slot is not there");
}

TEST_F(SlotClipFixture, ForeignKindsAndCellBlocks) {
  auto cell = [](int rows, int columns) {
    nlohmann::json cells = nlohmann::json::array();
    for (int r = 0; r < rows; ++r)
      for (int c = 0; c < columns; ++c)
        cells.push_back({{"r", r}, {"c", c}, {"node", {{"name", "content"}, {"props", {{{"name", "plugin"}, {"sval", "cell.fs"}}}}}}});
    return nlohmann::json{{"rows", rows}, {"columns", columns}, {"cells", cells}};
  };
  struct Case {
    int kind;
    nlohmann::json payload;
    int target;
    const char* text;
  } cases[] = {
      {Clipboard::fxSlot, {{"effect", 3}}, 0, "slot paste refused: the clipboard holds no deck slot"},
      {Clipboard::fxRack, nlohmann::json::array({1, 2}), 0, "slot paste refused: the clipboard holds no deck slot"},
      {Clipboard::layerSlot, {{"role", 0}}, 0, "slot paste refused: the clipboard holds no deck slot"},
      {Clipboard::layerSlot, {{"role", 0}, {"node", 7}}, 0, "slot paste refused: the clipboard holds no deck slot"},
      {Clipboard::gridCells, cell(2, 1), 0,
       "slot paste refused: a block of cells pastes only into a Grid deck (cellPaste)"},
      {Clipboard::gridCells, nlohmann::json("junk"), 0,
       "slot paste refused: a block of cells pastes only into a Grid deck (cellPaste)"},
      {Clipboard::gridCells, cell(1, 1), 1, "slot paste refused: a content slot pastes only onto a content slot"},
      {Clipboard::gridCells, cell(1, 1), 0, "pasted cell into L1 Content"},
  };
  for (Case& c : cases) {
    Clipboard b;
    std::string label = "cell";
    b.put(c.kind, label, c.payload, 1);
    EXPECT_EQ(deck::slotPaste(tree, c.target, b).text, c.text) << c.payload.dump();
  }
  EXPECT_EQ(plugin(0), "cell.fs");
}

TEST_F(SlotClipFixture, ReadoutsMirrorEveryKind) {
  struct Case {
    int kind;
    nlohmann::json payload;
    const char* expect;  // kind count role fxEffect palette
  } cases[] = {
      {Clipboard::layerSlot, {{"role", 1}, {"node", nlohmann::json::object()}}, "4 1 1 -1 ''"},
      {Clipboard::fxSlot, {{"effect", 6}}, "1 1 -1 6 ''"},
      {Clipboard::fxSlot, {{"other", 6}}, "1 1 -1 0 ''"},
      {Clipboard::palette, {{"text", "#ff0000"}}, "6 1 -1 -1 '#ff0000'"},
      {Clipboard::palette, {{"text", 5}}, "6 1 -1 -1 ''"},
      {Clipboard::empty, nullptr, "0 0 -1 -1 ''"},
  };
  for (Case& c : cases) {
    Clipboard b;
    std::string label = "x";
    b.put(c.kind, label, c.payload, 1);
    deck::mirrorClipboard(tree, b);
    const std::string got = std::to_string(int(number("clipboard/kind"))) + " " +
                            std::to_string(int(number("clipboard/count"))) + " " +
                            std::to_string(int(number("clipboard/role"))) + " " +
                            std::to_string(int(number("clipboard/fxEffect"))) + " '" +
                            tree.findProp(paths::parse("clipboard/palette"))->sval + "'";
    EXPECT_EQ(got, c.expect) << c.payload.dump();
  }
}

TEST(SlotClipboardService, ACopyShowsInTheReadoutsInTheSameTick) {
  test::ServicesRig rig;
  ASSERT_TRUE(rig.start([](StateTree& t) { schema::declareDeck(t, 0, 2); }));
  rig.runPhases({phaseCommands, phaseStructure});
  rig.tree.setText(slotClipAt(0, "plugin"), "ffgl-plugin-ovrak-blur.so");
  rig.tree.setFloat(paths::parse("compositor/commands/clipSlot"), 0.f);
  rig.tree.fire(paths::parse("compositor/commands/slotCopy"));
  testing::internal::CaptureStdout();
  rig.runPhases({phaseCommands, phaseStructure});
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "Deck: copied L1 Content (Ovrak Blur)\n");
  EXPECT_EQ(rig.tree.findProp(paths::parse("clipboard/kind"))->fval, 4.f);
  EXPECT_EQ(rig.tree.findProp(paths::parse("clipboard/label"))->sval, "Ovrak Blur");
  EXPECT_EQ(rig.tree.findProp(paths::parse("clipboard/role"))->fval, 0.f);

  // A Grid deck's mask is refused before anything is recorded.
  rig.tree.setFloat(paths::parse("compositor/decks/0/mode"), 2.f);
  const std::size_t entries = rig.history.undoEntries().size();
  rig.tree.setFloat(paths::parse("compositor/commands/clipSlot"), 1.f);
  rig.tree.fire(paths::parse("compositor/commands/slotPaste"));
  testing::internal::CaptureStderr();
  rig.runPhases({phaseCommands});
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "Deck: paste refused - L1 Mask is a mask of a Grid deck, which has no masks\n");
  EXPECT_EQ(rig.history.undoEntries().size(), entries);
}

TEST_F(SlotClipFixture, SoloSetsClampsClearsAndIsWatched) {
  auto solo = [&] {
    std::string s = std::to_string(int(number("compositor/solo/active")));
    for (const char* k : {"deck", "layer", "width", "height"})
      s += " " + std::to_string(int(number((std::string("compositor/solo/") + k).c_str())));
    return s + " '" + tree.findProp(paths::parse("compositor/solo/plugin"))->sval + "'";
  };
  struct Case {
    int deck, layer, width, height;
    bool result;
    const char* state;
    const char* err;
  } cases[] = {
      {2, 1, 4000, 20000, true, "1 2 1 4000 16384 'probe.fs'", ""},
      {2, 1, 1920, 8, true, "1 2 1 -1 -1 'probe.fs'", ""},
      {2, 5, 1920, 1080, false, "1 2 1 -1 -1 'probe.fs'", "Deck solo ignored: deck 3 layer slot 5 does not exist\n"},
      {8, 0, -1, -1, false, "1 2 1 -1 -1 'probe.fs'", "Deck solo ignored: deck 9 layer slot 0 does not exist\n"},
      {-1, 0, -1, -1, true, "0 -1 0 -1 -1 ''", ""},
      {-1, 0, -1, -1, false, "0 -1 0 -1 -1 ''", ""},
  };
  for (const Case& c : cases) {
    testing::internal::CaptureStderr();
    EXPECT_EQ(deck::deckSolo(tree, c.deck, c.layer, "probe.fs", c.width, c.height), c.result) << c.deck;
    EXPECT_EQ(testing::internal::GetCapturedStderr(), c.err) << c.deck;
    EXPECT_EQ(solo(), c.state) << c.deck << " " << c.width;
  }
  ASSERT_TRUE(deck::deckSolo(tree, 2, 1, "", -1, -1));
  EXPECT_FALSE(deck::checkSoloTarget(tree));
  schema::removeLayer(tree, 2, 1, 0);
  testing::internal::CaptureStdout();
  EXPECT_TRUE(deck::checkSoloTarget(tree));
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "Deck solo target gone; Deck solo cleared\n");
  EXPECT_EQ(solo(), "0 -1 0 -1 -1 ''");
}

}  // namespace
}  // namespace ovrak
