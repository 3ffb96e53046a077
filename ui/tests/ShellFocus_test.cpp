// Focus requests fired through ui/focus, the window of a tree path and the
// labels windows are begun under, checked over headless shell frames.
#include <gtest/gtest.h>
#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <variant>

#include "ShellHarness.h"
#include "ovrak/ui/PanelShell.h"

namespace ovrak::ui {
namespace {

void focusLiveDecks(StateTree& tree, std::initializer_list<int> decks) {
  for (int d : decks)
    tree.ensureProp(paths::parse("compositor/decks/" + std::to_string(d) + "/live"), PropType::Bool).fval = 1.f;
}

// Raises ui/focus/<id> once past its first sight; answers the error lines of that frame.
std::string fireFocus(test::ShellHarness& h, const std::string& id) {
  const bool requestable = std::ranges::any_of(h.shell.focusRequests, [&](const auto& r) { return r.id == id; });
  if (!requestable) {  // no focus prop for it: asked directly
    UiTree ui(h.tree, h.outbox);
    ::testing::internal::CaptureStderr();
    h.shell.focusWindow(ui, id);
    return ::testing::internal::GetCapturedStderr();
  }
  Property& p = h.tree.ensureProp(paths::parse("ui/focus/" + id), PropType::Float);
  h.frame();  // seen
  p.fval += 1.f;
  ::testing::internal::CaptureStderr();
  h.frame();
  return ::testing::internal::GetCapturedStderr();
}

std::vector<std::string> focusEdits(test::ShellHarness& h) {
  std::vector<std::string> out;
  for (const UiOutbox::Entry& e : h.takeOutbox())
    if (const UiEdit* edit = std::get_if<UiEdit>(&e); edit && edit->kind == UiEditKind::setFloat)
      out.push_back(paths::toText(edit->path) + "=" + std::to_string(int(edit->value)));
  return out;
}

TEST(ShellFocus, AFiredRequestFocusesOrSaysWhyNot) {
  struct Row {
    const char* id;
    std::vector<int> live;
    int activeDeck;  // -1: no compositor/activeDeck
    const char* warning;
    const char* opened;  // the window listed afterwards, "" when none
    std::vector<std::string> edits;
  };
  const Row rows[] = {
      {"activeDeck", {0}, -1, "no live active deck", "", {}},
      {"activeDeck", {0}, 2, "no live active deck", "", {}},
      {"activeDeck", {0, 2}, 2, nullptr, "deck2", {}},
      {"timelineZ", {0}, 0, "no such window in this build", "", {}},
      {"deck3", {0}, 0, "the window has nothing to show", "", {}},
      {"deck3", {0, 3}, 0, nullptr, "deck3", {"compositor/activeDeck=3"}},
      {"deck3", {0, 3}, 3, nullptr, "deck3", {}},
      {"deck3", {0, 3}, -1, nullptr, "deck3", {}},
      {"log", {}, -1, nullptr, "log", {}},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(std::string(r.id) + " active " + std::to_string(r.activeDeck));
    test::TempFolder tmp;
    test::ShellHarness h(tmp.path().string());
    for (int d : r.live) focusLiveDecks(h.tree, {d});
    if (r.activeDeck >= 0) h.tree.ensureProp(paths::parse("compositor/activeDeck"), PropType::Int).fval = float(r.activeDeck);
    h.frame();
    h.store.closeWindow("deck2");
    h.store.closeWindow("deck3");
    h.frame();
    h.takeOutbox();
    const std::string err = fireFocus(h, r.id);
    EXPECT_EQ(err, r.warning ? "[ui] ui/focus/" + std::string(r.id) + ": " + r.warning + " - nothing to focus\n" : "");
    if (*r.opened) EXPECT_TRUE(h.store.activeListsWindow(r.opened));
    for (const char* id : {"deck2", "deck3"})
      if (std::string_view(id) != r.opened) EXPECT_FALSE(h.store.activeListsWindow(id)) << id;
    EXPECT_EQ(focusEdits(h), r.edits);
  }
}

TEST(ShellFocus, AFailedRequestWarnsOnceUntilAFocusOfItsIdSucceeds) {
  test::TempFolder tmp;
  test::ShellHarness h(tmp.path().string());
  focusLiveDecks(h.tree, {0});
  h.tree.ensureProp(paths::parse("compositor/activeDeck"), PropType::Int).fval = 1.f;
  const std::string line = "[ui] ui/focus/activeDeck: no live active deck - nothing to focus\n";
  EXPECT_EQ(fireFocus(h, "activeDeck"), line);
  EXPECT_EQ(fireFocus(h, "activeDeck"), "");
  focusLiveDecks(h.tree, {1});
  EXPECT_EQ(fireFocus(h, "activeDeck"), "");
  EXPECT_TRUE(h.store.activeListsWindow("deck1"));
  h.tree.findProp(paths::parse("compositor/decks/1/live"))->fval = 0.f;
  EXPECT_EQ(fireFocus(h, "activeDeck"), line);
}

TEST(ShellFocus, TheWindowOfAPath) {
  test::TempFolder tmp;
  test::ShellHarness h(tmp.path().string());
  h.tree.ensureProp(paths::parse("compositor/activeDeck"), PropType::Int).fval = 4.f;
  UiTree ui(h.tree, h.outbox);
  h.shell.tree = &ui;  // as inside a frame
  const std::pair<const char*, const char*> rows[] = {
      {"compositor/active/x", "deck4"},
      {"compositor/decks/5/opacity", "deck5"},
      {"compositor/decks/9/opacity", "deck0"},
      {"compositor/decks", "deck0"},
      {"cues/2", "cues"},
      {"timelines/1", "timeline0"},
      {"tempo/bpm", "transport"},
      {"project/throttle", "transport"},
      {"project/throttle/x", "project"},
      {"clocks/0", "clocks"},
      {"compositor/decks/1/layers/0/params/3", "parameters"},
      {"compositor/decks/3/macros/0/value", "macros"},
      {"rhythmbox/ch/2", "rhythmbox"},
      {"compositor/decks/6/opacity", "deck6"},
      {"", "deck0"},
  };
  for (const auto& [path, window] : rows) EXPECT_EQ(h.shell.windowForPath(paths::parse(path)), window) << path;
  h.shell.tree = nullptr;
  EXPECT_EQ(h.shell.windowForPath(paths::parse("compositor/active/x")), "deck0");  // no frame: no active deck
}

TEST(ShellFocus, APathIsDescribedByItsWindowAndItsLastThreeSegments) {
  test::TempFolder tmp;
  test::ShellHarness h(tmp.path().string());
  focusLiveDecks(h.tree, {0, 2});
  h.tree.ensureProp(paths::parse("compositor/activeDeck"), PropType::Int).fval = 2.f;
  h.tree.ensureProp(paths::parse("compositor/decks/2/name"), PropType::Text).sval = "Strobes";
  h.frame();
  UiTree ui(h.tree, h.outbox);
  h.shell.tree = &ui;
  h.shell.workspace = &h.store;
  const std::pair<const char*, const char*> rows[] = {
      {"compositor/active/layers/2/opacity", "Strobes (active) \xC2\xB7 layers \xE2\x80\xBA 2 \xE2\x80\xBA opacity"},
      {"compositor/decks/3/opacity", "Deck 4 \xC2\xB7 decks \xE2\x80\xBA 3 \xE2\x80\xBA opacity"},  // not live: its static title
      {"project/name", "Project \xC2\xB7 project \xE2\x80\xBA name"},
      {"tempo/bpm", "tempo \xE2\x80\xBA bpm"},  // no transport window in this build
  };
  for (const auto& [path, text] : rows) EXPECT_EQ(h.shell.describePath(paths::parse(path)), text) << path;
  h.shell.workspace = nullptr;
  h.shell.tree = nullptr;
}

TEST(ShellFocus, WindowsBeginUnderTheirLiveLabel) {
  test::TempFolder tmp;
  test::ShellHarness h(tmp.path().string());
  PanelDef labelled;
  labelled.def.id = "deck0";
  labelled.def.title = "Deck 1";
  labelled.def.imguiName = "###Deck0";
  labelled.label = [](PanelCtx&) { return std::string("Strobes"); };
  PanelDef plain = labelled;
  plain.label = nullptr;
  PanelDef named = plain;
  named.def.imguiName = "Macros";
  PanelDef unnamed = plain;
  unnamed.def.imguiName.clear();
  PanelDef shortName = plain;
  shortName.def.imguiName = "##";
  const std::pair<const PanelDef*, const char*> rows[] = {
      {&labelled, "Strobes###Deck0"}, {&plain, "Deck 1###Deck0"}, {&named, "Macros"},
      {&unnamed, "Deck 1###deck0"},   {&shortName, "##"},
  };
  UiCtx ctx;
  for (const auto& [def, label] : rows) {
    PanelCtx pc{ctx, *def, h.shell.panelShell()};
    EXPECT_EQ(h.shell.imguiLabel(*def, pc), label);
  }

  // A live deck window is begun under the deck's name and stays the same
  // window, in the same dock place, when the name changes.
  focusLiveDecks(h.tree, {0});
  Property& name = h.tree.ensureProp(paths::parse("compositor/decks/0/name"), PropType::Text);
  name.sval = "Strobes";
  h.frames(2);
  const ImGuiWindow* first = ImGui::FindWindowByName("###Deck0");
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(std::string(first->Name), "Strobes###Deck0");
  name.sval = "Tunnels";
  h.frames(2);
  EXPECT_EQ(ImGui::FindWindowByName("Tunnels###Deck0"), first);
  EXPECT_EQ(first->LastFrameActive, ImGui::GetFrameCount());
  EXPECT_TRUE(h.shell.impl().dock.model.docked("###Deck0"));
  EXPECT_FALSE(h.shell.impl().dock.model.docked("Tunnels###Deck0"));
}

TEST(ShellFocus, ATitleOnlyWindowIsDrawnWhenItsTitleFunctionSaysNothing) {
  for (const bool titleOnly : {false, true}) {
    test::TempFolder tmp;
    test::ShellHarness h(tmp.path().string());
    FeaturePanel def;
    def.id = "probeWindow";
    def.title = "Probe";
    def.titleFor = [](const StateTree&, int, std::string&) { return false; };
    def.titleOnly = titleOnly;
    PanelDef d;
    d.def = def;
    d.body = [](PanelCtx&) { ImGui::TextUnformatted("probe body"); };
    ASSERT_TRUE(h.shell.registry.add(std::move(d)));
    h.store.registerWindows({def}, true);
    h.store.markWindowOpen("probeWindow");
    h.frames(3);
    const ImGuiWindow* w = ImGui::FindWindowByName("Probe###probeWindow");
    EXPECT_EQ(w && w->LastFrameActive == ImGui::GetFrameCount(), titleOnly);
    EXPECT_TRUE(h.store.activeListsWindow("probeWindow"));  // hidden, never closed
  }
}

}  // namespace
}  // namespace ovrak::ui
