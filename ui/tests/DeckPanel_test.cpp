// Deck windows in whole headless shell frames: every gesture is checked by
// the outbox records it leaves (a value edit, or a fire with its arguments in
// one record); the pure pieces by tables.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <variant>

#include <imgui_internal.h>

#include "ControlHarness.h"
#include "DrawnText.h"
#include "OutboxReaders.h"
#include "ShellHarness.h"
#include "ShownTooltip.h"
#include "ovrak/SchemaPaths.h"
#include "ovrak/schema/BridgePaths.h"
#include "ovrak/schema/DeckDeclare.h"
#include "ovrak/schema/DeckQueries.h"
#include "ovrak/schema/UiLayout.h"
#include "ovrak/ui/DeckClipboard.h"
#include "ovrak/ui/DeckPanel.h"
#include "ovrak/ui/ImguiRuntime.h"
#include "ovrak/ui/Theme.h"
#include "shell/ShellImpl.h"

namespace ovrak::ui {
namespace {

TEST(SlotCells, APreviewTargetsBadgeSaysWaitingBeforeShared) {
  const struct {
    int target;
    bool waiting, shared;
    const char* badge;  // null: none
  } cases[] = {
      {300, false, false, nullptr},
      {300, true, false, "waiting for an engine"},
      {300, true, true, "waiting for an engine"},
      {300, false, true, "shared"},
      {44, true, true, nullptr},  // on air: no badge
  };
  for (const auto& c : cases) {
    StateTree tree;
    const int inDeck = c.target % 256;
    tree.ensureProp(schema::toxWaitingPath(inDeck / 32, inDeck % 32), PropType::Bool).fval = c.waiting ? 1.f : 0.f;
    tree.ensureProp(schema::generatorKeyPath(c.target, Seg(keys::intern("shared"))), PropType::Bool).fval =
        c.shared ? 1.f : 0.f;
    const char* badge = slotBadgeText(tree, c.target);
    EXPECT_STREQ(badge ? badge : "", c.badge ? c.badge : "") << c.target << c.waiting << c.shared;
  }
}

// The topmost y of vertices of `color` between x0 and x1 in the last frame; NaN when none.
float dpTopOf(std::uint32_t color, float x0, float x1) {
  float top = std::numeric_limits<float>::quiet_NaN();
  const ImDrawData* dd = ImGui::GetDrawData();
  for (int l = 0; dd && l < dd->CmdListsCount; ++l)
    for (const ImDrawVert& v : dd->CmdLists[l]->VtxBuffer)
      if (v.col == color && v.pos.x >= x0 - 1.f && v.pos.x <= x1 + 1.f && !(v.pos.y >= top)) top = v.pos.y;
  return top;
}

TEST(SlotCells, MacroBarsFillPresentMacrosToTheirValueAndOutlineTheRest) {
  SlotRecord rec;
  rec.macroPresent = {1, 1, 1, 1, 0, 0, 0, 0};
  rec.macros = {0.5f, 2.f, -1.f, std::numeric_limits<float>::quiet_NaN(), 0.7f, 0.f, 0.f, 0.f};
  test::ControlHarness h;
  // A 160 x 80 cell: bars 17.5 wide, 2 apart, 35.2 tall, ending 3 above the foot.
  h.frame([&](UiTree&) { slotMacroBars(rec, 100.f, 100.f, 260.f, 180.f); });
  const float bottom = 177.f, tall = 35.2f;
  const std::uint32_t fill = packColor(120, 190, 255, 0xEB), box = packColor(0, 0, 0, 120),
                      outline = packColor(161, 161, 170, 0x5A);
  const struct {
    int bar;
    float fillTop;  // NaN: no fill, only the foot outline
  } cases[] = {
      {0, bottom - 0.5f * tall}, {1, bottom - tall}, {2, bottom}, {3, bottom},
      {4, std::numeric_limits<float>::quiet_NaN()},  // absent although it holds a value
      {7, std::numeric_limits<float>::quiet_NaN()},
  };
  for (const auto& c : cases) {
    const float x0 = 103.f + float(c.bar) * 19.5f, x1 = x0 + 17.5f;
    const float top = dpTopOf(fill, x0 + 1.f, x1 - 1.f);
    if (std::isnan(c.fillTop)) {
      EXPECT_TRUE(std::isnan(top)) << c.bar;
      EXPECT_NEAR(dpTopOf(outline, x0 + 1.f, x1 - 1.f), bottom - 2.f, 1.f) << c.bar;
      EXPECT_TRUE(std::isnan(dpTopOf(box, x0 + 1.f, x1 - 1.f))) << c.bar;
    } else {
      EXPECT_NEAR(top, c.fillTop, 0.01f) << c.bar;
      EXPECT_NEAR(dpTopOf(box, x0 + 1.f, x1 - 1.f), bottom - tall, 0.01f) << c.bar;
    }
  }
}


using test::OutboxFire;
using test::outboxFires;
using test::outboxSetFloat;
using test::outboxSetText;

void deckTrigger(StateTree& tree, const char* path) { tree.ensureProp(paths::parse(path), PropType::Trigger); }

struct DeckWindowFixture : ::testing::Test {
  test::TempFolder tmp;
  std::unique_ptr<test::ShellHarness> h;

