// What the shell answers window bodies and window states, over headless
// frames: the frame's context, bodies drawn inline (and the tray's note when
// nothing is drawn), the slowest window of a frame, first-use window sizes,
// the protocol windows' reveal and description of a target, the window of a
// binding's source and the default values of parameter paths.
#include <gtest/gtest.h>
#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "ShellHarness.h"
#include "shell/ShellImpl.h"
#include "ovrak/Entities.h"
#include "ovrak/EntityParts.h"
#include "ovrak/SlotMirrors.h"
#include "ovrak/UiFrameSurface.h"
#include "ovrak/Views.h"
#include "ovrak/ui/DeckPanel.h"

namespace ovrak::ui {
namespace {

// A window of the test's own, opened in the active workspace.
void psAddWindow(test::ShellHarness& h, const std::string& id, std::function<void(PanelCtx&)> body,
                 std::function<void(PanelCtx&, bool)> tick = {}, FeaturePanel::Size size = {}, bool open = true) {
  FeaturePanel def;
  def.id = id;
  def.title = "Test " + id;
  def.defaultSize = size;
  PanelDef d;
  d.def = def;
  d.body = std::move(body);
  d.tick = std::move(tick);
  ASSERT_TRUE(h.shell.registry.add(std::move(d)));
  h.store.registerWindows({def}, true);
  if (open) h.store.markWindowOpen(id);
}

// Keeps the steady clock busy: the window is the slowest by a wide margin.
void psSpin(int ms) {
  const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  while (std::chrono::steady_clock::now() < until) {
  }
}

// The frame references a call between frames needs, set as render sets them.
struct PsInFrame {
  explicit PsInFrame(test::ShellHarness& harness) : h(harness), ui(harness.tree, harness.outbox) {
    h.shell.tree = &ui;
    h.shell.workspace = &h.store;
  }
  ~PsInFrame() {
    h.shell.tree = nullptr;
    h.shell.workspace = nullptr;
  }
  test::ShellHarness& h;
  UiTree ui;
};

// A feature whose state lives under "lfos".
FeatureSpec psLfoFeature() {
  FeatureSpec lfo;
  lfo.id = "lfo";
  lfo.stateKey = "lfos";
  return lfo;
}

TEST(PanelShell, TheSlowestWindowOfAFrameIsKeptWithItsIdCutTo31Bytes) {
  const std::string longId(40, 'w');
  struct Row {
    const char* what;
    std::string id;
    bool open;
    bool slowTick;
    bool slowBody;
    std::string recorded;  // "" when another window must be the slowest
  };
  const Row rows[] = {
      {"slow body", "slowBody", true, false, true, "slowBody"},
      {"slow tick of an open window", "slowTick", true, true, false, "slowTick"},
      {"slow tick of a closed window", "closedTick", false, true, false, "closedTick"},
      {"an id longer than 31 bytes", longId, true, false, true, longId.substr(0, 31)},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    test::TempFolder tmp;
    test::ShellHarness h(tmp.path().string());
    h.frames(2);
    // Alone in the workspace, so a busy machine cannot make another window the slowest.
    const std::vector<std::string> listed = h.store.windows();
    for (const std::string& id : listed) h.store.closeWindow(id);
    psAddWindow(
        h, r.id, [slow = r.slowBody](PanelCtx&) { psSpin(slow ? 100 : 0); },
        [slow = r.slowTick](PanelCtx&, bool) { psSpin(slow ? 100 : 0); }, {}, r.open);
    h.frames(2);
    EXPECT_EQ(std::string(h.shell.frameTiming.slowestWindow), r.recorded);
    EXPECT_GE(h.shell.frameTiming.slowestMs, 100.f);
    EXPECT_EQ(h.shell.frameTiming.slowestWindow[31], '\0');
  }
}

TEST(PanelShell, RecordingTheSlowestKeepsOnlyAStrictlySlowerWindow) {
  test::TempFolder tmp;
  test::ShellHarness h(tmp.path().string());
  struct Step {
    const char* id;
    float ms;
    const char* slowest;
    float slowestMs;
  };
  const Step steps[] = {
      {"a", 0.f, "", 0.f},  // nothing slower than the frame's start
      {"b", 2.f, "b", 2.f},
      {"c", 2.f, "b", 2.f},  // a tie keeps the first
      {"d", 1.f, "b", 2.f},
      {"longerThanTheFieldCanHoldByAFewBytes", 3.f, "longerThanTheFieldCanHoldByAFew", 3.f},
      {"e", 4.f, "e", 4.f},  // a shorter id leaves no tail of the longer one
  };
  h.shell.frameTiming = UiShell::FrameTiming{};
  for (const Step& s : steps) {
    h.shell.recordSlowWindow(s.id, s.ms);
    EXPECT_STREQ(h.shell.frameTiming.slowestWindow, s.slowest) << s.id;
    EXPECT_EQ(h.shell.frameTiming.slowestMs, s.slowestMs) << s.id;
  }
}

// The context every body receives, and what its texture hook asks for.
TEST(PanelShell, TheFramesContextCarriesTheShellsPiecesAndItsTextureHookAsksForTheSlot) {
  test::TempFolder tmp;
  test::ShellHarness h(tmp.path().string());
  h.tree.ensureProp(paths::parse("outputs/0/width"), PropType::Int).fval = 1280.f;
  h.tree.ensureProp(paths::parse("outputs/0/height"), PropType::Int).fval = 720.f;
  ViewTable views;
  std::array<std::uint32_t, 803> textures{};
  for (std::size_t i = 0; i < textures.size(); ++i) textures[i] = std::uint32_t(1000 + i);
  FrameRequestTable requests;
  FrameSurfaceTable table{textures.data(), &requests};
  h.inputs.views = &views;
  h.inputs.surfaces = &table;

  struct Hook {
    int surface, index;
    int slot;  // -1: nothing asked, 0 answered
  };
  const Hook hooks[] = {
      {1, 0, 0}, {1, 3, 13}, {0, 2, 4}, {0, 9, -1}, {2, 0, 802}, {2, 5, 802}, {7, 0, -1},
  };
  bool ran = false;
  std::vector<unsigned> answers;
  psAddWindow(h, "ctxProbe", [&](PanelCtx& pc) {
    ran = true;
    UiCtx& c = pc.ui;
    EXPECT_EQ(c.ui, h.shell.tree);
    EXPECT_EQ(c.controls, &h.shell.impl().controls);
    EXPECT_EQ(c.views, &views);
    EXPECT_EQ(c.shell, &h.shell.panelShell());
    EXPECT_EQ(c.watch, &h.shell.watch);
    EXPECT_EQ(c.outputWidth, 1280);
    EXPECT_EQ(c.outputHeight, 720);
    EXPECT_FALSE(c.embedded);
    EXPECT_EQ(c.drop, nullptr);
    EXPECT_FALSE(pc.embedded);
    answers.clear();
    for (const Hook& k : hooks) answers.push_back(c.texture ? c.texture(k.surface, k.index, 99.5f, 40.f) : 7u);
  });
  h.frames(2);
  ASSERT_TRUE(ran);
  std::vector<FrameRequest> asked;
  publishFrameRequests(requests, 5.0, asked);
  for (std::size_t i = 0; i < std::size(hooks); ++i) {
    const Hook& k = hooks[i];
    SCOPED_TRACE(std::to_string(k.surface) + "/" + std::to_string(k.index));
    EXPECT_EQ(answers[i], k.slot < 0 ? 0u : 1000u + unsigned(k.slot));
    const bool listed = std::ranges::any_of(asked, [&](const FrameRequest& r) { return r.slot == k.slot; });
    EXPECT_EQ(listed, k.slot >= 0);
  }
  for (const FrameRequest& r : asked) {
    EXPECT_EQ(r.width, 100);
    EXPECT_EQ(r.height, 40);
    EXPECT_EQ(r.flag, 1);
  }
  h.inputs.surfaces = nullptr;
}

// A tray draws another window's body inline; where nothing is drawn it says so.
TEST(PanelShell, ABodyDrawnInlineIsEmbeddedAndTheTrayNotesWhatItCannotDraw) {
  test::TempFolder tmp;
  test::ShellHarness h(tmp.path().string());
  std::vector<std::string> calls;
  psAddWindow(
      h, "inlined",
      [&](PanelCtx& pc) {
        calls.push_back(std::string(pc.embedded ? "embedded" : "own") + " header " +
                        std::to_string(int(pc.headerWidth)));
      },
      {}, {}, false);
  PanelDef bodiless;
  bodiless.def.id = "bodiless";
  bodiless.def.title = "Bodiless";
  ASSERT_TRUE(h.shell.registry.add(std::move(bodiless)));
  struct Row {
    const char* id;
    bool drawn;
    bool note;
  };
  const Row rows[] = {{"inlined", true, false}, {"bodiless", false, true}, {"noSuchWindow", false, true}};
  std::vector<bool> drawn;
  psAddWindow(h, "host", [&](PanelCtx&) {
    drawn.clear();
    for (const Row& r : rows) drawn.push_back(h.shell.drawWindowBody(r.id));
    for (const Row& r : rows) h.shell.impl().trays.body(r.id);
  });
  h.frames(2);
  ASSERT_EQ(drawn.size(), std::size(rows));
  for (std::size_t i = 0; i < std::size(rows); ++i) {
    EXPECT_EQ(drawn[i], rows[i].drawn) << rows[i].id;
    EXPECT_EQ(h.probes.count("tray/" + std::string(rows[i].id)), rows[i].note ? 1u : 0u) << rows[i].id;
  }
  // Each frame: once by drawWindowBody, once through the tray.
  EXPECT_EQ(calls, std::vector<std::string>(4, "embedded header 0"));
  EXPECT_FALSE(h.shell.drawWindowBody("inlined")) << "outside a frame";
}

// A feature's window as its user-interface part draws it.
struct PsPart final : UiPartBase {
  std::vector<std::string> seen;
  void body(const std::string& id, UiCtx& c, const ViewTable* views) override {
    seen.push_back(id + (c.embedded ? " embedded" : " own") + (views == c.views ? "" : " other views"));
  }
};

TEST(PanelShell, AFeaturesWindowIsDrawnByItsPartUnderItsLiveTitleInItsOwnWindowOrInline) {
  test::TempFolder tmp;
  test::ShellHarness h(tmp.path().string());
  EntityRegistry catalog;
  FeatureSpec lfo = psLfoFeature();
  FeaturePanel w;
  w.id = "lfo0";
  w.title = "LFO 1";
  w.imguiName = "###Lfo0";
  w.deck = 0;
  w.titleFor = [](const StateTree& t, int, std::string& out) {
    const Property* p = t.findProp(paths::parse("lfos/0/name"));
    if (!p) return false;
    out = p->sval;
    return true;
  };
  lfo.addWindowDef(w);
  catalog.specs.push_back(std::move(lfo));
  UiPartList parts;
  auto owned = std::make_unique<PsPart>();
  PsPart& part = *owned;
  parts.emplace_back(&catalog.specs[0], std::move(owned));
  h.shell.attach(&catalog, &parts);
  ViewTable views;
  h.inputs.views = &views;
  h.tree.ensureProp(paths::parse("lfos/0/name"), PropType::Text).sval = "Wobble";
  bool inlined = false;
  psAddWindow(h, "host", [&](PanelCtx& pc) {
    inlined = h.shell.drawWindowBody("lfo0");
    EXPECT_FALSE(pc.ui.embedded) << "the host's context is left as it was";
  });
  h.frame();
  h.store.markWindowOpen("lfo0");
  part.seen.clear();
  h.frame();
  EXPECT_TRUE(inlined);
  EXPECT_EQ(part.seen, (std::vector<std::string>{"lfo0 own", "lfo0 embedded"}));
  const ImGuiWindow* win = ImGui::FindWindowByName("###Lfo0");
  ASSERT_NE(win, nullptr);
  EXPECT_STREQ(win->Name, "Wobble###Lfo0");

  // Without published views a part has nothing to draw from.
  h.inputs.views = nullptr;
  part.seen.clear();
  h.frame();
  EXPECT_TRUE(part.seen.empty());
  h.shell.attach(nullptr, nullptr);
}

TEST(PanelShell, TheTrayNamesAWindowByItsLiveTitle) {
  test::TempFolder tmp;
  test::ShellHarness h(tmp.path().string());
  h.tree.ensureProp(paths::parse("compositor/decks/0/live"), PropType::Bool).fval = 1.f;
  h.tree.ensureProp(paths::parse("compositor/decks/0/name"), PropType::Text).sval = "Strobes";
  h.frame();
  WorkspaceStore::WindowDef elsewhere;
  elsewhere.id = "elsewhere";
  elsewhere.title = "Elsewhere";
  struct Row {
    const WorkspaceStore::WindowDef* def;
    bool shown;
    const char* title;
  };
  const Row rows[] = {
      {h.store.findWindow("deck0"), true, "Strobes"},
      {h.store.findWindow("deck3"), false, nullptr},  // the deck does not exist
      {h.store.findWindow("log"), true, "Log"},
      {&elsewhere, true, "Elsewhere"},  // not in the registry: the store's title
  };
  UiTree ui(h.tree, h.outbox);
  for (const Row& r : rows) {
    ASSERT_NE(r.def, nullptr);
    std::string title;
    EXPECT_EQ(h.shell.impl().trays.windowTitle(*r.def, ui, title), r.shown) << r.def->id;
    if (r.title) EXPECT_EQ(title, r.title) << r.def->id;
  }
}

TEST(PanelShell, AWindowOpensFirstAtItsDefaultSizeElse760By600AndKeepsTheUsersSize) {
  struct Row {
    const char* id;
    FeaturePanel::Size size;
    ImVec2 first;
  };
  const Row rows[] = {
      {"unsized", {0.f, 0.f}, {760.f, 600.f}},
      {"sized", {1200.f, 820.f}, {1200.f, 820.f}},
      {"halfSized", {300.f, 0.f}, {760.f, 600.f}},
  };
  test::TempFolder tmp;
  test::ShellHarness h(tmp.path().string());
  h.frames(2);
  for (const Row& r : rows) psAddWindow(h, r.id, [](PanelCtx&) {}, {}, r.size);
  h.frames(2);
  for (const Row& r : rows) {
    const ImGuiWindow* w = ImGui::FindWindowByName(("Test " + std::string(r.id) + "###" + r.id).c_str());
    ASSERT_NE(w, nullptr) << r.id;
    EXPECT_EQ(w->Size.x, r.first.x) << r.id;
    EXPECT_EQ(w->Size.y, r.first.y) << r.id;
    ImGui::SetWindowSize(w->Name, ImVec2(500.f, 400.f));
  }
  h.frames(2);
  for (const Row& r : rows) {
    const ImGuiWindow* w = ImGui::FindWindowByName(("Test " + std::string(r.id) + "###" + r.id).c_str());
    EXPECT_EQ(w->Size.x, 500.f) << r.id;
    EXPECT_EQ(w->Size.y, 400.f) << r.id;
  }
}

// Windows never take the focus by appearing; a summon gives it to them.
TEST(PanelShell, AWindowSummonedWhileClosedIsFocusedAndUncollapsedWhenItIsFirstDrawn) {
  test::TempFolder tmp;
  test::ShellHarness h(tmp.path().string());
  psAddWindow(h, "first", [](PanelCtx&) {});
  psAddWindow(h, "second", [](PanelCtx&) {});
  h.frames(2);
  const char* name = "Test second###second";
  ImGui::SetWindowCollapsed(name, true);
  h.frame();
  h.store.closeWindow("second");
  h.frame();
  const ImGuiContext& g = *ImGui::GetCurrentContext();
  ImGui::FocusWindow(ImGui::FindWindowByName("Test first###first"));
  h.store.markWindowOpen("notepad");  // appears without taking the focus
  h.frame();
  ASSERT_NE(g.NavWindow, nullptr);
  EXPECT_STREQ(g.NavWindow->Name, "Test first###first");

  {
    PsInFrame frame(h);
    h.shell.panelShell().summon("second");
  }
  h.frame();
  const ImGuiWindow* w = ImGui::FindWindowByName(name);
  ASSERT_NE(w, nullptr);
  EXPECT_FALSE(w->Collapsed);
  ASSERT_NE(g.NavWindow, nullptr);
  EXPECT_EQ(g.NavWindow->RootWindow, w);
}

TEST(PanelShell, AWindowTitleShowsItsGlossaryEntryOnceThePointerRestsOnIt) {
  struct Row {
    const char* id;
    bool entry;
  };
  const Row rows[] = {{"palette", true}, {"deck", true}, {"zzzNoSuchTerm", false}};
  for (const Row& r : rows) {
    SCOPED_TRACE(r.id);
    test::TempFolder tmp;
    test::ShellHarness h(tmp.path().string());
    h.frames(2);
    psAddWindow(h, r.id, [](PanelCtx&) {});
    h.frames(2);
    const ImGuiWindow* w = ImGui::FindWindowByName(("Test " + std::string(r.id) + "###" + r.id).c_str());
    ASSERT_NE(w, nullptr);
    const auto tipShown = [] {
      const ImGuiWindow* tip = ImGui::FindWindowByName("##Tooltip_00");
      return tip && tip->LastFrameActive == ImGui::GetFrameCount();
    };
    h.moveTo(w->Pos.x + w->Size.x * 0.5f, w->Pos.y + w->TitleBarHeight() * 0.5f);
    h.frames(18);  // 0.3 s
    EXPECT_FALSE(tipShown());
    h.frames(12);  // 0.5 s
    EXPECT_EQ(tipShown(), r.entry);
    h.moveTo(w->Pos.x + w->Size.x * 0.5f, w->Pos.y + w->Size.y * 0.5f);  // into the body
    EXPECT_FALSE(tipShown());
  }
}

// "Locate control" and the target lists answer as the shell does.
TEST(PanelShell, TheProtocolWindowsRevealAndDescribeATargetThroughTheShell) {
  test::TempFolder tmp;
  test::ShellHarness h(tmp.path().string());
  h.tree.ensureProp(paths::parse("compositor/decks/3/live"), PropType::Bool).fval = 1.f;
  h.tree.ensureProp(paths::parse("compositor/decks/3/name"), PropType::Text).sval = "Strobes";
  h.frames(2);
  protocols::ui::MappingsWindows& maps = h.shell.impl().protocolWindows.mappings;
  const std::pair<const char*, const char*> rows[] = {
      {"compositor/decks/3/opacity", "deck3"},
      {"compositor/decks/3/layers/0/content/params/speed", "parameters"},
      {"cues/2", "cues"},
      {"project/name", "project"},
  };
  for (const auto& [path, window] : rows) {
    SCOPED_TRACE(path);
    h.store.closeWindow(window);
    h.frame();
    ASSERT_FALSE(h.store.activeListsWindow(window));
    const Path p = paths::parse(path);
    {
      PsInFrame frame(h);
      maps.revealPath(p);
    }
    EXPECT_EQ(h.shell.focusTarget, window);
    EXPECT_TRUE(h.store.isPendingAdd(window));
    ASSERT_TRUE(h.shell.impl().controls.focusRequest);
    EXPECT_EQ(*h.shell.impl().controls.focusRequest, p);
    h.frames(2);
    EXPECT_TRUE(h.store.activeListsWindow(window));

    PsInFrame frame(h);
    EXPECT_EQ(maps.describePath(p), h.shell.describePath(p));
    EXPECT_NE(maps.describePath(p).find(keys::nameOf(p.back().key)), std::string::npos);
  }
  PsInFrame frame(h);
  EXPECT_EQ(maps.describePath(paths::parse("compositor/decks/3/opacity")),
            "Strobes \xC2\xB7 decks \xE2\x80\xBA 3 \xE2\x80\xBA opacity");
}

TEST(PanelShell, TheWindowOfABindingsSource) {
  test::TempFolder tmp;
  test::ShellHarness h(tmp.path().string());
  EntityRegistry catalog;
  FeatureSpec lfo = psLfoFeature();
  lfo.addWindow("lfoEditor", "LFO Editor", 1);
  lfo.addWindow("lfoList", "LFO List", 1);
  FeatureSpec quiet;
  quiet.id = "quiet";
  quiet.stateKey = "quiet";
  catalog.specs.push_back(std::move(quiet));
  catalog.specs.push_back(std::move(lfo));
  h.shell.attach(&catalog, nullptr);
  h.frames(2);
  for (const char* id : {"project", "lfoEditor"}) h.store.closeWindow(id);
  h.frame();

  struct Row {
    const char* source;
    BindClass cls;
    bool open;
    const char* title;
    const char* opened;  // "" when nothing opens
  };
  const Row rows[] = {
      {"rhythmbox/ch/0/out", BindClass::Hard, true, "Project", "project"},
      {"rhythmbox/ch/0/out", BindClass::Hard, false, "Project", ""},
      {"lfos/0/out", BindClass::Rhythm, false, "LFO Editor", ""},
      {"lfos/0/out", BindClass::Rhythm, true, "LFO Editor", "lfoEditor"},
      {"quiet/out", BindClass::Rhythm, true, "", ""},    // its feature has no window
      {"nobody/out", BindClass::Value, true, "", ""},   // no feature owns it
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(std::string(r.source) + (r.open ? " open" : ""));
    h.shell.focusTarget.clear();
    std::string title;
    {
      PsInFrame frame(h);
      // Through the control context's hook, as a bind chip asks it.
      title = h.shell.impl().controls.frame.sourceWindow(PathId::of(paths::parse(r.source)), r.cls, r.open);
    }
    EXPECT_EQ(title, r.title);
    EXPECT_EQ(h.shell.focusTarget, r.opened);
    if (*r.opened) EXPECT_TRUE(h.store.isPendingAdd(r.opened));
    for (const char* id : {"project", "lfoEditor"})
      if (std::string_view(id) != r.opened) EXPECT_FALSE(h.store.isPendingAdd(id)) << id;
    h.frame();
    for (const char* id : {"project", "lfoEditor"}) h.store.closeWindow(id);
  }
  h.shell.attach(nullptr, nullptr);
}

// Past the first frames, with the default workspace's notepad closed.
void psCloseNotepad(test::ShellHarness& h) {
  h.frames(2);
  h.store.closeWindow("notepad");
  h.frame();
}

TEST(PanelShell, ARequestedWindowAlreadyOpenKeepsThePendingDockAndStillGetsItsPayload) {
  test::TempFolder tmp;
  test::ShellHarness h(tmp.path().string());
  psCloseNotepad(h);
  PanelShell& shell = h.shell.panelShell();
  PsInFrame frame(h);
  shell.requestWindow("notepad", "log", "first", 0);
  ASSERT_TRUE(h.shell.dockRequest);
  EXPECT_EQ(h.shell.dockRequest->id, "notepad");
  EXPECT_EQ(h.shell.dockRequest->besideId, "log");
  ASSERT_TRUE(h.store.activeListsWindow("deck0"));
  shell.requestWindow("deck0", "log", "second", 1);
  EXPECT_EQ(h.shell.dockRequest->id, "notepad") << "a listed window leaves the pending request";
  EXPECT_EQ(shell.takeResult("deck0"), std::optional<std::string>("second"));
  EXPECT_EQ(h.shell.focusTarget, "deck0");
  shell.putResult("notepad", "later");
  EXPECT_EQ(shell.takeResult("notepad"), std::optional<std::string>("later"));
  EXPECT_EQ(shell.takeResult("notepad"), std::nullopt);
}

TEST(PanelShell, SetOpenListsOrClosesAWindowAtOnce) {
  test::TempFolder tmp;
  test::ShellHarness h(tmp.path().string());
  psCloseNotepad(h);
  PanelShell& shell = h.shell.panelShell();
  // Without a store (between frames) nothing changes.
  shell.setOpen("notepad", true);
  EXPECT_FALSE(shell.isOpen("notepad"));
  EXPECT_FALSE(h.store.activeListsWindow("notepad"));
  PsInFrame frame(h);
  struct Step {
    const char* id;
    bool open;
    bool listed;
  };
  const Step steps[] = {
      {"notepad", true, true},
      {"notepad", true, true},  // already listed: stays once
      {"notepad", false, false},
      {"nowhere", true, false},  // unknown to the store
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(std::string(s.id) + (s.open ? " open" : " close"));
    shell.setOpen(s.id, s.open);
    EXPECT_EQ(shell.isOpen(s.id), s.listed);
    EXPECT_FALSE(h.store.isPendingAdd(s.id));
    EXPECT_EQ(std::count(h.store.windows().begin(), h.store.windows().end(), s.id), s.listed ? 1 : 0);
  }
}

std::shared_ptr<SlotMirror> psMirror(std::initializer_list<std::pair<const char*, float>> params) {
  auto m = std::make_shared<SlotMirror>();
  for (const auto& [name, def] : params) {
    ParameterInfo p;
    p.name = name;
    p.key = keys::intern(name);
    p.defaultValue = def;
    p.value = def + 100.f;  // a current value never answers for the default
    m->parameters.push_back(p);
  }
  return m;
}

TEST(PanelShell, TheDefaultValueOfAPathComesFromTheViewThatKnowsIt) {
  ViewTable views;
  auto deck = std::make_shared<SlotMirrorsView>();
  deck->slots[1] = psMirror({{"speed", 0.25f}});  // generator slot 1: deck 0, layer 0, mask
  views.put<SlotMirrorsView>("deck", deck);
  auto effects = std::make_shared<EffectMirrorsView>();
  effects->mirrors[2 * 8 + 1] = psMirror({{"mix", 0.5f}});  // layer 0's whole-layer rack, effect 1
  effects->mirrors[770 * 8 + 0] = psMirror({{"mix", 0.75f}});  // deck 2's master rack, effect 0
  views.put<EffectMirrorsView>("effects", effects);
  auto workbench = std::make_shared<WorkbenchView>();
  workbench->parameters = psMirror({{"gain", 2.f}})->parameters;
  views.put<WorkbenchView>("workbench", workbench);
  auto declared = std::make_shared<StateTree>();
  const auto declare = [&](const char* path, PropType type, float v) {
    declared->ensureProp(paths::parse(path), type).fval = v;
  };
  declare("compositor/decks/0/opacity", PropType::Float, 1.f);
  declare("compositor/decks/0/layers/0/opacity", PropType::Float, 0.8f);
  declare("compositor/decks/0/layers/0/mask/params/rate", PropType::Float, 9.f);
  declare("compositor/decks/0/layers/0/mask/macros/0/value", PropType::Float, 0.3f);
  declare("compositor/decks/0/layers/0/effects/slots/1/params/size", PropType::Float, 9.f);
  declare("workbench/params/level", PropType::Float, 9.f);
  declare("compositor/decks/0/mode", PropType::Option, 2.f);
  declare("compositor/decks/0/solo", PropType::Bool, 1.f);
  declare("compositor/decks/0/steps", PropType::Int, 4.f);
  declare("compositor/decks/0/name", PropType::Text, 5.f);
  declare("compositor/decks/0/go", PropType::Trigger, 5.f);
  views.put<SchemaDefaultsView>("schemaDefaults", std::make_shared<const SchemaDefaultsView>(SchemaDefaultsView{declared}));

  struct Row {
    const char* path;
    std::optional<float> want;
  };
  const Row rows[] = {
      {"compositor/decks/0/layers/0/mask/params/speed", 0.25f},
      // The slot mirror decides a generator parameter, even when it lacks the key.
      {"compositor/decks/0/layers/0/mask/params/rate", std::nullopt},
      {"compositor/decks/0/layers/0/content/params/speed", std::nullopt},  // slot 0 has no mirror
      // Another shape of a slot path goes to the declared tree.
      {"compositor/decks/0/layers/0/mask/macros/0/value", 0.3f},
      {"compositor/decks/0/layers/0/opacity", 0.8f},
      {"compositor/decks/0/layers/0/effects/slots/1/params/mix", 0.5f},
      {"compositor/decks/0/layers/0/effects/slots/1/params/size", std::nullopt},
      {"compositor/decks/2/master/effects/slots/0/params/mix", 0.75f},
      {"workbench/params/gain", 2.f},
      {"workbench/params/level", std::nullopt},
      {"compositor/decks/0/opacity", 1.f},
      {"compositor/decks/5/opacity", 1.f},  // the declared tree holds one deck for all
      {"compositor/decks/0/mode", 2.f},
      {"compositor/decks/0/solo", 1.f},
      {"compositor/decks/0/steps", 4.f},
      {"compositor/decks/0/name", std::nullopt},
      {"compositor/decks/0/go", std::nullopt},
      {"compositor/decks/0/nothing", std::nullopt},
  };
  for (const Row& r : rows) EXPECT_EQ(defaultValueOf(views, paths::parse(r.path)), r.want) << r.path;
  EXPECT_EQ(defaultValueOf(ViewTable{}, paths::parse("compositor/decks/0/opacity")), std::nullopt);

  // The control context asks the same through the frame's views.
  test::TempFolder tmp;
  test::ShellHarness h(tmp.path().string());
  h.inputs.views = &views;
  h.frame();
  ControlCtx& controls = h.shell.impl().controls;
  for (const Row& r : rows) EXPECT_EQ(controls.defaultFor(paths::parse(r.path)), r.want) << r.path;
}

}  // namespace
}  // namespace ovrak::ui
