#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "HistoryFixture.h"
#include "ovrak/EditClass.h"

using namespace ovrak;
using namespace ovrak::testing;

namespace {

// Deck 0: 2 layers, preview 3 (layer 2 with a mask); deck 1: 1 layer; deck 2
// in grid mode with 2 layers on each side. Stack 0 holds 3 effects, stack 3
// holds 7. Surface 0 has a set, surface 1 none. A show timeline 0 and a rig
// timeline 4 with timers, timer 0, cue 10.5, tripwires with one signal.
StateTree baseTree() {
  StateTree t;
  deck(t, 0, 2, 3);
  t.ensureNode(schema::generatorSlotPath(261));
  deck(t, 1, 1);
  deck(t, 2, 2, 2, 2);
  stack(t, 0, {"a", "b", "c"});
  stack(t, 3, {"a", "b", "c", "d", "e", "f", "g"});
  text(t, "surfaces/0/set", "Main");
  schema::declareSurfaceElement(t, P("surfaces/0/elements/0"));
  prop(t, "surfaces/0/elements/count", PropType::Int, 1);
  schema::declareSurfaceElement(t, P("surfaces/1/elements/0"));
  text(t, "surfaces/1/set", "");
  text(t, "led/rig", "");
  prop(t, "led/fixtures/count", PropType::Int, 0);
  prop(t, "led/fixtures/0/universe", PropType::Int, 0);
  text(t, "timelines/0/name", "");
  prop(t, "timelines/0/timer/length", PropType::Float, 4);
  prop(t, "timelines/rig/4/timer/length", PropType::Float, 4);
  text(t, "clocks/timers/0/name", "");
  prop(t, "cues/list/0/number", PropType::Int, 10500);
  prop(t, "cues/list/0/fade", PropType::Float, 1);
  t.ensureNode(P("cues/rig"));
  t.ensureNode(P("cues/tripwires"));
  prop(t, "audio/level", PropType::Float, 0).signal = true;
  prop(t, "audio/gain", PropType::Float, 0);
  prop(t, "fx/wobble", PropType::Float, 0).transient = true;
  return t;
}

struct Case {
  Case(std::string n, UiEdit e, std::int32_t k, std::string r, bool s = false, std::string g = {},
       std::function<void(StateTree&)> f = {})
      : name(std::move(n)), edit(std::move(e)), kind(k), root(std::move(r)), settle(s), guard(std::move(g)),
        setup(std::move(f)) {}
  std::string name;
  UiEdit edit;
  std::int32_t kind;
  std::string root;  // root text, or the roots joined by ", "
  bool settle = false;
  std::string guard;
  std::function<void(StateTree&)> setup;
};

std::string rootsText(const EditScope& s) {
  if (s.kind != EditScope::subtrees) return paths::toText(s.root);
  std::string out;
  for (const Path& p : s.roots) out += (out.empty() ? "" : ", ") + paths::toText(p);
  return out;
}

TEST(EditClass, ClassifiesByRules) {
  const auto layerCmd = [](const char* cmd, float d, float slot, float bank) {
    return fireEdit(std::string("compositor/commands/") + cmd,
                    {arg("compositor/commands/layerDeck", d), arg("compositor/commands/layerSlot", slot),
                     arg("compositor/commands/layerBank", bank)});
  };
  const auto move = [](float s, float f, float n, float s2, float p, float insert) {
    return fireEdit("effects/commands/effectMove",
                    {arg("effects/commands/effectStack", s), arg("effects/commands/effectFrom", f),
                     arg("effects/commands/effectCount", n), arg("effects/commands/effectToStack", s2),
                     arg("effects/commands/effectToPos", p), arg("effects/commands/effectInsert", insert)});
  };
  const auto rig = [](StateTree& t) { t.setText(P("led/rig"), "Club"); };
  const std::vector<Case> cases = {
      {"layerRemove of one of two", layerCmd("layerRemove", 0, 1, 0), EditScope::layerRemoval,
       "compositor/decks/0/layers/1"},
      {"layerRemove of the only layer", layerCmd("layerRemove", 1, 0, 0), EditScope::none, ""},
      {"layerRemove of an empty slot", layerCmd("layerRemove", 0, 5, 0), EditScope::none, ""},
      {"layerAdd on the preview side", layerCmd("layerAdd", 0, 0, 1), EditScope::subtree, "compositor/decks/0/preview"},
      {"layerAdd on a grid deck uses the main side", layerCmd("layerAdd", 2, 0, 1), EditScope::subtree,
       "compositor/decks/2"},
      {"layerAdd on a deck above 7", layerCmd("layerAdd", 8, 0, 0), EditScope::none, ""},
      {"layerShift", fireEdit("compositor/commands/layerShift",
                              {arg("compositor/commands/layerDeck", 0), arg("compositor/commands/layerSlot", 0),
                               arg("compositor/commands/layerTo", 1)}),
       EditScope::reorder, ""},
      {"slotClear below 256 takes the bank",
       fireEdit("compositor/commands/slotClear",
                {arg("compositor/commands/clearSlot", 5), arg("compositor/commands/layerBank", 1)}),
       EditScope::subtree, "compositor/decks/0/preview/layers/2/mask"},
      {"slotClear above 255 ignores the bank",
       fireEdit("compositor/commands/slotClear",
                {arg("compositor/commands/clearSlot", 300), arg("compositor/commands/layerBank", 1)}),
       EditScope::subtree, "compositor/decks/1/preview/layers/6/content",
       false, "", [](StateTree& t) { t.ensureNode(schema::generatorSlotPath(300)); }},
      {"slotClear of a missing slot", fireEdit("compositor/commands/slotClear", {arg("compositor/commands/clearSlot", 40)}),
       EditScope::none, ""},
      {"effectSlotAdd", fireEdit("effects/commands/effectSlotAdd", {arg("effects/commands/effectStack", 3)}),
       EditScope::subtree, "compositor/decks/0/layers/1/content/effects"},
      {"effectMove onto itself", move(0, 2, 1, 0, 2, 0), EditScope::none, ""},
      {"effectMove within a stack", move(0, 0, 1, 0, 2, 0), EditScope::reorder, ""},
      {"effectMove past the end of its stack", move(0, 1, 1, 0, 3, 0), EditScope::none, ""},
      {"effectMove inserting into a full stack", move(0, 0, 2, 3, 1, 1), EditScope::none, ""},
      {"effectMove overwriting without insert", move(0, 0, 2, 3, 1, 0), EditScope::reorder, ""},
      {"effectCopy is no rule's", fireEdit("effects/commands/effectCopy", {arg("effects/commands/effectStack", 0)}),
       EditScope::none, ""},
      {"surface command without a set", fireEdit("surfaces/commands/surfaceClear", {arg("surfaces/commands/surfaceSlot", 1)}),
       EditScope::none, ""},
      {"surface command", fireEdit("surfaces/commands/surfaceElementAdd", {arg("surfaces/commands/surfaceSlot", 0)}),
       EditScope::subtree, "surfaces/0", true, "surfaces/0/set"},
      {"LED command without a rig", fireEdit("led/commands/ledFixtureAdd", {}), EditScope::none, ""},
      {"LED command", fireEdit("led/commands/ledFixtureAdd", {}), EditScope::subtrees,
       "led/fixtures, led/chains, led/controllers, led/groups, led/defs", true, "led/rig", rig},
      {"timerAdd", fireEdit("clocks/commands/timerAdd", {}), EditScope::subtree, "clocks/timers", true},
      {"timerRemove of a missing timer", fireEdit("clocks/commands/timerRemove", {arg("clocks/commands/timer", 3)}),
       EditScope::none, ""},
      {"timerPromote of rig timeline 4", fireEdit("clocks/commands/timerPromote", {arg("clocks/commands/timeline", 20)}),
       EditScope::subtrees, "clocks/timers, timelines/rig/4", true},
      {"timerPromote of 24", fireEdit("clocks/commands/timerPromote", {arg("clocks/commands/timeline", 24)}),
       EditScope::none, ""},
      {"timelineSetSide", fireEdit("timelines/commands/timelineSetSide", {arg("timelines/commands/timeline", 0)}),
       EditScope::subtrees, "timelines, ui/timelines", true},
      {"timelineRemove on the rig",
       fireEdit("timelines/commands/timelineRemove",
                {arg("timelines/commands/timeline", 4), arg("timelines/commands/side", 1)}),
       EditScope::subtree, "timelines/rig", true},
      {"markerAdd", fireEdit("timelines/commands/markerAdd", {arg("timelines/commands/timeline", 0)}),
       EditScope::subtree, "timelines/0", true},
      {"cueSetSide", fireEdit("cues/commands/cueSetSide", {arg("cues/commands/cue", 10500), arg("cues/commands/side", 1)}),
       EditScope::subtrees, "cues/list, cues/rig"},
      {"cueSetSide to its own side", fireEdit("cues/commands/cueSetSide", {arg("cues/commands/cue", 10500)}),
       EditScope::none, ""},
      {"cueRemove", fireEdit("cues/commands/cueRemove", {arg("cues/commands/cue", 10500)}), EditScope::subtree,
       "cues/list"},
      {"cueRename", fireEdit("cues/commands/cueRename", {arg("cues/commands/cue", 10500)}), EditScope::subtree,
       "cues/list/0"},
      {"cueRename of no cue", fireEdit("cues/commands/cueRename", {arg("cues/commands/cue", 3000)}), EditScope::none, ""},
      {"tripwireAdd of a signal", fireEdit("cues/commands/tripwireAdd", {textArg("cues/commands/signal", "audio/level")}),
       EditScope::subtree, "cues/tripwires"},
      {"tripwireAdd of a plain property",
       fireEdit("cues/commands/tripwireAdd", {textArg("cues/commands/signal", "audio/gain")}), EditScope::none, ""},
      {"tripwireAdd of an unknown key",
       fireEdit("cues/commands/tripwireAdd", {textArg("cues/commands/signal", "audio/neverInternedKey42")}),
       EditScope::none, ""},
      {"tripwireAdd with all 32 taken",
       fireEdit("cues/commands/tripwireAdd", {textArg("cues/commands/signal", "audio/level")}), EditScope::none, "",
       false, "", [](StateTree& t) {
         for (int i = 0; i < 32; ++i) t.ensureNode(P("cues/tripwires/" + std::to_string(i)));
       }},
      {"contentSwap", fireEdit("compositor/commands/contentSwap",
                               {arg("compositor/commands/contentSwapA", 0), arg("compositor/commands/contentSwapB", 1)}),
       EditScope::reorder, ""},
      {"contentSwap across banks",
       fireEdit("compositor/commands/contentSwap",
                {arg("compositor/commands/contentSwapA", 0), arg("compositor/commands/contentSwapB", 128)}),
       EditScope::none, ""},
      {"contentSwap on a grid deck",
       fireEdit("compositor/commands/contentSwap",
                {arg("compositor/commands/contentSwapA", 32), arg("compositor/commands/contentSwapB", 33)}),
       EditScope::none, ""},
      {"deck live", setFloatEdit("compositor/decks/0/live", 0), EditScope::none, "",
       false, "", [](StateTree& t) { prop(t, "compositor/decks/0/cardSelect", PropType::Int); }},
      {"deck cardSelect", setFloatEdit("compositor/decks/0/cardSelect", 1), EditScope::none, "",
       false, "", [](StateTree& t) { prop(t, "compositor/decks/0/cardSelect", PropType::Int); }},
      {"deck opacity", setFloatEdit("compositor/decks/0/opacity", 0.5f), EditScope::value, ""},
      {"generator plugin by text", setTextEdit("compositor/decks/0/layers/0/content/plugin", "blur"),
       EditScope::subtree, "compositor/decks/0/layers/0/content"},
      {"generator plugin bound", kindEdit(UiEditKind::bind, "compositor/decks/0/layers/0/content/plugin", "a/b"),
       EditScope::value, ""},
      {"effect plugin by text", setTextEdit("compositor/decks/0/layers/0/content/effects/slots/1/plugin", "glow"),
       EditScope::subtree, "compositor/decks/0/layers/0/content/effects/slots/1"},
      {"transient property", setFloatEdit("fx/wobble", 1), EditScope::none, ""},
      {"missing property", setFloatEdit("compositor/decks/0/nothingHere", 1), EditScope::none, ""},
      {"surface element without a set", setFloatEdit("surfaces/1/elements/0/x", 0.5f), EditScope::none, ""},
      {"surface element", setFloatEdit("surfaces/0/elements/0/x", 0.5f), EditScope::value, "", false,
       "surfaces/0/set"},
      {"surface element count", setFloatEdit("surfaces/0/elements/count", 2), EditScope::subtree, "surfaces/0", true,
       "surfaces/0/set"},
      {"LED property without a rig", setFloatEdit("led/fixtures/0/universe", 2), EditScope::none, ""},
      {"LED count", setFloatEdit("led/fixtures/count", 2), EditScope::subtree, "led/fixtures", true, "led/rig", rig},
      {"LED property", setFloatEdit("led/fixtures/0/universe", 2), EditScope::value, "", false, "led/rig", rig},
      {"cue fade", setFloatEdit("cues/list/0/fade", 2), EditScope::value, ""},
      {"cue number", setFloatEdit("cues/list/0/number", 2000), EditScope::none, ""},
      {"timeline timer length", setFloatEdit("timelines/0/timer/length", 8), EditScope::value, ""},
      {"timer name", setTextEdit("clocks/timers/0/name", "Intro"), EditScope::value, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    StateTree tree = baseTree();
    if (c.setup) c.setup(tree);
    const std::uint64_t version = tree.version;
    const EditScope s = classifyEdit(tree, c.edit);
    EXPECT_EQ(s.kind, c.kind);
    EXPECT_EQ(rootsText(s), c.root);
    EXPECT_EQ(s.settleAfterLogic, c.settle);
    EXPECT_EQ(paths::toText(s.guard), c.guard);
    EXPECT_EQ(tree.version, version);  // reads only
  }
}

TEST(EditClass, ArgumentsPreferTheEditThenTheTree) {
  StateTree tree;
  prop(tree, "x/commands/n", PropType::Float, 2.5f);
  text(tree, "x/commands/t", "tree");
  UiEdit e = fireEdit("x/commands/go", {});
  EXPECT_EQ(editArgInt(tree, e, P("x/commands/n")), 3);  // halves away from zero
  EXPECT_FLOAT_EQ(editArgFloat(tree, e, P("x/commands/none")), 0.f);
  e.args = {arg("x/commands/n", -1.5f), arg("x/commands/n", 4.f), textArg("x/commands/n", "7")};
  EXPECT_EQ(editArgInt(tree, e, P("x/commands/n")), 4);  // the last non-text one
  e.args = {arg("x/commands/n", -1.5f)};
  EXPECT_EQ(editArgInt(tree, e, P("x/commands/n")), -2);
  EXPECT_EQ(editArgText(tree, e, P("x/commands/t")), "tree");
  e.args = {textArg("x/commands/t", "edit")};
  EXPECT_EQ(editArgText(tree, e, P("x/commands/t")), "edit");
  e.args.push_back(textArg("x/commands/t", ""));  // the last one is empty: the tree's text
  EXPECT_EQ(editArgText(tree, e, P("x/commands/t")), "tree");
}

TEST(EditClass, PathHelpers) {
  EXPECT_EQ(paths::toText(effectCommandPath("effectInsert")), "effects/commands/effectInsert");
  EXPECT_TRUE(effectCommandPath("effectNothing").empty());
  EXPECT_EQ(&effectCommandPath("effectMove"), &effectCommandPath("effectMove"));
  EXPECT_EQ(cueCommandOf(P("cues/commands/cueRenumber")), "cueRenumber");
  EXPECT_EQ(cueCommandOf(P("cues/commands/cueSetSide")), "");
  EXPECT_EQ(tripwireCommandOf(P("cues/commands/tripwireArm")), "tripwireArm");
  EXPECT_EQ(ledCommandOf(P("led/commands/ledImportResolume")), "ledImportResolume");
  EXPECT_EQ(ledCommandOf(P("led/commands/ledImportResolume/x")), "");
  KeyId k = 0;
  EXPECT_EQ(timerOfPath(P("clocks/timers/15/unit"), &k), 15);
  EXPECT_EQ(keys::nameOf(k), "unit");
  EXPECT_EQ(timerOfPath(P("clocks/timers/16/unit")), -1);
  EXPECT_EQ(surfaceOfPath(P("surfaces/7/set")), 7);
  EXPECT_EQ(surfaceOfPath(P("surfaces/8/set")), -1);
  int s = -1, el = -1;
  EXPECT_TRUE(surfaceElementOfPath(P("surfaces/2/elements/255/x"), s, el));
  EXPECT_EQ(s, 2);
  EXPECT_EQ(el, 255);
  EXPECT_FALSE(surfaceElementOfPath(P("surfaces/2/elements/256/x"), s, el));
  EXPECT_TRUE(isLedPath(P("led/defs/0")));
  EXPECT_FALSE(isLedPath(P("led/rig/0")));
  EXPECT_EQ(generatorSlotOfProp(P("compositor/decks/1/preview/layers/3/mask/plugin")), (128 + 16 + 3) * 2 + 1);
  EXPECT_EQ(generatorSlotOfProp(P("compositor/decks/1/layers/3/content/effects")), -1);
  EXPECT_EQ(generatorSlotOfProp(P("compositor/decks/1/layers/3/content/params/x")), -1);
}

}  // namespace
