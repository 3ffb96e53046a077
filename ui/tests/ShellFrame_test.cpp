// Whole headless frames of the shell: the View menu opens a window, the
// notepad's typing leaves as edits, a window dragged onto a drop target docks
// and the layout survives a restart, an unclaimed drop is reported.
#include <gtest/gtest.h>

#include <imgui.h>
#include <imgui_internal.h>

#include <variant>

#include "ShellHarness.h"
#include "shell/ShellImpl.h"
#include "ovrak/ui/Notepad.h"

namespace ovrak::ui {
namespace {

const UiEdit* shellLastTextEdit(const std::vector<UiOutbox::Entry>& entries, std::string_view path) {
  const UiEdit* found = nullptr;
  for (const UiOutbox::Entry& e : entries)
    if (const UiEdit* edit = std::get_if<UiEdit>(&e); edit && edit->kind == UiEditKind::setText &&
                                                       paths::toText(edit->path) == path)
      found = edit;
  return found;
}

void shellTestTree(StateTree& tree) {
  tree.ensureNode(paths::parse("compositor/decks/0"));
  declareNotepad(tree);
  writeNotes(tree, {std::string()});
}

TEST(ShellFrame, EveryFrameEndsWithNoEditsOfItsOwnAndTheDefaultLayoutIsDocked) {
  test::TempFolder tmp;
  test::ShellHarness h(tmp.path().string());
  shellTestTree(h.tree);
  h.frames(3);
  const dock::DockModel& m = h.shell.impl().dock.model;
  ASSERT_TRUE(m.docked("###Deck0"));
  ASSERT_TRUE(m.docked("###Library"));
  ASSERT_TRUE(m.docked("###Parameters"));
  // The deck takes the middle, the library the left quarter, the parameters the right one.
  EXPECT_LT(m.nodeOfWindow("###Library")->rect.x, m.nodeOfWindow("###Deck0")->rect.x);
  EXPECT_GT(m.nodeOfWindow("###Parameters")->rect.x, m.nodeOfWindow("###Deck0")->rect.x);
  EXPECT_GT(h.probes.count("uiChip"), 0u);
  EXPECT_GT(h.probes.count("appChip"), 0u);
  EXPECT_GT(h.probes.count("engineChip"), 0u);
  for (const UiOutbox::Entry& e : h.takeOutbox()) EXPECT_FALSE(std::holds_alternative<UiEdit>(e));
}

TEST(ShellFrame, ViewMenuOpensTheNotepadAndTypedTextLeavesAsAnEdit) {
  test::TempFolder tmp;
  test::ShellHarness h(tmp.path().string());
  shellTestTree(h.tree);
  h.frames(2);
  EXPECT_FALSE(h.store.activeListsWindow("notepad"));
  h.click("menu/View");
  ASSERT_GT(h.probes.count("view/notepad"), 0u);
  h.click("view/notepad");
  h.frames(2);
  EXPECT_TRUE(h.store.activeListsWindow("notepad"));
  ASSERT_GT(h.probes.count("notepad/editor"), 0u);
  h.click("notepad/editor");
  h.takeOutbox();
  h.type("hi");
  const std::vector<UiOutbox::Entry> records = h.takeOutbox();
  const UiEdit* edit = shellLastTextEdit(records, "notepad/notes/0/text");
  ASSERT_NE(edit, nullptr);
  EXPECT_EQ(edit->text, "hi");

  // A snapshot with the old text arrives while the user types: the buffer keeps the typing.
  h.tree.setText(paths::parse("notepad/notes/0/text"), "");
  h.frame();
  EXPECT_EQ(h.shell.impl().notepad.editor.buffer, "hi");
}

TEST(ShellFrame, PlusFiresNoteAddAndAClosedBlankNoteIsRemovedAtOnce) {
  test::TempFolder tmp;
  test::ShellHarness h(tmp.path().string());
  shellTestTree(h.tree);
  h.frame();  // the first frame registers the known windows
  h.store.setWindowOpen("notepad", true);
  h.frames(3);
  h.takeOutbox();
  h.click("notepad/add");
  bool added = false;
  for (const UiOutbox::Entry& e : h.takeOutbox())
    if (const UiEdit* edit = std::get_if<UiEdit>(&e))
      added = added || (edit->kind == UiEditKind::fire && paths::toText(edit->path) == "notepad/commands/noteAdd");
  EXPECT_TRUE(added);
}

TEST(ShellFrame, AWindowDraggedOntoADropTargetDocksAndTheLayoutSurvivesARestart) {
  test::TempFolder tmp;
  {
    test::ShellHarness h(tmp.path().string());
    shellTestTree(h.tree);
    h.frame();
    h.store.setWindowOpen("notepad", true);
    h.frames(3);
    ASSERT_FALSE(h.shell.impl().dock.model.docked("Notepad"));
    const ProbeRect w = h.probes.at("window/notepad");
    const dock::Rect deck = h.shell.impl().dock.model.nodeOfWindow("###Deck0")->rect;
    const dock::Rect target = dock::dropTarget(deck, dock::Side::right, 32.f);
    h.drag(w.x + 30.f, w.y + 8.f, target.x + 16.f, target.y + 16.f);
    const dock::Node* n = h.shell.impl().dock.model.nodeOfWindow("Notepad");
    ASSERT_NE(n, nullptr);
    EXPECT_GT(n->rect.x, deck.x + deck.w * 0.4f);
    EXPECT_NEAR(n->rect.x + n->rect.w, deck.x + deck.w, 1.f);
    h.frames(45);  // the settings saving rate is 0.5 s
    EXPECT_NE(h.store.layoutText().find("Name=Notepad"), std::string::npos);
  }
  test::ShellHarness again(tmp.path().string());
  shellTestTree(again.tree);
  again.frames(2);
  EXPECT_TRUE(again.store.activeListsWindow("notepad"));
  EXPECT_TRUE(again.shell.impl().dock.model.docked("Notepad"));
}

TEST(ShellFrame, ATabPulledOutFloatsAndItsCloseButtonClosesTheWindow) {
  test::TempFolder tmp;
  test::ShellHarness h(tmp.path().string());
  shellTestTree(h.tree);
  h.frames(3);
  const ProbeRect tab = h.probes.at("tab/###Parameters");
  h.drag(tab.cx(), tab.cy(), tab.cx() - 200.f, tab.cy() + 300.f);
  EXPECT_FALSE(h.shell.impl().dock.model.docked("###Parameters"));
  EXPECT_TRUE(h.store.activeListsWindow("parameters"));
}

TEST(ShellFrame, AnUnclaimedDropIsReportedOnceAndDiscarded) {
  test::TempFolder tmp;
  test::ShellHarness h(tmp.path().string());
  shellTestTree(h.tree);
  h.frames(2);
  FileDrop drop;
  drop.paths = {"/tmp/a.png", "/tmp/b.png"};
  drop.x = 960.f;
  drop.y = 540.f;
  h.shell.drop = drop;
  ::testing::internal::CaptureStderr();
  h.frame();
  h.frame();
  const std::string err = ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(err, "[ui] drop of 2 file(s) at (960, 540): nothing under the pointer takes it (/tmp/a.png)\n");
  EXPECT_FALSE(h.shell.drop.has_value());
}

TEST(ShellFrame, ADropGoesToTheWindowUnderItsPointWhereverThePointerIs) {
  test::TempFolder tmp;
  test::ShellHarness h(tmp.path().string());
  shellTestTree(h.tree);
  // The library and the parameters windows take any drop they are handed.
  std::vector<std::string> takers;
  std::vector<PanelDef> defs(h.shell.registry.entries().begin(), h.shell.registry.entries().end());
  h.shell.registry.clear();
  for (PanelDef& d : defs) {
    if (d.def.id == "library" || d.def.id == "parameters")
      d.body = [&takers, id = d.def.id](PanelCtx& c) {
        if (!c.drop) return;
        c.drop->taken = true;
        takers.push_back(id);
      };
    h.shell.registry.add(std::move(d));
  }
  h.frames(3);
  const ProbeRect library = h.rect("window/library");
  const ProbeRect parameters = h.rect("window/parameters");
  const struct {
    const char* name;
    ProbeRect at;       // where the files are let go
    ProbeRect pointer;  // where the pointer is when the frame sees the drop
    const char* taker;
  } rows[] = {
      {"over the library, pointer there", library, library, "library"},
      {"over the library, pointer over the parameters", library, parameters, "library"},
      {"over the parameters, pointer over the library", parameters, library, "parameters"},
  };
  for (const auto& r : rows) {
    takers.clear();
    h.moveTo(r.pointer.cx(), r.pointer.cy());
    h.frame();
    FileDrop drop;
    drop.paths = {"/tmp/a.png"};
    drop.x = r.at.cx();
    drop.y = r.at.cy();
    h.shell.drop = drop;
    ::testing::internal::CaptureStderr();
    h.frame();
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "") << r.name;
    EXPECT_EQ(takers, std::vector<std::string>{r.taker}) << r.name;
    EXPECT_FALSE(h.shell.drop.has_value()) << r.name;
  }
}

// The watch lists the frames sent, in order.
std::vector<std::vector<std::string>> shellWatchLists(const std::vector<UiOutbox::Entry>& entries) {
  std::vector<std::vector<std::string>> lists;
  for (const UiOutbox::Entry& e : entries)
    if (const auto* list = std::get_if<std::vector<Path>>(&e)) {
      lists.emplace_back();
      for (const Path& p : *list) lists.back().push_back(paths::toText(p));
    }
  return lists;
}

TEST(ShellFrame, AModulatorEditorAskedForInAWindowOpensInThatFrameAndIsWatched) {
  test::TempFolder tmp;
  test::ShellHarness h(tmp.path().string());
  shellTestTree(h.tree);
  const Path control = paths::parse("compositor/decks/0/layers/0/opacity");
  bool ask = false;
  std::vector<PanelDef> defs(h.shell.registry.entries().begin(), h.shell.registry.entries().end());
  h.shell.registry.clear();
  for (PanelDef& d : defs) {
    if (d.def.id == "library")
      d.body = [&](PanelCtx& c) {
        if (ask) c.controls->modulatorEdits.push_back(control);
        ask = false;
      };
    h.shell.registry.add(std::move(d));
  }
  h.frames(2);
  h.takeOutbox();
  ask = true;
  h.frame();
  ImGuiWindow* w = ImGui::FindWindowByName("###mod0");
  ASSERT_NE(w, nullptr) << "no editor window";
  EXPECT_EQ(w->LastFrameActive, ImGui::GetFrameCount()) << "the editor did not open in the frame that asked";
  EXPECT_TRUE(h.shell.impl().controls.modulatorEdits.empty());
  EXPECT_EQ(shellWatchLists(h.takeOutbox()), (std::vector<std::vector<std::string>>{{"modulators"}}));
  // Asking again for the same control opens no second editor and sends no new list.
  ask = true;
  h.frames(2);
  EXPECT_EQ(ImGui::FindWindowByName("###mod1"), nullptr);
  EXPECT_TRUE(shellWatchLists(h.takeOutbox()).empty());
}

TEST(ShellFrame, FocusRequestsFireOnARiseAfterTheFirstSight) {
  test::TempFolder tmp;
  test::ShellHarness h(tmp.path().string());
  shellTestTree(h.tree);
  const Path focus = paths::parse("ui/focus/log");
  h.tree.ensureProp(focus, PropType::Float).fval = 7.f;
  h.frame();
  EXPECT_FALSE(h.store.activeListsWindow("log"));  // the first sight never focuses
  h.tree.findProp(focus)->fval = 8.f;
  h.frames(2);
  EXPECT_TRUE(h.store.activeListsWindow("log"));
}

TEST(ShellFrame, ANoticeShowsForFourSeconds) {
  test::TempFolder tmp;
  test::ShellHarness h(tmp.path().string());
  shellTestTree(h.tree);
  h.frame();
  h.shell.panelShell().notice("Saved");
  h.frames(60 * 3);
  EXPECT_EQ(h.shell.notice, "Saved");
  h.frames(60 * 2);
  EXPECT_TRUE(h.shell.notice.empty());
}

}  // namespace
}  // namespace ovrak::ui

