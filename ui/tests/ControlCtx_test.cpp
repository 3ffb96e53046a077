#include <gtest/gtest.h>
#include <imgui.h>
#include <imgui_internal.h>

#include <functional>
#include <string>
#include <vector>

#include "ControlHarness.h"
#include "ovrak/Entities.h"
#include "ovrak/Keys.h"
#include "ovrak/ui/ControlCtx.h"
#include "ovrak/ui/MapMode.h"

namespace ovrak::ui {
namespace {

Path ctxP(std::string_view text) { return paths::parse(text); }
PathId ctxId(std::string_view text) { return PathId::fromText(text); }

class ControlCtxTest : public ::testing::Test {
 protected:
  Property& floatProp(std::string_view path, float v) {
    Property& p = h.tree.ensureProp(ctxP(path), PropType::Float);
    p.fval = v;
    return p;
  }
  Property& signal(std::string_view path, float v) {
    Property& p = floatProp(path, v);
    p.signal = true;
    return p;
  }
  BindState state(std::string_view path) {
    UiTree ui(h.tree, h.outbox);
    return bindStateFor(h.ctx, ui, ctxP(path));
  }
  test::ControlHarness h;
  BindResolver resolver;
};

TEST_F(ControlCtxTest, MissingAndUnboundProps) {
  const BindState missing = state("a/none");
  EXPECT_FALSE(missing.driven);
  EXPECT_EQ(missing.value, 0.f);
  floatProp("a/x", 0.25f);
  const BindState plain = state("a/x");
  EXPECT_FALSE(plain.driven);
  EXPECT_EQ(plain.value, 0.25f);
  EXPECT_EQ(plain.color, 0u);
}

TEST_F(ControlCtxTest, ATwinsBindMakesTheControlDrivenViaThatAddress) {
  floatProp("a/x", 0.1f);
  floatProp("twin/unbound", 0.f);
  floatProp("twin/bound", 0.f);
  floatProp("twin/second", 0.f);
  signal("rhythmbox/ch/0/out", 0.7f);
  h.tree.bindAs(ctxP("twin/bound"), ctxId("rhythmbox/ch/0/out"), BindClass::Rhythm);
  h.tree.bindAs(ctxP("twin/second"), ctxId("rhythmbox/ch/0/out"), BindClass::Rhythm);
  h.ctx.frame.addresses = [](const Path& p, bool) {
    return std::vector<ControlAddress>{{p, "", false},
                                       {ctxP("twin/missing"), "", false},
                                       {ctxP("twin/unbound"), "", false},
                                       {ctxP("twin/bound"), "", true},
                                       {ctxP("twin/second"), "", false}};
  };
  h.ctx.frame.resolver = &resolver;
  const BindState st = state("a/x");
  EXPECT_TRUE(st.driven);
  EXPECT_TRUE(st.viaAddress);
  EXPECT_EQ(paths::toText(st.path), "twin/bound");
  ASSERT_EQ(st.entries.size(), 1u);
  EXPECT_EQ(st.entries[0].name, "R01");
  EXPECT_TRUE(st.hasValue);
  EXPECT_FLOAT_EQ(st.value, 0.7f);
  EXPECT_TRUE(st.entries[0].active);
  EXPECT_EQ(st.label, "R01");
}

TEST_F(ControlCtxTest, HardBindHidesTheOthers) {
  floatProp("a/x", 0.f);
  floatProp("src/value", 0.4f);
  signal("rhythmbox/ch/0/out", 0.7f);
  h.tree.bindAs(ctxP("a/x"), ctxId("rhythmbox/ch/0/out"), BindClass::Rhythm);
  h.tree.bindAs(ctxP("a/x"), ctxId("src/value"), BindClass::Hard);
  h.ctx.frame.resolver = &resolver;
  const BindState st = state("a/x");
  EXPECT_TRUE(st.hard);
  ASSERT_EQ(st.entries.size(), 1u);
  EXPECT_EQ(st.entries[0].bindClass, BindClass::Hard);
}

TEST_F(ControlCtxTest, RhythmChannelPastTheCountKeepsItsColourDimmed) {
  floatProp("a/x", 0.f);
  signal("rhythmbox/ch/0/out", 0.f);
  signal("rhythmbox/ch/1/out", 0.f);
  floatProp("rhythmbox/count", 1.f);
  h.tree.bindAs(ctxP("a/x"), ctxId("rhythmbox/ch/1/out"), BindClass::Rhythm);
  h.ctx.frame.resolver = &resolver;
  const BindState st = state("a/x");
  ASSERT_EQ(st.entries.size(), 1u);
  EXPECT_TRUE(st.entries[0].pastCount);
  EXPECT_FALSE(st.entries[0].missing);
  EXPECT_EQ(st.entries[0].color, (bindColor(ctxId("rhythmbox/ch/1/out")) & 0x00FFFFFFu) | 0x46000000u);
}

TEST_F(ControlCtxTest, UnusableSourcesAreMissingAndRed) {
  floatProp("a/x", 0.f);
  floatProp("b/x", 0.f);
  h.tree.ensureProp(ctxP("src/label"), PropType::Text);
  floatProp("src/plain", 0.3f);  // not a signal
  h.tree.bindAs(ctxP("a/x"), ctxId("src/label"), BindClass::Value);
  h.tree.bindAs(ctxP("b/x"), ctxId("src/plain"), BindClass::Midi);
  for (const char* path : {"a/x", "b/x"}) {
    const BindState st = state(path);  // no resolver: broken with the stored value
    ASSERT_EQ(st.entries.size(), 1u) << path;
    EXPECT_TRUE(st.entries[0].missing) << path;
    EXPECT_EQ(st.entries[0].color, kBrokenBindColor);
    EXPECT_TRUE(st.broken);
    EXPECT_EQ(st.color, kBrokenBindColor);
  }
}

// Entries are named as the chips show them: an entity kind's signal by the
// kind's label and number, other sources by their own rule, also after the
// control is bound to another source.
TEST_F(ControlCtxTest, EntriesNameEntitySignalsByTheirKind) {
  FeatureSpec kind;
  kind.id = kind.stateKey = "hueclock";
  kind.prefix = "H";
  kind.title = "Hue";
  kind.bindClass = 6;
  EntityRegistry reg;
  reg.specs = {kind};
  h.ctx.frame.entities = &reg;
  h.ctx.frame.resolver = &resolver;
  floatProp("a/x", 0.f);
  signal("hueclock/level/out", 0.5f);
  signal("hueclock/band/out", 0.5f);
  signal("rhythmbox/ch/0/out", 0.5f);
  h.tree.findNode(ctxP("hueclock"))->numberSignals(ctxId("hueclock"));
  struct Case {
    const char* source;
    BindClass cls;
    const char* name;
  };
  const Case cases[] = {
      {"hueclock/level/out", BindClass(6), "Hue01"},
      {"hueclock/band/out", BindClass(6), "Hue02"},
      {"rhythmbox/ch/0/out", BindClass::Rhythm, "R01"},
  };
  for (const Case& c : cases) {
    h.tree.unbindAll(ctxP("a/x"));
    h.tree.bindAs(ctxP("a/x"), ctxId(c.source), c.cls);
    const BindState st = state("a/x");
    ASSERT_EQ(st.entries.size(), 1u) << c.source;
    EXPECT_EQ(st.entries[0].name, c.name) << c.source;
  }
}

// The state read again after an edit between frames: a control found
// unbound once must not keep answering from that first look.
TEST_F(ControlCtxTest, EditsBetweenReadsShowInTheNextRead) {
  struct Case {
    const char* name;
    std::function<void(StateTree&)> edit;
    bool driven, viaAddress;
    float value;
  };
  const PathId src = ctxId("rhythmbox/ch/0/out");
  const Case cases[] = {
      {"nothing", [](StateTree&) {}, false, false, 0.1f},
      {"value written in place", [](StateTree& t) { t.findProp(ctxP("a/x"))->fval = 0.3f; }, false, false, 0.3f},
      {"own bind", [&](StateTree& t) { t.bindAs(ctxP("a/x"), src, BindClass::Rhythm); }, true, false, 0.7f},
      {"own bind written in place",
       [&](StateTree& t) { t.findProp(ctxP("a/x"))->binds[int(BindClass::Rhythm)] = src; }, true, false, 0.7f},
      {"twin bind", [&](StateTree& t) { t.bindAs(ctxP("twin/x"), src, BindClass::Rhythm); }, true, true, 0.7f},
      {"removed without a stamp", [](StateTree& t) { t.root.removeKey(ctxP("a/x")); }, false, false, 0.f},
      {"sibling first", [](StateTree& t) {
         StateNode& a = *t.findNode(ctxP("a"));
         a.props.insert(a.props.begin(), {keys::intern("w"), Property(PropType::Float)});
         a.props.front().second.fval = 0.9f;
         auto& kids = t.root.children;
         kids.insert(kids.begin(), {keys::intern("aa"), StateNode{}});
       }, false, false, 0.1f},
  };
  h.ctx.frame.addresses = [](const Path& p, bool) {
    return std::vector<ControlAddress>{{p, "", false}, {ctxP("twin/x"), "", true}};
  };
  h.ctx.frame.resolver = &resolver;
  for (const Case& c : cases) {
    h.tree = StateTree{};
    h.ctx.dropBindSlots();
    floatProp("a/x", 0.1f);
    floatProp("twin/x", 0.f);
    signal("rhythmbox/ch/0/out", 0.7f);
    for (int i = 0; i < 2; ++i) EXPECT_FALSE(state("a/x").driven) << c.name;
    c.edit(h.tree);
    const BindState st = state("a/x");
    EXPECT_EQ(st.driven, c.driven) << c.name;
    EXPECT_EQ(st.viaAddress, c.viaAddress) << c.name;
    EXPECT_FLOAT_EQ(st.value, c.value) << c.name;
  }
  // The same path in another tree at the same version reads that tree.
  h.tree = StateTree{};
  floatProp("a/x", 0.1f);
  floatProp("twin/x", 0.f);
  signal("rhythmbox/ch/0/out", 0.7f);
  EXPECT_FALSE(state("a/x").driven);
  StateTree other = h.tree;
  other.findProp(ctxP("twin/x"))->binds[int(BindClass::Rhythm)] = src;
  UiTree otherUi(other, h.outbox);
  const BindState& st = bindStateFor(h.ctx, otherUi, ctxP("a/x"));
  EXPECT_TRUE(st.driven);
  EXPECT_TRUE(st.viaAddress);
  EXPECT_FLOAT_EQ(st.value, 0.7f);
}

// What the remembered lookups answer after an edit between frames: always
// what a walk of the tree answers, stamped edit or not.
TEST_F(ControlCtxTest, RememberedLookupsFollowEditsBetweenFrames) {
  struct Case {
    const char* name;
    std::function<void(StateTree&)> edit;
  };
  const PathId src = ctxId("rhythmbox/ch/0/out");
  const Case cases[] = {
      {"nothing", [](StateTree&) {}},
      {"value written", [](StateTree& t) { t.setFloat(ctxP("deck/slots/1/opacity"), 0.4f); }},
      {"bind added", [&](StateTree& t) { t.bindAs(ctxP("deck/slots/1/opacity"), src, BindClass::Rhythm); }},
      {"bind removed",
       [&](StateTree& t) {
         t.bindAs(ctxP("deck/slots/1/opacity"), src, BindClass::Rhythm);
         t.unbind(ctxP("deck/slots/1/opacity"), BindClass::Rhythm);
       }},
      {"slot moved", [](StateTree& t) { t.swapNodes(ctxP("deck/slots/0"), ctxP("deck/slots/1")); }},
      {"slot moved without a stamp",
       [](StateTree& t) {
         auto& kids = t.findNode(ctxP("deck/slots"))->children;
         std::swap(kids[0], kids[1]);
       }},
      {"layer removed", [](StateTree& t) { t.trimChildren(ctxP("deck/slots"), 1, false); }},
      {"layer removed without a stamp", [](StateTree& t) { t.root.removeKey(ctxP("deck/slots/1")); }},
      {"key added before", [](StateTree& t) {
         StateNode& slot = *t.findNode(ctxP("deck/slots/1"));
         slot.props.insert(slot.props.begin(), {keys::intern("hue"), Property(PropType::Float)});
       }},
      {"tree assigned over", [](StateTree& t) {
         StateTree other;
         other.ensureProp(ctxP("deck/slots/1/opacity"), PropType::Float).fval = 0.6f;
         other.version = t.version;
         t = other;
       }},
  };
  static const Path prop = ctxP("deck/slots/1/opacity");
  static const Path node = ctxP("deck/slots/1");
  h.ctx.frame.resolver = &resolver;
  for (const Case& c : cases) {
    h.tree = StateTree{};
    h.ctx.dropBindSlots();
    floatProp("deck/slots/0/opacity", 0.2f);
    floatProp("deck/slots/1/blendMode", 0.f);
    floatProp("deck/slots/1/opacity", 0.1f);
    signal("rhythmbox/ch/0/out", 0.7f);
    for (int frame = 0; frame < 2; ++frame) {
      EXPECT_EQ(trailProp(h.tree, prop), h.tree.findProp(prop)) << c.name;
      EXPECT_EQ(trailNode(h.tree, node), h.tree.findNode(node)) << c.name;
      EXPECT_EQ(state("deck/slots/1/opacity").own, h.tree.findProp(prop)) << c.name;
    }
    c.edit(h.tree);
    const Property* want = h.tree.findProp(prop);
    EXPECT_EQ(trailProp(h.tree, prop), want) << c.name;
    EXPECT_EQ(trailNode(h.tree, node), h.tree.findNode(node)) << c.name;
    UiTree ui(h.tree, h.outbox);
    const BindState& st = bindStateFor(h.ctx, ui, prop);
    EXPECT_EQ(st.own, want) << c.name;
    EXPECT_FLOAT_EQ(st.value, want ? (st.driven ? 0.7f : want->fval) : 0.f) << c.name;
    const bool bound = want && want->binds[int(BindClass::Rhythm)];
    EXPECT_EQ(st.driven, bound) << c.name;
    EXPECT_EQ(h.ctx.unboundProp(h.tree, prop), bound ? nullptr : want) << c.name;
  }
}

// A control with no property reads as missing until one appears.
TEST_F(ControlCtxTest, AMissingControlShowsThePropertyOnceAdded) {
  static const Path p = ctxP("a/later");
  for (int frame = 0; frame < 2; ++frame) {
    EXPECT_EQ(state("a/later").own, nullptr);
    EXPECT_EQ(h.ctx.unboundProp(h.tree, p), nullptr);
    EXPECT_EQ(trailProp(h.tree, p), nullptr);
    EXPECT_TRUE(h.ctx.knownMissing(h.tree, p));
  }
  Property& added = floatProp("a/later", 0.4f);
  EXPECT_FALSE(h.ctx.knownMissing(h.tree, p)) << "an added property is looked for again";
  EXPECT_EQ(state("a/later").own, &added);
  EXPECT_FLOAT_EQ(state("a/later").value, 0.4f);
  EXPECT_EQ(h.ctx.unboundProp(h.tree, p), &added);
  EXPECT_EQ(trailProp(h.tree, p), &added);
  EXPECT_FALSE(h.ctx.knownMissing(h.tree, p));
}

// A miss is trusted only while nothing could have added the property: a
// tree assigned over at the same version holds it again.
TEST_F(ControlCtxTest, AMissOutlivesNoTreeAssignedOverIt) {
  static const Path p = ctxP("a/later");
  floatProp("a/other", 0.f);
  EXPECT_EQ(h.ctx.unboundProp(h.tree, p), nullptr);
  ASSERT_TRUE(h.ctx.knownMissing(h.tree, p));
  StateTree other;
  other.ensureProp(p, PropType::Float).fval = 0.3f;
  other.version = h.tree.version;
  h.tree = other;
  EXPECT_FALSE(h.ctx.knownMissing(h.tree, p));
  EXPECT_EQ(h.ctx.unboundProp(h.tree, p), h.tree.findProp(p));
}

// A control's bind dots follow binds added and removed between frames, at
// its own path or at another address.
TEST_F(ControlCtxTest, BindDotsFollowBindsBetweenFrames) {
  floatProp("a/x", 0.1f);
  floatProp("twin/x", 0.f);
  signal("rhythmbox/ch/0/out", 0.7f);
  h.ctx.frame.addresses = [](const Path& p, bool) {
    return std::vector<ControlAddress>{{p, "", false}, {ctxP("twin/x"), "", true}};
  };
  h.ctx.frame.resolver = &resolver;
  const auto vertices = [&] {
    int n = 0;
    h.frame([&](UiTree& ui) {
      ImGui::Button("##ctl", ImVec2(60.f, 24.f));
      bindStateFor(h.ctx, ui, ctxP("a/x"));
      mapOverlay(h.ctx, ui, ctxP("a/x"));
      n = ImGui::GetWindowDrawList()->VtxBuffer.Size;
    });
    return n;
  };
  const int none = vertices();
  EXPECT_EQ(vertices(), none);
  const PathId src = ctxId("rhythmbox/ch/0/out");
  for (const char* at : {"a/x", "twin/x"}) {
    h.tree.bindAs(ctxP(at), src, BindClass::Rhythm);
    EXPECT_GT(vertices(), none) << at;
    h.tree.unbind(ctxP(at), BindClass::Rhythm);
    EXPECT_EQ(vertices(), none) << at;
  }
  // A bind written into the property without a version step shows too.
  h.tree.findProp(ctxP("a/x"))->binds[int(BindClass::Rhythm)] = src;
  EXPECT_GT(vertices(), none);
}

TEST(ControlSources, NamesAndRecognisers) {
  struct Case {
    const char* source;
    const char* name;
    int rhythm, modulator, macro;
  };
  const Case cases[] = {
      {"modulators/slots/2/out", "Mod", -1, 2, -1},
      {"rhythmbox/ch/2/out", "R03", 2, -1, -1},
      {"compositor/decks/0/layers/0/content/macros/0/out", "\xC2\xB5" "1", -1, -1, 0},
      {"rhythmbox/ch/2/value", "value", -1, -1, -1},
      {"rhythmbox/ch/2/out/x", "x", -1, -1, -1},
      {"rhythmbox/ch/x2/out", "out", -1, -1, -1},
  };
  for (const Case& c : cases) {
    const PathId id = ctxId(c.source);
    EXPECT_EQ(bindSourceName(id, nullptr), c.name) << c.source;
    EXPECT_EQ(rhythmChannelOf(id), c.rhythm) << c.source;
    EXPECT_EQ(modulatorSlotOf(id), c.modulator) << c.source;
    EXPECT_EQ(macroIndexOf(id), c.macro) << c.source;
  }
  EXPECT_EQ(mapIdOfSource(ctxId("protocols/midi/maps/m12/out"), keys::intern("midi")), "m12");
  EXPECT_EQ(mapIdOfSource(ctxId("protocols/midi/maps/m12/out"), keys::intern("osc")), "");
  EXPECT_EQ(bindColor(ctxId("modulators/slots/0/out")), 0xFFC8DC50u);
  EXPECT_EQ(bindColor(ctxId("some/signal")), 0xFFFFBE78u);
}

TEST(ControlSources, OwnerNamesAndChannelCount) {
  StateTree tree;
  EXPECT_EQ(rhythmChannelCount(tree), 0);
  tree.ensureProp(paths::parse("rhythmbox/ch/0/out"), PropType::Float);
  tree.ensureProp(paths::parse("rhythmbox/ch/1/out"), PropType::Float);
  EXPECT_EQ(rhythmChannelCount(tree), 2);
  tree.ensureProp(paths::parse("rhythmbox/count"), PropType::Float).fval = 9.f;
  EXPECT_EQ(rhythmChannelCount(tree), 2);  // limited to the channel nodes
  tree.ensureProp(paths::parse("rhythmbox/count"), PropType::Float).fval = 0.6f;
  EXPECT_EQ(rhythmChannelCount(tree), 1);

  tree.ensureProp(paths::parse("lfo/3/name"), PropType::Text).sval = "Wobble";
  tree.ensureProp(paths::parse("group/name"), PropType::Text).sval = "Group";
  EXPECT_EQ(sourceOwnerName(tree, ctxId("lfo/3/out")), "Wobble");
  EXPECT_EQ(sourceOwnerName(tree, ctxId("group/sig/out")), "Group");  // "sig" is named: one level up
  EXPECT_EQ(sourceOwnerName(tree, ctxId("group/7/out")), "");         // a number: no climbing
  EXPECT_EQ(sourceOwnerName(tree, ctxId("out")), "");
}

TEST(ControlSources, PathHashAndTowardWhite) {
  EXPECT_EQ(pathHash(Path{}), 0x811C9DC5u);
  const Path a = paths::parse("a/b"), b = paths::parse("b/a");
  EXPECT_NE(pathHash(a), pathHash(b));
  EXPECT_EQ(towardWhite(0x80000000u, 1.f), 0x80FFFFFFu);
  EXPECT_EQ(towardWhite(0xFF000000u, 0.5f), 0xFF808080u);
  EXPECT_EQ(towardWhite(0xFF123456u, 0.f), 0xFF123456u);
}

TEST(ValueFlash, RisesFlashPeaksHoldAndFallsNever) {
  ValueFlash f;
  const std::uint32_t k = 7;
  const double dt = 1.0 / 60.0;
  EXPECT_EQ(f.update(k, 0.2f, 0.0, 1), 0.f);        // first draw sets the peak
  EXPECT_GT(f.update(k, 0.5f, dt, 2), 0.99f);       // rise: a new flash
  const double start = dt;
  f.update(k, 0.3f, 2 * dt, 3);                     // falls
  const float before = f.update(k, 0.4f, 3 * dt, 4);  // below the peak inside the flash: no restart
  EXPECT_NEAR(before, 1.0 - (3 * dt - start) / 0.2, 1e-4);
  EXPECT_GT(f.update(k, 0.6f, 4 * dt, 5), 0.99f);   // above the peak: restarts
  EXPECT_EQ(f.strength(k, 4 * dt + 0.2), 0.f);

  ValueFlash g;
  g.update(k, 0.9f, 0.0, 1);
  EXPECT_EQ(g.update(k, 0.5f, dt, 2), 0.f);  // only falling
  EXPECT_EQ(g.update(k, 0.1f, 2 * dt, 3), 0.f);
  g.update(k, 0.1f, 10.0, 100);
  EXPECT_EQ(g.update(k, 1.0f, 10.0 + dt, 102), 0.f);  // not drawn last frame: no flash on return
}

// A button at the top left stands in for a slider; the reset gesture runs after it.
class ResetGestureTest : public ::testing::Test {
 protected:
  bool step(float x, float y, bool down, bool ctrl = false, bool draw = true) {
    h.mouse(x, y, down);
    ImGui::GetIO().KeyCtrl = ctrl;
    bool fired = false;
    h.frame([&](UiTree&) {
      if (!draw) return;
      ImGui::SetCursorScreenPos(ImVec2(20, 40));
      ImGui::Button("##slider", ImVec2(200, 20));
      fired = h.ctx.resetGesture(ImGui::GetItemID(), true, &holding);
    });
    return fired;
  }
  int click(float x, float y, bool ctrl = false) {
    int fired = step(x, y, true, ctrl);
    fired += step(x, y, false, ctrl);
    return fired;
  }
  test::ControlHarness h;
  bool holding = false;
};

TEST_F(ResetGestureTest, DoubleClickReleasedInPlaceResets) {
  step(50, 50, false);
  int fired = click(50, 50);
  fired += step(50, 50, true);
  EXPECT_EQ(fired, 0);
  EXPECT_TRUE(holding);
  EXPECT_TRUE(step(50, 50, false));
}

TEST_F(ResetGestureTest, DoubleClickThenDragDoesNotReset) {
  step(50, 50, false);
  click(50, 50);
  step(50, 50, true);
  int fired = step(80, 50, true);
  fired += step(80, 50, false);
  EXPECT_EQ(fired, 0);
  EXPECT_EQ(h.ctx.resetArmedId, 0u);
}

TEST_F(ResetGestureTest, CtrlDoubleClickDoesNotArm) {
  step(50, 50, false);
  click(50, 50, true);
  step(50, 50, true, true);
  EXPECT_EQ(h.ctx.resetArmedId, 0u);
  EXPECT_FALSE(step(50, 50, false, true));
}

TEST_F(ResetGestureTest, AnItemSkippedForAFrameDropsAStaleArming) {
  step(50, 50, false);
  click(50, 50);
  step(50, 50, true);
  ASSERT_NE(h.ctx.resetArmedId, 0u);
  step(50, 50, false, false, /*draw=*/false);
  EXPECT_FALSE(step(50, 50, false));
  EXPECT_EQ(h.ctx.resetArmedId, 0u);
}

}  // namespace
}  // namespace ovrak::ui
