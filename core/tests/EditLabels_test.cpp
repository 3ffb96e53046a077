#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "HistoryFixture.h"
#include "ovrak/EditClass.h"
#include "ovrak/EditLabels.h"

using namespace ovrak;
using namespace ovrak::testing;

namespace {

// Deck 0: 2 layers, preview 3 (layer 2 with a mask); deck 1: 1 layer.
// Stack 0 holds an unnamed effect, Edge Glow and one more; stack 3 is empty.
StateTree labelTree() {
  StateTree t;
  deck(t, 0, 2, 3);
  t.ensureNode(schema::generatorSlotPath(261));
  deck(t, 1, 1);
  stack(t, 0, {"", "ffgl-plugin-edge-glow.dll", "c"});
  stack(t, 3, {});
  stack(t, 776, {"x"});
  prop(t, "compositor/decks/0/layers/0/content/deck", PropType::Int, -1);
  prop(t, "compositor/decks/0/layers/0/content/params/Speed", PropType::Float, 0);
  prop(t, "compositor/decks/0/layers/0/content/effects/enabled", PropType::Bool, 1);
  prop(t, "effects/clipboard/count", PropType::Int, 0);
  text(t, "surfaces/0/set", "Main");
  schema::declareSurfaceElement(t, P("surfaces/0/elements/0"));
  text(t, "led/rig", "Club");
  prop(t, "led/fixtures/3/startUniverse", PropType::Int, 0);
  text(t, "timelines/0/name", "");
  prop(t, "timelines/0/markers/0/pos", PropType::Float, 0);
  prop(t, "timelines/1/length", PropType::Float, 0);
  text(t, "timelines/rig/4/name", "Intro");
  prop(t, "timelines/rig/4/timer/unit", PropType::Int, 0);
  text(t, "clocks/timers/1/name", "");
  prop(t, "clocks/timers/1/unit", PropType::Int, 0);
  prop(t, "cues/list/0/number", PropType::Int, 10500);
  prop(t, "cues/list/0/fade", PropType::Float, 1);
  prop(t, "cues/list/1/number", PropType::Int, 10000);
  t.ensureNode(P("cues/rig"));
  prop(t, "cues/tripwires/0/rearmSec", PropType::Float, 1);
  prop(t, "outputs/0/kind", PropType::Int, 0);
  prop(t, "outputs/1/mode", PropType::Int, 0);
  text(t, "outputs/1/name", "Stage");
  return t;
}

struct LabelCase {
  LabelCase(UiEdit e, std::string l, std::function<void(StateTree&)> f = {})
      : edit(std::move(e)), label(std::move(l)), setup(std::move(f)) {}
  UiEdit edit;
  std::string label;
  std::function<void(StateTree&)> setup;
};

TEST(EditLabels, WordsEachKindOfEdit) {
  const auto move = [](float s, float f, float n, float s2, float p) {
    return fireEdit("effects/commands/effectMove",
                    {arg("effects/commands/effectStack", s), arg("effects/commands/effectFrom", f),
                     arg("effects/commands/effectCount", n), arg("effects/commands/effectToStack", s2),
                     arg("effects/commands/effectToPos", p)});
  };
  const auto stackCmd = [](const char* name, float t, float n) {
    return fireEdit(std::string("effects/commands/") + name,
                    {arg("effects/commands/effectStack", t), arg("effects/commands/effectCount", n)});
  };
  const auto layerCmd = [](const char* cmd, float d, float slot, float to) {
    return fireEdit(std::string("compositor/commands/") + cmd,
                    {arg("compositor/commands/layerDeck", d), arg("compositor/commands/layerSlot", slot),
                     arg("compositor/commands/layerTo", to)});
  };
  const auto opacity = [](UiEditKind k, std::string_view source = {}) {
    return kindEdit(k, "compositor/decks/0/opacity", source);
  };
  const std::vector<LabelCase> cases = {
      {setFloatEdit("compositor/decks/0/layers/1/opacity", 0.5f), "set opacity · Deck 1 · Layer 2"},
      {setFloatEdit("compositor/decks/0/opacity", 0.5f), "set opacity in Deck 1"},
      {setFloatEdit("compositor/decks/0/layers/0/opacity", 0.5f), "set opacity · Intro · Layer 1",
       [](StateTree& t) { text(t, "compositor/decks/0/name", "Intro"); }},
      {setFloatEdit("compositor/decks/0/preview/layers/1/hue", 0.5f), "set hue · Deck 1 preview · Layer 2"},
      {setFloatEdit("compositor/decks/0/layers/1/blendMode", 1), "set blend mode · Deck 1 · Layer 2"},
      {setFloatEdit("compositor/decks/0/layers/0/content/params/Speed", 1), "set Speed"},
      {setFloatEdit("compositor/decks/0/layers/0/content/effects/enabled", 0),
       "set layer effects · Deck 1 · Layer 1"},
      {opacity(UiEditKind::bind, "modulators/2/out"), "drive opacity in Deck 1 with Mod 3"},
      {opacity(UiEditKind::bind, "rhythmbox/ch/0/gate"), "drive opacity in Deck 1 with R01"},
      {opacity(UiEditKind::bind, "audio/level"), "drive opacity in Deck 1 with audio/level"},
      {opacity(UiEditKind::unbind), "release opacity in Deck 1"},
      {opacity(UiEditKind::bindRange), "set opacity in Deck 1 range"},
      {opacity(UiEditKind::bindThreshold), "set opacity in Deck 1 threshold"},
      {move(0, 0, 1, 0, 2), "move an effect to Deck 1 · Layer 1 · Content · Effect 3"},
      {move(0, 1, 1, 0, 2), "move Edge Glow to Deck 1 · Layer 1 · Content · Effect 3"},
      {move(0, 0, 3, 3, 0), "move 3 effects to Deck 1 · Layer 2 · Content · Effect 1"},
      {stackCmd("effectPaste", 0, 1), "paste an effect into Deck 1 · Layer 1 · Content"},
      {stackCmd("effectSlotAdd", 0, 0), "add an effect slot in Deck 1 · Layer 1 · Content"},
      {stackCmd("effectSlotAdd", 0, 4), "add 4 effect slots in Deck 1 · Layer 1 · Content"},
      {stackCmd("effectSlotRemove", 0, 2), "remove 2 effect slots from Deck 1 · Layer 1 · Content"},
      {stackCmd("effectClear", 776, 1), "clear an effect in Deck 1 preview · Master"},
      {stackCmd("effectPasteAll", 0, 1), "replace Deck 1 · Layer 1 · Content with the clipboard"},
      {fireEdit("effects/commands/effectLoad",
                {arg("effects/commands/effectStack", 0), arg("effects/commands/effectAt", 9),
                 textArg("effects/commands/effectPlugin", "kaleidoscope")}),
       "load Kaleidoscope into Deck 1 · Layer 1 · Content · Effect 8"},
      {setTextEdit("compositor/decks/0/layers/0/content/effects/slots/1/plugin", "ffgl-plugin-edge-glow.dll"),
       "load Edge Glow into Deck 1 · Layer 1 · Content · Effect 2"},
      {setTextEdit("compositor/decks/0/layers/0/content/effects/slots/1/plugin", ""),
       "clear Deck 1 · Layer 1 · Content · Effect 2"},
      {setTextEdit("compositor/decks/0/layers/0/content/plugin", "kaleidoscope"),
       "load Kaleidoscope into Deck 1 · Layer 1 · Content"},
      {setFloatEdit("compositor/decks/0/layers/0/content/deck", 2), "route Deck 3 into Deck 1 · Layer 1 · Content"},
      {setFloatEdit("compositor/decks/0/layers/0/content/deck", -1), "clear Deck 1 · Layer 1 · Content",
       [](StateTree& t) { t.setFloat(P("compositor/decks/0/layers/0/content/deck"), 1); }},
      {fireEdit("compositor/commands/slotClear",
                {arg("compositor/commands/clearSlot", 5), arg("compositor/commands/layerBank", 1)}),
       "clear Deck 1 preview · Layer 3 · Mask"},
      {layerCmd("layerAdd", 1, 0, 0), "add layer in Deck 2"},
      {layerCmd("layerRemove", 0, 1, 0), "remove Layer 2 from Deck 1"},
      {layerCmd("layerShift", 0, 0, 1), "move Layer 1 to 2 in Deck 1"},
      {fireEdit("compositor/commands/contentSwap",
                {arg("compositor/commands/contentSwapA", 0), arg("compositor/commands/contentSwapB", 1)}),
       "swap content"},
      {fireEdit("led/commands/ledFixtureAdd", {}), "add an LED fixture"},
      {fireEdit("led/commands/ledImportResolume", {}), "import a Resolume rig"},
      {setFloatEdit("led/fixtures/count", 3), "set the LED fixtures count",
       [](StateTree& t) { prop(t, "led/fixtures/count", PropType::Int, 0); }},
      {setFloatEdit("led/fixtures/3/startUniverse", 2), "set start universe · LED fixture 4"},
      {fireEdit("cues/commands/cueAdd", {arg("cues/commands/number", 12000)}), "add cue 12"},
      {fireEdit("cues/commands/cueAdd", {arg("cues/commands/number", 10000000)}), "add a cue"},
      {fireEdit("cues/commands/cueRenumber", {arg("cues/commands/cue", 10000), arg("cues/commands/number", 10500)}),
       "renumber cue 10 → 10.5"},
      {fireEdit("cues/commands/cueStepMove", {arg("cues/commands/cue", 10500)}), "step moved in cue 10.5"},
      {fireEdit("cues/commands/cueSetSide", {arg("cues/commands/cue", 10500), arg("cues/commands/side", 1)}),
       "cue 10.5 → rig side"},
      {fireEdit("cues/commands/tripwireArm", {arg("cues/commands/tripwire", 0)}), "arm tripwire 1",
       [](StateTree& t) { t.ensureNode(P("cues/tripwires/0")); }},
      {setFloatEdit("cues/list/0/fade", 2), "set fade of cue 10.5"},
      {setFloatEdit("cues/tripwires/0/rearmSec", 2), "set rearm sec"},
      {setFloatEdit("clocks/timers/1/unit", 2), "set Timer 2 unit"},
      {fireEdit("clocks/commands/timerRemove", {arg("clocks/commands/timer", 1)}), "remove Timer 2"},
      {fireEdit("clocks/commands/timerPromote", {arg("clocks/commands/timeline", 20)}), "promote a timeline's timer",
       [](StateTree& t) { t.ensureNode(P("clocks/timers")); }},
      {fireEdit("timelines/commands/timelineSetSide",
                {arg("timelines/commands/timeline", 4), arg("timelines/commands/side", 1)}),
       "Intro → show side"},
      {fireEdit("timelines/commands/timelineSetSide", {arg("timelines/commands/timeline", 0)}),
       "Timeline 1 → rig side"},
      {fireEdit("timelines/commands/markerAdd", {arg("timelines/commands/timeline", 1)}), "add marker to Timeline 2"},
      {fireEdit("timelines/commands/timelineAdd", {}), "add timeline 3"},
      {setFloatEdit("timelines/0/markers/0/pos", 2), "set marker of Timeline 1 pos"},
      {setFloatEdit("timelines/rig/4/timer/unit", 2), "set Intro's timer unit"},
      {setFloatEdit("timelines/1/length", 2), "set Timeline 2 length"},
      {setFloatEdit("outputs/0/kind", 1), "set Output 1 sink"},
      {setFloatEdit("outputs/1/mode", 1), "set Stage mode"},
      {fireEdit("surfaces/commands/surfaceElementRemove",
                {arg("surfaces/commands/surfaceSlot", 0), arg("surfaces/commands/surfaceElement", 0)}),
       "remove element 0 on Surface 1"},
      {fireEdit("surfaces/commands/surfaceElementAdd",
                {arg("surfaces/commands/surfaceSlot", 0), textArg("surfaces/commands/surfaceKind", "fader")}),
       "add fader on Surface 1"},
      {fireEdit("surfaces/commands/surfaceElementAdd", {arg("surfaces/commands/surfaceSlot", 0)}),
       "add element on Surface 1"},
      {setFloatEdit("surfaces/0/elements/0/x", 0.5f), "set x · Surface 1 · element 0"},
      {fireEdit("effects/commands/effectCopy", {arg("effects/commands/effectStack", 0)}), ""},
  };
  for (const LabelCase& c : cases) {
    SCOPED_TRACE(c.label + " from " + paths::toText(c.edit.path));
    StateTree tree = labelTree();
    if (c.setup) c.setup(tree);
    const EditScope scope = classifyEdit(tree, c.edit);
    EXPECT_EQ(scope.kind == EditScope::none, c.label.empty());
    EXPECT_EQ(editLabel(tree, c.edit, scope), c.label);
  }
}

TEST(EditLabels, Namers) {
  EXPECT_EQ(pluginDisplayName("ffgl-plugin-edge-glow.dll"), "Edge Glow");
  EXPECT_EQ(pluginDisplayName("kaleidoscope"), "Kaleidoscope");
  EXPECT_EQ(pluginDisplayName("my shader"), "My shader");
  EXPECT_EQ(pluginDisplayName(".hidden"), ".hidden");
  EXPECT_EQ(pluginDisplayName("ffgl-plugin-"), "ffgl-plugin-");
  EXPECT_EQ(keyWords(keys::intern("rearmSec")), "rearm sec");
  EXPECT_EQ(keyWords(keys::intern("cardFadeSec")), "card fade sec");
  EXPECT_EQ(keyWords(keys::intern("MIDI")), "MIDI");
  EXPECT_EQ(editSourceName("rhythmbox/ch/99/gate"), "R100");
  EXPECT_EQ(editSourceName("rhythmbox/ch/x/gate"), "rhythmbox/ch/x/gate");
  EXPECT_EQ(editSourceName("modulators/2/out/x"), "modulators/2/out/x");
  EXPECT_EQ(effectCountWords(0), "0 effects");
  StateTree tree;
  EXPECT_EQ(effectStackName(tree, 784), "an effect stack");
  EXPECT_EQ(effectStackName(tree, 769), "Deck 2 · Master");
  EXPECT_EQ(effectStackName(tree, 3 * (128 + 16) + 2), "Deck 2 preview · Layer 1 · Layer");
  EXPECT_EQ(timelineName(tree, 1, 2), "Rig timeline 3");
  EXPECT_EQ(timelineName(tree, 1, 9), "Rig timeline 10");
  EXPECT_EQ(ledItemSuffix(P("led/power/3/x")), "");
}

}  // namespace