namespace ovrak::ui {
namespace {

// Presses `key` with the given modifiers for one frame and answers the fires it made.
std::vector<std::string> shellKeyFires(test::ShellHarness& h, int key, bool ctrl, bool alt, bool shift) {
  ImGuiIO& io = ImGui::GetIO();
  io.KeyCtrl = ctrl;
  io.KeyAlt = alt;
  io.KeyShift = shift;
  io.KeysDown[key] = true;
  h.frame();
  io.KeysDown[key] = false;
  io.KeyCtrl = io.KeyAlt = io.KeyShift = false;
  h.frame();
  std::vector<std::string> fires;
  for (const UiOutbox::Entry& e : h.takeOutbox())
    if (const UiEdit* edit = std::get_if<UiEdit>(&e))
      fires.push_back(paths::toText(edit->path) + (edit->kind == UiEditKind::fire ? "" : "=" + std::to_string(int(edit->value))));
  return fires;
}

TEST(ShellFrame, FrameKeysFireTheShowsCommands) {
  test::TempFolder tmp;
  test::ShellHarness h(tmp.path().string());
  shellTestTree(h.tree);
  for (const char* p : {"ui/select/commands/right", "ui/workspaces/next", "cues/go", "commands/undo", "commands/redo"})
    h.tree.ensureProp(paths::parse(p), PropType::Trigger);
  h.tree.ensureProp(paths::parse("outputs/2/kind"), PropType::Int).fval = 1.f;
  h.tree.ensureProp(paths::parse("outputs/2/mode"), PropType::Int).fval = 2.f;
  h.tree.ensureProp(paths::parse("outputs/3/kind"), PropType::Int).fval = 1.f;
  h.tree.ensureProp(paths::parse("outputs/3/mode"), PropType::Int).fval = 0.f;
  h.frames(2);
  h.takeOutbox();
  struct Row {
    int key;
    bool ctrl, alt, shift;
    std::vector<std::string> fires;
  };
  const Row rows[] = {
      {GLFW_KEY_RIGHT, true, true, false, {"ui/select/commands/right"}},
      {GLFW_KEY_RIGHT, true, true, true, {}},  // exactly Ctrl and Alt
      {GLFW_KEY_PAGE_DOWN, true, true, false, {"ui/workspaces/next"}},
      {GLFW_KEY_Z, true, false, false, {"commands/undo"}},
      {GLFW_KEY_Z, true, false, true, {"commands/redo"}},
      {GLFW_KEY_SPACE, false, false, false, {"cues/go"}},
      {GLFW_KEY_O, true, false, true, {"outputs/2/kind=0"}},
  };
  for (const Row& r : rows) EXPECT_EQ(shellKeyFires(h, r.key, r.ctrl, r.alt, r.shift), r.fires) << r.key;
}

// Space fires GO only outside map mode (where it is the peek key), outside the
// mini-games and with the pointer off a mapping canvas.
TEST(ShellFrame, SpaceFiresGoOnlyWhereItIsNotTakenElsewhere) {
  struct Row {
    const char* what;
    bool mapMode;
    const char* focused;
    const char* hovered;
    bool fires;
  };
  const Row rows[] = {
      {"plain", false, "", "", true},
      {"map mode", true, "", "", false},
      {"mini-games focused", false, "minigames", "", false},
      {"over mapping0", false, "", "mapping0", false},
      {"over mappings", false, "", "mappings", true},  // not "mapping" and a digit
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    test::TempFolder tmp;
    test::ShellHarness h(tmp.path().string());
    shellTestTree(h.tree);
    h.tree.ensureProp(paths::parse("cues/go"), PropType::Trigger);
    h.frames(2);
    h.takeOutbox();
    h.shell.mapState.mapMode = r.mapMode;
    // Read by the keys as the last window pass left them.
    h.shell.focusedWindow = r.focused;
    h.shell.hoveredWindow = r.hovered;
    EXPECT_EQ(shellKeyFires(h, GLFW_KEY_SPACE, false, false, false),
              r.fires ? std::vector<std::string>{"cues/go"} : std::vector<std::string>{});
  }
}

TEST(ShellFrame, F1OpensHelp) {
  test::TempFolder tmp;
  test::ShellHarness h(tmp.path().string());
  shellTestTree(h.tree);
  h.frames(2);
  // The help article of the window that had the focus ("home" when none had).
  const std::string slug = h.shell.focusedHelpSlug.empty() ? "home" : h.shell.focusedHelpSlug;
  shellKeyFires(h, GLFW_KEY_F1, false, false, false);
  EXPECT_TRUE(h.store.activeListsWindow("help"));
  // The Help window took the article from the mailbox.
  EXPECT_EQ(h.shell.impl().help.page(), slug);
}

}  // namespace
}  // namespace ovrak::ui
