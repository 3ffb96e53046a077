#include <gtest/gtest.h>
#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <functional>
#include <string>
#include <variant>
#include <vector>

#include "ControlHarness.h"
#include "ovrak/Entities.h"
#include "ovrak/Keys.h"
#include "ovrak/ui/MapMode.h"
#include "ovrak/ui/ParamControls.h"
#include "ovrak/ui/Theme.h"

namespace ovrak::ui {
namespace {

const char* const kHandleTip = "Menu \xE2\x80\x94 drive, range, modulator\xE2\x80\xA6 (right-click does the same)";

FeatureSpec cmKind(const char* name, const char* prefix, const char* title, int bindClass, bool list = false) {
  FeatureSpec k;
  k.id = name;
  k.stateKey = name;
  k.prefix = prefix;
  k.title = title;
  k.bindClass = bindClass;
  k.listState = list;
  return k;
}

// One control over a/x (0..1) drawn at (20, 40); frames capture their text.
struct MenuRig {
  using Draw = std::function<void(ControlCtx&, UiTree&)>;
  MenuRig() {
    h.tree.ensureProp(paths::parse("a/x"), PropType::Float).fval = 0.25f;
    h.tree.ensureProp(paths::parse("rhythmbox/ch/0/out"), PropType::Float).signal = true;
    h.ctx.frame.resolver = &resolver;
    h.captureText = true;
    h.draw = [this](UiTree& ui) { draw(h.ctx, ui); };
  }
  void drive() {
    h.tree.findProp(paths::parse("rhythmbox/ch/0/out"))->fval = 0.6f;
    h.tree.bindAs(paths::parse("a/x"), PathId::fromText("rhythmbox/ch/0/out"), BindClass::Rhythm);
  }
  void step(float x, float y, bool down, int button = 0) { h.step(x, y, down, button); }
  void click(float x, float y, int button = 0) { h.click(x, y, button); }
  void clickProbe(const std::string& name) { h.clickProbe(name); }
  // Right-clicks the control and rests over the submenu `title` until it opens.
  void openSubmenu(const std::string& title) {
    click(30, 45, 1);
    step(30, 45, false);
    ASSERT_TRUE(h.probes.count(title)) << title;
    const ProbeRect r = h.probes.at(title);
    for (int i = 0; i < 3; ++i) step(r.cx(), r.cy(), false);
  }
  std::vector<UiEdit> edits() const { return h.edits(); }
  bool shows(const std::string& text) const { return h.text.find(text) != std::string::npos; }