  void SetUp() override {
    h = std::make_unique<test::ShellHarness>(tmp.path().string());
    StateTree& t = h->tree;
    schema::declareCompositor(t);  // deck 0 live with 3 layers
    schema::declareUiLayout(t);
    t.ensureProp(paths::parse("compositor/activeDeck"), PropType::Int).maxValue = 7;
    for (const char* w : {"ui/watched/decks", "ui/watched/previews", "ui/watched/deckWindows"})
      t.ensureProp(paths::parse(w), PropType::Int).maxValue = 255;
    // The command sets the deck windows fire into, as their services declare them.
    for (const char* c : {"layerAdd", "layerRemove", "slotClear", "slotReload", "contentSwap"})
      deckTrigger(t, (std::string("compositor/commands/") + c).c_str());
    for (const char* c : {"deckMode", "cellMove"}) deckTrigger(t, (std::string("cards/commands/") + c).c_str());
    h->frames(3);
    h->takeOutbox();
  }
  ProbeRect rect(const std::string& name) const { return h->rect(name); }
  void rightClick(float x, float y) { h->rightClick(x, y); }
  void escape() {
    ImGui::GetIO().KeysDown[GLFW_KEY_ESCAPE] = true;
    h->frame();
    ImGui::GetIO().KeysDown[GLFW_KEY_ESCAPE] = false;
    h->frames(2);
  }
  bool windowShown(const char* name) {
    ImGuiWindow* w = ImGui::FindWindowByName(name);
    return w && w->Active;
  }
  int layer(int deck, int slot) const { return deck * 16 + slot; }
};

TEST_F(DeckWindowFixture, AddLayerFiresLayerAddOnTheBankTheWindowShows) {
  h->click(rect("deck0/addLayer").cx(), rect("deck0/addLayer").cy());
  std::vector<OutboxFire> fires = outboxFires(h->takeOutbox());
  ASSERT_EQ(fires.size(), 1u);
  EXPECT_EQ(fires[0].path, "compositor/commands/layerAdd");
  EXPECT_EQ(fires[0].args, (std::vector<std::pair<std::string, std::string>>{
                               {"compositor/commands/layerDeck", "0"}, {"compositor/commands/layerBank", "0"}}));
  // With a preview side the window shows and edits bank 1.
  schema::declarePick(h->tree, 0, 3);
  h->frames(2);
  h->takeOutbox();
  h->click(rect("deck0/addLayer").cx(), rect("deck0/addLayer").cy());
  fires = outboxFires(h->takeOutbox());
  ASSERT_EQ(fires.size(), 1u);
  EXPECT_EQ(fires[0].args[1], (std::pair<std::string, std::string>{"compositor/commands/layerBank", "1"}));
}

TEST_F(DeckWindowFixture, ClicksSelectCellsOnceAndMarkTheDeckActive) {
  h->tree.setFloat(paths::parse("compositor/activeDeck"), 1.f);
  const ProbeRect whole = rect("layer/" + std::to_string(layer(0, 1)) + "/cell");
  h->click(whole.cx(), whole.cy());
  std::vector<UiOutbox::Entry> out = h->takeOutbox();
  EXPECT_EQ(outboxSetFloat(out, "ui/selectionKind"), 1.f);
  EXPECT_EQ(outboxSetFloat(out, "ui/selectionIndex"), float(layer(0, 1)));
  EXPECT_EQ(outboxSetFloat(out, "compositor/activeDeck"), 0.f);
  // The same cell again changes nothing.
  h->click(whole.cx(), whole.cy());
  out = h->takeOutbox();
  EXPECT_FALSE(outboxSetFloat(out, "ui/selectionKind"));
  EXPECT_FALSE(outboxSetFloat(out, "compositor/activeDeck"));
  // The content cell selects its generator target; the mask cell its own.
  const ProbeRect content = rect("cell/" + std::to_string(2 * layer(0, 2)));
  h->click(content.cx(), content.cy());
  out = h->takeOutbox();
  EXPECT_EQ(outboxSetFloat(out, "ui/selectionKind"), 0.f);
  EXPECT_EQ(outboxSetFloat(out, "ui/selectionIndex"), float(2 * layer(0, 2)));
  const ProbeRect mask = rect("cell/" + std::to_string(2 * layer(0, 2) + 1));
  h->click(mask.cx(), mask.cy());
  EXPECT_EQ(outboxSetFloat(h->takeOutbox(), "ui/selectionIndex"), float(2 * layer(0, 2) + 1));
  // The drawn window is in all three watched masks.
  EXPECT_EQ(readFloat(h->tree, paths::parse("ui/watched/deckWindows"), -1.f), 1.f);
  EXPECT_EQ(readFloat(h->tree, paths::parse("ui/watched/decks"), -1.f), 1.f);
}

TEST_F(DeckWindowFixture, APreviewCellShowsItsBadgeAndEveryCellItsMacroBars) {
  schema::declarePick(h->tree, 0, 3);  // the window shows bank 1
  const int target = 2 * (128 + layer(0, 0));
  const Path shared = schema::generatorKeyPath(target, Seg(keys::intern("shared")));
  const std::uint32_t badge = packColor(0, 0, 0, 0xAA), absentMacro = packColor(161, 161, 170, 0x5A);
  for (const bool on : {true, false}) {
    h->tree.ensureProp(shared, PropType::Bool).fval = on ? 1.f : 0.f;
    h->frames(2);
    const ProbeRect cell = rect("cell/" + std::to_string(target));
    EXPECT_EQ(test::drawnIn(cell, badge), on);
    EXPECT_TRUE(test::drawnIn(cell, absentMacro));
  }
}

TEST_F(DeckWindowFixture, CellsAskForTheirPicturesAtTheDrawnSizeAndShowWhatIsPublished) {
  const struct {
    const char* probe;
    FrameSurfaceId surface;
  } cases[] = {
      {"deck0/out", {UiFrameSurface::DeckOut, 0}},
      {"layer/1/cell", {UiFrameSurface::Layer, 1}},
      {"cell/2", {UiFrameSurface::Generator, 2}},  // layer 1's content
      {"cell/5", {UiFrameSurface::Generator, 5}},  // layer 2's mask
  };
  h->frame();
  for (const auto& c : cases) {
    const int slot = frameSurfaceSlot(c.surface);
    const ProbeRect r = rect(c.probe);
    const FrameRequest* asked = test::publishedFor(h->published, slot);
    ASSERT_TRUE(asked) << c.probe;
    EXPECT_EQ(asked->width, std::uint16_t(std::ceil(r.w - 1e-3f))) << c.probe;
    EXPECT_EQ(asked->height, std::uint16_t(std::ceil(r.h - 1e-3f))) << c.probe;
    EXPECT_EQ(asked->flag, 0) << c.probe;
    EXPECT_FALSE(test::textureDrawnIn(r, 700u + unsigned(slot))) << c.probe;
    h->textures[std::size_t(slot)] = 700u + unsigned(slot);
  }
  h->frame();
  for (const auto& c : cases)
    EXPECT_TRUE(test::textureDrawnIn(rect(c.probe), 700u + unsigned(frameSurfaceSlot(c.surface)))) << c.probe;

  // A closed window stops asking: its pictures stay listed for a quarter second.
  h->store.closeWindow("deck0");
  h->frames(12);
  EXPECT_TRUE(test::publishedFor(h->published, frameSurfaceSlot({UiFrameSurface::DeckOut, 0})));
  h->frames(8);
  EXPECT_FALSE(test::publishedFor(h->published, frameSurfaceSlot({UiFrameSurface::DeckOut, 0})));
}

TEST_F(DeckWindowFixture, DraggingTheOpacityFaderUpWritesTheLayersOpacity) {
  const std::string path = paths::toText(schema::slotKeyPath(layer(0, 0), Seg(keys::intern("opacity"))));
  h->tree.setFloat(paths::parse(path), 0.2f);
  h->frame();
  const ProbeRect f = rect("layer/0/opacity");
  h->drag(f.cx(), f.y + f.h - 2.f, f.cx(), f.y + 2.f);
  const std::optional<float> v = outboxSetFloat(h->takeOutbox(), path);
  ASSERT_TRUE(v);
  EXPECT_GT(*v, 0.9f);
}

TEST_F(DeckWindowFixture, AMapModeClickOnALayerControlArmsItsPosition) {
  StateTree& t = h->tree;
  t.ensureProp(paths::parse("protocols/commands/learnArm"), PropType::Trigger);
  for (const char* a : {"learnPath", "learnProtocols"})
    t.ensureProp(paths::parse(std::string("protocols/commands/") + a), PropType::Text);
  h->shell.mapState.mapMode = true;
  h->frames(2);
  h->takeOutbox();
  const ProbeRect f = rect("layer/0/opacity");
  h->click(f.cx(), f.cy());
  std::vector<OutboxFire> learns;
  for (OutboxFire& fire : outboxFires(h->takeOutbox()))
    if (fire.path == "protocols/commands/learnArm") learns.push_back(fire);
  ASSERT_EQ(learns.size(), 1u);
  ASSERT_FALSE(learns[0].args.empty());
  // Layers never move within their deck: the learn follows the position.
  EXPECT_EQ(learns[0].args[0].second, "compositor/decks/0/pos/0/opacity");
  const LearnClick& c = h->shell.mapState.lastLearnClick;
  ASSERT_TRUE(c.control);
  EXPECT_EQ(paths::toText(*c.control), paths::toText(schema::slotKeyPath(layer(0, 0), Seg(keys::intern("opacity")))));
  // Outside the deck window the preference is given back.
  EXPECT_FALSE(h->shell.impl().controls.preferPositional);
}

TEST_F(DeckWindowFixture, BackgroundRightClickOpensTheDeckMenuAndAddDeckOpensItsWindow) {
  // Over a control: no menu.
  const ProbeRect blend = rect("layer/0/blend");
  rightClick(blend.cx(), blend.cy());
  h->probes.erase("deck/add");
  h->frame();
  EXPECT_EQ(h->probes.count("deck/add"), 0u);
  escape();
  // On the background below the rows: the menu.
  const ProbeRect win = rect("window/deck0");
  rightClick(win.cx(), win.y + win.h - 20.f);
  ASSERT_GT(h->probes.count("deck/add"), 0u);
  h->click(rect("deck/add").cx(), rect("deck/add").cy());
  const std::vector<UiOutbox::Entry> out = h->takeOutbox();
  EXPECT_EQ(outboxSetFloat(out, "compositor/decks/1/live"), 1.f);
  EXPECT_EQ(outboxSetFloat(out, "ui/selectionIndex"), 32.f);
  EXPECT_TRUE(h->store.activeListsWindow("deck1"));
}

TEST_F(DeckWindowFixture, RemoveDeckIsRefusedForTheLastDeckAndAsksWhenLayersAreLoaded) {
  const ProbeRect win = rect("window/deck0");
  rightClick(win.cx(), win.y + win.h - 20.f);
  h->click(rect("deck/remove").cx(), rect("deck/remove").cy());
  EXPECT_FALSE(outboxSetFloat(h->takeOutbox(), "compositor/decks/0/live"));
  escape();  // a disabled item leaves its menu open
  // Two live decks and a loaded layer: the dialog, then "Remove".
  schema::declareDeck(h->tree, 1, 1);
  h->tree.setFloat(schema::deckKeyPath(1, Seg(keys::intern("live"))), 1.f);
  h->tree.setText(schema::generatorPluginPath(0), "ovrak:checker");
  h->frames(2);
  rightClick(win.cx(), win.y + win.h - 20.f);
  h->click(rect("deck/remove").cx(), rect("deck/remove").cy());
  EXPECT_FALSE(outboxSetFloat(h->takeOutbox(), "compositor/decks/0/live"));
  ASSERT_TRUE(windowShown("Remove deck?"));
  h->click(rect("Remove deck?/ok").cx(), rect("Remove deck?/ok").cy());
  EXPECT_EQ(outboxSetFloat(h->takeOutbox(), "compositor/decks/0/live"), 0.f);
}

TEST_F(DeckWindowFixture, ModeItemAsksFirstAndChangeFiresDeckModeInOneRecord) {
  const ProbeRect win = rect("window/deck0");
  rightClick(win.cx(), win.y + win.h - 20.f);
  h->click(rect("deck/mode1").cx(), rect("deck/mode1").cy());
  EXPECT_TRUE(outboxFires(h->takeOutbox()).empty());
  ASSERT_TRUE(windowShown("Change deck mode?"));
  h->click(rect("Change deck mode?/ok").cx(), rect("Change deck mode?/ok").cy());
  const std::vector<OutboxFire> fires = outboxFires(h->takeOutbox());
  ASSERT_EQ(fires.size(), 1u);
  EXPECT_EQ(fires[0].path, "cards/commands/deckMode");
  EXPECT_EQ(fires[0].args, (std::vector<std::pair<std::string, std::string>>{{"cards/commands/cardDeck", "0"},
                                                                             {"cards/commands/cardMode", "1"}}));
  // The current mode's item does nothing.
  rightClick(win.cx(), win.y + win.h - 20.f);
  h->click(rect("deck/mode0").cx(), rect("deck/mode0").cy());
  h->frames(2);
  EXPECT_FALSE(windowShown("Change deck mode?"));
}

TEST_F(DeckWindowFixture, LayerMenuRemovesAnEmptyLayerAtOnce) {
  const ProbeRect title = rect("layer/" + std::to_string(layer(0, 2)) + "/title");
  rightClick(title.cx(), title.cy());
  h->click(rect("layer/remove").cx(), rect("layer/remove").cy());
  const std::vector<OutboxFire> fires = outboxFires(h->takeOutbox());
  ASSERT_EQ(fires.size(), 1u);
  EXPECT_EQ(fires[0].path, "compositor/commands/layerRemove");
  EXPECT_EQ(fires[0].args, (std::vector<std::pair<std::string, std::string>>{{"compositor/commands/layerDeck", "0"},
                                                                             {"compositor/commands/layerSlot", "2"},
                                                                             {"compositor/commands/layerBank", "0"}}));
}

TEST_F(DeckWindowFixture, DroppedFilesLoadTheFirstClipOrPostTheNotice) {
  const int target = 2 * layer(0, 1);
  const ProbeRect cell = rect("cell/" + std::to_string(target));
  h->shell.drop = FileDrop{{"/nowhere/a.tox", "/nowhere/b.MP4", "/nowhere/c.mov"}, cell.cx(), cell.cy(), false};
  h->moveTo(cell.cx(), cell.cy());
  std::vector<UiOutbox::Entry> out = h->takeOutbox();
  EXPECT_EQ(outboxSetText(out, paths::toText(schema::generatorPluginPath(target))), "/nowhere/b.MP4");
  EXPECT_EQ(outboxSetFloat(out, "ui/selectionIndex"), float(target));
  h->shell.drop = FileDrop{{"/nowhere/a.tox", "/nowhere/s.fs"}, cell.cx(), cell.cy(), false};
  h->frame();
  EXPECT_FALSE(outboxSetText(h->takeOutbox(), paths::toText(schema::generatorPluginPath(target))));
  EXPECT_EQ(h->shell.notice, "Drop a video file \xE2\x80\x94 plugins, toxes and shaders come from their directories");
}

TEST_F(DeckWindowFixture, AContentCellDragsItsCellButALayerCellRefusesIt) {
  h->tree.setText(schema::generatorPluginPath(2 * layer(0, 0)), "ovrak:checker");
  h->frame();
  const ProbeRect from = rect("cell/" + std::to_string(2 * layer(0, 0)));
  const ProbeRect to = rect("cell/" + std::to_string(2 * layer(0, 1)));
  h->moveTo(from.cx(), from.cy());
  ImGui::GetIO().MouseDown[0] = true;
  h->frame();
  for (int i = 1; i <= 6; ++i)
    h->moveTo(from.cx() + (to.cx() - from.cx()) * float(i) / 6.f, from.cy() + (to.cy() - from.cy()) * float(i) / 6.f);
  const ImGuiPayload* p = ImGui::GetDragDropPayload();
  ASSERT_TRUE(p);
  EXPECT_TRUE(p->IsDataType(kCellsPayloadType));
  ASSERT_EQ(p->DataSize, int(sizeof(CellsDragPayload)));
  EXPECT_STREQ(static_cast<const CellsDragPayload*>(p->Data)->cells, "0:0");
  ImGui::GetIO().MouseDown[0] = false;
  h->frames(2);
  EXPECT_TRUE(outboxFires(h->takeOutbox()).empty());  // the flag byte is clear
}

TEST_F(DeckWindowFixture, FxRackClickPicksDragSetsAmountAndAltDragCharacter) {
  const FxRackRef rack{layer(0, 1), 0, 0};
  deckTrigger(h->tree, "compositor/commands/fxCopy");
  const std::string effect = paths::toText(fxItemKeyPath(rack, 0, 0));
  // A click without moving selects the rack and opens the pick list.
  const ProbeRect slot = rect("fx/" + std::to_string(rack.slot) + "/0");
  h->click(slot.cx(), slot.cy());
  std::vector<UiOutbox::Entry> out = h->takeOutbox();
  EXPECT_EQ(outboxSetFloat(out, "ui/selectionKind"), 2.f);
  EXPECT_EQ(outboxSetFloat(out, "ui/selectionIndex"), float(rack.slot));
  h->frame();
  EXPECT_EQ(h->probes.count("fx/pick/Edge"), 0u);  // space slots list no colour effects
  h->click(rect("fx/pick/Kaleido").cx(), rect("fx/pick/Kaleido").cy());
  EXPECT_EQ(outboxSetFloat(h->takeOutbox(), effect), 1.f);
  // A drag writes amount; with Alt down when it begins, character for the whole drag.
  h->frames(2);
  h->drag(slot.x + 2.f, slot.cy(), slot.x + slot.w * 0.75f, slot.cy());
  out = h->takeOutbox();
  const std::optional<float> amount = outboxSetFloat(out, paths::toText(fxItemKeyPath(rack, 0, 1)));
  ASSERT_TRUE(amount);
  EXPECT_NEAR(*amount, 0.75f, 0.05f);
  EXPECT_FALSE(outboxSetFloat(out, "ui/selectionKind"));  // a drag opens nothing
  ImGui::GetIO().KeyAlt = true;
  h->moveTo(slot.x + 2.f, slot.cy());
  ImGui::GetIO().MouseDown[0] = true;
  h->frame();
  h->moveTo(slot.x + slot.w * 0.3f, slot.cy());
  ImGui::GetIO().KeyAlt = false;
  h->moveTo(slot.x + slot.w * 0.5f, slot.cy());
  ImGui::GetIO().MouseDown[0] = false;
  h->frames(2);
  out = h->takeOutbox();
  const std::optional<float> character = outboxSetFloat(out, paths::toText(fxItemKeyPath(rack, 0, 2)));
  ASSERT_TRUE(character);
  EXPECT_NEAR(*character, 0.5f, 0.05f);
  EXPECT_FALSE(outboxSetFloat(out, paths::toText(fxItemKeyPath(rack, 0, 1))));
  // The slot menu's Copy fires fxCopy with the rack's four arguments.
  rightClick(slot.cx(), slot.cy());
  h->click(rect("fx/copy").cx(), rect("fx/copy").cy());
  const std::vector<OutboxFire> fires = outboxFires(h->takeOutbox());
  ASSERT_EQ(fires.size(), 1u);
  EXPECT_EQ(fires[0].path, "compositor/commands/fxCopy");
  EXPECT_EQ(fires[0].args, (std::vector<std::pair<std::string, std::string>>{{"compositor/commands/fxDeck", "0"},
                                                                             {"compositor/commands/fxBank", "0"},
                                                                             {"compositor/commands/fxLayer", "1"},
                                                                             {"compositor/commands/fxSlot", "0"}}));
}

TEST_F(DeckWindowFixture, TheOpacityFadersMenuHandleOpensTheControlMenuWhoseSetValueWritesTheTypedValue) {
  const std::string path = paths::toText(schema::slotKeyPath(layer(0, 1), Seg(keys::intern("opacity"))));
  const ProbeRect fader = rect("layer/1/opacity");
  h->moveTo(fader.cx(), fader.cy());
  h->probes.erase("##handle");
  h->frame();
  ASSERT_GT(h->probes.count("##handle"), 0u) << "no menu handle beside the hovered fader";
  const ProbeRect handle = rect("##handle");
  EXPECT_GE(handle.x, fader.x);
  EXPECT_LE(handle.x + handle.w, fader.x + fader.w);
  h->probes.erase("Set value\xE2\x80\xA6");
  h->click(handle.cx(), handle.cy());
  ASSERT_GT(h->probes.count("Set value\xE2\x80\xA6"), 0u) << "the handle opened no control menu";
  EXPECT_TRUE(outboxFires(h->takeOutbox()).empty());
  h->click(rect("Set value\xE2\x80\xA6").cx(), rect("Set value\xE2\x80\xA6").cy());
  h->frames(2);  // the value popup opens at the fader's next draw, its field focused and selected
  h->takeOutbox();
  h->type("0.25");
  ImGui::GetIO().KeysDown[GLFW_KEY_ENTER] = true;
  h->frame();
  ImGui::GetIO().KeysDown[GLFW_KEY_ENTER] = false;
  h->frames(2);
  EXPECT_EQ(outboxSetFloat(h->takeOutbox(), path), 0.25f);
}

TEST_F(DeckWindowFixture, TheMainDecksMenuRefusesLikeTheDeckMenuAndListsCardTabsAlsoForGridDecks) {
  const ProbeRect win = rect("window/deck0");
  // Opens a deck menu: the window's by a background right-click, the main menu's submenu of deck 0.
  const auto openMenu = [&](bool main) {
    h->probes.clear();
    h->frame();
    if (main) {
      h->click(rect("menu/Decks").cx(), rect("menu/Decks").cy());
      h->moveTo(rect("decks/deck0").cx(), rect("decks/deck0").cy());
      h->frames(2);
    } else if (h->probes.count("deck0/options")) {
      // A Grid deck's rows fill its window: its Options button opens the same menu.
      h->click(rect("deck0/options").cx(), rect("deck0/options").cy());
      h->frame();
    } else {
      rightClick(win.cx(), win.y + win.h - 20.f);
    }
  };
  // Escape, then a click on the window's title bar, which leaves every menu.
  const auto close = [&] {
    escape();
    h->click(win.cx(), win.y + 4.f);
  };
  // Whether the drawn item `text` is enabled; fails when it is not drawn.
  const auto enabled = [&](const char* text) {
    const std::vector<test::DrawnLine> lines = test::drawnLines();
    const test::DrawnLine* l = test::findDrawn(lines, text);
    EXPECT_TRUE(l) << text;
    return l && l->alpha() == 0xFF;
  };
  for (const bool main : {false, true}) {
    SCOPED_TRACE(main ? "main menu" : "window menu");
    // One live deck: "Remove deck" refused, with its sentence while hovered.
    openMenu(main);
    ASSERT_GT(h->probes.count("deck/remove"), 0u);
    EXPECT_FALSE(enabled("Remove deck"));
    EXPECT_TRUE(main ? enabled("Add deck") : h->probes.count("deck/add") > 0);
    h->moveTo(rect("deck/remove").cx(), rect("deck/remove").cy());
    h->frame();
    EXPECT_TRUE(test::drawnContains(test::drawnLines(), "The last deck cannot be removed."));
    EXPECT_EQ(h->probes.count("deck/cardTabs"), 1u) << "a Layers deck lists Card tabs in both menus";
    close();
  }
  // Eight live decks: "Add deck" refused in both menus.
  for (int d = 1; d < 8; ++d) {
    schema::declareDeck(h->tree, d, 1);
    h->tree.setFloat(schema::deckKeyPath(d, Seg(keys::intern("live"))), 1.f);
  }
  h->frames(2);
  for (const bool main : {false, true}) {
    SCOPED_TRACE(main ? "main menu, eight decks" : "window menu, eight decks");
    openMenu(main);
    EXPECT_FALSE(enabled("Add deck"));
    EXPECT_TRUE(enabled("Remove deck"));
    close();
  }
  // A Grid deck: the window's menu has no "Card tabs", the main menu's has.
  h->tree.setFloat(paths::parse("compositor/decks/0/mode"), 2.f);
  h->frames(3);
  for (const bool main : {false, true}) {
    SCOPED_TRACE(main ? "main menu, Grid deck" : "window menu, Grid deck");
    openMenu(main);
    ASSERT_GT(h->probes.count("deck/remove"), 0u);
    EXPECT_EQ(h->probes.count("deck/cardTabs"), main ? 1u : 0u);
    close();
  }
}

TEST_F(DeckWindowFixture, GridRowsCarryOntoBelowBlendAndColourAndBracketTheirPairs) {
  h->tree.setFloat(paths::parse("compositor/decks/0/mode"), 2.f);
  h->frame();
  h->probes.clear();  // nothing left from the Layers deck's rows
  h->frames(2);
  // Rows 2, 1, 0 top down: every row has its blend picker and colour knobs; all but the bottom Onto below.
  for (const int slot : {2, 1, 0}) {
    const std::string base = "layer/" + std::to_string(layer(0, slot));
    EXPECT_GT(h->probes.count(base + "/blend"), 0u) << slot;
    EXPECT_EQ(h->probes.count(base + "/onto"), slot > 0 ? 1u : 0u) << slot;
    EXPECT_GT(h->probes.count("grid0/row" + std::to_string(slot) + "/title"), 0u) << slot;
  }
  // A bracket in the accent colour joins rows 1 and 0 right of their faders once the pair is on.
  const std::uint32_t accent = packColor(0x78, 0xBE, 0xFF);
  const auto bracketArea = [&] {
    const ProbeRect upper = rect("layer/1/opacity"), lower = rect("layer/0/opacity");
    const float x = std::max(upper.x + upper.w, lower.x + lower.w);
    return ProbeRect{x + 1.f, upper.cy() - 2.f, 12.f, lower.cy() - upper.cy() + 4.f};
  };
  EXPECT_FALSE(test::drawnIn(bracketArea(), accent));
  const ProbeRect onto = rect("layer/1/onto");
  h->click(onto.cx(), onto.cy());
  const std::string ontoPath = paths::toText(schema::slotOntoBelowPath(layer(0, 1)));
  EXPECT_EQ(outboxSetFloat(h->takeOutbox(), ontoPath), 1.f);
  h->frames(2);
  EXPECT_TRUE(test::drawnIn(bracketArea(), accent));
}

TEST_F(DeckWindowFixture, AGridDecksMasterStripHoldsTakeAndOneAutoButtonLeftOfItsOutput) {
  h->tree.setFloat(paths::parse("compositor/decks/0/mode"), 2.f);
  h->frame();
  h->probes.clear();
  h->frames(2);
  const ProbeRect take = rect("deck0/take"), out = rect("deck0/out"), firstRow = rect("grid0/row2/title");
  EXPECT_LE(take.x + take.w, out.x) << "Take stands in the strip's left group";
  EXPECT_GT(take.y, out.y) << "below MASTER and its knobs";
  EXPECT_LT(take.y, out.y + out.h);
  EXPECT_GE(take.w, 96.f * scale() - ImGui::GetFrameHeight() - ImGui::GetStyle().ItemSpacing.x);
  int autos = 0;
  for (const test::DrawnLine& l : test::drawnLines())
    if (l.text == "Auto" && l.cy() < firstRow.y) ++autos;
  EXPECT_EQ(autos, 1) << "the deck's Auto button is drawn once, in the Take panel";
}

TEST_F(DeckWindowFixture, InMapModeAGridRowsClearLearnsItsPadRowsKeyInsideThePadWindowOnly) {
  // Ten rows (slots 9 down to 0) and the pad window two rows down: rows 9 and 8 lie above it, row 7 is pad row 0.
  schema::declareDeck(h->tree, 0, 10);
  h->tree.setFloat(paths::parse("compositor/decks/0/mode"), 2.f);
  h->tree.ensureProp(paths::parse("compositor/decks/0/cards/grid/rowOffset"), PropType::Int).fval = 2.f;
  for (int r = 0; r < 8; ++r)
    deckTrigger(h->tree, ("compositor/decks/0/cards/grid/rows/" + std::to_string(r) + "/clear").c_str());
  deckTrigger(h->tree, "cards/commands/rowClear");
  h->shell.mapState.mapMode = true;
  h->frames(3);
  const char* outside = "Map mode: outside the pad window";
  const struct {
    int slot;
    bool inPads;
  } cases[] = {{8, false}, {7, true}};
  for (const auto& c : cases) {
    const ProbeRect clear = rect("grid0/row" + std::to_string(c.slot) + "/clear");
    h->moveTo(clear.cx(), clear.cy());
    h->frame();
    EXPECT_EQ(test::drawnContains(test::drawnLines(), outside), !c.inPads) << c.slot;
    const int learnt = h->shell.mapState.lastLearnClick.count;
    h->click(clear.cx(), clear.cy());
    for (const OutboxFire& f : outboxFires(h->takeOutbox()))
      EXPECT_NE(f.path, "cards/commands/rowClear") << c.slot << ": in map mode a click clears nothing";
    EXPECT_EQ(h->shell.mapState.lastLearnClick.count, learnt + (c.inPads ? 1 : 0)) << c.slot;
  }
  EXPECT_EQ(paths::toText(h->shell.mapState.lastLearnClick.target), "compositor/decks/0/cards/grid/rows/0/clear");
}

TEST(DeckPieces, FxPasteRefusalsBySlotAndFeedback) {
  const auto view = [](int kind, int effect) {
    ClipboardView v;
    v.kind = kind;
    v.fxEffect = effect;
    v.label = "FX";
    return v;
  };
  const struct {
    ClipboardView v;
    int item;
    bool otherFeedback;
    const char* refusal;
  } cases[] = {
      {view(1, 2), 0, false, ""},
      {view(1, 2), 2, false, "a space effect goes in slot 1 or 2."},
      {view(1, 7), 1, false, "a colour effect goes in slot 3 or 4."},
      {view(1, 7), 3, false, ""},
      {view(1, 11), 2, true, "Feedback is already loaded in this rack."},
      {view(1, 11), 2, false, ""},  // over the rack's only Feedback
      {view(1, 0), 3, true, ""},
      {view(1, 40), 0, false, ""},  // clamped to Feedback, none elsewhere
      {view(0, -1), 0, false, "The clipboard is empty \xE2\x80\x94 copy an FX slot first."},
      {view(2, -1), 0, false, "The clipboard holds a FX rack (FX), not an FX slot."},
  };
  for (const auto& c : cases) EXPECT_EQ(fxPasteRefusal(c.v, c.item, c.otherFeedback), c.refusal) << c.v.fxEffect;
  // A preview master rack edits the preview master's items.
  EXPECT_EQ(paths::toText(fxItemKeyPath(FxRackRef{-1, 3, 1}, 2, 1)), "compositor/decks/3/preview/master/fx/2/amount");
  EXPECT_EQ(paths::toText(fxItemKeyPath(FxRackRef{-1, 3, 0}, 2, 0)), "compositor/decks/3/master/fx/2/effect");
  EXPECT_EQ(paths::toText(fxItemKeyPath(FxRackRef{128 + 17, 1, 1}, 0, 2)),
            "compositor/decks/1/preview/layers/1/fx/0/character");
}

TEST(DeckPieces, CellsPayloadIsAcceptedOnlyWhole) {
  CellsDragPayload p{};
  std::snprintf(p.cells, sizeof p.cells, "3:7");
  p.movable = 1;
  EXPECT_EQ(acceptCellsPayload(&p, int(sizeof p)), &p);
  EXPECT_EQ(acceptCellsPayload(&p, int(sizeof p) - 4), nullptr);
  EXPECT_EQ(acceptCellsPayload(nullptr, int(sizeof p)), nullptr);
  p.movable = 0;
  EXPECT_EQ(acceptCellsPayload(&p, int(sizeof p)), nullptr);
  p.movable = 1;
  std::memset(p.cells, 'x', sizeof p.cells);  // unterminated
  EXPECT_EQ(acceptCellsPayload(&p, int(sizeof p)), nullptr);
}

TEST(DeckPieces, BlendModesShownFromStoredValues) {
  const struct {
    float stored;
    const char* name;
    const char* heading;
  } cases[] = {{0.f, "Over", "Normal"},       {-3.f, "Over", "Normal"},     {25.f, "Mask Inverted", nullptr},
               {9.4f, "Overlay", "Contrast"}, {15.f, "Difference", "Inversion"}, {2.f, "Multiply", nullptr},
               {19.f, "To Black", "Special"}};
  for (const auto& c : cases) {
    const int m = shownBlendMode(c.stored);
    EXPECT_STREQ(blendModeLabel(m), c.name) << c.stored;
    if (c.heading) EXPECT_STREQ(blendGroupHeading(m), c.heading) << c.stored;
    else EXPECT_EQ(blendGroupHeading(m), nullptr) << c.stored;
  }
}

// The rows' toggles share one read of the stack: an edit in an earlier row
// (a version step) must show in the later rows' refusals of the same frame.
TEST(DeckPieces, TheSharedStackReadFollowsAnEditInTheSameFrame) {
  StateTree tree;
  schema::declareCompositor(tree);
  schema::declareDeck(tree, 0, 5);
  OntoStack onto(tree, 0, 0);
  EXPECT_EQ(schema::ontoBelowRefusal(onto.current(), 3, true), 0);
  tree.setFloat(schema::slotOntoBelowPath(2), 1.f);
  for (const int slot : {1, 2, 3})
    EXPECT_EQ(schema::ontoBelowRefusal(onto.current(), slot, true), schema::ontoBelowRefusal(tree, slot, true))
        << slot;
  EXPECT_EQ(schema::ontoBelowRefusal(onto.current(), 3, true), 3);
}

TEST(DeckPieces, OntoBelowPairsAndTheirWords) {
  StateTree tree;
  schema::declareCompositor(tree);
  schema::declareDeck(tree, 0, 5);
  tree.setFloat(schema::slotOntoBelowPath(1), 1.f);
  tree.setFloat(schema::slotOntoBelowPath(2), 1.f);
  const std::array<bool, 16> tops = ontoPairTops(tree, 0, 0);
  EXPECT_FALSE(tops[0]);
  EXPECT_TRUE(tops[1]);
  EXPECT_FALSE(tops[2]);  // the layer below is already a pair top
  EXPECT_FALSE(tops[3]);
  EXPECT_EQ(schema::ontoBelowRefusal(tree, 3, true), 3);
  EXPECT_EQ(schema::ontoBelowRefusal(tree, 0, true), 2);
  std::string out;
  const auto ontoTip = [&](int reason, bool on, bool pairTop, int below) {
    return std::string(ontoBelowTooltip(reason, on, pairTop, below, out));
  };
  EXPECT_EQ(ontoTip(3, false, false, 3),
            "Onto below: unavailable \xE2\x80\x94 The layer below is already composited onto its own layer below.");
  EXPECT_EQ(ontoTip(2, false, false, 0),
            "Onto below: unavailable \xE2\x80\x94 The bottom layer has no layer below it.");
  EXPECT_EQ(ontoTip(0, true, false, 2).rfind("Onto below: on but ignored", 0), 0u);
  EXPECT_EQ(ontoTip(0, true, true, 1),
            "Onto below: on \xE2\x80\x94 this layer is composited onto Layer 1 first;\nthe pair lands on the stack "
            "with Layer 1's blend mode and opacity.\nClick to turn it off.");
}

TEST(DeckPieces, SlotStatusWordsAndEmptyTargets) {
  EXPECT_EQ(slotStatusText(2, 14), "drawn for a Router \xE2\x80\x94 not composited");
  EXPECT_EQ(slotStatusText(2, 9), "monitored \xE2\x80\x94 otherwise idle: not picked");
  EXPECT_EQ(slotStatusText(0, 99), "idle \xE2\x80\x94 ");
  EXPECT_EQ(slotStatusText(1, 3), "running");
  EXPECT_EQ(slotStatusText(7, 1), "");
  StateTree tree;
  schema::declareCompositor(tree);
  const Path deckKey = schema::generatorKeyPath(0, Seg(keys::intern("deck")));
  tree.ensureProp(deckKey, PropType::Int).minValue = -1;
  tree.ensureProp(schema::generatorKeyPath(1, Seg(keys::intern("deck"))), PropType::Int).minValue = -1;
  tree.setText(schema::generatorPluginPath(0), "");
  const struct {
    int target;
    float deck;
    bool empty;
  } cases[] = {{0, 2.f, false}, {0, -1.f, true}, {1, 2.f, true}};
  for (const auto& c : cases) {
    tree.ensureProp(schema::generatorKeyPath(c.target, Seg(keys::intern("deck"))), PropType::Int).fval = c.deck;
    EXPECT_EQ(slotIsEmpty(tree, c.target), c.empty) << c.target << " " << c.deck;
  }
}

TEST(DeckPieces, SlotCellWordsNameARoutersTroubleAndTheEmptyCellsHint) {
  StateTree tree;
  schema::declareCompositor(tree);
  const std::string dash = " \xE2\x80\x94 ";
  const std::string running = "running";
  const struct {
    const char* what;
    const char* plugin;
    float route;  // NAN: left as it was
    bool selected, hintFits;
    std::string label, tip;
  } cases[] = {
      {"router without a source", "ovrak:router", 1.f, false, false, "Deck 1 L1 Content: Router: no source",
       "Router: no source\nrunning"},
      {"router whose source is not rendering", "ovrak:router", 3.f, false, false,
       "Deck 1 L1 Content: Router: source not rendering", "Router: source not rendering\nrunning"},
      {"router that routes", "ovrak:router", 0.f, false, false, "Deck 1 L1 Content: Beams", running},
      {"router with a state out of range", "ovrak:router", 7.f, false, false, "Deck 1 L1 Content: Beams", running},
      {"router effect", "ovrak:router-fx", 1.f, false, false, "Deck 1 L1 Content: Beams", running},
      {"empty, selected, room for the hint", "", NAN, true, true, kEmptySlotHint,
       "Empty" + dash + "drag a generator here from the Library, or right-click one there \xE2\x96\xB8 Load into"},
      {"empty, selected, too narrow", "", NAN, true, false, "Deck 1 L1 Content: Beams",
       "Empty" + dash + "drag a generator here from the Library, or right-click one there \xE2\x96\xB8 Load into"},
      {"empty, not selected", "", NAN, false, true, "Deck 1 L1 Content: Beams",
       "Empty" + dash +
           "drag a generator here from the Library, or select this cell and right-click one there \xE2\x96\xB8 Load "
           "into"},
  };
  const Path& route = schema::routeStatePath(0);
  for (const auto& c : cases) {
    tree.ensureProp(schema::generatorPluginPath(0), PropType::Text).sval = c.plugin;
    if (!std::isnan(c.route)) tree.ensureProp(route, PropType::Int).fval = c.route;
    std::string label = "Deck 1 L1 Content", tip = "stale";
    slotCellWords(tree, 0, "Beams", 1, 0, c.selected, c.hintFits, label, tip);
    EXPECT_EQ(label, c.label) << c.what;
    EXPECT_EQ(tip, c.tip) << c.what;
  }
}

// A picture cell's hover text: the whole label above the tooltip text when
// the label was shortened, the label alone when there is no tooltip text.
TEST(DeckPieces, AShortenedCellLabelShowsWholeInTheTooltip) {
  ImguiRuntime runtime;
  runtime.create();
  ImGuiIO& io = ImGui::GetIO();
  io.DisplaySize = ImVec2(800, 600);
  io.DeltaTime = 1.f / 60.f;
  io.KeyMap[ImGuiKey_Space] = 32;
  DeckPanel panel;
  const std::string longLabel = "Deck 1 L1 Content: a generator with a very long name indeed";
  struct Row {
    const char* name;
    std::string label, tooltip, want;  // want empty: no tooltip
  } rows[] = {
      {"shortened, tooltip text", longLabel, "Playing", longLabel + "\nPlaying"},
      {"shortened, no tooltip text", longLabel, "", longLabel},
      {"whole, tooltip text", "L1", "Playing", "Playing"},
      {"whole, no tooltip text", "L1", "", ""},
  };
  for (const Row& r : rows) {
    for (int i = 0; i < 3; ++i) {  // the first frames make the window hoverable
      io.MousePos = ImVec2(40, 40);
      ImGui::NewFrame();
      ImGui::SetNextWindowPos(ImVec2(0, 0));
      ImGui::SetNextWindowSize(ImVec2(400, 300));
      ImGui::Begin("cell", nullptr, ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoSavedSettings);
      surfaceCell(panel, FrameSurfaceId(UiFrameSurface::Layer, 0u), {}, r.label, false, false, 0, r.tooltip, 120, 68,
                  1.f);
      ImGui::End();
      ImGui::EndFrame();
    }
    const float want = r.want.empty() ? -1.f : ImGui::CalcTextSize(r.want.c_str()).x;
    EXPECT_EQ(test::shownTooltipWidth(), want) << r.name;
  }
}

TEST(DeckPieces, PassesReadoutShowsWholePassesAndNothingBelowZero) {
  test::ControlHarness h;
  const Path& passes = schema::deckDebugStatPath(0, schema::DeckDebugStat::passes);
  const struct {
    float value;
    const char* shown;
  } cases[] = {{12.7f, "12 passes"},
               {-3.f, "0 passes"},
               {std::numeric_limits<float>::quiet_NaN(), "0 passes"},
               {3e9f, "1000000000 passes"},
               {std::numeric_limits<float>::infinity(), "1000000000 passes"}};
  for (const auto& c : cases) {
    h.tree.ensureProp(passes, PropType::Float).fval = c.value;
    h.frame([](UiTree& ui) {
      ImGui::TextUnformatted("Deck");
      deckPassesReadout(ui, 0);
    });
    EXPECT_NE(test::findDrawn(test::drawnLines(), c.shown), nullptr) << c.value;
  }
}

TEST(DeckPieces, LayerCommandsCarryTheirNumbering) {
  StateTree tree;
  UiOutbox outbox;
  UiTree ui(tree, outbox);
  for (const char* c : {"slotClear", "layerRemove"}) deckTrigger(tree, (std::string("compositor/commands/") + c).c_str());
  ASSERT_TRUE(fireSlotClear(ui, 300));
  ASSERT_TRUE(fireLayerRemove(ui, 128 + 2 * 16 + 5));  // deck 2, slot 5, preview bank
  EXPECT_FALSE(fireSlotReload(ui, 3));                 // not declared: nothing recorded
  const std::vector<OutboxFire> fires = outboxFires(outbox.entries());
  ASSERT_EQ(fires.size(), 2u);
  EXPECT_EQ(fires[0].args, (std::vector<std::pair<std::string, std::string>>{
                               {"compositor/commands/clearSlot", "300"}, {"compositor/commands/layerBank", "1"}}));
  EXPECT_EQ(fires[1].args, (std::vector<std::pair<std::string, std::string>>{{"compositor/commands/layerDeck", "2"},
                                                                             {"compositor/commands/layerSlot", "5"},
                                                                             {"compositor/commands/layerBank", "1"}}));
}

}  // namespace
}  // namespace ovrak::ui
