// The rotary knob in headless frames, checked by the outbox records its
// gestures make and by the vertices it draws; the control menu's mapping
// items and the range strip's handle serifs beside it.
#include <gtest/gtest.h>
#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "ControlHarness.h"
#include "ovrak/Keys.h"
#include "ovrak/ui/MapMode.h"
#include "ovrak/ui/ParamControls.h"

namespace ovrak::ui {
namespace {

constexpr float kPi = 3.14159265f;

// Positions of the last frame's vertices drawn in exactly `color`.
std::vector<ImVec2> verticesIn(std::uint32_t color) {
  std::vector<ImVec2> out;
  const ImDrawData* dd = ImGui::GetDrawData();
  for (int i = 0; dd && i < dd->CmdListsCount; ++i)
    for (const ImDrawVert& v : dd->CmdLists[i]->VtxBuffer)
      if (v.col == color) out.push_back(v.pos);
  return out;
}

std::uint32_t withAlpha(std::uint32_t c, std::uint32_t a) { return (c & 0x00FFFFFFu) | (a << 24); }

// One knob "##k" over a/k at (20, 40), 60 pixels across: centre (50, 70),
// track radius 27. The rack's channel 0 can drive it.
struct KnobRig {
  KnobRig() {
    Property& k = h.tree.ensureProp(paths::parse("a/k"), PropType::Float);
    k.fval = 0.5f;
    k.maxValue = 1.f;
    h.tree.ensureProp(paths::parse("rhythmbox/ch/0/out"), PropType::Float).signal = true;
    h.tree.findProp(paths::parse("rhythmbox/ch/0/out"))->fval = 0.6f;
    h.ctx.frame.resolver = &resolver;
    h.ctx.frame.defaultValue = [](const Path&) { return std::optional<float>(0.f); };
    h.draw = [this](UiTree& ui) {
      paramFader(h.ctx, ui, paths::parse("a/k"), "##k", vmin, vmax, "%.2f", wrap, 60.f, &changed, chips, "K",
                 override);
      bindColor = bindStateFor(h.ctx, ui, paths::parse("a/k")).color;
    };
  }
  void range(float lo, float hi) {
    Property& k = *h.tree.findProp(paths::parse("a/k"));
    k.minValue = vmin = lo;
    k.maxValue = vmax = hi;
  }
  void drive(const char* at = "a/k") {
    h.tree.ensureProp(paths::parse(at), PropType::Float);
    h.tree.bindAs(paths::parse(at), PathId::fromText("rhythmbox/ch/0/out"), BindClass::Rhythm);
  }
  // A frame with the modifier keys as set; typed characters arrive in the next.
  void step(float x, float y, bool down, int button = 0) {
    ImGuiIO& io = ImGui::GetIO();
    io.KeyCtrl = ctrl;
    io.KeyShift = shift;
    h.step(x, y, down, button);
    for (unsigned c : typed) io.AddInputCharacter(c);
    typed.clear();
    h.releaseKeys();
  }
  void click(float x, float y, int button = 0) {
    step(x, y, true, button);
    step(x, y, false, button);
  }
  void clickProbe(const std::string& name, float dx = 0.f) {
    ASSERT_TRUE(h.probes.count(name)) << name;
    const ProbeRect r = h.probes.at(name);
    click(dx > 0.f ? r.x + dx : r.cx(), r.cy());
  }
  void type(const char32_t* text) {
    typed = text;
    step(300, 300, false);
    h.pressKey(ImGuiKey_Enter);
    step(300, 300, false);
    step(300, 300, false);
  }
  std::vector<UiEdit> edits() const { return h.edits(); }
  bool wroteValue() const {
    for (const UiEdit& e : edits())
      if (e.kind == UiEditKind::setFloat) return true;
    return false;
  }
  void clearOutbox() { h.clearOutbox(); }
  // The unit positions 0..1 that the vertices in `color` cover along the
  // knob's sweep, and their distances from the centre.
  struct Sweep {
    float lo = 2.f, hi = -1.f, rMin = 1e9f, rMax = 0.f;
    bool any() const { return hi >= lo; }
  };
  Sweep sweepOf(std::uint32_t color) const {
    Sweep sw;
    for (const ImVec2& v : verticesIn(color)) {
      const float dx = v.x - 50.f, dy = v.y - 70.f;
      const float a = std::atan2(dy, dx);
      float u;
      // Cut the circle where the sweep has its gap: at the top for an
      // endless knob, straight down for the others.
      if (wrap) u = std::fmod(a + kPi / 2.f + 2.f * kPi, 2.f * kPi) / (2.f * kPi);
      else u = (std::fmod(a - kPi / 2.f + 4.f * kPi, 2.f * kPi) - kPi / 4.f) / (1.5f * kPi);
      sw.lo = std::min(sw.lo, u), sw.hi = std::max(sw.hi, u);
      const float r = std::sqrt(dx * dx + dy * dy);
      sw.rMin = std::min(sw.rMin, r), sw.rMax = std::max(sw.rMax, r);
    }
    return sw;
  }