  test::ControlHarness h;
  BindResolver resolver;
  Draw draw = [](ControlCtx& ctx, UiTree& ui) {
    paramSlider(ctx, ui, paths::parse("a/x"), "##s", 0.f, 1.f, "%.3f", 0, 200.f);
  };
};

// Every kind of control gets the handle: it shows while the control is
// hovered, names itself over the handle, and a click there opens the control
// menu without touching the value or the bind range.
TEST(ControlMenu, TheHandleOpensTheMenuOfEveryControl) {
  struct Case {
    const char* name;
    bool driven;
    MenuRig::Draw draw;
  };
  const Case cases[] = {
      {"slider", false,
       [](ControlCtx& c, UiTree& ui) { paramSlider(c, ui, paths::parse("a/x"), "##s", 0.f, 1.f, "%.3f", 0, 200.f); }},
      {"range strip", true,
       [](ControlCtx& c, UiTree& ui) { paramSlider(c, ui, paths::parse("a/x"), "##s", 0.f, 1.f, "%.3f", 0, 200.f); }},
      {"upright slider", false,
       [](ControlCtx& c, UiTree& ui) {
         paramDrag(c, ui, paths::parse("a/x"), "##v", 0.f, 1.f, "%.2f", ImVec2(30.f, 120.f), true);
       }},
      {"upright strip", true,
       [](ControlCtx& c, UiTree& ui) {
         paramDrag(c, ui, paths::parse("a/x"), "##v", 0.f, 1.f, "%.2f", ImVec2(30.f, 120.f), true);
       }},
      {"knob", false,
       [](ControlCtx& c, UiTree& ui) { paramFader(c, ui, paths::parse("a/x"), "##k", 0.f, 1.f, "%.2f", 0, 60.f); }},
  };
  for (const Case& c : cases) {
    MenuRig t;
    t.draw = c.draw;
    if (c.driven) t.drive();
    t.step(30, 45, false);
    t.step(30, 45, false);
    ASSERT_TRUE(t.h.probes.count("##handle")) << c.name;
    const ProbeRect r = t.h.probes.at("##handle");
    t.step(r.cx(), r.cy(), false);
    EXPECT_TRUE(t.shows(kHandleTip)) << c.name << "\n" << t.h.text;
    EXPECT_FALSE(t.shows("Drive with Rhythm")) << c.name;
    t.click(r.cx(), r.cy());
    t.step(r.cx(), r.cy(), false);
    EXPECT_TRUE(t.shows("Drive with Rhythm")) << c.name << "\n" << t.h.text;
    EXPECT_TRUE(t.edits().empty()) << c.name;
  }
}

TEST(ControlMenu, TheHandleStaysAwayWhileMapModeOrAPickIsOn) {
  MenuRig t;
  auto& h = t.h;
  auto step = [&](float x, float y, bool down) { t.step(x, y, down); };
  auto shows = [&](const char* text) { return t.shows(text); };
  step(30, 45, false);
  step(30, 45, false);
  ASSERT_TRUE(h.probes.count("##handle"));
  const ProbeRect r = h.probes.at("##handle");
  bool mapMode = true;
  h.ctx.frame.mapMode = &mapMode;
  h.probes.clear();
  step(r.cx(), r.cy(), false);
  EXPECT_FALSE(h.probes.count("##handle"));
  EXPECT_FALSE(shows(kHandleTip));
  mapMode = false;
  h.ctx.pickMode = true;
  step(r.cx(), r.cy(), false);
  EXPECT_FALSE(h.probes.count("##handle"));
}

TEST(ControlMenu, HandleRectangles) {
  test::ControlHarness h;
  struct Case {
    ImVec2 min, max;
    bool top;
  };
  const Case cases[] = {
      {{0, 0}, {200, 20}, false},   // wide: the glyph's own width
      {{0, 0}, {12, 20}, false},    // narrow: a third of the control
      {{10, 10}, {40, 130}, true},  // upright, at the top
      {{0, 0}, {200, 6}, false},    // shorter than the glyph
  };
  h.frame([&](UiTree&) {
    const float s = scale();
    const ImVec2 g = ImGui::CalcTextSize("\xE2\x8B\xAE");
    for (const Case& c : cases) {
      const float W = c.max.x - c.min.x, H = c.max.y - c.min.y;
      const float w = std::min(0.34f * W, 4.f * s + g.x), hh = std::min(H, 2.f * s + g.y);
      const float top = c.top ? c.min.y + s : c.min.y + (H - hh) * 0.5f;
      const ImRect r = handleRect(c.min, c.max, c.top);
      EXPECT_FLOAT_EQ(r.Max.x, c.max.x - s) << W << "x" << H;
      EXPECT_FLOAT_EQ(r.Min.x, c.max.x - s - w) << W << "x" << H;
      EXPECT_FLOAT_EQ(r.Min.y, top) << W << "x" << H;
      EXPECT_FLOAT_EQ(r.Max.y, top + hh) << W << "x" << H;
    }
  });
}

TEST(KnobTooltip, NamesTheOverrideTheHardBindOrTheRange) {
  Property range;
  range.bindMin = 0.25f;
  range.bindMax = 0.75f;
  BindState plain, driven, hard;
  driven.driven = true;
  hard.driven = true;
  hard.hard = true;
  hard.source = PathId::fromText("clock/phase");
  const DriveOverride both{0.5f, "Auto", "follows the clock"}, bare{0.5f, nullptr, nullptr};
  struct Case {
    const BindState* shown;
    const DriveOverride* override;
    const char* want;
  };
  const Case cases[] = {
      {&plain, nullptr, "0.40"},
      {&driven, nullptr, "0.40  (range 25% \xE2\x86\x92 75%)"},
      {&hard, nullptr, "0.40  (hard-bound to clock/phase \xE2\x80\x94 locked)"},
      {&driven, &both, "0.40  (Auto \xE2\x80\x94 follows the clock)"},
      {&driven, &bare, "0.40  (driven)"},
  };
  for (const Case& c : cases) EXPECT_EQ(faderTooltip("0.40", *c.shown, &range, c.override), c.want);
}

TEST(ControlMenu, ADrivenKnobShowsItsRangeOnHover) {
  MenuRig t;
  auto& h = t.h;
  t.draw = [](ControlCtx& c, UiTree& ui) { paramFader(c, ui, paths::parse("a/x"), "##k", 0.f, 1.f, "%.2f", 0, 60.f); };
  t.drive();
  h.tree.setBindRange(paths::parse("a/x"), 0.1f, 0.9f);
  t.step(35, 70, false);
  t.step(35, 70, false);
  EXPECT_TRUE(t.shows("(range 10% \xE2\x86\x92 90%)")) << h.text;
}

// What the release items of a driven control write: a trigger lets go
// without a value, a class's own item lets go of that class only.
TEST(ControlMenu, ReleaseItemsFollowThePropAndTheClass) {
  struct Case {
    const char* name;
    PropType type;
    const char* item;
    const char* absent;
    bool wholeUnbind;  // every class, else the Rhythm class
  };
  const Case cases[] = {
      {"trigger", PropType::Trigger, "Release all", "Release all (keep current)", true},
      {"float, one class", PropType::Float, "Release Rhythm", "Release all\n", false},
  };
  for (const Case& c : cases) {
    MenuRig t;
    t.h.tree.findProp(paths::parse("a/x"))->type = c.type;
    t.drive();
    t.click(30, 45, 1);
    t.step(30, 45, false);
    EXPECT_FALSE(t.shows(c.absent)) << c.name << "\n" << t.h.text;
    t.clickProbe(c.item);
    const std::vector<UiEdit> e = t.edits();
    ASSERT_EQ(e.size(), 1u) << c.name << ": no value is written";
    EXPECT_EQ(e[0].kind, UiEditKind::unbind) << c.name;
    EXPECT_EQ(paths::toText(e[0].path), "a/x") << c.name;
    EXPECT_EQ(e[0].hasClass, !c.wholeUnbind) << c.name;
    if (!c.wholeUnbind) {
      EXPECT_EQ(e[0].bindClass, static_cast<int>(BindClass::Rhythm)) << c.name;
    }
  }
}

// "Reset range" acts only away from the default: the threshold for on/off
// values, the range for the others.
TEST(ControlMenu, ResetRangeActsOnlyAwayFromTheDefault) {
  struct Case {
    const char* name;
    PropType type;
    float lo, hi, threshold;
    bool resets;
  };
  const Case cases[] = {
      {"float at the full range", PropType::Float, 0.f, 1.f, 0.8f, false},
      {"float with a narrowed range", PropType::Float, 0.2f, 1.f, 0.5f, true},
      {"bool at the middle threshold", PropType::Bool, 0.2f, 0.9f, 0.5f, false},
      {"bool with a raised threshold", PropType::Bool, 0.f, 1.f, 0.7f, true},
  };
  for (const Case& c : cases) {
    MenuRig t;
    t.h.tree.findProp(paths::parse("a/x"))->type = c.type;
    t.drive();
    t.h.tree.setBindRange(paths::parse("a/x"), c.lo, c.hi);
    t.h.tree.setBindThreshold(paths::parse("a/x"), c.threshold);
    t.click(30, 45, 1);
    t.step(30, 45, false);
    t.clickProbe("Reset range");
    const std::vector<UiEdit> e = t.edits();
    if (!c.resets) {
      EXPECT_TRUE(e.empty()) << c.name;
      continue;
    }
    ASSERT_EQ(e.size(), 2u) << c.name;
    EXPECT_EQ(e[0].kind, UiEditKind::bindRange) << c.name;
    EXPECT_FLOAT_EQ(e[0].value, 0.f) << c.name;
    EXPECT_FLOAT_EQ(e[0].value2, 1.f) << c.name;
    EXPECT_EQ(e[1].kind, UiEditKind::bindThreshold) << c.name;
    EXPECT_FLOAT_EQ(e[1].value, 0.5f) << c.name;
  }
}

TEST(ControlMenu, AHardBoundControlsMenuOnlyNamesItsSource) {
  MenuRig t;
  t.h.tree.bindAs(paths::parse("a/x"), PathId::fromText("rhythmbox/ch/0/out"), BindClass::Hard);
  t.click(30, 45, 1);
  t.step(30, 45, false);
  EXPECT_TRUE(t.shows("Hard-bound to rhythmbox/ch/0/out")) << t.h.text;
  for (const char* item : {"Drive with Rhythm", "Set value\xE2\x80\xA6", "Edit range\xE2\x80\xA6", "Release"})
    EXPECT_FALSE(t.shows(item)) << item;
}

// A channel past the rack's count is offered only while it drives the
// control, marked and checked; the channels within the count always.
TEST(ControlMenu, DriveWithRhythmListsAChannelPastTheCountOnlyWhileItDrives) {
  for (bool bound : {false, true}) {
    MenuRig t;
    for (const char* ch : {"rhythmbox/ch/1/out", "rhythmbox/ch/2/out"})
      t.h.tree.ensureProp(paths::parse(ch), PropType::Float).signal = true;
    t.h.tree.ensureProp(paths::parse("rhythmbox/count"), PropType::Int).fval = 1.f;
    if (bound) t.h.tree.bindAs(paths::parse("a/x"), PathId::fromText("rhythmbox/ch/2/out"), BindClass::Rhythm);
    t.openSubmenu("Drive with Rhythm");
    EXPECT_TRUE(t.h.probes.count("R01")) << bound;
    EXPECT_FALSE(t.h.probes.count("R02")) << bound;
    EXPECT_EQ(t.h.probes.count("R03"), bound ? 1u : 0u) << bound;
    EXPECT_EQ(t.shows("past the count"), bound) << bound << "\n" << t.h.text;
  }
}

// Signals of entity kinds that number them, one submenu per kind.
struct EntityRig : MenuRig {
  EntityRig() {
    entities.specs = {cmKind("rhythmbox", "R", "RhythmKind", 1), cmKind("tint", "T", "Tint", 6),
                      cmKind("lanes", "L", "", 7, true), cmKind("quiet", "", "Quiet", 8)};
    h.tree.ensureProp(paths::parse("tint/level/out"), PropType::Float).signal = true;
    h.tree.ensureProp(paths::parse("tint/name"), PropType::Text).sval = "Warm";
    h.tree.ensureProp(paths::parse("tint/band/low/out"), PropType::Float).signal = true;
    h.tree.ensureProp(paths::parse("quiet/out"), PropType::Float).signal = true;
    h.ctx.frame.entities = &entities;
  }
  EntityRegistry entities;
};

TEST(EntityMenu, DriveWithAKindBindsInItsClass) {
  EntityRig t;
  t.openSubmenu("Drive with Tint");
  EXPECT_FALSE(t.h.probes.count("Drive with RhythmKind"));  // the rack has its own menu
  EXPECT_FALSE(t.h.probes.count("Drive with Quiet"));       // publishes no signals
  EXPECT_TRUE(t.shows("Warm")) << t.h.text;                 // the owner's name beside the signal
  t.clickProbe("Tint\xC2\xB7" "B.L");
  const std::vector<UiEdit> e = t.edits();
  ASSERT_EQ(e.size(), 1u);
  EXPECT_EQ(e[0].kind, UiEditKind::bind);
  EXPECT_EQ(paths::toText(e[0].path), "a/x");
  EXPECT_EQ(e[0].text, "tint/band/low/out");
  EXPECT_EQ(e[0].bindClass, 6);
}

TEST(EntityMenu, AKindWithoutSignalsSaysSo) {
  EntityRig t;
  t.openSubmenu("Drive with lanes");  // no label: its name
  EXPECT_TRUE(t.shows("(no signals yet)")) << t.h.text;
}

TEST(EntityMenu, ModulatorItemsFireTheModulatorCommands) {
  struct Case {
    bool modulated;
    const char* item;
    const char* command;  // null: opens the editor only
  };
  const Case cases[] = {
      {false, "Attach modulator", "modulators/commands/modulatorAttach"},
      {true, "Remove modulator", "modulators/commands/modulatorRemove"},
      {true, "Edit modulator\xE2\x80\xA6", nullptr},
  };
  for (const Case& c : cases) {
    EntityRig t;
    t.entities.specs.push_back(cmKind("modulators", "", "", 9));
    t.h.tree.ensureProp(paths::parse("modulators/commands/modulatorAttach"), PropType::Trigger);
    t.h.tree.ensureProp(paths::parse("modulators/commands/modulatorRemove"), PropType::Trigger);
    t.h.tree.ensureProp(paths::parse("modulators/commands/modulatorOwner"), PropType::Text);
    if (c.modulated) {
      t.h.tree.ensureProp(paths::parse("modulators/slots/0/out"), PropType::Float).signal = true;
      t.h.tree.bindAs(paths::parse("a/x"), PathId::fromText("modulators/slots/0/out"), static_cast<BindClass>(9));
    }
    t.click(30, 45, 1);
    t.step(30, 45, false);
    // A modulated control keeps its modulator's bind out of the release items.
    EXPECT_FALSE(t.shows("Release all")) << c.item;
    t.clickProbe(c.item);
    const std::vector<UiEdit> e = t.edits();
    if (c.command) {
      ASSERT_EQ(e.size(), 1u) << c.item;
      EXPECT_EQ(e[0].kind, UiEditKind::fire) << c.item;
      EXPECT_EQ(paths::toText(e[0].path), c.command);
      ASSERT_EQ(e[0].args.size(), 1u);
      EXPECT_EQ(paths::toText(e[0].args[0].path), "modulators/commands/modulatorOwner");
      EXPECT_EQ(e[0].args[0].text, "a/x");
    } else {
      EXPECT_TRUE(e.empty());
    }
    const bool opensEditor = !c.modulated || !c.command;
    EXPECT_EQ(t.h.ctx.modulatorEdits, opensEditor ? std::vector<Path>{paths::parse("a/x")} : std::vector<Path>{})
        << c.item;
  }
}

TEST(EntitySourceLabel, NumberedSignalsThenCompactPaths) {
  EntityRegistry reg;
  reg.specs = {cmKind("hueclock", "H", "Hue", 6), cmKind("steps", "S", "Steps", 7, true),
               cmKind("calm", "", "Calm", 8), cmKind("modulators", "M", "Mods", 9)};
  StateTree tree;
  tree.ensureProp(paths::parse("hueclock/level/out"), PropType::Float).signal = true;
  tree.ensureProp(paths::parse("hueclock/band/low/out"), PropType::Float).signal = true;
  tree.findNode(paths::parse("hueclock"))->numberSignals(PathId::fromText("hueclock"));
  struct Case {
    const char* source;
    const char* label;  // entitySourceLabel
    const char* name;   // bindSourceName with the registry
  };
  const Case cases[] = {
      {"hueclock/level/out", "Hue01", "Hue01"},
      {"hueclock/band/low/out", "Hue02", "Hue02"},
      {"hueclock/band/high/out", "Hue\xC2\xB7" "B.H", "Hue\xC2\xB7" "B.H"},  // declared after numbering
      {"steps/0/lane/2/out", "Steps\xC2\xB7L3", "Steps\xC2\xB7L3"},           // one index below the name
      {"calm/x/out", "", "out"},                                            // does not number its signals
      {"modulators/slots/0/out", "Mods\xC2\xB7S1", "Mod"},
      {"rhythmbox/ch/0/out", "", "R01"},
  };
  for (const Case& c : cases) {
    const PathId id = PathId::fromText(c.source);
    EXPECT_EQ(entitySourceLabel(&reg, id), c.label) << c.source;
    EXPECT_EQ(bindSourceName(id, &reg), c.name) << c.source;
  }
  EXPECT_EQ(entitySourceLabel(&reg, PathId()), "");
  EXPECT_EQ(entitySourceLabel(nullptr, PathId::fromText("hueclock/level/out")), "");
  EXPECT_EQ(bindSourceName(PathId::fromText("hueclock/level/out"), nullptr), "out");
}

}  // namespace
}  // namespace ovrak::ui
