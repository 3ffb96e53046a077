#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ovrak/Keys.h"
#include "ovrak/StateTree.h"
#include "ovrak/schema/DeckDeclare.h"
#include "ovrak/schema/Declare.h"
#include "ovrak/schema/Sections.h"
#include "TestPaths.h"

namespace ovrak::schema {
namespace {

using ovrak::testing::P;
const Property* prop(const StateTree& t, const char* text) { return t.findProp(P(text)); }
// Named apart from other schema tests' tree builders, which may share this file's unit.
const StateNode* declaredNode(const StateTree& t, const char* text) { return t.findNode(P(text)); }

std::vector<std::string> childKeys(const StateNode* n) {
  std::vector<std::string> out;
  if (n)
    for (const auto& [k, c] : n->children) out.push_back(keys::nameOf(k));
  return out;
}

TEST(Redeclare, PutsWrittenFieldsBackAndKeepsTypesAndClearedBinds) {
  StateTree tree;
  declareHistoryReadouts(tree);
  declareOutputs(tree);
  declareCompositor(tree);
  Property* depth = tree.findProp(P("history/depth"));
  depth->fval = 57;
  depth->maxValue = 1000;
  tree.findProp(P("outputs/2/name"))->sval = "Stage left";
  tree.findProp(P("compositor/decks/0/layers/1/palette"))->sval = "#ff0000,#00ff00";
  tree.findProp(P("compositor/decks/0/autopilot/dwell"))->bindable = false;  // a pacing property
  tree.findProp(P("compositor/decks/0/autopilot/seed"))->bindable = true;    // an extended one
  // Properties that exist with another type before the declaration.
  tree.findProp(P("history/canUndo"))->type = PropType::Trigger;
  tree.findProp(P("history/canUndo"))->readout = false;
  tree.findProp(P("history/canRedo"))->type = PropType::Float;
  tree.findProp(P("history/canRedo"))->readout = false;

  declareHistoryReadouts(tree);
  declareOutputs(tree);
  declareCompositor(tree);

  EXPECT_EQ(depth->fval, 0.f);
  EXPECT_EQ(depth->maxValue, 200.f);
  EXPECT_EQ(prop(tree, "outputs/2/name")->sval, "Output 3");
  EXPECT_EQ(prop(tree, "compositor/decks/0/layers/1/palette")->sval, "");
  EXPECT_FALSE(prop(tree, "compositor/decks/0/autopilot/dwell")->bindable);
  EXPECT_FALSE(prop(tree, "compositor/decks/0/autopilot/seed")->bindable);
  EXPECT_EQ(prop(tree, "history/canUndo")->type, PropType::Trigger);
  EXPECT_FALSE(prop(tree, "history/canUndo")->readout);
  EXPECT_EQ(prop(tree, "history/canRedo")->type, PropType::Float);
  EXPECT_TRUE(prop(tree, "history/canRedo")->readout);
}

TEST(DeclareDeck, ClampsSlotCountAndTrimsHigherSlots) {
  StateTree a;
  declareDeck(a, 2, 0);
  EXPECT_EQ(childKeys(declaredNode(a, "compositor/decks/2/layers")), std::vector<std::string>({"0"}));
  StateTree b;
  declareDeck(b, 2, 40);
  EXPECT_EQ(childKeys(declaredNode(b, "compositor/decks/2/layers")).size(), 16u);
  EXPECT_EQ(childKeys(declaredNode(b, "compositor/decks/2/layers")).back(), "15");

  StateTree t;
  for (const char* k : {"0", "1", "2", "5", "x"})
    t.ensureNode(paths::parse(std::string("compositor/decks/1/layers/") + k));
  t.ensureNode(P("compositor/decks/1/order/0"));
  t.ensureNode(P("compositor/decks/1/cards/list/7"));
  t.ensureNode(P("compositor/decks/1/cards/commands/take"));
  t.ensureNode(P("compositor/decks/1/preview/layers/9"));
  t.ensureNode(P("compositor/decks/1/layers/1/content/params/speed"));
  declareDeck(t, 1, 3);
  EXPECT_EQ(childKeys(declaredNode(t, "compositor/decks/1/layers")), std::vector<std::string>({"0", "1", "2", "x"}));
  EXPECT_EQ(declaredNode(t, "compositor/decks/1/order"), nullptr);
  ASSERT_NE(declaredNode(t, "compositor/decks/1/cards/list"), nullptr);
  EXPECT_TRUE(declaredNode(t, "compositor/decks/1/cards/list")->children.empty());
  // Other children of the deck, the preview side and params' children stay.
  EXPECT_NE(declaredNode(t, "compositor/decks/1/cards/commands/take"), nullptr);
  EXPECT_NE(declaredNode(t, "compositor/decks/1/preview/layers/9"), nullptr);
  EXPECT_NE(declaredNode(t, "compositor/decks/1/layers/1/content/params/speed"), nullptr);
  EXPECT_EQ(prop(t, "compositor/decks/1/layers/2/effects/enabled")->fval, 1.f);
}

TEST(DeclareCompositor, OtherDecksCarryOnlyLiveAndName) {
  StateTree t;
  declareCompositor(t);
  for (int d = 1; d < 8; ++d) {
    const StateNode* n = t.findNode(paths::parse("compositor/decks/" + std::to_string(d)));
    ASSERT_NE(n, nullptr);
    EXPECT_EQ(n->props.size(), 2u);
    EXPECT_TRUE(n->children.empty());
  }
}

TEST(DeclarePick, PreviewSideWithClampedSlotsSharedReadoutsAndTouch) {
  StateTree t;
  declareDeck(t, 3, 3);
  t.ensureNode(P("compositor/decks/3/preview/order"));
  for (const char* k : {"0", "4", "abc"}) t.ensureNode(paths::parse(std::string("compositor/decks/3/preview/layers/") + k));
  const auto mainBefore = childKeys(declaredNode(t, "compositor/decks/3/layers"));
  const auto before = t.version;
  declarePick(t, 3, 0);
  EXPECT_GT(t.version, before);
  EXPECT_EQ(declaredNode(t, "compositor/decks/3/preview")->version, t.version);
  EXPECT_EQ(childKeys(declaredNode(t, "compositor/decks/3/preview/layers")), std::vector<std::string>({"0", "abc"}));
  EXPECT_EQ(declaredNode(t, "compositor/decks/3/preview/order"), nullptr);
  EXPECT_EQ(childKeys(declaredNode(t, "compositor/decks/3/layers")), mainBefore);
  // Only preview-side generators carry the shared readout.
  EXPECT_NE(prop(t, "compositor/decks/3/preview/layers/0/content/shared"), nullptr);
  EXPECT_NE(prop(t, "compositor/decks/3/preview/layers/0/mask/shared"), nullptr);
  EXPECT_EQ(prop(t, "compositor/decks/3/layers/0/content/shared"), nullptr);
  // Content-only rows.
  for (const char* k : {"deck", "route/state", "autoMask", "autoMaskThreshold", "autoMaskSoftness", "transition",
                        "fadeSec"}) {
    EXPECT_NE(t.findProp(paths::parse(std::string("compositor/decks/3/preview/layers/0/content/") + k)), nullptr) << k;
    EXPECT_EQ(t.findProp(paths::parse(std::string("compositor/decks/3/preview/layers/0/mask/") + k)), nullptr) << k;
  }
  const Property* tr = prop(t, "compositor/decks/3/preview/transition");
  EXPECT_EQ(tr->fval, 1.f);
  EXPECT_EQ(tr->optionNames.get(), transitionOptions().get());
  EXPECT_TRUE(tr->readout && tr->transient && !tr->bindable);
  EXPECT_TRUE(prop(t, "compositor/decks/3/preview/toxWaiting/31")->engineOut);
  EXPECT_EQ(prop(t, "compositor/decks/3/preview/master/effects/count")->fval, 0.f);
  EXPECT_EQ(prop(t, "compositor/decks/3/preview/master/paletteSorted")->fval, 1.f);
  EXPECT_EQ(prop(t, "compositor/decks/3/preview/master/fx/3/effect")->optionNames.get(), fxKindOptions().get());
  EXPECT_EQ(prop(t, "compositor/decks/3/preview/master/effects/enabled"), nullptr);

  setSlotShared(t, 2 * (128 + 3 * 16 + 0) + 1, true);
  EXPECT_EQ(prop(t, "compositor/decks/3/preview/layers/0/mask/shared")->fval, 1.f);
}

TEST(EffectRacks, ResetEmptiesAndDeclaresEnabledOnWholeLayerRacksOnly) {
  StateTree t;
  const Path layerRack = P("compositor/decks/0/layers/2/effects");
  for (const char* k : {"0", "1", "2"}) t.ensureNode(paths::parse(std::string("compositor/decks/0/layers/2/effects/slots/") + k));
  t.ensureProp(paths::parse("compositor/decks/0/layers/2/effects/count"), PropType::Int).fval = 3;
  resetEffectRack(t, layerRack);
  EXPECT_EQ(prop(t, "compositor/decks/0/layers/2/effects/count")->fval, 0.f);
  EXPECT_TRUE(declaredNode(t, "compositor/decks/0/layers/2/effects/slots")->children.empty());
  EXPECT_EQ(prop(t, "compositor/decks/0/layers/2/effects/enabled")->fval, 1.f);

  resetEffectRack(t, P("compositor/decks/0/layers/2/content/effects"));
  resetEffectRack(t, P("compositor/decks/0/master/effects"));
  EXPECT_EQ(prop(t, "compositor/decks/0/layers/2/content/effects/enabled"), nullptr);
  EXPECT_EQ(prop(t, "compositor/decks/0/master/effects/enabled"), nullptr);

  resetTargetRack(t, 779);
  EXPECT_NE(prop(t, "compositor/decks/3/preview/master/effects/count"), nullptr);
  resetTargetRack(t, 3 * (128 + 16 + 4) + 2);  // preview slot 4 of deck 1, whole layer
  EXPECT_EQ(prop(t, "compositor/decks/1/preview/layers/4/effects/enabled")->fval, 1.f);
  resetTargetRack(t, 800);
  EXPECT_NE(prop(t, "compositor/effects/800/count"), nullptr);

  declareEffectSlot(t, 6271);
  const Property* state = prop(t, "compositor/decks/7/preview/master/effects/slots/7/route/state");
  ASSERT_NE(state, nullptr);
  EXPECT_EQ(state->fval, 1.f);
  EXPECT_EQ(optionList(state->optionNames).at(1), "Empty");
  EXPECT_EQ(prop(t, "compositor/decks/7/preview/master/effects/slots/7/mix")->fval, 1.f);
  EXPECT_NE(declaredNode(t, "compositor/decks/7/preview/master/effects/slots/7/params"), nullptr);
}

TEST(DeclareSlot, ClearsThePlugInAndKeepsParams) {
  StateTree t;
  const Path es = P("compositor/decks/0/layers/0/effects/slots/0");
  declareSlot(t, es);
  t.findProp(P("compositor/decks/0/layers/0/effects/slots/0/plugin"))->sval = "blur";
  t.findProp(P("compositor/decks/0/layers/0/effects/slots/0/bypass"))->fval = 1;
  t.ensureProp(P("compositor/decks/0/layers/0/effects/slots/0/params/radius"), PropType::Float).fval = 3;
  declareSlot(t, es);
  EXPECT_EQ(prop(t, "compositor/decks/0/layers/0/effects/slots/0/plugin")->sval, "");
  EXPECT_EQ(prop(t, "compositor/decks/0/layers/0/effects/slots/0/bypass")->fval, 0.f);
  EXPECT_EQ(prop(t, "compositor/decks/0/layers/0/effects/slots/0/params/radius")->fval, 3.f);
}

TEST(PilotPaths, CachedAndBuiltPathsNameTheSameNodes) {
  EXPECT_EQ(paths::toText(activePilotKeyPath("hold")), "compositor/active/autopilot/hold");
  EXPECT_EQ(paths::toText(deckPilotKeyPath(3, "seed")), "compositor/decks/3/autopilot/seed");
  EXPECT_EQ(paths::toText(deckPilotKeyPath(3, "end")), "compositor/decks/3/autopilot/end");
  EXPECT_EQ(paths::toText(rowPilotKeyPath(200, "dwell")), "compositor/decks/4/preview/layers/8/autopilot/dwell");
  EXPECT_EQ(paths::toText(rowPilotKeyPath(17, "end")), "compositor/decks/1/layers/1/autopilot/end");
  EXPECT_EQ(&deckPilotKeyPath(5, "reason"), &deckPilotKeyPath(5, "reason"));
  EXPECT_EQ(paths::toText(slotFadeSecPath(3)), "compositor/decks/0/layers/1/mask/fadeSec");
  EXPECT_EQ(paths::toText(slotTransitionPath(256)), "compositor/decks/0/preview/layers/0/content/transition");
}

TEST(LeadingNumber, ReadsLeadingDigitsOnly) {
  EXPECT_EQ(leadingNumber("12"), 12);
  EXPECT_EQ(leadingNumber("3a"), 3);
  EXPECT_EQ(leadingNumber("x"), 0);
  EXPECT_EQ(leadingNumber(""), 0);
  EXPECT_GE(leadingNumber("99999999999999999999999"), 16);
}

}  // namespace
}  // namespace ovrak::schema