  test::ControlHarness h;
  BindResolver resolver;
  float vmin = 0.f, vmax = 1.f;
  int wrap = 0;
  bool chips = false;
  const DriveOverride* override = nullptr;
  bool changed = false;
  bool ctrl = false, shift = false;
  std::uint32_t bindColor = 0;
  std::u32string typed;
};

TEST(Knob, DraggingUpRaisesTheValueWrappingOrStoppingAtTheEnds) {
  struct Case {
    const char* name;
    float lo, hi;
    int wrap;
    float start, dy;
    bool shift;
    float want;
  };
  const Case cases[] = {
      {"hue past 360 continues from 0", 0.f, 360.f, 1, 300.f, -50.f, false, 30.f},
      {"hue below 0 comes round from 360", 0.f, 360.f, 1, 30.f, 50.f, false, 300.f},
      {"saturation stops at its top", 0.f, 2.f, 0, 1.8f, -50.f, false, 2.f},
      {"saturation stops at zero", 0.f, 2.f, 0, 0.2f, 100.f, false, 0.f},
      {"shift is ten times finer", 0.f, 1.f, 0, 0.5f, -50.f, true, 0.525f},
  };
  for (const Case& c : cases) {
    KnobRig t;
    t.range(c.lo, c.hi);
    t.wrap = c.wrap;
    t.h.tree.findProp(paths::parse("a/k"))->fval = c.start;
    t.shift = c.shift;
    t.step(50, 70, false);
    t.step(50, 70, true);
    t.step(50, 70 + c.dy, true);
    EXPECT_FALSE(t.changed) << c.name << ": the drag has not ended";
    t.step(50, 70 + c.dy, false);
    const std::vector<UiEdit> e = t.edits();
    ASSERT_FALSE(e.empty()) << c.name;
    for (const UiEdit& x : e) EXPECT_EQ(x.kind, UiEditKind::setFloat) << c.name;
    EXPECT_NEAR(e.back().value, c.want, 1e-3f * (c.hi - c.lo)) << c.name;
    EXPECT_TRUE(t.changed) << c.name;
  }
}

TEST(Knob, CtrlClickTypesAValueWrappedOrClamped) {
  struct Case {
    const char* name;
    float lo, hi;
    int wrap;
    const char32_t* typed;
    float want;
  };
  const Case cases[] = {
      {"370 on an endless hue is 10", 0.f, 360.f, 1, U"370", 10.f},
      {"-30 on an endless hue is 330", 0.f, 360.f, 1, U"-30", 330.f},
      {"5 on a saturation stops at 2", 0.f, 2.f, 0, U"5", 2.f},
  };
  for (const Case& c : cases) {
    KnobRig t;
    t.range(c.lo, c.hi);
    t.wrap = c.wrap;
    t.step(50, 70, false);
    t.ctrl = true;
    t.click(50, 70);
    t.ctrl = false;
    EXPECT_TRUE(t.edits().empty()) << c.name << ": Ctrl+Click does not drag";
    t.step(300, 300, false);
    t.type(c.typed);
    const std::vector<UiEdit> e = t.edits();
    ASSERT_EQ(e.size(), 1u) << c.name;
    EXPECT_EQ(e[0].kind, UiEditKind::setFloat) << c.name;
    EXPECT_NEAR(e[0].value, c.want, 1e-3f) << c.name;
    EXPECT_TRUE(t.changed) << c.name;
  }
}

// A driven knob opens its range popup, by a double-click or from its menu;
// whatever is done there edits the bind range, and the value and the reset
// stay untouched.
// A double-click on the knob released in place writes its default (as it
// is: a knob does not clamp it), and completes an edit even when the value
// already was the default; Ctrl or a bind turn the gesture off.
TEST(Knob, ADoubleClickResetsAnUndrivenKnobToItsDefault) {
  struct Case {
    const char* name;
    float value, defaultValue;
    bool ctrl, driven;
    std::optional<float> written;
    bool changed;
  };
  const Case cases[] = {
      {"to the default", 0.5f, 0.25f, false, false, 0.25f, true},
      {"a default outside the range", 0.5f, 3.f, false, false, 3.f, true},
      {"already at the default", 0.25f, 0.25f, false, false, std::nullopt, true},
      {"Ctrl held", 0.5f, 0.25f, true, false, std::nullopt, false},
      {"driven", 0.5f, 0.25f, false, true, std::nullopt, false},
  };
  for (const Case& c : cases) {
    KnobRig t;
    t.h.tree.findProp(paths::parse("a/k"))->fval = c.value;
    const float def = c.defaultValue;
    t.h.ctx.frame.defaultValue = [def](const Path&) { return std::optional<float>(def); };
    if (c.driven) t.drive();
    t.step(50, 70, false);
    t.ctrl = c.ctrl;
    t.click(50, 70);
    t.click(50, 70);
    t.ctrl = false;
    t.step(300, 300, false);
    std::optional<float> written;
    for (const UiEdit& e : t.edits())
      if (e.kind == UiEditKind::setFloat) written = e.value;
    EXPECT_EQ(written, c.written) << c.name;
    EXPECT_EQ(t.changed, c.changed) << c.name;
  }
}

TEST(Knob, ADrivenKnobEditsItsBindRangeNeverItsValue) {
  struct Case {
    const char* name;
    const char* bindAt;  // where the bind sits: the knob itself or its twin
    bool fromMenu;
    bool full;  // "Full range" instead of typing the start
  };
  const Case cases[] = {
      {"double-click, typed start", "a/k", false, false},
      {"menu, typed start", "a/k", true, false},
      {"double-click, full range", "a/k", false, true},
      {"twin bound, typed start", "pos/k", false, false},
  };
  for (const Case& c : cases) {
    KnobRig t;
    const bool twin = std::string(c.bindAt) != "a/k";
    if (twin)
      t.h.ctx.frame.addresses = [](const Path& p, bool) {
        return std::vector<ControlAddress>{{p, "", false}, {paths::parse("pos/k"), "", true}};
      };
    t.drive(c.bindAt);
    t.h.tree.setBindRange(paths::parse(c.bindAt), 0.1f, 0.8f);
    t.h.captureText = true;
    t.step(50, 70, false);
    if (c.fromMenu) {
      t.click(50, 70, 1);
      t.step(50, 70, false);
      t.clickProbe("Edit range\xE2\x80\xA6");
    } else {
      t.click(50, 70);
      t.click(50, 70);
    }
    t.step(300, 300, false);
    EXPECT_NE(t.h.text.find("Edit range"), std::string::npos) << c.name << "\n" << t.h.text;
    EXPECT_FALSE(t.wroteValue()) << c.name << ": no reset on a driven knob";
    t.clearOutbox();
    if (c.full) {
      t.clickProbe("Full range");
    } else {
      t.clickProbe("Min %", 10.f);
      t.type(U"25");
    }
    const std::vector<UiEdit> e = t.edits();
    ASSERT_FALSE(e.empty()) << c.name;
    EXPECT_FALSE(t.wroteValue()) << c.name;
    const UiEdit& last = c.full ? e[e.size() - 2] : e.back();
    EXPECT_EQ(last.kind, UiEditKind::bindRange) << c.name;
    EXPECT_EQ(paths::toText(last.path), c.bindAt) << c.name;
    EXPECT_FLOAT_EQ(last.value, c.full ? 0.f : 0.25f) << c.name;
    EXPECT_FLOAT_EQ(last.value2, c.full ? 1.f : 0.8f) << c.name;
    if (c.full) {
      EXPECT_EQ(e.back().kind, UiEditKind::bindThreshold) << c.name;
    }
    EXPECT_TRUE(t.changed) << c.name;
  }
}

TEST(Knob, AnOverriddenOrHardBoundKnobOpensNoPopup) {
  struct Case {
    const char* name;
    bool hard;
  };
  const DriveOverride outside{0.3f, "Auto", nullptr};
  for (const Case& c : {Case{"override, no binds", false}, Case{"hard-bound", true}}) {
    KnobRig t;
    if (c.hard) t.h.tree.bindAs(paths::parse("a/k"), PathId::fromText("rhythmbox/ch/0/out"), BindClass::Hard);
    else t.override = &outside;
    t.step(50, 70, false);
    t.click(50, 70);
    t.click(50, 70);
    t.step(300, 300, false);
    EXPECT_EQ(GImGui->OpenPopupStack.Size, 0) << c.name << ": double-click";
    t.ctrl = true;
    t.click(50, 70);
    t.ctrl = false;
    t.step(300, 300, false);
    EXPECT_EQ(GImGui->OpenPopupStack.Size, 0) << c.name << ": Ctrl+Click";
    EXPECT_TRUE(t.edits().empty()) << c.name;
  }
}

// The bind range drawn as an arc over the track, in the bind colour at
// alpha 0x82, only while binds drive the knob through a narrowed range.
TEST(Knob, TheRangeArcFollowsTheBindRange) {
  struct Case {
    const char* name;
    int wrap;
    PropType type;
    const char* bindAt;
    float lo, hi;
    bool hard, override;
    bool arc;
  };
  const Case cases[] = {
      {"quarter to three quarters", 0, PropType::Float, "a/k", 0.25f, 0.75f, false, false, true},
      {"from the start", 0, PropType::Float, "a/k", 0.f, 0.4f, false, false, true},
      {"endless knob", 1, PropType::Float, "a/k", 0.6f, 0.9f, false, false, true},
      {"bound through the twin", 0, PropType::Float, "pos/k", 0.1f, 0.4f, false, false, true},
      {"full range", 0, PropType::Float, "a/k", 0.f, 1.f, false, false, false},
      {"hard-bound", 0, PropType::Float, "a/k", 0.25f, 0.75f, true, false, false},
      {"driven from outside", 0, PropType::Float, "a/k", 0.25f, 0.75f, false, true, false},
      {"on/off value", 0, PropType::Bool, "a/k", 0.25f, 0.75f, false, false, false},
  };
  const DriveOverride outside{0.3f, nullptr, nullptr};
  for (const Case& c : cases) {
    KnobRig t;
    t.wrap = c.wrap;
    if (c.type != PropType::Float) t.h.tree.findProp(paths::parse("a/k"))->type = c.type;
    if (std::string(c.bindAt) != "a/k")
      t.h.ctx.frame.addresses = [](const Path& p, bool) {
        return std::vector<ControlAddress>{{p, "", false}, {paths::parse("pos/k"), "", true}};
      };
    t.drive(c.bindAt);
    if (c.hard) t.h.tree.bindAs(paths::parse("a/k"), PathId::fromText("rhythmbox/ch/0/out"), BindClass::Hard);
    if (c.override) t.override = &outside;
    t.h.tree.setBindRange(paths::parse(c.bindAt), c.lo, c.hi);
    t.step(300, 300, false);
    t.step(300, 300, false);
    const KnobRig::Sweep sw = t.sweepOf(withAlpha(t.bindColor, 0x82));
    EXPECT_EQ(sw.any(), c.arc) << c.name;
    if (c.override) {
      EXPECT_FALSE(t.sweepOf(withAlpha(0xFFE7E4E4u, 0x82)).any()) << c.name;
    }
    if (!c.arc || !sw.any()) continue;
    EXPECT_NEAR(sw.lo, c.lo, 0.01f) << c.name;
    EXPECT_NEAR(sw.hi, c.hi, 0.01f) << c.name;
    EXPECT_GT(sw.rMin, 27.f - 4.f) << c.name;
    EXPECT_LT(sw.rMax, 27.f + 4.f) << c.name;
  }
}

TEST(Knob, ChipsFollowADrivenKnobWhenAskedFor) {
  KnobRig t;
  t.drive();
  for (bool asked : {false, true}) {
    t.chips = asked;
    t.h.probes.clear();
    t.step(300, 300, false);
    EXPECT_EQ(t.h.probes.count("chip/R01"), asked ? 1u : 0u) << asked;
  }
}

// Maps of the protocols, wired as the shell wires them: MIDI, OSC and
// Art-Net in that order, each map with its node and signal.
struct MappingRig {
  MappingRig() {
    registerProtocol({"midi", "MIDI", "M", 2, 0xFFFF82B4u});
    registerProtocol({"osc", "OSC", "O", 3, 0xFFC878FFu});
    registerProtocol({"artnet", "DMX", "D", 4, 0xFF3CE6B4u});
    h.tree.ensureProp(paths::parse("a/x"), PropType::Float).fval = 0.25f;
    h.ctx.frame.resolver = &resolver;
    h.ctx.frame.openMapping = [this](int protocol, const std::string& id) { opened.emplace_back(protocol, id); };
    h.draw = [this](UiTree& ui) {
      paramSlider(h.ctx, ui, paths::parse("a/x"), "##s", 0.f, 1.f, "%.3f", 0, 200.f, nullptr, chips);
    };
  }
  void map(const char* at, const char* protocol, const char* id, BindClass cls, bool withNode = true) {
    const std::string source = std::string("protocols/") + protocol + "/maps/" + id + "/out";
    h.tree.ensureProp(paths::parse(at), PropType::Float);
    h.tree.ensureProp(paths::parse(source), PropType::Float).signal = true;
    ASSERT_TRUE(h.tree.bindAs(paths::parse(at), PathId::fromText(source), cls));
    // A map deleted after it was bound leaves the bind behind.
    if (!withNode) h.tree.root.removeKey(paths::parse(std::string("protocols/") + protocol + "/maps/" + id));
  }
  test::ControlHarness h;
  BindResolver resolver;
  bool chips = false;
  std::vector<std::pair<int, std::string>> opened;
};

TEST(ControlMenuMappings, EachMapDrivingTheControlOpensItsMapping) {
  struct Map {
    const char* protocol;
    const char* id;
    BindClass cls;
    bool node;
  };
  struct Case {
    const char* name;
    std::vector<Map> maps;
    bool viaTwin;
    std::vector<std::string> items;       // in menu order
    std::vector<std::string> missing;     // items that must not be there
    std::pair<int, std::string> clicked;  // what choosing the last item opens
  };
  const Case cases[] = {
      {"one MIDI map",
       {{"midi", "m7", BindClass::Midi, true}},
       false,
       {"MIDI Mapping (M7)\xE2\x80\xA6"},
       {},
       {1, "m7"}},
      {"MIDI and Art-Net in table order",
       {{"artnet", "x3", BindClass::ArtNet, true}, {"midi", "m12", BindClass::Midi, true}},
       false,
       {"MIDI Mapping (M12)\xE2\x80\xA6", "DMX Mapping (D3)\xE2\x80\xA6"},
       {},
       {3, "x3"}},
      {"a map whose node is gone",
       {{"osc", "o5", BindClass::Osc, false}},
       false,
       {},
       {"OSC Mapping (O5)\xE2\x80\xA6"},
       {}},
      {"bound through the twin", {{"osc", "o2", BindClass::Osc, true}}, true, {"OSC Mapping (O2)\xE2\x80\xA6"}, {},
       {2, "o2"}},
  };
  for (const Case& c : cases) {
    MappingRig t;
    if (c.viaTwin)
      t.h.ctx.frame.addresses = [](const Path& p, bool) {
        return std::vector<ControlAddress>{{p, "", false}, {paths::parse("pos/x"), "", true}};
      };
    for (const Map& m : c.maps) t.map(c.viaTwin ? "pos/x" : "a/x", m.protocol, m.id, m.cls, m.node);
    t.h.step(120, 48, false);
    t.h.click(120, 48, 1);
    t.h.step(120, 48, false);
    float lastY = -1.f;
    for (const std::string& item : c.items) {
      ASSERT_TRUE(t.h.probes.count(item)) << c.name << ": " << item;
      EXPECT_GT(t.h.probes.at(item).y, lastY) << c.name << ": " << item;
      lastY = t.h.probes.at(item).y;
    }
    for (const std::string& item : c.missing) EXPECT_FALSE(t.h.probes.count(item)) << c.name << ": " << item;
    std::vector<UiOutbox::Entry> drop;
    t.h.outbox.takeAll(drop);
    if (c.items.empty()) continue;
    const ProbeRect r = t.h.probes.at(c.items.back());
    t.h.click(r.cx(), r.cy());
    ASSERT_EQ(t.opened.size(), 1u) << c.name;
    EXPECT_EQ(t.opened[0], c.clicked) << c.name;
    EXPECT_TRUE(t.h.edits().empty()) << c.name << ": opening a mapping changes nothing";
  }
}

// A chip of a mapped source opens its mapping unless a pick or a map
// assignment waits for the click; Space lets map mode through, not a pick.
TEST(ControlChips, AMappingChipOpensItsMappingUnlessAClickIsAwaited) {
  struct Case {
    const char* name;
    bool pick, mapMode, space;
    const char* aimId;  // the waiting mapping's id; null for no aim at all
    bool opens;
  };
  const Case cases[] = {
      {"nothing waits", false, false, false, nullptr, true},
      {"map mode", false, true, false, nullptr, false},
      {"map mode, Space held", false, true, true, nullptr, true},
      {"a pick, Space held", true, false, true, nullptr, false},
      {"a mapping waits", false, false, false, "m3", false},
      {"a mapping waits, Space held", false, false, true, "m3", true},
      // An assign empties the id and keeps the protocol: nothing waits any more.
      {"an aim already assigned", false, false, false, "", true},
  };
  for (const Case& c : cases) {
    MappingRig t;
    t.chips = true;
    t.map("a/x", "midi", "m7", BindClass::Midi);
    bool mapMode = c.mapMode, peek = false;
    t.h.ctx.frame.mapMode = &mapMode;
    t.h.ctx.frame.mapPeek = &peek;
    t.h.ctx.pickMode = c.pick;
    MapAim aim{1, c.aimId ? c.aimId : ""};
    if (c.aimId) t.h.ctx.frame.aim = &aim;
    t.h.step(400, 300, false);
    ASSERT_TRUE(t.h.probes.count("chip/M7")) << c.name;
    const ProbeRect r = t.h.probes.at("chip/M7");
    ImGuiIO& io = ImGui::GetIO();
    io.KeysDown[300 + ImGuiKey_Space] = c.space;
    t.h.step(r.cx(), r.cy(), false);
    t.h.click(r.cx(), r.cy());
    io.KeysDown[300 + ImGuiKey_Space] = false;
    EXPECT_EQ(!t.opened.empty(), c.opens) << c.name;
    if (c.opens && !t.opened.empty()) {
      EXPECT_EQ(t.opened[0], std::make_pair(1, std::string("m7"))) << c.name;
    }
  }
}

// Each handle of the strip carries serifs along both long edges pointing
// into the covered part, 5 pixels long, and one of 9 in the middle when it
// sits at its end of the scale. Strip "##r" over a/x at (20, 40).
TEST(RangeStripHandles, SerifsPointIntoTheRangeAndMarkTheEnds) {
  struct Case {
    const char* name;
    bool vertical;
    float lo, hi;
    bool end;      // the end handle, else the start handle
    float reach;   // the farthest its serifs go from the handle, toward higher values
  };
  const Case cases[] = {
      {"lying start handle inside", false, 0.3f, 0.7f, false, 5.f},
      {"lying start handle at 0", false, 0.f, 0.7f, false, 9.f},
      {"lying end handle inside", false, 0.3f, 0.7f, true, -5.f},
      {"lying end handle at 1", false, 0.3f, 1.f, true, -9.f},
      {"upright start handle at 0", true, 0.f, 0.7f, false, 9.f},
      {"upright end handle inside", true, 0.3f, 0.7f, true, -5.f},
  };
  for (const Case& c : cases) {
    test::ControlHarness h;
    BindResolver resolver;
    h.ctx.frame.resolver = &resolver;
    h.tree.ensureProp(paths::parse("a/x"), PropType::Float);
    h.tree.ensureProp(paths::parse("rhythmbox/ch/0/out"), PropType::Float).signal = true;
    h.tree.bindAs(paths::parse("a/x"), PathId::fromText("rhythmbox/ch/0/out"), BindClass::Rhythm);
    h.tree.setBindRange(paths::parse("a/x"), c.lo, c.hi);
    const ImVec2 size = c.vertical ? ImVec2(40, 200) : ImVec2(200, 40);
    std::uint32_t light = 0;
    for (int i = 0; i < 2; ++i)
      h.frame([&](UiTree& ui) {
        ImGui::SetCursorScreenPos(ImVec2(20, 40));
        const BindState& bs = bindStateFor(h.ctx, ui, paths::parse("a/x"));
        bindRangeStrip(h.ctx, ui, paths::parse("a/x"), "##r", bs, size, "%.2f", nullptr, c.vertical);
        light = towardWhite(bs.color, 0.3f);
      });
    // Along the axis, in pixels toward higher values from the strip's low end.
    const float u = c.end ? c.hi : c.lo;
    const float g = std::clamp(u * 200.f, 1.1f, 198.9f);
    float far = 0.f;
    for (const ImVec2& v : verticesIn(light)) {
      const float along = c.vertical ? 240.f - v.y : v.x - 20.f;
      if (std::fabs(along - g) > 12.f) continue;  // the other handle
      if (std::fabs(along - g) > std::fabs(far)) far = along - g;
    }
    EXPECT_NEAR(far, c.reach, 1.f) << c.name;  // lines sit half a pixel off
  }
}

// An upright strip is narrower than its value text: the text is cut to fit
// 2 pixels inside each side. A lying strip of the same height shows it whole.
TEST(RangeStripText, AnUprightStripCutsItsValueTextToItsWidth) {
  for (bool vertical : {true, false}) {
    test::ControlHarness h;
    BindResolver resolver;
    h.ctx.frame.resolver = &resolver;
    h.tree.ensureProp(paths::parse("a/x"), PropType::Float);
    h.tree.ensureProp(paths::parse("rhythmbox/ch/0/out"), PropType::Float).signal = true;
    h.tree.findProp(paths::parse("rhythmbox/ch/0/out"))->fval = 0.123456f;
    h.tree.bindAs(paths::parse("a/x"), PathId::fromText("rhythmbox/ch/0/out"), BindClass::Rhythm);
    const ImVec2 size = vertical ? ImVec2(30, 200) : ImVec2(200, 30);
    for (int i = 0; i < 2; ++i)
      h.frame([&](UiTree& ui) {
        ImGui::SetCursorScreenPos(ImVec2(20, 40));
        const BindState& bs = bindStateFor(h.ctx, ui, paths::parse("a/x"));
        bindRangeStrip(h.ctx, ui, paths::parse("a/x"), "##r", bs, size, "%.6f", nullptr, vertical);
      });
    float lo = 1e9f, hi = -1e9f;
    for (const ImVec2& v : verticesIn(0xFFF5F4F4u))
      if (v.y >= 40.f && v.y <= 40.f + size.y) lo = std::min(lo, v.x), hi = std::max(hi, v.x);
    ASSERT_LT(lo, hi) << "the value text is drawn";
    if (vertical) {
      EXPECT_GE(lo, 20.f + 2.f - 0.5f);
      EXPECT_LE(hi, 50.f - 2.f + 0.5f);
    } else {
      EXPECT_GT(hi - lo, 30.f) << "0.123456 is wider than the upright strip";
    }
  }
}

}  // namespace
}  // namespace ovrak::ui
