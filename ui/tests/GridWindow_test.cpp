// The Grid deck window: its readers and layout numbers by tables, and its
// clicks and keys in whole headless shell frames, checked by outbox records.
#include <gtest/gtest.h>

#include <imgui_internal.h>

#include <algorithm>
#include <filesystem>

#include "DrawnText.h"
#include "OutboxReaders.h"
#include "ShellHarness.h"
#include "ovrak/SchemaPaths.h"
#include "ovrak/schema/DeckDeclare.h"
#include "ovrak/schema/UiLayout.h"
#include "ovrak/ui/CardStrip.h"
#include "ovrak/ui/DeckPanel.h"
#include "ovrak/ui/EffectStacks.h"
#include "ovrak/ui/FilePicker.h"
#include "ovrak/ui/GridWindow.h"
#include "shell/ShellImpl.h"

namespace ovrak::ui {
namespace {

using test::OutboxFire;
using test::outboxFires;
using test::outboxSetFloat;

void gwtSet(StateTree& t, const std::string& path, float v, PropType type = PropType::Int) {
  t.ensureProp(paths::parse(path), type).fval = v;
}
void gwtText(StateTree& t, const std::string& path, const std::string& text) {
  t.ensureProp(paths::parse(path), PropType::Text).sval = text;
}

// Cards 11, 12, ... with their cells texts.
void gwtCards(StateTree& t, int deck, const std::vector<std::pair<std::string, std::string>>& cards) {
  const std::string base = "compositor/decks/" + std::to_string(deck) + "/cards/list/";
  for (std::size_t i = 0; i < cards.size(); ++i) {
    const std::string c = base + std::to_string(i) + "/";
    gwtSet(t, c + "id", float(11 + i));
    gwtText(t, c + "name", cards[i].first);
    gwtText(t, c + "cells", cards[i].second);
  }
}

schema::GridAxes gwtAxes(std::vector<std::int32_t> rows, std::vector<std::int32_t> columns) {
  schema::GridAxes a;
  a.rows = std::move(rows);
  a.columns = std::move(columns);
  return a;
}

TEST(GridWindow, PadPathsByTheirKind) {
  struct Case {
    const char* path;
    bool pad;
    int kind, deck, row, column;
    const char* key;
  } cases[] = {
      {"compositor/decks/3/cards/grid/rowOffset", true, 4, 3, -1, -1, "rowOffset"},
      {"compositor/active/cards/grid/left", true, 4, -1, -1, -1, "left"},
      {"compositor/decks/0/cards/grid/cells/2/7/trigger", true, 1, 0, 2, 7, "trigger"},
      {"compositor/decks/0/cards/grid/cells/2/7", true, 1, 0, 2, 7, nullptr},
      {"compositor/decks/7/cards/grid/columns/5/trigger", true, 2, 7, -1, 5, "trigger"},
      {"compositor/active/cards/grid/rows/0", true, 3, -1, 0, -1, nullptr},
      {"compositor/decks/8/cards/grid/rowOffset", false, 0, -1, -1, -1, nullptr},
      {"compositor/decks/0/cards/grid/cells/8/0/trigger", false, 0, -1, -1, -1, nullptr},
      {"compositor/decks/0/cards/grid/cells/1", false, 0, -1, -1, -1, nullptr},
      {"compositor/decks/0/cards/grid/columns/1/trigger/x", false, 0, -1, -1, -1, nullptr},
      {"compositor/decks/0/cards/grid", false, 0, -1, -1, -1, nullptr},
      {"compositor/decks/0/cards/pads/1/select", false, 0, -1, -1, -1, nullptr},
  };
  for (const Case& c : cases) {
    GridPadAddress a;
    EXPECT_EQ(parseGridPadPath(paths::parse(c.path), a), c.pad) << c.path;
    if (!c.pad) continue;
    EXPECT_EQ(a.kind, c.kind) << c.path;
    EXPECT_EQ(a.deck, c.deck) << c.path;
    EXPECT_EQ(a.padRow, c.row) << c.path;
    EXPECT_EQ(a.padColumn, c.column) << c.path;
    EXPECT_EQ(a.key, c.key ? keys::intern(c.key) : 0u) << c.path;
  }
}

TEST(GridWindow, PicturePathAndSplit) {
  EXPECT_EQ(cellPicturePath("/cfg", "Night", 2, 7, 3), "/cfg/shows/Night.cards/2-7-r3.png");
  // Automatic split at 1000 px and scale 1 with four columns: the cells are 85 wide.
  const float sp = 8.f;
  GridSplit g = gridSplit(1000.f, 1.f, sp, 4, 0.f);
  EXPECT_FLOAT_EQ(g.cell, 85.f);
  EXPECT_FLOAT_EQ(g.rows, std::max({1000.f - (5.f * (85.f + sp) + 14.f), 600.f, 400.f}));
  // Twelve columns leave the rows their 60 %.
  EXPECT_FLOAT_EQ(gridSplit(1000.f, 1.f, sp, 12, 0.f).rows, 600.f);
  // A stored width at scale 2 is clamped between min(W, 800) and W - 348.
  struct Case {
    float stored, rows;
  } cases[] = {{300.f, 800.f}, {450.f, 900.f}, {900.f, 1652.f}};
  for (const Case& c : cases) EXPECT_FLOAT_EQ(gridSplit(2000.f, 2.f, sp, 4, c.stored).rows, c.rows) << c.stored;
  // Narrow and wide windows clamp the cell to 72..120.
  EXPECT_FLOAT_EQ(gridSplit(400.f, 1.f, sp, 1, 0.f).cell, 72.f);
  EXPECT_FLOAT_EQ(gridSplit(3000.f, 1.f, sp, 1, 0.f).cell, 120.f);
}

TEST(GridWindow, BannerNamesThePreviewAndItsLayer) {
  const schema::GridAxes axes = gwtAxes({5, 2, 0}, {11, 12});
  GridColumnCache cache;
  cache[11].cells = schema::parseCellsText("2 1 0 Waves\n");
  std::vector<CardStripEntry> columns(2);
  columns[0].id = 11;
  columns[0].name = "Intro";
  columns[1].id = 12;
  columns[1].name = "Drop";
  const auto banner = [&](int row, int cellColumn, int column) {
    GridPreviewState pv;
    pv.cellRow = row;
    pv.cellColumn = cellColumn;
    pv.column = column;
    std::string out = "stale";
    gridBannerText(pv, axes, cache, columns, out);
    return out;
  };
  EXPECT_EQ(banner(-1, -1, -1), "");
  EXPECT_EQ(banner(2, 11, -1), "Previewing cell \xE2\x80\x9CWaves\xE2\x80\x9D on Layer 2 \xE2\x80\x94 Take, or click its picture");
  EXPECT_EQ(banner(2, 12, -1), "Previewing an empty cell on Layer 2 \xE2\x80\x94 Take, or click its picture");
  // Slot 9 is not a grid row: its layer number is the slot's.
  EXPECT_EQ(banner(9, 12, -1), "Previewing an empty cell on Layer 10 \xE2\x80\x94 Take, or click its picture");
  // A previewed cell of a column just removed names nothing stale.
  EXPECT_EQ(banner(2, 40, -1), "Previewing an empty cell on Layer 2 \xE2\x80\x94 Take, or click its picture");
  EXPECT_EQ(banner(-1, -1, 12), "Previewing column \xE2\x80\x9C" "Drop\xE2\x80\x9D \xE2\x80\x94 Take to go on air");
}

TEST(GridWindow, PreviewStateReadsMissingValuesAsNothing) {
  StateTree t;
  GridPreviewState pv = gridPreviewState(t, 0);
  EXPECT_EQ(pv.cellRow, -1);
  EXPECT_EQ(pv.column, -1);
  EXPECT_EQ(pv.onAir[3], -1);
  EXPECT_EQ(pv.next[3], -1);
  EXPECT_FALSE(pv.ready[3]);
  gwtSet(t, "compositor/decks/0/cards/previewCell/row", 3.f);
  gwtSet(t, "compositor/decks/0/cards/previewCell/column", 12.f);
  gwtSet(t, "compositor/decks/0/cards/previewId", 11.f);  // not read while a cell is previewed
  gwtSet(t, "compositor/decks/0/layers/3/column", 12.f);
  gwtSet(t, "compositor/decks/0/cards/rows/3/next", 11.f);
  gwtSet(t, "compositor/decks/0/cards/rows/3/ready", 1.f, PropType::Bool);
  gwtSet(t, "compositor/decks/0/cards/rows/3/mix", 1.7f, PropType::Float);
  pv = gridPreviewState(t, 0);
  EXPECT_EQ(pv.column, -1);
  EXPECT_TRUE(pv.previewed(3, 12));
  EXPECT_FALSE(pv.previewed(2, 12));
  EXPECT_TRUE(pv.onAirOnRow(3, 12));
  EXPECT_FALSE(pv.inPreviewBank(3, 12));  // no preview side
  EXPECT_EQ(pv.next[3], 11);
  EXPECT_TRUE(pv.ready[3]);
  EXPECT_EQ(pv.mix[3], 1.f);
}

TEST(GridWindow, ColumnCacheParsesOnlyWhatChanged) {
  StateTree t;
  gwtCards(t, 0, {{"A", "0 1 0 One\n"}, {"B", ""}});
  std::vector<CardStripEntry> columns = cardStripState(t, 0);
  GridColumnCache cache;
  refreshColumnCache(t, 0, columns, cache);
  ASSERT_EQ(cache.size(), 2u);
  ASSERT_NE(cache[11].cellOf(0), nullptr);
  const schema::CellRow* kept = cache[11].cellOf(0);
  refreshColumnCache(t, 0, columns, cache);
  EXPECT_EQ(cache[11].cellOf(0), kept);  // the same parse
  gwtText(t, "compositor/decks/0/cards/list/1/cells", "4 0 2 Two\n");
  refreshColumnCache(t, 0, columns, cache);
  ASSERT_NE(cache[12].cellOf(4), nullptr);
  EXPECT_FALSE(cache[12].cellOf(4)->available);
  // A vanished column leaves the cache.
  columns.pop_back();
  refreshColumnCache(t, 0, columns, cache);
  EXPECT_EQ(cache.count(12), 0u);
}

struct GridWindowFixture : ::testing::Test {
  test::TempFolder tmp;
  std::unique_ptr<test::ShellHarness> h;

