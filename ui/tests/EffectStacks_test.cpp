// Effect stacks: the drop plan and the paste words as tables, and whole
// headless frames in which drags, clicks and keys leave their commands.
#include <gtest/gtest.h>

#include <variant>

#include "ShellHarness.h"
#include "ovrak/SchemaPaths.h"
#include "ovrak/schema/BridgePaths.h"
#include "ovrak/schema/DeckDeclare.h"
#include "ovrak/schema/UiLayout.h"
#include "ovrak/ui/EffectStacks.h"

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
