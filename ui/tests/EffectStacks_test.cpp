// Effect stacks: the drop plan and the paste words as tables, and whole
// headless frames in which drags, clicks and keys leave their commands.
#include <gtest/gtest.h>
#include <imgui_internal.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <variant>

#include "DrawnText.h"
#include "ShellHarness.h"
#include "ovrak/SlotMirrors.h"
#include "ovrak/Views.h"
#include "ovrak/SchemaPaths.h"
#include "ovrak/schema/BridgePaths.h"
#include "ovrak/schema/DeckDeclare.h"
#include "ovrak/schema/UiLayout.h"
#include "ovrak/ui/EffectStacks.h"
#include "ovrak/ui/Shortcuts.h"
#include "ovrak/ui/Theme.h"

namespace ovrak::ui {
namespace {

void esSetPlugins(StateTree& tree, int target, std::vector<const char*> plugins) {
  tree.ensureProp(schema::effectCountPath(target), PropType::Int).fval = float(plugins.size());
  for (std::size_t p = 0; p < plugins.size(); ++p)
    tree.ensureProp(schema::effectSlotKeyPath(target, int(p), Seg(keys::intern("plugin"))), PropType::Text).sval =
        plugins[p];
  for (std::size_t p = 0; p < plugins.size(); ++p) {
    tree.ensureProp(schema::effectSlotKeyPath(target, int(p), Seg(keys::intern("bypass"))), PropType::Bool);
    tree.ensureProp(schema::effectSlotKeyPath(target, int(p), Seg(keys::intern("mix"))), PropType::Float).fval = 1.f;
  }
}

EffectDragPayload esPayload(int source, int first, int count) {
  EffectDragPayload p{};
  p.source = source;
  p.first = first;
  p.count = count;
  return p;
}

TEST(EffectStacks, DropPlansFollowTheRules) {
  StateTree tree;
  esSetPlugins(tree, 9, {"a", "b", "c", "d", "e"});  // the stack dropped on: 5 slots
  esSetPlugins(tree, 12, {"x", "", "", "y"});
  const struct {
    EffectDragPayload payload;
    int target, zone, index, count;
    bool alt;
    bool ok;
    int position;
    bool insert;
  } cases[] = {
      // Within one stack: the gap below its own row and its own row are refused; the next row moves.
      {esPayload(9, 1, 1), 9, 0, 2, 5, false, false, 0, false},
      {esPayload(9, 1, 1), 9, 1, 1, 5, false, false, 0, false},
      {esPayload(9, 1, 1), 9, 0, 1, 5, false, false, 0, false},
      {esPayload(9, 1, 1), 9, 1, 2, 5, false, true, 2, false},
      {esPayload(9, 3, 1), 9, 0, 0, 5, false, true, 0, false},
      {esPayload(9, 0, 2), 9, 2, 5, 5, false, true, 3, false},
      // From another stack: 3 onto position 6 does not fit; a move never overwrites.
      {esPayload(1, 0, 3), 9, 1, 6, 5, false, false, 6, false},
      {esPayload(1, 0, 3), 9, 1, 3, 5, false, false, 3, false},
      {esPayload(1, 0, 3), 12, 1, 1, 4, false, false, 1, false},
      {esPayload(1, 0, 2), 12, 1, 1, 4, false, true, 1, false},
      {esPayload(1, 0, 3), 12, 0, 2, 4, false, true, 2, true},
      {esPayload(1, 0, 3), 9, 2, 5, 5, false, true, 5, false},
      // Alt copies: onto position 5 fits, a gap inserts.
      {esPayload(1, 0, 3), 9, 1, 5, 5, true, true, 5, false},
      {esPayload(1, 0, 3), 9, 1, 6, 5, true, false, 6, false},
      {esPayload(9, 0, 3), 9, 0, 1, 5, true, true, 1, true},
      {esPayload(9, 0, 4), 9, 2, 5, 5, true, false, 5, false},
  };
  for (const auto& c : cases) {
    const EffectDropPlan plan = planEffectDrop(tree, c.payload, c.target, c.zone, c.index, c.count, c.alt);
    const std::string at = std::to_string(c.payload.source) + ">" + std::to_string(c.target) + " z" +
                           std::to_string(c.zone) + " i" + std::to_string(c.index);
    EXPECT_EQ(plan.ok, c.ok) << at;
    if (c.ok) {
      EXPECT_EQ(plan.position, c.position) << at;
      EXPECT_EQ(plan.insert, c.insert) << at;
      EXPECT_EQ(plan.copy, c.alt) << at;
    }
  }
}

TEST(EffectStacks, PasteRefusalsAndCollapsedList) {
  StateTree tree;
  UiOutbox outbox;
  UiTree ui(tree, outbox);
  EXPECT_EQ(effectPasteRefusal(tree, 0, 0), "The clipboard is empty \xE2\x80\x94 copy or cut an effect first.");
  tree.ensureProp(paths::parse("clipboard/kind"), PropType::Int).fval = 5.f;
  EXPECT_EQ(effectPasteRefusal(tree, 0, 0), "The clipboard holds a card, not effects.");
  tree.ensureProp(paths::parse("effects/clipboard/count"), PropType::Int).fval = 3.f;
  EXPECT_EQ(effectPasteRefusal(tree, 0, 5), "");
  EXPECT_EQ(effectPasteRefusal(tree, 0, 6), "3 effects do not fit from Effect 7 (a stack holds at most 8).");
  const std::string s40 = paths::toText(schema::targetEffectsPath(40)), s4 = paths::toText(schema::targetEffectsPath(4));
  tree.ensureProp(paths::parse("ui/effectStacksCollapsed"), PropType::Text).sval = "," + s40 + ",,";
  EXPECT_TRUE(isEffectStackCollapsed(tree, 40));
  EXPECT_FALSE(isEffectStackCollapsed(tree, 4));
  setEffectStackCollapsed(ui, 4, true);
  EXPECT_EQ(readText(tree, paths::parse("ui/effectStacksCollapsed")), s40 + "," + s4);
  setEffectStackCollapsed(ui, 40, false);
  EXPECT_EQ(readText(tree, paths::parse("ui/effectStacksCollapsed")), s4);
  EXPECT_EQ(effectsCountText(1), "1 effect");
  EXPECT_EQ(effectsCountText(2), "2 effects");
}

struct EsFire {
  std::string path;
  std::vector<std::pair<std::string, float>> args;
};

std::vector<EsFire> esFires(const std::vector<UiOutbox::Entry>& entries) {
  std::vector<EsFire> out;
  for (const UiOutbox::Entry& e : entries)
    if (const UiEdit* edit = std::get_if<UiEdit>(&e); edit && edit->kind == UiEditKind::fire) {
      EsFire f{paths::toText(edit->path), {}};
      for (const UiArgEdit& a : edit->args) f.args.emplace_back(paths::toText(a.path).substr(17), a.value);
      out.push_back(std::move(f));
    }
  return out;
}

struct EffectStackFixture : ::testing::Test {
  test::TempFolder tmp;
  std::unique_ptr<test::ShellHarness> h;
  void SetUp() override {
    h = std::make_unique<test::ShellHarness>(tmp.path().string());
    schema::declareCompositor(h->tree);
    schema::declareUiLayout(h->tree);
    for (const char* c : {"effectMove", "effectCopy", "effectPaste", "effectSlotAdd", "effectDuplicate", "effectClear"})
      h->tree.ensureProp(paths::parse(std::string("effects/commands/") + c), PropType::Trigger);
    esSetPlugins(h->tree, 0, {"fx:a", "fx:b", "", "fx:d"});  // layer 0's content stack
    h->frames(3);
    h->takeOutbox();
  }
  ProbeRect rect(const std::string& name) {
    EXPECT_GT(h->probes.count(name), 0u) << name;
    return h->probes.count(name) ? h->probes.at(name) : ProbeRect{};
  }
  void keyWithCtrl(int key) {
    ImGuiIO& io = ImGui::GetIO();
    io.KeyCtrl = true;
    io.KeysDown[key] = true;
    h->frame();
    io.KeysDown[key] = false;
    io.KeyCtrl = false;
    h->frame();
  }
};

TEST_F(EffectStackFixture, DraggingANameMovesAndAltDropCopies) {
  const ProbeRect from = rect("stack/0/name"), onto = rect("stack/3/name"), empty = rect("stack/2/name");
  h->drag(from.cx(), from.cy(), empty.cx(), empty.cy());
  std::vector<EsFire> fires = esFires(h->takeOutbox());
  ASSERT_EQ(fires.size(), 1u);
  EXPECT_EQ(fires[0].path, "effects/commands/effectMove");
  EXPECT_EQ(fires[0].args, (std::vector<std::pair<std::string, float>>{{"effectStack", 0.f},
                                                                       {"effectFrom", 0.f},
                                                                       {"effectCount", 1.f},
                                                                       {"effectToStack", 0.f},
                                                                       {"effectToPos", 2.f},
                                                                       {"effectInsert", 0.f}}));
  // Alt held at the drop onto an effect: copy, then paste there.
  h->moveTo(from.cx(), from.cy());
  ImGui::GetIO().MouseDown[0] = true;
  h->frame();
  for (int i = 1; i <= 6; ++i) h->moveTo(from.cx(), from.cy() + (onto.cy() - from.cy()) * float(i) / 6.f);
  ImGui::GetIO().KeyAlt = true;
  h->frame();
  ImGui::GetIO().MouseDown[0] = false;
  h->frame();
  ImGui::GetIO().KeyAlt = false;
  h->frame();
  fires = esFires(h->takeOutbox());
  ASSERT_EQ(fires.size(), 2u);
  EXPECT_EQ(fires[0].path, "effects/commands/effectCopy");
  EXPECT_EQ(fires[1].path, "effects/commands/effectPaste");
  EXPECT_EQ(fires[1].args, (std::vector<std::pair<std::string, float>>{{"effectStack", 0.f}, {"effectAt", 3.f}}));
}

TEST_F(EffectStackFixture, KeysActOnTheSelectionAndRefusalsBecomeTheDeckNotice) {
  const ProbeRect name = rect("stack/1/name");
  h->click(name.cx(), name.cy());  // selects slot 1 and focuses the window
  std::vector<UiOutbox::Entry> out = h->takeOutbox();
  keyWithCtrl(GLFW_KEY_C);
  std::vector<EsFire> fires = esFires(h->takeOutbox());
  ASSERT_EQ(fires.size(), 1u);
  EXPECT_EQ(fires[0].path, "effects/commands/effectCopy");
  EXPECT_EQ(fires[0].args, (std::vector<std::pair<std::string, float>>{
                               {"effectStack", 0.f}, {"effectFrom", 1.f}, {"effectCount", 1.f}}));
  // Three effects on the clipboard do not fit from Effect 7.
  h->tree.ensureProp(paths::parse("effects/clipboard/count"), PropType::Int).fval = 3.f;
  h->tree.setFloat(schema::uiSelectionIndexPath(), 6.f);
  esSetPlugins(h->tree, 0, {"a", "b", "c", "d", "e", "f", "g"});
  keyWithCtrl(GLFW_KEY_V);
  EXPECT_TRUE(esFires(h->takeOutbox()).empty());
  EXPECT_EQ(deckNoticeText(0), "Paste refused: 3 effects do not fit from Effect 7 (a stack holds at most 8).");
  // Two selected effects of a stack of 7 cannot be duplicated.
  h->tree.setFloat(schema::uiSelectionIndexPath(), 2.f);
  h->tree.setFloat(schema::uiSelectionSpanPath(), 2.f);
  keyWithCtrl(GLFW_KEY_D);
  EXPECT_TRUE(esFires(h->takeOutbox()).empty());
  EXPECT_EQ(deckNoticeText(0), "Duplicate refused: no room for 2 effects more (a stack holds at most 8).");
  // With another kind of selection no key acts.
  h->tree.setFloat(schema::uiSelectionKindPath(), 1.f);
  keyWithCtrl(GLFW_KEY_C);
  EXPECT_TRUE(esFires(h->takeOutbox()).empty());
}

TEST_F(EffectStackFixture, TheAddRowAddsUntilTheStackIsFull) {
  h->click(rect("stack/0/add").cx(), rect("stack/0/add").cy());
  std::vector<EsFire> fires = esFires(h->takeOutbox());
  ASSERT_EQ(fires.size(), 1u);
  EXPECT_EQ(fires[0].path, "effects/commands/effectSlotAdd");
  EXPECT_EQ(fires[0].args, (std::vector<std::pair<std::string, float>>{
                               {"effectStack", 0.f}, {"effectAt", 4.f}, {"effectCount", 1.f}}));
  esSetPlugins(h->tree, 0, {"a", "b", "c", "d", "e", "f", "g", "h"});
  h->frames(2);
  h->click(rect("stack/0/add").cx(), rect("stack/0/add").cy());
  EXPECT_TRUE(esFires(h->takeOutbox()).empty());
}

TEST_F(EffectStackFixture, ADoubleClickOnASlotOrTheAddRowListsTheLibrarysEffects) {
  const Path libraryType = paths::parse("ui/library/type");
  h->tree.ensureProp(libraryType, PropType::Int).maxValue = 4;
  esSetPlugins(h->tree, 3, {"a", "b", "c", "d", "e", "f", "g", "h"});  // layer 1's content stack, full
  h->frames(2);
  const struct {
    const char* probe;
    bool twice;
    float want;
  } cases[] = {
      {"stack/1/name", true, 1.f},
      {"stack/2/name", true, 1.f},  // an empty slot
      {"stack/0/add", true, 1.f},
      {"stack/3/add", true, 1.f},  // disabled while full, still listening
      {"stack/1/name", false, 3.f},
  };
  for (const auto& c : cases) {
    h->tree.setFloat(libraryType, 3.f);
    h->frames(30);  // past the double-click time of the row before
    const ProbeRect r = rect(c.probe);
    h->click(r.cx(), r.cy());
    if (c.twice) h->click(r.cx(), r.cy());
    EXPECT_EQ(readFloat(h->tree, libraryType, -1.f), c.want) << c.probe << (c.twice ? " double" : " single");
    h->takeOutbox();
  }
}

TEST_F(EffectStackFixture, AFullStacksAddRowStillOpensTheWholeStackMenu) {
  h->tree.ensureProp(schema::compositorEffectEnabledPath(2), PropType::Bool).fval = 1.f;
  esSetPlugins(h->tree, 2, {"a", "b", "c", "d", "e", "f", "g", "h"});  // layer 0's whole-layer stack
  h->frames(2);
  h->rightClick(rect("stack/2/add").cx(), rect("stack/2/add").cy());
  EXPECT_GT(h->probes.count("stackmenu/layerfx"), 0u);
}

// What a drop onto a stack takes: a library effect of the right size loads
// (inserting on the add row, replacing on a slot); any other library item, a
// component, an empty id, a full stack's add row or a payload of another size
// is refused and fires nothing.
TEST_F(EffectStackFixture, ALibraryDropLoadsOnlyAnEffectOfTheRightSize) {
  h->tree.ensureProp(paths::parse("effects/commands/effectLoad"), PropType::Trigger);
  const struct {
    const char* what;
    const char* type;
    int size;
    int role;
    bool component;
    const char* id;
    const char* onto;
    bool full;
    int at;  // -1: nothing fires
    float insert;
  } cases[] = {
      {"an effect onto the add row", "OVRAK_GENERATOR", 264, 2, false, "fx:glow", "stack/0/add", false, 4, 1.f},
      {"an effect onto an empty slot", "OVRAK_GENERATOR", 264, 2, false, "fx:glow", "stack/2/name", false, 2, 0.f},
      {"an effect onto a full stack's slot", "OVRAK_GENERATOR", 264, 2, false, "fx:glow", "stack/2/name", true, 2, 0.f},
      {"an effect onto a full stack's add row", "OVRAK_GENERATOR", 264, 2, false, "fx:glow", "stack/0/add", true, -1, 0.f},
      {"a source", "OVRAK_GENERATOR", 264, 0, false, "fx:glow", "stack/0/add", false, -1, 0.f},
      {"a component", "OVRAK_GENERATOR", 264, 2, true, "fx.tox", "stack/0/add", false, -1, 0.f},
      {"an empty id", "OVRAK_GENERATOR", 264, 2, false, "", "stack/0/add", false, -1, 0.f},
      {"a library payload of another size", "OVRAK_GENERATOR", 263, 2, false, "fx:glow", "stack/0/add", false, -1, 0.f},
      {"an effect payload of another size", "OVRAK_EFFECT", 139, 0, false, "", "stack/0/add", false, -1, 0.f},
  };
  for (const auto& c : cases) {
    esSetPlugins(h->tree, 0, c.full ? std::vector<const char*>{"fx:a", "fx:b", "", "fx:d", "e", "f", "g", "h"}
                                    : std::vector<const char*>{"fx:a", "fx:b", "", "fx:d"});
    h->frames(2);
    h->takeOutbox();
    const ProbeRect from = rect("stack/0/name"), to = rect(c.onto);
    h->moveTo(from.cx(), from.cy());
    ImGui::GetIO().MouseDown[0] = true;
    h->frame();
    for (int i = 1; i <= 6; ++i) h->moveTo(from.cx(), from.cy() + (to.cy() - from.cy()) * float(i) / 6.f);
    // The drag in flight carries what the library would have handed over.
    ImGuiContext& g = *GImGui;
    ASSERT_TRUE(g.DragDropActive) << c.what;
    GeneratorPayload library{};
    std::strncpy(library.id, c.id, sizeof library.id - 1);
    library.role = c.role;
    library.component = c.component ? 1 : 0;
    EffectDragPayload effect{};
    effect.source = 0;
    effect.count = 1;
    g.DragDropPayloadBufHeap.resize(std::max(c.size, 264));
    std::memcpy(g.DragDropPayloadBufHeap.Data, std::strcmp(c.type, "OVRAK_EFFECT") == 0 ? static_cast<void*>(&effect) : &library,
                std::min<std::size_t>(std::size_t(c.size), std::strcmp(c.type, "OVRAK_EFFECT") == 0 ? sizeof effect : sizeof library));
    g.DragDropPayload.Data = g.DragDropPayloadBufHeap.Data;
    g.DragDropPayload.DataSize = c.size;
    ImStrncpy(g.DragDropPayload.DataType, c.type, IM_ARRAYSIZE(g.DragDropPayload.DataType));
    ImGui::GetIO().MouseDown[0] = false;
    h->frames(2);
    const std::vector<UiOutbox::Entry> out = h->takeOutbox();
    const std::vector<EsFire> fires = esFires(out);
    if (c.at < 0) {
      EXPECT_TRUE(fires.empty()) << c.what << ": " << (fires.empty() ? "" : fires[0].path);
      continue;
    }
    ASSERT_EQ(fires.size(), 1u) << c.what;
    EXPECT_EQ(fires[0].path, "effects/commands/effectLoad") << c.what;
    // The plug-in's id travels as a text argument: its row reads 0.
    EXPECT_EQ(fires[0].args, (std::vector<std::pair<std::string, float>>{
                                 {"effectStack", 0.f}, {"effectAt", float(c.at)}, {"effectPlugin", 0.f},
                                 {"effectInsert", c.insert}}))
        << c.what;
    std::string plugin;
    for (const UiOutbox::Entry& e : out)
      if (const UiEdit* edit = std::get_if<UiEdit>(&e); edit && edit->kind == UiEditKind::fire)
        for (const UiArgEdit& a : edit->args)
          if (a.isText) plugin = a.text;
    EXPECT_EQ(plugin, c.id) << c.what;
    EXPECT_EQ(readFloat(h->tree, schema::uiSelectionIndexPath(), -1.f), float(c.at)) << c.what;
  }
}

// The deck's notice shows in its own deck's window only, for 3 s, and the
// first frame after that clears it.
TEST_F(EffectStackFixture, TheDeckNoticeShowsInItsOwnWindowForThreeSeconds) {
  const struct {
    int deck;
    int frames;  // at 60 a second
    bool shown, kept;
  } cases[] = {
      {0, 2, true, true},
      {0, 170, true, true},
      {0, 190, false, false},
      {5, 2, false, true},  // another deck's notice: kept, not shown here
  };
  for (const auto& c : cases) {
    postDeckNotice(c.deck, "Paste refused: a test");
    h->frames(c.frames);
    EXPECT_EQ(test::drawnContains(test::drawnLines(), "Paste refused: a test"), c.shown) << c.deck << " " << c.frames;
    EXPECT_EQ(deckNoticeText(c.deck).empty(), !c.kept) << c.deck << " " << c.frames;
  }
  h->frames(190);
}

TEST_F(EffectStackFixture, ShiftClickExtendsOrShrinksTheSelectionWithinItsStack) {
  esSetPlugins(h->tree, 2, {"fx:z", "fx:y"});  // layer 0's whole-layer stack: slots 16 and 17
  h->frames(2);
  const struct {
    int first, span;  // the selection before, as slot ids
    int clicked;
    bool shift;
    int wantFirst, wantSpan;
  } cases[] = {
      {1, 2, 3, true, 1, 3},    // below: down to the clicked slot
      {1, 3, 2, true, 1, 2},    // inside: ends at the clicked slot
      {2, 2, 0, true, 0, 4},    // above: from the clicked slot to the old last
      {1, 1, 1, true, 1, 1},    // the selection itself
      {1, 2, 17, true, 17, 1},  // another stack: the clicked slot alone
      {1, 2, 3, false, 3, 1},   // no Shift: the clicked slot alone
  };
  for (const auto& c : cases) {
    h->tree.setFloat(schema::uiSelectionKindPath(), 4.f);
    h->tree.setFloat(schema::uiSelectionIndexPath(), float(c.first));
    h->tree.setFloat(schema::uiSelectionSpanPath(), float(c.span));
    h->frames(2);
    const ProbeRect name = rect("stack/" + std::to_string(c.clicked) + "/name");
    ImGui::GetIO().KeyShift = c.shift;
    h->click(name.cx(), name.cy());
    ImGui::GetIO().KeyShift = false;
    const std::string at = std::to_string(c.first) + "+" + std::to_string(c.span) + (c.shift ? " shift-click " : " click ") +
                           std::to_string(c.clicked);
    EXPECT_EQ(readFloat(h->tree, schema::uiSelectionIndexPath(), -1.f), float(c.wantFirst)) << at;
    EXPECT_EQ(readFloat(h->tree, schema::uiSelectionSpanPath(), -1.f), float(c.wantSpan)) << at;
    h->takeOutbox();
  }
}

TEST_F(EffectStackFixture, RightClickOnARowSelectsItAndItsMenuBypassesIt) {
  const ProbeRect name = rect("stack/1/name");
  h->moveTo(name.cx(), name.cy());
  ImGui::GetIO().MouseDown[1] = true;
  h->frame();
  ImGui::GetIO().MouseDown[1] = false;
  h->frames(2);
  std::vector<UiOutbox::Entry> out = h->takeOutbox();
  h->click(rect("slotmenu/bypass").cx(), rect("slotmenu/bypass").cy());
  out = h->takeOutbox();

  bool bypassed = false;
  for (const UiOutbox::Entry& e : out)
    if (const UiEdit* edit = std::get_if<UiEdit>(&e);
        edit && edit->kind == UiEditKind::setFloat && paths::toText(edit->path) == paths::toText(schema::effectSlotKeyPath(0, 1, Seg(keys::intern("bypass")))))
      bypassed = edit->value == 1.f;
  EXPECT_TRUE(bypassed);
  EXPECT_EQ(readFloat(h->tree, schema::uiSelectionIndexPath(), -1.f), 1.f);
}

// The leftmost vertex of `color` inside the rectangle; +inf when none.
float esLeftmost(const ProbeRect& r, std::uint32_t color) {
  float left = std::numeric_limits<float>::infinity();
  const ImDrawData* dd = ImGui::GetDrawData();
  for (int l = 0; dd && l < dd->CmdListsCount; ++l)
    for (const ImDrawVert& v : dd->CmdLists[l]->VtxBuffer)
      if (v.col == color && v.pos.x >= r.x && v.pos.x <= r.x + r.w && v.pos.y >= r.y && v.pos.y <= r.y + r.h)
        left = std::min(left, v.pos.x);
  return left;
}

// The last value written at `path` by this batch of edits; NaN when none.
float esWritten(const std::vector<UiOutbox::Entry>& out, const Path& path) {
  float value = std::numeric_limits<float>::quiet_NaN();
  for (const UiOutbox::Entry& e : out)
    if (const UiEdit* edit = std::get_if<UiEdit>(&e);
        edit && edit->kind == UiEditKind::setFloat && paths::toText(edit->path) == paths::toText(path))
      value = edit->value;
  return value;
}

// Layer 0's whole-layer stack (target 2) with its effects switch.
struct LayerSwitchFixture : EffectStackFixture {
  void SetUp() override {
    EffectStackFixture::SetUp();
    esSetPlugins(h->tree, 2, {"fx:a", "fx:b"});
    h->tree.ensureProp(schema::effectSlotKeyPath(2, 0, Seg(keys::intern("mix"))), PropType::Float).fval = 0.5f;
    setEnabled(1.f);
  }
  void setEnabled(float v) {
    h->tree.ensureProp(schema::compositorEffectEnabledPath(2), PropType::Bool).fval = v;
    h->frames(2);
    h->takeOutbox();
  }
  float enabled() { return readFloat(h->tree, schema::compositorEffectEnabledPath(2), -1.f); }
};

TEST_F(LayerSwitchFixture, TheSwitchTurnsTheLayersEffectsOffAndDimsTheStack) {
  const ProbeRect row = rect("stack/16/name");
  EXPECT_TRUE(test::drawnIn(row, packColor(120, 190, 255, 70), 1.f));
  h->click("stack/2/layerfx");
  EXPECT_EQ(esWritten(h->takeOutbox(), schema::compositorEffectEnabledPath(2)), 0.f);
  EXPECT_EQ(enabled(), 0.f);
  h->frame();
  // Off: the mix tint is dimmed.
  EXPECT_TRUE(test::drawnIn(row, packColor(120, 190, 255, 35), 1.f));
  EXPECT_FALSE(test::drawnIn(row, packColor(120, 190, 255, 70), 1.f));
  h->click("stack/2/layerfx");
  EXPECT_EQ(esWritten(h->takeOutbox(), schema::compositorEffectEnabledPath(2)), 1.f);
  // Its right-click opens the bindable control menu.
  const ProbeRect dot = rect("stack/2/layerfx");
  h->probes.clear();
  h->rightClick(dot.cx(), dot.cy());
  EXPECT_GT(h->probes.count("Drive with Rhythm"), 0u);
}

TEST_F(LayerSwitchFixture, TheSwitchShowsBesideSlotsOrWhileOffAndOnlyOnWholeLayerStacks) {
  const struct {
    int target;
    int slots;
    float enabled;
    bool shown;
  } cases[] = {
      {2, 2, 1.f, true}, {2, 0, 1.f, false}, {2, 0, 0.f, true},
      {0, 4, 1.f, false},  // a content stack has no switch
  };
  for (const auto& c : cases) {
    h->tree.ensureProp(schema::effectCountPath(c.target), PropType::Int).fval = float(c.slots);
    setEnabled(c.enabled);
    h->probes.clear();
    h->frame();
    const std::string name = "stack/" + std::to_string(c.target) + "/layerfx";
    EXPECT_EQ(h->probes.count(name) > 0, c.shown) << c.target << " " << c.slots << " " << c.enabled;
    EXPECT_GT(h->probes.count("stack/" + std::to_string(c.target) + "/add"), 0u);
  }
}

TEST_F(LayerSwitchFixture, TheWholeStackMenuSwitchesLayerEffects) {
  for (const float from : {1.f, 0.f}) {
    setEnabled(from);
    h->rightClick("stack/2/add");
    h->click("stackmenu/layerfx");
    EXPECT_EQ(esWritten(h->takeOutbox(), schema::compositorEffectEnabledPath(2)), 1.f - from) << from;
  }
}

TEST_F(LayerSwitchFixture, ACollapsedStackSaysWhenLayerEffectsAreOff) {
  h->tree.ensureProp(paths::parse("ui/effectStacksCollapsed"), PropType::Text).sval =
      paths::toText(schema::targetEffectsPath(2));
  for (const auto& [on, text] : {std::pair{1.f, "2 fx"}, std::pair{0.f, "2 fx off"}}) {
    setEnabled(on);
    const ProbeRect line = rect("stack/2/summary");
    // The dots of the loaded slots start 6 px after the text.
    const float firstDot = line.x + 14.f + ImGui::CalcTextSize(text).x + 6.f;
    EXPECT_NEAR(esLeftmost(line, packColor(161, 161, 170, 110)), firstDot - 2.5f, 1.f) << text;
  }
}

TEST_F(EffectStackFixture, ABypassDotsRightClickOpensItsBindMenu) {
  const ProbeRect dot = rect("stack/0/bypass");
  h->probes.clear();
  h->rightClick(dot.cx(), dot.cy());
  EXPECT_GT(h->probes.count("Drive with Rhythm"), 0u);
  EXPECT_TRUE(esFires(h->takeOutbox()).empty());
}

// The name each slot state shows and its colour; bypassed reads grey over all
// of them, a failed load included.
TEST_F(EffectStackFixture, ASlotsNameShowsItsStateAndBypassGreysEveryState) {
  const std::uint32_t white = packColor(244, 244, 245), grey = packColor(113, 113, 122);
  const std::uint32_t loading = packColor(161, 161, 170), red = packColor(230, 70, 70);
  const struct {
    const char* what;
    bool published, active;
    const char* error;
    bool bypassed;
    const char* text;  // the end of the drawn name
    std::uint32_t colour;
  } cases[] = {
      {"loaded", true, true, "", false, "Blur", white},
      {"loaded, bypassed", true, true, "", true, "Blur", grey},
      {"failed", true, false, "no such plug-in", false, "fx:a (failed)", red},
      {"failed, bypassed", true, false, "no such plug-in", true, "fx:a (failed)", grey},
      {"loading", false, false, "", false, "fx:a (loading\xE2\x80\xA6)", loading},
      {"loading, bypassed", false, false, "", true, "fx:a (loading\xE2\x80\xA6)", grey},
  };
  for (const auto& c : cases) {
    auto mirror = std::make_shared<SlotMirror>();
    mirror->active = c.active;
    mirror->generatorId = "OVBL";
    mirror->name = "Ovrak Blur";  // an own effect: shown by its display name
    mirror->error = c.error;
    auto effects = std::make_shared<EffectMirrorsView>();
    if (c.published) effects->mirrors[0] = mirror;
    ViewTable views;
    views.put<EffectMirrorsView>("effects", effects);
    h->inputs.views = &views;
    h->tree.ensureProp(schema::effectSlotKeyPath(0, 0, Seg(keys::intern("bypass"))), PropType::Bool).fval =
        c.bypassed ? 1.f : 0.f;
    h->frames(2);
    const ProbeRect name = rect("stack/0/name");
    const std::vector<test::DrawnLine> lines = test::drawnLines();
    const test::DrawnLine* shown = nullptr;
    for (const test::DrawnLine& l : lines)
      if (l.cx() >= name.x && l.cx() <= name.x + name.w && l.cy() >= name.y && l.cy() <= name.y + name.h) shown = &l;
    ASSERT_NE(shown, nullptr) << c.what;
    EXPECT_TRUE(shown->text.ends_with(c.text)) << c.what << ": " << shown->text;
    EXPECT_EQ(shown->text.find("Ovrak"), std::string::npos) << c.what << ": " << shown->text;
    EXPECT_EQ(shown->colour, c.colour) << c.what;
    h->inputs.views = nullptr;
  }
}

TEST(EffectStacks, ShortcutTextsAndTheCollapsedList) {
  const struct {
    int chord;
    const char* text;
  } labels[] = {
      {kChordCtrl | GLFW_KEY_C, "Ctrl+C"}, {kChordCtrl | GLFW_KEY_X, "Ctrl+X"},
      {kChordCtrl | GLFW_KEY_V, "Ctrl+V"}, {kChordCtrl | GLFW_KEY_D, "Ctrl+D"},
      {GLFW_KEY_DELETE, "Delete"},               {GLFW_KEY_C, "Delete"},
      {kChordCtrl | GLFW_KEY_A, "Delete"},
  };
  for (const auto& l : labels) EXPECT_STREQ(effectShortcutLabel(l.chord), l.text) << l.chord;

  StateTree tree;
  EXPECT_TRUE(collapsedEffectStacks(tree).empty());
  const struct {
    const char* stored;
    std::vector<std::string> items;
  } lists[] = {
      {"", {}},
      {",,", {}},
      {"compositor/effects/4", {"compositor/effects/4"}},
      {",compositor/effects/4,,compositor/effects/40,", {"compositor/effects/4", "compositor/effects/40"}},
  };
  for (const auto& l : lists) {
    tree.ensureProp(paths::parse("ui/effectStacksCollapsed"), PropType::Text).sval = l.stored;
    EXPECT_EQ(collapsedEffectStacks(tree), l.items) << l.stored;
  }
  EXPECT_FALSE(isEffectStackCollapsed(tree, 784));
}

TEST(EffectStacks, PasteLabelsNameTheClipboard) {
  ClipboardView effects;
  effects.kind = 3;
  effects.label = "X";
  ClipboardView unlabelled;
  unlabelled.kind = 3;
  ClipboardView card;
  card.kind = 5;
  card.label = "Intro";
  EXPECT_EQ(effectPasteLabel(1, effects), "Paste effect: X");
  EXPECT_EQ(effectPasteLabel(2, unlabelled), "Paste 2 effects");
  EXPECT_EQ(effectPasteLabel(3, effects), "Paste 3 effects: X");
  EXPECT_EQ(effectPasteLabel(0, card), "Paste");
}

}  // namespace
}  // namespace ovrak::ui