  void SetUp() override {
    h = std::make_unique<test::ShellHarness>(tmp.path().string());
    StateTree& t = h->tree;
    schema::declareCompositor(t);  // deck 0 live with slots 0..2
    schema::declareUiLayout(t);
    t.ensureProp(paths::parse("compositor/activeDeck"), PropType::Int).maxValue = 7;
    for (const char* w : {"ui/watched/decks", "ui/watched/previews", "ui/watched/deckWindows"})
      t.ensureProp(paths::parse(w), PropType::Int).maxValue = 255;
    t.setFloat(paths::parse("compositor/decks/0/mode"), 2.f);
    for (const char* c : {"cardAdd", "cardTrigger", "cellPreview", "cellTrigger", "rowClear", "cellCopy", "cellDelete",
                          "cellPaste", "cellMove", "cellLoad"})
      t.ensureProp(paths::parse(std::string("cards/commands/") + c), PropType::Trigger);
    t.ensureProp(paths::parse("compositor/decks/0/cards/commands/take"), PropType::Trigger);
    // Rows top first: slots 2, 1, 0. Columns 11, 12, 13.
    gwtCards(t, 0, {{"Intro", "2 1 0 Waves\n0 1 0 Floor\n"}, {"Drop", "1 1 0 Beam\n"}, {"Outro", ""}});
    h->frames(3);
    h->takeOutbox();
  }
  void key(int glfwKey) {
    ImGui::GetIO().KeysDown[glfwKey] = true;
    h->frame();
    ImGui::GetIO().KeysDown[glfwKey] = false;
    h->frames(2);
  }
  std::vector<OutboxFire> fires() { return outboxFires(h->takeOutbox()); }
  static std::vector<std::pair<std::string, std::string>> cellArgs(int row, int column) {
    return {{"cards/commands/cardDeck", "0"}, {"cards/commands/cardRow", std::to_string(row)},
            {"cards/commands/cardColumn", std::to_string(column)}};
  }
};

TEST_F(GridWindowFixture, ACellPlayingOnItsRowShowsThatLayersLivePicture) {
  // Row 2's cell of column 11 ("Intro") played by the row's layer on air, or
  // by its preview-bank layer; the row's own content cell shows the on-air
  // target, so only the preview bank's picture is asked for by the cell alone.
  schema::declarePick(h->tree, 0, 3);
  const struct {
    const char* name;
    int layer;
    int target;
    bool cellAloneAsks;
  } cases[] = {{"on air", 2, 4, false}, {"in the preview bank", 128 + 2, 2 * (128 + 2), true}};
  for (const auto& c : cases) {
    const int slot = frameSurfaceSlot({UiFrameSurface::Generator, std::uint32_t(c.target)});
    const std::uint32_t texture = 4000u + unsigned(slot);
    h->textures[std::size_t(slot)] = texture;
    h->tree.setFloat(schema::slotColumnPath(c.layer), 11.f);
    h->frames(2);
    const ProbeRect pic = h->rect("grid0/cell2/0/pic");
    EXPECT_TRUE(test::textureDrawnIn(pic, texture)) << c.name;
    EXPECT_FALSE(test::textureDrawnIn(h->rect("grid0/cell2/1/pic"), texture, 0.f)) << c.name << ": another column";
    const FrameRequest* asked = test::publishedFor(h->published, slot);
    ASSERT_TRUE(asked) << c.name;
    if (c.cellAloneAsks) {
      EXPECT_EQ(asked->width, std::uint16_t(std::ceil(pic.w - 1e-3f))) << c.name;
      EXPECT_EQ(asked->height, std::uint16_t(std::ceil(pic.h - 1e-3f))) << c.name;
    }
    // Off the row again: the cell shows no live picture.
    h->tree.setFloat(schema::slotColumnPath(c.layer), -1.f);
    h->frames(2);
    EXPECT_FALSE(test::textureDrawnIn(h->rect("grid0/cell2/0/pic"), texture, 0.f)) << c.name;
  }
}

TEST_F(GridWindowFixture, CellClicksTriggerPreviewOrClear) {
  struct Case {
    const char* probe;
    const char* command;
    std::vector<std::pair<std::string, std::string>> args;
  } cases[] = {
      {"grid0/cell2/0/pic", "cards/commands/cellTrigger", cellArgs(2, 11)},
      {"grid0/cell1/1/band", "cards/commands/cellPreview", cellArgs(1, 12)},
      {"grid0/cell0/1/pic", "cards/commands/rowClear", {{"cards/commands/cardDeck", "0"}, {"cards/commands/cardRow", "0"}}},
      {"grid0/col1/pic", "cards/commands/cardTrigger", {{"cards/commands/cardDeck", "0"}, {"cards/commands/cardColumn", "12"}}},
      {"grid0/add", "cards/commands/cardAdd",
       {{"cards/commands/cardDeck", "0"}, {"cards/commands/cardPos", "-1"}, {"cards/commands/cardName", ""},
        {"cards/commands/cardInShow", ""}}},
  };
  for (const Case& c : cases) {
    h->click(c.probe);
    const std::vector<OutboxFire> f = fires();
    ASSERT_EQ(f.size(), 1u) << c.probe;
    EXPECT_EQ(f[0].path, c.command) << c.probe;
    EXPECT_EQ(f[0].args, c.args) << c.probe;
  }
  // A column's name previews it by its position.
  h->click("grid0/col2/band");
  EXPECT_EQ(outboxSetFloat(h->takeOutbox(), "compositor/decks/0/cardSelect"), 2.f);
}

TEST_F(GridWindowFixture, ArrowsMoveTheSelectionAndPreviewTheCell) {
  // Focus the window without selecting: the banner-free header line.
  h->click("deck0/options");
  ImGui::GetIO().KeysDown[GLFW_KEY_ESCAPE] = true;
  h->frame();
  ImGui::GetIO().KeysDown[GLFW_KEY_ESCAPE] = false;
  h->frames(2);
  h->takeOutbox();
  // No selection: Right lands on the first column of the top row.
  key(GLFW_KEY_RIGHT);
  std::vector<OutboxFire> f = fires();
  ASSERT_EQ(f.size(), 1u);
  EXPECT_EQ(f[0].path, "cards/commands/cellPreview");
  EXPECT_EQ(f[0].args, cellArgs(2, 11));
  key(GLFW_KEY_DOWN);
  f = fires();
  ASSERT_EQ(f.size(), 1u);
  EXPECT_EQ(f[0].args, cellArgs(1, 11));
  // To the last column, then Right again previews nothing more.
  key(GLFW_KEY_RIGHT);
  key(GLFW_KEY_RIGHT);
  f = fires();
  ASSERT_EQ(f.size(), 2u);
  EXPECT_EQ(f[1].args, cellArgs(1, 13));
  key(GLFW_KEY_RIGHT);
  EXPECT_TRUE(fires().empty());
  // Shift grows without previewing.
  ImGui::GetIO().KeyShift = true;
  key(GLFW_KEY_LEFT);
  ImGui::GetIO().KeyShift = false;
  EXPECT_TRUE(fires().empty());
  EXPECT_EQ(h->shell.impl().decks.gridState(0).selection.cells.size(), 2u);
  // Ctrl+Up does nothing to the cells.
  ImGui::GetIO().KeyCtrl = true;
  key(GLFW_KEY_UP);
  ImGui::GetIO().KeyCtrl = false;
  EXPECT_TRUE(fires().empty());
  EXPECT_EQ(h->shell.impl().decks.gridState(0).selection.cells.size(), 2u);
}

TEST_F(GridWindowFixture, ArrowsAndEnterLeaveTheKeyboardFocusWhereItIs) {
  h->click("deck0/addLayer");
  h->takeOutbox();
  const ImGuiID focused = GImGui->NavId;
  ASSERT_NE(focused, 0u);
  for (int k : {GLFW_KEY_DOWN, GLFW_KEY_RIGHT, GLFW_KEY_UP, GLFW_KEY_LEFT, GLFW_KEY_ENTER}) {
    key(k);
    EXPECT_EQ(GImGui->NavId, focused) << "key " << k;
  }
  // The keys went to the cells: the grid previewed, nothing was added.
  for (const OutboxFire& f : fires()) EXPECT_NE(f.path, "compositor/commands/layerAdd");
  // While an effect is the selection, the arrows belong to the effect stacks.
  ASSERT_TRUE(h->tree.setFloat(schema::uiSelectionKindPath(), 4.f));
  h->frames(2);
  h->takeOutbox();
  key(GLFW_KEY_DOWN);
  EXPECT_TRUE(fires().empty());
}

TEST_F(GridWindowFixture, EnterTakesWithoutOpeningTheFocusedSliderForTyping) {
  gwtSet(h->tree, "compositor/decks/0/cards/previewId", 12.f);
  h->frames(2);
  // Drag the card fade slider, three lines under the Take button: it keeps the keyboard focus.
  const ProbeRect take = h->rect("deck0/take");
  const float line = ImGui::GetFrameHeight() + ImGui::GetStyle().ItemSpacing.y;
  h->drag(take.x + 20.f, take.cy() + 3.f * line, take.x + 60.f, take.cy() + 3.f * line);
  ASSERT_TRUE(outboxSetFloat(h->takeOutbox(), "compositor/decks/0/cardFadeSec"));
  const ImGuiID slider = GImGui->NavId;
  ASSERT_NE(slider, 0u);
  // The focus shown, as keyboard use elsewhere leaves it; then Enter takes.
  GImGui->NavDisableHighlight = false;
  key(GLFW_KEY_ENTER);
  const std::vector<OutboxFire> f = fires();
  ASSERT_EQ(f.size(), 1u);
  EXPECT_EQ(f[0].path, "compositor/decks/0/cards/commands/take");
  EXPECT_FALSE(ImGui::GetIO().WantTextInput) << "the slider opened for typing";
  EXPECT_EQ(GImGui->NavId, slider);
}

TEST_F(GridWindowFixture, ARowsContentCellIsTheSlotCellWithItsMenuAndClear) {
  h->tree.ensureProp(paths::parse("compositor/commands/slotClear"), PropType::Trigger);
  h->tree.ensureProp(schema::generatorPluginPath(4), PropType::Text).sval = "Waves";
  h->frames(2);
  // Row slot 2's content target is 4: its menu clears it like a Layers deck's cell.
  h->rightClick("cell/4");
  h->click("slot/clear");
  const std::vector<OutboxFire> f = fires();
  ASSERT_EQ(f.size(), 1u);
  EXPECT_EQ(f[0].path, "compositor/commands/slotClear");
  EXPECT_EQ(f[0].args, (std::vector<std::pair<std::string, std::string>>{{"compositor/commands/clearSlot", "4"},
                                                                         {"compositor/commands/layerBank", "0"}}));
}

TEST_F(GridWindowFixture, EnterTakesOnlyAPreviewAndEscapeEndsACellPreview) {
  h->click("grid0/cell2/2/pic");  // an empty cell: focuses the window
  h->takeOutbox();
  key(GLFW_KEY_ENTER);
  EXPECT_TRUE(fires().empty());
  EXPECT_EQ(deckNoticeText(0), "Take: preview a cell or a column first (click its name).");
  gwtSet(h->tree, "compositor/decks/0/cards/previewId", 12.f);
  h->frame();
  key(GLFW_KEY_ENTER);
  std::vector<OutboxFire> f = fires();
  ASSERT_EQ(f.size(), 1u);
  EXPECT_EQ(f[0].path, "compositor/decks/0/cards/commands/take");
  // Escape with a column previewed only empties the selection.
  h->click("grid0/cell0/0/band");
  h->takeOutbox();
  key(GLFW_KEY_ESCAPE);
  EXPECT_TRUE(fires().empty());
  EXPECT_TRUE(h->shell.impl().decks.gridState(0).selection.cells.empty());
  // With a cell previewed on slot 1 it ends that preview.
  gwtSet(h->tree, "compositor/decks/0/cards/previewCell/row", 1.f);
  gwtSet(h->tree, "compositor/decks/0/cards/previewCell/column", 12.f);
  h->frame();
  key(GLFW_KEY_ESCAPE);
  f = fires();
  ASSERT_EQ(f.size(), 1u);
  EXPECT_EQ(f[0].args, cellArgs(1, -1));
}

TEST_F(GridWindowFixture, DeleteAsksOnlyForSeveralFilledCellsAndCtrlKeysCopyCutPaste) {
  GridDeckState& gs = h->shell.impl().decks.gridState(0);
  h->click("grid0/cell2/2/pic");
  h->takeOutbox();
  // One filled cell among empty ones: deleted at once.
  gs.selection = gridToggleCell(gridSelectCell({2, 11}), {2, 13});
  key(GLFW_KEY_DELETE);
  std::vector<OutboxFire> f = fires();
  ASSERT_EQ(f.size(), 1u);
  EXPECT_EQ(f[0].path, "cards/commands/cellDelete");
  // Two filled: the dialog first.
  gs.selection = gridToggleCell(gridSelectCell({2, 11}), {1, 12});
  key(GLFW_KEY_DELETE);
  EXPECT_TRUE(fires().empty());
  EXPECT_TRUE(ImGui::FindWindowByName("Delete cells?") && ImGui::FindWindowByName("Delete cells?")->Active);
  key(GLFW_KEY_ESCAPE);
  EXPECT_TRUE(fires().empty());
  // Ctrl+X copies then deletes; Ctrl+V without a selection refuses.
  gs.selection = gridSelectCell({1, 12});
  ImGui::GetIO().KeyCtrl = true;
  key(GLFW_KEY_X);
  f = fires();
  ASSERT_EQ(f.size(), 2u);
  EXPECT_EQ(f[0].path, "cards/commands/cellCopy");
  EXPECT_EQ(f[1].path, "cards/commands/cellDelete");
  EXPECT_EQ(f[0].args, f[1].args);
  gs.selection = GridSelection{};
  key(GLFW_KEY_V);
  ImGui::GetIO().KeyCtrl = false;
  EXPECT_TRUE(fires().empty());
  EXPECT_EQ(deckNoticeText(0), "Paste refused: select the cell to paste at first.");
}

TEST_F(GridWindowFixture, RowAutoButtonTogglesTheRowsAutopilot) {
  schema::declareRowPilotSettings(h->tree, 2, false);
  h->frame();
  h->click("grid0/row2/auto");
  EXPECT_EQ(outboxSetFloat(h->takeOutbox(), "compositor/decks/0/layers/2/autopilot/enabled"), 1.f);
  h->tree.setFloat(paths::parse("compositor/decks/0/layers/2/autopilot/enabled"), 1.f);
  h->frame();
  h->click("grid0/row2/auto");
  EXPECT_EQ(outboxSetFloat(h->takeOutbox(), "compositor/decks/0/layers/2/autopilot/enabled"), 0.f);
}

TEST_F(GridWindowFixture, CardExportAndImportGoThroughTheFilePicker) {
  for (const char* c : {"cardExport", "cardImport"})
    h->tree.ensureProp(paths::parse(std::string("cards/commands/") + c), PropType::Trigger);
  std::vector<PickRequest> asked;
  h->shell.filePicker = FilePicker([&](PickRequest r, PickCompletion done, std::function<void(PickFallback)>) {
    asked.push_back(r);
    done(r.mode == PickMode::SaveFile ? "/shows/a/Drop.json" : "/shows/b/in.json");
  });
  h->rightClick("grid0/col1/band");
  h->click("card/export");
  h->frames(2);
  ASSERT_EQ(asked.size(), 1u);
  EXPECT_EQ(asked[0].title, "Export the card to a file");
  EXPECT_EQ(asked[0].defaultName, "Drop.json");
  EXPECT_EQ(asked[0].filters, std::vector<std::string>{"json"});
  std::vector<OutboxFire> f = fires();
  ASSERT_EQ(f.size(), 1u);
  EXPECT_EQ(f[0].path, "cards/commands/cardExport");
  EXPECT_EQ(f[0].args, (std::vector<std::pair<std::string, std::string>>{
                           {"cards/commands/cardDeck", "0"}, {"cards/commands/cardPos", "1"},
                           {"cards/commands/cardPath", "/shows/a/Drop.json"}}));
  h->rightClick("grid0/col0/band");
  h->click("card/import");
  h->frames(2);
  ASSERT_EQ(asked.size(), 2u);
  EXPECT_EQ(asked[1].mode, PickMode::OpenFile);
  f = fires();
  ASSERT_EQ(f.size(), 1u);
  EXPECT_EQ(f[0].path, "cards/commands/cardImport");
  EXPECT_EQ(f[0].args, (std::vector<std::pair<std::string, std::string>>{{"cards/commands/cardDeck", "0"},
                                                                         {"cards/commands/cardPath", "/shows/b/in.json"}}));
}

TEST_F(GridWindowFixture, MappedPadsOutlineThePadWindowClampedToTheGrid) {
  // Ten columns, three rows, offsets (0, 5): the window clamps to columns 3..10.
  std::vector<std::pair<std::string, std::string>> cards;
  for (int i = 0; i < 10; ++i) cards.emplace_back("C" + std::to_string(i), "0 1 0 X\n");
  gwtCards(h->tree, 0, cards);
  gwtSet(h->tree, "compositor/decks/0/cards/grid/rowOffset", 0.f);
  gwtSet(h->tree, "compositor/decks/0/cards/grid/columnOffset", 5.f);
  h->frames(2);
  EXPECT_EQ(h->probes.count("grid0/padWindow"), 0u);  // nothing mapped yet
  gwtText(h->tree, "protocols/midi/maps/m1/target", "compositor/decks/0/cards/grid/cells/0/0/trigger");
  h->frames(2);
  ASSERT_GT(h->probes.count("grid0/padWindow"), 0u);
  const ProbeRect box = h->rect("grid0/padWindow");
  const ProbeRect c2 = h->rect("grid0/col2/pic"), c3 = h->rect("grid0/col3/pic");
  const float pitch = c3.x - c2.x;
  EXPECT_NEAR(box.x, c2.x - 3.f, 1.f);
  EXPECT_NEAR(box.w, 7.f * pitch + c2.w + 6.f, 1.f);
  const ProbeRect top = h->rect("grid0/cell2/2/pic"), bottom = h->rect("grid0/cell0/2/band");
  EXPECT_NEAR(box.y, top.y - 3.f, 1.f);
  EXPECT_NEAR(box.y + box.h, bottom.y + bottom.h + 3.f, 1.f);
}

TEST_F(GridWindowFixture, ARowsTransitionMenuWritesTheRowsOwnTransition) {
  // The row keeps the deck's fade time (-1) and its menu offers it; Cut writes the row's own transition.
  h->rightClick("grid0/row1/title");
  ASSERT_GT(h->probes.count("gridrow/transition"), 0u);
  const ProbeRect item = h->rect("gridrow/transition");
  h->moveTo(item.cx(), item.cy());
  h->frames(3);
  ASSERT_GT(h->probes.count("gridrow/deckFade"), 0u) << "the Transition submenu did not open";
  EXPECT_EQ(readFloat(h->tree, paths::parse("compositor/decks/0/layers/1/fadeSec"), 0.f), -1.f);
  const ProbeRect cut = h->rect("gridrow/transition1");
  h->moveTo(cut.cx(), cut.cy());
  h->click(cut.cx(), cut.cy());
  EXPECT_EQ(outboxSetFloat(h->takeOutbox(), "compositor/decks/0/layers/1/transition"), 1.f);
}

// A row's autopilot settings, from the row's menu: a row is offered four
// timings, so a stored Follow deck reads as Trigger with the line saying why.
TEST_F(GridWindowFixture, ARowsAutopilotSettingsRefuseFollowDeck) {
  const Path timing = paths::parse("compositor/decks/0/layers/1/autopilot/timing");
  ASSERT_NE(h->tree.findProp(timing), nullptr);
  h->tree.setFloat(timing, 4.f);
  h->rightClick("grid0/row1/title");
  const std::vector<test::DrawnLine> menu = test::drawnLines();
  const auto item = std::find_if(menu.begin(), menu.end(), [](const test::DrawnLine& l) { return l.text == "Autopilot"; });
  ASSERT_NE(item, menu.end()) << "the row menu's Autopilot submenu";
  h->moveTo(item->cx(), item->cy());
  h->frames(3);
  const std::vector<test::DrawnLine> panel = test::drawnLines();
  EXPECT_TRUE(test::drawnContains(panel, "Deck 1 \xC2\xB7 Layer 2")) << "titled by the deck and the row";
  EXPECT_TRUE(test::drawnContains(panel, "Trigger"));
  EXPECT_TRUE(test::drawnContains(panel, "Follow deck is not offered for a row \xE2\x80\x94 pick another timing."));
  EXPECT_FALSE(test::drawnContains(panel, "Leader"));
}

TEST_F(GridWindowFixture, DraggedCellsMoveAltOrALayersCellCopiesAndAWrongSizeIsRefused) {
  GridDeckState& gs = h->shell.impl().decks.gridState(0);
  struct Case {
    const char* what;
    bool alt;
    std::uint8_t movable;
    int size;
    const char* asCopy;  // null: nothing fires
  } cases[] = {
      {"a plain drop moves", false, 1, 8328, "0"},
      {"Alt at the drop copies", true, 1, 8328, "1"},
      {"a Layers deck's cell is always copied", false, 0, 8328, "1"},
      {"a payload of another size", false, 1, 8327, nullptr},
  };
  for (const Case& c : cases) {
    // The top row's three cells, two of them empty; the drag starts on an empty one.
    gs.selection = gridToggleCell(gridToggleCell(gridSelectCell({2, 11}), {2, 12}), {2, 13});
    const ProbeRect from = h->rect("grid0/cell2/2/pic"), to = h->rect("grid0/cell0/2/pic");
    h->moveTo(from.cx(), from.cy());
    ImGui::GetIO().MouseDown[0] = true;
    h->frame();
    for (int i = 1; i <= 6; ++i) h->moveTo(from.cx(), from.cy() + (to.cy() - from.cy()) * float(i) / 6.f);
    auto* p = const_cast<ImGuiPayload*>(ImGui::GetDragDropPayload());
    ASSERT_TRUE(p && p->IsDataType(kCellsPayloadType)) << c.what;
    ASSERT_EQ(p->DataSize, 8328) << c.what;
    auto* cells = static_cast<CellsDragPayload*>(p->Data);
    EXPECT_STREQ(cells->label, "3 cells") << c.what;
    EXPECT_STREQ(cells->cells, "2:11,2:12,2:13") << c.what;
    EXPECT_EQ(cells->movable, 1) << c.what;
    cells->movable = c.movable;
    p->DataSize = c.size;
    ImGui::GetIO().KeyAlt = c.alt;
    ImGui::GetIO().MouseDown[0] = false;
    h->frames(2);
    ImGui::GetIO().KeyAlt = false;
    h->frames(2);
    const std::vector<OutboxFire> f = fires();
    if (!c.asCopy) {
      EXPECT_TRUE(f.empty()) << c.what;
      continue;
    }
    ASSERT_EQ(f.size(), 1u) << c.what;
    EXPECT_EQ(f[0].path, "cards/commands/cellMove");
    EXPECT_EQ(f[0].args, (std::vector<std::pair<std::string, std::string>>{
                             {"cards/commands/cardDeck", "0"},
                             {"cards/commands/cardCells", "2:11,2:12,2:13"},
                             {"cards/commands/cardToDeck", "0"},
                             {"cards/commands/cardToRow", "0"},
                             {"cards/commands/cardToColumn", "13"},
                             {"cards/commands/cardAsCopy", c.asCopy}}))
        << c.what;
  }
  // All-empty cells offer nothing to drag.
  gs.selection = GridSelection{};
  const ProbeRect empty = h->rect("grid0/cell2/2/pic");
  h->moveTo(empty.cx(), empty.cy());
  ImGui::GetIO().MouseDown[0] = true;
  h->frame();
  for (int i = 1; i <= 4; ++i) h->moveTo(empty.cx(), empty.cy() + 10.f * float(i));
  EXPECT_FALSE(ImGui::GetDragDropPayload());
  ImGui::GetIO().MouseDown[0] = false;
  h->frames(2);
  EXPECT_TRUE(fires().empty());
}

TEST_F(GridWindowFixture, TheMenuOfAnEmptyCellCopiesButCannotCutOrDelete) {
  h->rightClick("grid0/cell2/2/band");
  ASSERT_GT(h->probes.count("cellmenu/copy"), 0u) << "the cell menu did not open";
  // Cut and Delete are disabled: clicking them fires nothing.
  for (const char* item : {"cellmenu/cut", "cellmenu/delete"}) {
    h->click(item);
    EXPECT_TRUE(fires().empty()) << item;
  }
  key(GLFW_KEY_ESCAPE);  // a disabled item leaves the menu open
  EXPECT_TRUE(fires().empty());
  h->rightClick("grid0/cell2/2/band");
  h->click("cellmenu/trigger");  // "Trigger (clear row)"
  std::vector<OutboxFire> f = fires();
  ASSERT_EQ(f.size(), 1u);
  EXPECT_EQ(f[0].path, "cards/commands/rowClear");
  h->rightClick("grid0/cell2/2/band");
  h->click("cellmenu/copy");
  f = fires();
  ASSERT_EQ(f.size(), 1u);
  EXPECT_EQ(f[0].path, "cards/commands/cellCopy");
  EXPECT_EQ(f[0].args, (std::vector<std::pair<std::string, std::string>>{{"cards/commands/cardDeck", "0"},
                                                                         {"cards/commands/cardCells", "2:13"}}));
  // On a filled cell of a two-cell selection, Cut takes the whole selection.
  h->shell.impl().decks.gridState(0).selection = gridToggleCell(gridSelectCell({2, 11}), {1, 12});
  h->rightClick("grid0/cell1/1/band");
  h->click("cellmenu/cut");
  f = fires();
  ASSERT_EQ(f.size(), 2u);
  EXPECT_EQ(f[0].path, "cards/commands/cellCopy");
  EXPECT_EQ(f[1].path, "cards/commands/cellDelete");
  EXPECT_EQ(f[1].args[1].second, "1:12,2:11");
  // "Show in Library" searches the library for the cell's name and shows it with its sources.
  h->tree.ensureProp(paths::parse("ui/library/search"), PropType::Text);
  h->tree.ensureProp(paths::parse("ui/library/type"), PropType::Int).fval = 1.f;
  h->store.setWindowOpen("library", false);
  h->frame();
  ASSERT_FALSE(h->store.activeListsWindow("library"));
  h->rightClick("grid0/cell1/1/band");
  h->click("cellmenu/library");
  const std::vector<UiOutbox::Entry> out = h->takeOutbox();
  EXPECT_EQ(test::outboxSetText(out, "ui/library/search"), "Beam");
  EXPECT_EQ(outboxSetFloat(out, "ui/library/type"), 0.f);
  EXPECT_TRUE(h->store.activeListsWindow("library"));
}

TEST_F(GridWindowFixture, DroppedFilesLoadTheFirstClipIntoTheCell) {
  std::filesystem::create_directories(tmp.path() / "folder.mov");
  const ProbeRect cell = h->rect("grid0/cell0/2/pic");
  h->shell.drop = FileDrop{{(tmp.path() / "folder.mov").string(), "/nowhere/clip.mp4"}, cell.cx(), cell.cy(), false};
  h->moveTo(cell.cx(), cell.cy());
  std::vector<OutboxFire> f = fires();
  ASSERT_EQ(f.size(), 1u);
  EXPECT_EQ(f[0].path, "cards/commands/cellLoad");
  EXPECT_EQ(f[0].args, (std::vector<std::pair<std::string, std::string>>{{"cards/commands/cardDeck", "0"},
                                                                         {"cards/commands/cardRow", "0"},
                                                                         {"cards/commands/cardColumn", "13"},
                                                                         {"cards/commands/cardPath",
                                                                          "/nowhere/clip.mp4"}}));
  h->shell.drop = FileDrop{{"/nowhere/a.tox"}, cell.cx(), cell.cy(), false};
  h->frame();
  EXPECT_TRUE(fires().empty());
  EXPECT_EQ(h->shell.notice, kNoClipDroppedNotice);
}

TEST_F(GridWindowFixture, RowsShowTheirRacksAndEffectStacksUnderTheirCells) {
  gwtSet(h->tree, "compositor/decks/0/fx", 1.f, PropType::Bool);
  // One effect on the content of slot 1 (target 3 × 1).
  h->tree.ensureProp(schema::effectCountPath(3), PropType::Int).fval = 1.f;
  h->tree.ensureProp(schema::effectSlotKeyPath(3, 0, Seg(keys::intern("plugin"))), PropType::Text).sval = "fx:blur";
  h->frames(3);
  ASSERT_GT(h->probes.count("fx/1/0"), 0u) << "the row has no FX rack";
  ASSERT_GT(h->probes.count("stack/24/name"), 0u) << "the row has no effect stack";
  const ProbeRect content = h->rect("cell/2"), layer = h->rect("layer/1/cell"), rack = h->rect("fx/1/0");
  const ProbeRect effect = h->rect("stack/24/name");
  EXPECT_GE(rack.x, layer.x + layer.w);
  EXPECT_GE(effect.y, content.y + content.h);
  EXPECT_GE(effect.x, content.x);
  EXPECT_LT(effect.x, content.x + content.w);
  // The row below starts under the stack.
  EXPECT_GE(h->rect("cell/0").y, effect.y + effect.h);
}

TEST_F(GridWindowFixture, WhileTheAutopilotOwnsThePreviewOnlyOnAirAndPreviewedColumnsAnswer) {
  gwtSet(h->tree, "compositor/decks/0/cards/previewOwner", 1.f);
  gwtSet(h->tree, "compositor/decks/0/cards/onAirId", 11.f);
  gwtSet(h->tree, "compositor/decks/0/cards/previewId", 12.f);
  h->frames(2);
  const ImU32 dim = IM_COL32(0, 0, 0, 150);
  const struct {
    int column;
    bool locked;
    const char* pictureFires;  // the column's own trigger, or nothing
  } cases[] = {{0, false, "cards/commands/cardTrigger"}, {1, false, "cards/commands/cardTrigger"}, {2, true, nullptr}};
  for (const auto& c : cases) {
    const std::string col = "grid0/col" + std::to_string(c.column);
    h->frame();
    EXPECT_EQ(test::drawnIn(h->rect(col + "/pic"), dim), c.locked) << col << " dimmed";
    h->click(col + "/pic");
    const std::vector<OutboxFire> f = fires();
    EXPECT_EQ(f.size(), c.pictureFires ? 1u : 0u) << col;
    if (c.pictureFires && !f.empty()) {
      EXPECT_EQ(f[0].path, c.pictureFires) << col;
    }
  }
  // The locked column's name neither previews it nor drags, but Ctrl-click still selects its cells.
  h->click("grid0/col2/band");
  EXPECT_EQ(outboxSetFloat(h->takeOutbox(), "compositor/decks/0/cardSelect"), std::nullopt);
  const ProbeRect band2 = h->rect("grid0/col2/band"), band0 = h->rect("grid0/col0/band");
  h->drag(band2.cx(), band2.cy(), band0.cx(), band0.cy());
  EXPECT_TRUE(fires().empty());
  ImGui::GetIO().KeyCtrl = true;
  h->click("grid0/col2/band");
  ImGui::GetIO().KeyCtrl = false;
  EXPECT_EQ(h->shell.impl().decks.gridState(0).selection.cells.size(), 3u);
}

TEST_F(GridWindowFixture, TheSplitterStoresTheRowsWidthInScaleUnitsAndDoubleClickMakesItAutomatic) {
  const std::string stored = "ui/deckCards/0/gridRowsW";
  Property& width = h->tree.ensureProp(paths::parse(stored), PropType::Float);
  width.maxValue = 8000.f;
  h->frames(2);
  const ProbeRect split = h->rect("grid0/split");
  h->moveTo(split.cx(), split.cy());
  h->frame();
  EXPECT_TRUE(test::drawnContains(test::drawnLines(), "Double-click: automatic (now)."));
  // Two drags ending 60 px apart store widths 60 apart (the rows area may be wider than asked, so
  // the splitter need not land under the pointer).
  h->drag(split.cx(), split.cy(), split.cx() - 100.f, split.cy());
  const std::optional<float> first = outboxSetFloat(h->takeOutbox(), stored);
  h->frames(2);
  const ProbeRect moved = h->rect("grid0/split");
  h->drag(moved.cx(), moved.cy(), split.cx() - 160.f, moved.cy());
  const std::optional<float> second = outboxSetFloat(h->takeOutbox(), stored);
  ASSERT_TRUE(first && second);
  EXPECT_GT(*first, 0.f);
  EXPECT_NEAR(*second - *first, 60.f, 1.5f);
  h->moveTo(h->rect("grid0/split").cx(), split.cy());
  h->frame();
  EXPECT_FALSE(test::drawnContains(test::drawnLines(), "automatic (now)"));
  // A double-click goes back to automatic.
  const ProbeRect now = h->rect("grid0/split");
  for (int i = 0; i < 2; ++i) h->click(now.cx(), now.cy());
  EXPECT_EQ(outboxSetFloat(h->takeOutbox(), stored), 0.f);
}

}  // namespace
}  // namespace ovrak::ui
