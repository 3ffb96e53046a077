// The per-frame facts the shell hands to windows: slot labels and live
// macros, monitor sides and splits, the workbench size and the selection's
// records, each from the tree and views as a snapshot carries them.
#include <gtest/gtest.h>
#include <imgui.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "ShellHarness.h"
#include "ovrak/InterfaceViews.h"
#include "ovrak/KeyCatalog.h"
#include "ovrak/SchemaPaths.h"
#include "ovrak/SlotMirrors.h"
#include "ovrak/UiFrameSurface.h"
#include "ovrak/Views.h"
#include "ovrak/schema/DeckDeclare.h"
#include "ovrak/schema/UiLayout.h"
#include "ovrak/ui/MacroPaths.h"
#include "ovrak/ui/PanelFrame.h"
#include "ovrak/ui/Theme.h"

namespace ovrak::ui {
namespace {

constexpr float kPfNaN = std::numeric_limits<float>::quiet_NaN();

struct PfLoaded {
  int slot;
  const char* id;
  const char* name;
};

// A "deck" view in which the listed slots are loaded; `mirrors[slot]` keeps each record.
struct PfViews {
  ViewTable views;
  std::shared_ptr<SlotMirrorsView> deck = std::make_shared<SlotMirrorsView>();

  explicit PfViews(const std::vector<PfLoaded>& loaded) {
    for (const PfLoaded& l : loaded) {
      auto m = std::make_shared<SlotMirror>();
      m->active = true;
      m->generatorId = l.id;
      m->name = l.name;
      deck->slots[std::size_t(l.slot)] = m;
    }
    views.put<SlotMirrorsView>("deck", deck);
  }
  const SlotMirror* of(int slot) const { return deck->slots[std::size_t(slot)].get(); }
};

Property& pfGenKey(StateTree& t, int slot, const char* key, PropType type) {
  return t.ensureProp(schema::generatorKeyPath(slot, Seg(keys::intern(key))), type);
}

TEST(PanelFrame, GeneratorDisplayNamesShortenOnlyTheProgramsOwnPlugins) {
  const struct {
    const char* id;
    const char* name;
    const char* shown;
  } cases[] = {
      {"OVPL", "Ovrak Plasma", "\xE2\x97\x86 Plasma"},
      {"ovrak:router", "Ovrak Router", "\xE2\x97\x86 Router"},
      {"ovrak:router-fx", "Ovrak Router", "\xE2\x97\x86 Router"},
      {"OV", "Ovrak X", "\xE2\x97\x86 X"},
      {"com.acme.flow", "Ovrak Flow", "Ovrak Flow"},  // another maker's
      {"ov12", "Ovrak Blur", "Ovrak Blur"},           // the prefix is upper case
      {"", "Ovrak Blur", "Ovrak Blur"},
      {"OV12", "Ovrak ", "Ovrak "},            // six characters: nothing after the prefix
      {"OV12", "OvrakBlur", "OvrakBlur"},      // no blank
      {"OV12", "Plasma", "Plasma"},
      {"ovrak:routers", "Ovrak Router", "Ovrak Router"},
  };
  std::string kept = "a text longer than the small-string buffer";
  for (const auto& c : cases) {
    EXPECT_EQ(generatorDisplayName(c.id, c.name), c.shown) << c.id << " / " << c.name;
    generatorDisplayName(c.id, c.name, kept);  // the in-place form replaces what the text held
    EXPECT_EQ(kept, c.shown) << c.id << " / " << c.name;
  }
}

TEST(PanelFrame, SlotLabelsSurfacesAndSharedPreviewSlots) {
  const struct {
    const char* what;
    int slot;
    std::vector<PfLoaded> loaded;
    const char* plugin;  // null: no "plugin" prop
    float shared;        // NaN: no "shared" prop
    const char* label;
    int statusOf;  // slot whose record is the status, -1 the empty record
    int surface;   // generator picture index, -1 none
    int sharedSurface;
  } cases[] = {
      {"a preview slot sharing its live slot", 300, {{44, "OVPL", "Ovrak Plasma"}}, nullptr, 1.f,
       "\xE2\x97\x86 Plasma", 44, 300, 44},
      {"shared exactly at a half", 300, {{44, "OVPL", "Ovrak Plasma"}}, nullptr, 0.5f, "\xE2\x97\x86 Plasma", 44, 300,
       44},
      {"shared below a half", 300, {{44, "OVPL", "Ovrak Plasma"}}, nullptr, 0.49f, "Empty", -1, 300, -1},
      {"a loaded preview slot keeps its own", 300, {{44, "OVPL", "Ovrak Plasma"}, {300, "OVBL", "Ovrak Blur"}},
       nullptr, 1.f, "\xE2\x97\x86 Blur", 300, 300, -1},
      {"a live slot never shares", 44, {{300, "OVPL", "Ovrak Plasma"}}, nullptr, 1.f, "Empty", -1, 44, -1},
      {"not yet loaded", 4, {}, "OV12", kPfNaN, "OV12 (loading...)", -1, 4, -1},
      {"a router not yet loaded", 6, {}, "ovrak:router-fx", kPfNaN, "\xE2\x97\x86 Router", -1, 6, -1},
      {"another maker keeps its name", 8, {{8, "com.acme.flow", "Ovrak Flow"}}, "com.acme.flow", kPfNaN,
       "Ovrak Flow", 8, 8, -1},
      {"the loaded name wins over the plugin text", 10, {{10, "OVBL", "Ovrak Blur"}}, "shaders/other.fs", kPfNaN,
       "\xE2\x97\x86 Blur", 10, 10, -1},
      {"nothing at all", 12, {}, nullptr, kPfNaN, "Empty", -1, 12, -1},
      {"an empty plugin text", 14, {}, "", kPfNaN, "Empty", -1, 14, -1},
      {"the last slot", 511, {}, "OV7", 0.f, "OV7 (loading...)", -1, 511, -1},
  };
  for (const auto& c : cases) {
    StateTree t;
    PfViews v(c.loaded);
    if (c.plugin) pfGenKey(t, c.slot, "plugin", PropType::Text).sval = c.plugin;
    if (!std::isnan(c.shared)) pfGenKey(t, c.slot, "shared", PropType::Bool).fval = c.shared;
    std::array<SlotInfo, 512> slots;
    fillSlotTable(t, &v.views, slots);
    const SlotInfo& s = slots[std::size_t(c.slot)];
    EXPECT_EQ(s.label, c.label) << c.what;
    EXPECT_EQ(s.status, c.statusOf < 0 ? &emptySlotStatus() : v.of(c.statusOf)) << c.what;
    EXPECT_EQ(s.surface, c.surface < 0 ? FrameSurfaceId{} : FrameSurfaceId(8, std::uint32_t(c.surface))) << c.what;
    EXPECT_EQ(s.sharedSurface, c.sharedSurface < 0 ? FrameSurfaceId{} : FrameSurfaceId(8, std::uint32_t(c.sharedSurface))) << c.what;
  }
}

TEST(PanelFrame, PreviewSlotsOfADeckWithoutAPreviewAreEmptyEvenWhenLoaded) {
  StateTree t;
  PfViews v({{320, "OVPL", "Ovrak Plasma"}, {352, "OVPL", "Ovrak Plasma"}});
  pfGenKey(t, 352, "plugin", PropType::Text).sval = "OVPL";  // deck 3 has a preview node now; deck 2 has none
  std::array<SlotInfo, 512> slots;
  fillSlotTable(t, &v.views, slots);
  EXPECT_EQ(slots[320].label, "Empty");
  EXPECT_EQ(slots[320].surface, FrameSurfaceId{});
  EXPECT_EQ(slots[320].status, v.of(320));
  EXPECT_EQ(slots[352].label, "\xE2\x97\x86 Plasma");
  // Without any views every slot points at the empty record.
  fillSlotTable(t, nullptr, slots);
  EXPECT_EQ(slots[352].status, &emptySlotStatus());
  EXPECT_EQ(slots[352].label, "OVPL (loading...)");
}

TEST(PanelFrame, AMacroIsLiveOnlyWhenItNamesABindableParameterAndHasAValue) {
  StateTree t;
  t.ensureProp(schema::generatorParamPath(0, "speed"), PropType::Float);
  t.ensureProp(schema::generatorParamPath(0, "seed"), PropType::Float).bindable = false;
  const struct {
    const char* what;
    const char* param;  // null: no "param" prop
    PropType paramType;
    float value;  // NaN with `hasValue` false: no "value" prop
    bool hasValue;
    bool live;
    float shown;
  } macros[8] = {
      {"in range", "speed", PropType::Text, 0.25f, true, true, 0.25f},
      {"above 1", "speed", PropType::Text, 1.7f, true, true, 1.f},
      {"below 0", "speed", PropType::Text, -2.f, true, true, 0.f},
      {"not a number", "speed", PropType::Text, kPfNaN, true, true, 0.f},
      {"not bindable", "seed", PropType::Text, 0.5f, true, false, 0.f},
      {"no such parameter", "gone", PropType::Text, 0.5f, true, false, 0.f},
      {"no value", "speed", PropType::Text, 0.f, false, false, 0.f},
      {"a number where the name goes", "", PropType::Float, 0.5f, true, false, 0.f},
  };
  for (int m = 0; m < 8; ++m) {
    const auto& c = macros[m];
    if (c.param) t.ensureProp(macroParamPath(0, m), c.paramType).sval = c.param;
    if (c.hasValue) t.ensureProp(macroValuePath(0, m), PropType::Float).fval = c.value;
  }
  PfViews loaded({{0, "OVPL", "Ovrak Plasma"}});
  std::array<SlotInfo, 512> slots;
  fillSlotTable(t, &loaded.views, slots);
  for (int m = 0; m < 8; ++m) {
    EXPECT_EQ(slots[0].macroLive[std::size_t(m)], macros[m].live) << macros[m].what;
    EXPECT_EQ(slots[0].macroValue[std::size_t(m)], macros[m].shown) << macros[m].what;
  }
  EXPECT_EQ(slotMacroParams(t, 0)[4], "seed");
  EXPECT_EQ(slotMacroParams(t, 0)[7], "");
  EXPECT_EQ(slotMacroParams(t, 512)[0], "");
  // The same macros on a slot that is not loaded are all dead.
  PfViews none({});
  fillSlotTable(t, &none.views, slots);
  for (int m = 0; m < 8; ++m) {
    EXPECT_FALSE(slots[0].macroLive[std::size_t(m)]) << macros[m].what;
    EXPECT_EQ(slots[0].macroValue[std::size_t(m)], 0.f) << macros[m].what;
  }
}

TEST(PanelFrame, MonitorSidesAndSplitsFallBackToASingleOutputZero) {
  const struct {
    int monitor;
    std::optional<float> split;
    int expectedSplit;
  } splits[] = {
      {2, 1.6f, 2}, {2, 2.6f, 0}, {0, 0.4f, 0}, {0, 0.5f, 1}, {1, 1.49f, 1},
      {1, -0.7f, 0}, {3, kPfNaN, 0}, {3, std::nullopt, 0}, {6, 1.f, 1},  // a monitor beyond the kept paths
  };
  for (const auto& c : splits) {
    StateTree t;
    if (c.split)
      t.ensureProp(paths::parse("ui/monitors/" + std::to_string(c.monitor) + "/split"), PropType::Float).fval = *c.split;
    EXPECT_EQ(monitorSplit(t, c.monitor), c.expectedSplit) << c.monitor << " " << c.split.value_or(-99.f);
  }
  const struct {
    int monitor;
    int side;
    const char* key;
    const char* text;  // null: no prop
    int kind, index;
  } sides[] = {
      {0, 0, "source", nullptr, 2, 0},      {0, 0, "source", "", 2, 0},
      {1, 0, "source", "deck:3", 3, 3},     {1, 1, "source2", "preview:1", 4, 1},
      {2, 0, "source", "Deck:1", 2, 0},     {2, 0, "source", "output:8", 2, 0},
      {3, 0, "source", "activeDeck", 1, 0}, {3, 1, "source2", "workbench", 5, 0},
      {3, 1, "source", "deck:2", 2, 0},     // side 1 reads source2 only
      {5, 0, "source", "output:4", 2, 4},
  };
  for (const auto& c : sides) {
    StateTree t;
    if (c.text)
      t.ensureProp(paths::parse("ui/monitors/" + std::to_string(c.monitor) + "/" + c.key), PropType::Text).sval =
          c.text;
    const MonitorTarget got = monitorTarget(t, c.monitor, c.side);
    EXPECT_EQ(got.kind, c.kind) << c.monitor << " " << c.key << " " << (c.text ? c.text : "(none)");
    EXPECT_EQ(got.index, c.index) << c.monitor << " " << c.key << " " << (c.text ? c.text : "(none)");
  }
}

TEST(PanelFrame, WorkbenchSizeFallsBackToTheDecksRenderSize) {
  const struct {
    std::optional<float> width, height;
    int deck;
    int w, h;
  } cases[] = {
      {1280.f, 720.f, 2, 1280, 720}, {639.6f, 360.4f, 2, 640, 360}, {0.f, 720.f, 2, 800, 600},
      {1280.f, -5.f, 2, 800, 600},   {std::nullopt, 720.f, 2, 800, 600}, {kPfNaN, 720.f, 2, 800, 600},
      {0.f, 0.f, -1, 1024, 768},     // a negative deck asks deck 0
  };
  for (const auto& c : cases) {
    StateTree t;
    for (const auto& [path, value] : {std::pair{"compositor/decks/0/width", 1024.f}, {"compositor/decks/0/height", 768.f},
                                      {"compositor/decks/2/width", 800.f}, {"compositor/decks/2/height", 600.f}})
      t.ensureProp(paths::parse(path), PropType::Float).fval = value;
    if (c.width) t.ensureProp(paths::parse("workbench/width"), PropType::Float).fval = *c.width;
    if (c.height) t.ensureProp(paths::parse("workbench/height"), PropType::Float).fval = *c.height;
    const schema::PixelSize got = workbenchSize(t, c.deck);
    EXPECT_EQ(got.width, c.w) << c.width.value_or(-1.f) << " x " << c.height.value_or(-1.f) << " deck " << c.deck;
    EXPECT_EQ(got.height, c.h) << c.width.value_or(-1.f) << " x " << c.height.value_or(-1.f) << " deck " << c.deck;
  }
  StateTree t;
  EXPECT_EQ(workbenchPluginId(t), "");
  t.ensureProp(paths::parse("workbench/plugin"), PropType::Text).sval = "shaders/a.fs";
  EXPECT_EQ(workbenchPluginId(t), "shaders/a.fs");
  EXPECT_EQ(paths::toText(paths::workbenchPluginIdPath()), "workbench/pluginId");
}

TEST(PanelFrame, TheSelectionsRecordsComeFromTheViewsOfItsKind) {
  enum Expect { none, empty, slot2, slot4, effect, workbench };
  const struct {
    const char* what;
    int kind, index;
    bool presets, effects, workbenchView, wrongWorkbench;
    Expect status;
    bool source;
    int selectedEffect;
    const char* plugin;
  } cases[] = {
      {"a loaded slot with presets", 0, 2, true, false, false, false, slot2, true, -1, "OVPL"},
      {"a slot without the presets view", 0, 2, false, false, false, false, none, false, -1, "OVPL"},
      {"an empty slot with presets", 0, 4, true, false, false, false, slot4, false, -1, ""},
      {"a reported effect", 4, 83, false, true, false, false, effect, true, 83, ""},
      {"an effect not reported", 4, 84, false, true, false, false, empty, false, 84, ""},
      {"an effect without the effects view", 4, 83, false, false, false, false, empty, false, 83, ""},
      {"the workbench", 5, 0, false, false, true, false, workbench, true, -1, ""},
      {"the workbench without its view", 5, 0, false, false, false, false, empty, false, -1, ""},
      {"a workbench view of another type", 5, 0, false, false, false, true, empty, false, -1, ""},
      {"a whole layer", 1, 3, true, true, true, false, none, false, -1, ""},
  };
  StateTree t;
  pfGenKey(t, 2, "plugin", PropType::Text).sval = "OVPL";
  auto fx = std::make_shared<EffectMirrorsView>();
  auto fxMirror = std::make_shared<SlotMirror>();
  fxMirror->active = true;
  fx->mirrors[83] = fxMirror;
  auto wb = std::make_shared<WorkbenchView>();
  wb->active = true;
  for (const auto& c : cases) {
    PfViews v({{2, "OVPL", "Ovrak Plasma"}});
    if (c.presets) v.views.put<PresetsView>("presets", std::make_shared<PresetsView>());
    if (c.effects) v.views.put<EffectMirrorsView>("effects", fx);
    if (c.workbenchView) v.views.put<WorkbenchView>("workbench", wb);
    if (c.wrongWorkbench) v.views.put<SlotMirror>("workbench", fxMirror);
    std::array<SlotInfo, 512> slots;
    fillSlotTable(t, &v.views, slots);
    PanelFrame f;
    f.slots = &slots;
    f.selection = {c.kind, c.index, 1};
    fillSelectionContext(f, t, &v.views);
    const SlotMirror* expected = c.status == none    ? nullptr
                                 : c.status == empty ? &emptySlotStatus()
                                 : c.status == slot2 ? v.of(2)
                                 : c.status == slot4 ? &emptySlotStatus()
                                 : c.status == effect ? fxMirror.get()
                                                      : static_cast<const SlotMirror*>(wb.get());
    EXPECT_EQ(f.selectedStatus, expected) << c.what;
    EXPECT_EQ(f.selectedSource, c.source ? expected : nullptr) << c.what;
    EXPECT_EQ(f.selectedEffect, c.selectedEffect) << c.what;
    EXPECT_EQ(f.selectedPluginId, c.plugin) << c.what;
  }
}

// The deck window's content cell draws the macro bars from the frame's slot table.
TEST(PanelFrame, ADeckCellFillsTheBarOfALiveMacroToItsValue) {
  test::TempFolder tmp;
  test::ShellHarness h(tmp.path().string());
  StateTree& t = h.tree;
  h.declareDeckZero();
  const int target = 2;  // layer 1's content
  pfGenKey(t, target, "plugin", PropType::Text).sval = "OVPL";
  t.ensureProp(schema::generatorParamPath(target, "speed"), PropType::Float);
  const float values[2] = {0.5f, 0.25f};
  for (int m : {0, 3}) {
    t.ensureProp(macroParamPath(target, m), PropType::Text).sval = "speed";
    t.ensureProp(macroValuePath(target, m), PropType::Float).fval = values[m == 0 ? 0 : 1];
  }
  PfViews v({{target, "OVPL", "Ovrak Plasma"}});
  h.inputs.views = &v.views;
  h.frames(3);
  const ProbeRect cell = h.rect("cell/" + std::to_string(target));
  ASSERT_GT(cell.w, 40.f);
  // The bars' layout as the cell draws them at scale 1.
  const float bw = (cell.w - 20.f) / 8.f, bh = std::max(0.44f * cell.h, 12.f), bottom = cell.y + cell.h - 3.f;
  const std::uint32_t fill = packColor(120, 190, 255, 0xEB);
  const auto fillTop = [&](int bar) {
    const float x0 = cell.x + 3.f + float(bar) * (bw + 2.f) - 0.5f, x1 = x0 + bw + 1.f;
    float top = kPfNaN;
    const ImDrawData* dd = ImGui::GetDrawData();
    for (int l = 0; dd && l < dd->CmdListsCount; ++l)
      for (const ImDrawVert& vx : dd->CmdLists[l]->VtxBuffer)
        if (vx.col == fill && vx.pos.x >= x0 && vx.pos.x <= x1 && vx.pos.y >= cell.y && vx.pos.y <= cell.y + cell.h &&
            !(vx.pos.y >= top))
          top = vx.pos.y;
    return top;
  };
  EXPECT_NEAR(fillTop(0), bottom - 0.5f * bh, 0.5f);
  EXPECT_NEAR(fillTop(3), bottom - 0.25f * bh, 0.5f);
  EXPECT_TRUE(std::isnan(fillTop(1)));
  // Unloaded, the same macros draw as outlines.
  h.inputs.views = nullptr;
  h.frames(2);
  EXPECT_TRUE(std::isnan(fillTop(0)));
}

}  // namespace
}  // namespace ovrak::ui

namespace ovrak::ui {
namespace {

// What one window body saw of the shell's panel frame.
struct PfSeen {
  bool called = false;
  std::string slotLabel;
  int split = -1;
  MonitorTarget side1;
  int monitorSelectionKind = -1;
  int selectedEffect = -99;
  bool sameTree = false;
};

TEST(PanelFrame, WindowBodiesReadTheFrameTheShellFilledBeforeThem) {
  test::TempFolder tmp;
  test::ShellHarness h(tmp.path().string());
  h.declareDeckZero();
  StateTree& t = h.tree;
  pfGenKey(t, 4, "plugin", PropType::Text).sval = "OV12";
  t.ensureProp(paths::parse("ui/monitors/2/split"), PropType::Float).fval = 1.6f;
  t.ensureProp(paths::parse("ui/monitors/2/source2"), PropType::Text).sval = "deck:0";
  t.ensureProp(paths::parse("ui/selectionKind"), PropType::Int).fval = 4.f;
  t.ensureProp(paths::parse("ui/selectionIndex"), PropType::Int).fval = 83.f;
  // A window of its own that reads the frame.
  PfSeen seen;
  FeaturePanel def;
  def.id = "frameProbe";
  def.title = "Frame probe";
  h.store.registerWindows({def}, true);
  PanelDef panel;
  panel.def = def;
  panel.body = [&seen, &h](PanelCtx& ctx) {
    const PanelFrame* f = h.shell.frame;
    if (!f) return;
    seen.called = true;
    seen.slotLabel = (*f->slots)[4].label;
    seen.split = (*f->monitors)[2].split;
    seen.side1 = (*f->monitors)[2].side[1].target;
    seen.monitorSelectionKind = (*f->monitors)[2].selection.kind;
    seen.selectedEffect = f->selectedEffect;
    seen.sameTree = f->tree == ctx.ui.ui && f->uiCtx.ui == ctx.ui.ui;
  };
  h.shell.registry.add(std::move(panel));
  h.store.markWindowOpen("frameProbe");
  h.frames(3);
  ASSERT_TRUE(seen.called);
  EXPECT_EQ(seen.slotLabel, "OV12 (loading...)");
  EXPECT_EQ(seen.split, 2);
  EXPECT_EQ(seen.side1.kind, 3);
  EXPECT_EQ(seen.monitorSelectionKind, 4);
  EXPECT_EQ(seen.selectedEffect, 83);
  EXPECT_TRUE(seen.sameTree);
  EXPECT_EQ(h.shell.frame, nullptr);  // only while a frame runs
}

}  // namespace
}  // namespace ovrak::ui
