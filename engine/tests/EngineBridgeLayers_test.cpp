// The layer slot synchronisation: the compositor plan filled from the working tree.
#include <gtest/gtest.h>

#include <cmath>

#include "BridgeFixture.h"
#include "ovrak/engine/EngineBridge.h"
#include "ovrak/engine/Renderer.h"

namespace ovrak::engine {
namespace {

using bridgetest::deckText;
using bridgetest::fillProject;
using bridgetest::layerText;
using bridgetest::makeBridge;
using bridgetest::setF;
using bridgetest::setT;

TEST(BridgeLayers, AnEmptiedSlotKeepsItsValuesButLosesPresence) {
  auto b = makeBridge();
  StateTree t;
  fillProject(t, 1, 2);
  setF(t, layerText(0, 1) + "/opacity", 0.4f);
  setF(t, layerText(0, 1) + "/hue", 0.3f);
  setF(t, layerText(0, 1) + "/blendMode", 25.f);
  setF(t, layerText(0, 1) + "/fx/2/effect", 12.f);
  setF(t, layerText(0, 1) + "/fx/2/amount", 0.6f);
  setF(t, layerText(0, 0) + "/blendMode", -3.f);
  b->tickEntities(t, 0.016f, 1.f);
  const CompositorPlan& p = b->plan();
  EXPECT_TRUE(p.layerPresent[1]);
  EXPECT_EQ(p.blendMode[1], 21);
  EXPECT_EQ(p.blendMode[0], 0);
  EXPECT_EQ(p.fxKind[1][2], 11);
  EXPECT_EQ(p.layerCount[0], 2);

  t.root.removeKey(paths::parse(layerText(0, 1)));
  t.touch(paths::parse(deckText(0) + "/layers"));
  b->tickEntities(t, 0.016f, 1.f);
  EXPECT_FALSE(p.layerPresent[1]);
  EXPECT_FLOAT_EQ(p.layerOpacity[1], 0.4f);
  EXPECT_FLOAT_EQ(p.layerHue[1], 0.3f);
  EXPECT_EQ(p.blendMode[1], 21);
  EXPECT_EQ(p.fxKind[1][2], 11);
  EXPECT_FLOAT_EQ(p.fxAmount[1][2], 0.6f);
  EXPECT_EQ(p.layerCount[0], 1);
}

TEST(BridgeLayers, MissingValuesKeepTheLastOneOrTakeTheirDefault) {
  auto b = makeBridge();
  StateTree t;
  fillProject(t, 1, 1);
  setF(t, layerText(0, 0) + "/content/autoMaskThreshold", 0.3f);
  setF(t, layerText(0, 0) + "/content/opacity", 0.7f);
  setF(t, layerText(0, 0) + "/ontoBelow", 0.f).fval = std::nanf("");  // a NaN counts as on
  b->tickEntities(t, 0.016f, 1.f);
  EXPECT_TRUE(b->plan().ontoBelow[0]);
  EXPECT_FLOAT_EQ(b->plan().autoMaskThreshold[0], 0.3f);
  EXPECT_FLOAT_EQ(b->plan().slotOpacity[0], 0.7f);

  t.root.removeKey(paths::parse(layerText(0, 0) + "/content/autoMaskThreshold"));
  t.root.removeKey(paths::parse(layerText(0, 0) + "/content/opacity"));
  t.root.removeKey(paths::parse(layerText(0, 0) + "/fx/1/character"));
  t.touch(paths::parse(layerText(0, 0) + "/content"));
  t.touch(paths::parse(layerText(0, 0) + "/fx/1"));
  b->tickEntities(t, 0.016f, 1.f);
  EXPECT_FLOAT_EQ(b->plan().autoMaskThreshold[0], 0.3f);
  EXPECT_FLOAT_EQ(b->plan().slotOpacity[0], 0.7f);
  EXPECT_FLOAT_EQ(b->plan().fxCharacter[0][1], 0.5f);
}

TEST(BridgeLayers, OutputsDefaultAndHandTheirSizeToTheRenderer) {
  Renderer renderer;  // sizes only: no GL is touched
  EngineBridge b(nullptr, &renderer, nullptr, nullptr);
  StateTree t;
  fillProject(t, 1, 1);
  t.root.removeKey(paths::parse("outputs/0/live"));
  setF(t, "outputs/1/live", 0.f);
  setF(t, "outputs/2/kind", 1.f);
  setF(t, "outputs/2/live", 1.f);
  setF(t, "outputs/2/routing", 1.f);
  setF(t, "outputs/2/width", 800.f);
  setF(t, "outputs/2/height", 600.f);
  setF(t, "outputs/3/deckOverride", 9.f);
  t.touch(paths::parse("outputs/0"));
  b.tickEntities(t, 0.016f, 1.f);
  const CompositorPlan& p = b.plan();
  EXPECT_TRUE(p.outputLive[0]);
  EXPECT_FALSE(p.outputLive[1]);
  EXPECT_FALSE(p.outputLive[4]);
  EXPECT_TRUE(p.outputSink[2]);
  EXPECT_FALSE(p.outputSink[0]);
  EXPECT_EQ(p.outputRouting[0], 0);
  EXPECT_EQ(p.outputRouting[5], 1);
  EXPECT_EQ(p.outputDeck[3], 7);
  EXPECT_EQ(renderer.storedOutputSize(0).width, 0);  // follows its deck
  EXPECT_EQ(renderer.storedOutputSize(2).width, 800);
  EXPECT_EQ(renderer.storedOutputSize(5).width, 1920);  // no routing: its own size
}

TEST(BridgeLayers, SelectionWatchAndWorkbench) {
  auto b = makeBridge();
  StateTree t;
  fillProject(t, 2, 1);
  struct Case {
    float kind, index, span;
    int wantKind, wantIndex, wantSpan;
  };
  for (const Case& c : {Case{4, 6, 5, 4, 6, 2}, Case{4, 7000, 3, 4, 6271, 1}, Case{9, 700, 1, 0, 511, 1}}) {
    setF(t, "ui/selectionKind", c.kind);
    setF(t, "ui/selectionIndex", c.index);
    setF(t, "ui/selectionSpan", c.span);
    b->tickEntities(t, 0.016f, 1.f);
    EXPECT_EQ(b->plan().selection.kind, c.wantKind);
    EXPECT_EQ(b->plan().selection.index, c.wantIndex);
    EXPECT_EQ(b->plan().selection.span, c.wantSpan);
  }
  setF(t, "ui/selectionKind", 5.f);
  setF(t, "ui/watched/activeDeck", 1.f);
  setF(t, "compositor/activeDeck", 1.f);
  setF(t, "workbench/probe", 1.f);
  setT(t, "workbench/input", "layer:3/15");
  setF(t, "project/background", 7.f);
  b->tickEntities(t, 0.016f, 1.f);
  const CompositorPlan& p = b->plan();
  EXPECT_TRUE(p.selectionIsWorkbench);
  EXPECT_EQ(p.watched.decks, 2u);
  EXPECT_TRUE(p.workbenchProbe);
  EXPECT_EQ(p.workbenchInput, (ProbeSource{2, 3, 15, 0}));
  EXPECT_EQ(p.background, 3);
}

TEST(BridgeLayers, ProbeAndRouteSourcesParseWholeNumbersInRange) {
  EXPECT_EQ(parseProbeSource("layer:3/15"), (ProbeSource{2, 3, 15, 0}));
  EXPECT_EQ(parseProbeSource("deck:7"), (ProbeSource{1, 7, 0, 0}));
  EXPECT_EQ(parseProbeSource("output:2"), (ProbeSource{3, 0, 0, 2}));
  for (const char* bad : {"layer:3/16", "deck:8", "deck:-1", "output:", "deck:1x", "layer:3", "preview:1", ""})
    EXPECT_EQ(parseProbeSource(bad).kind, 0) << bad;
  EXPECT_EQ(parseRouteSource("preview:4"), (RouteSource{2, 4, 0, 0}));
  EXPECT_EQ(parseRouteSource("output:7"), (RouteSource{4, 0, 0, 7}));
  EXPECT_EQ(parseRouteSource("layer:0/0"), (RouteSource{3, 0, 0, 0}));
  EXPECT_EQ(parseRouteSource("output:8").kind, 0);
}

TEST(BridgeLayers, RouterSlotsReadTheirSourceOnlyForTheirOwnParameters) {
  auto b = makeBridge();
  StateTree t;
  fillProject(t, 1, 2);
  setT(t, layerText(0, 0) + "/content/paramsFor", "ovrak:router-fx");
  setT(t, layerText(0, 0) + "/content/params/Source", "deck:2");
  setT(t, layerText(0, 1) + "/content/paramsFor", "Gradient");
  setT(t, layerText(0, 1) + "/content/params/Source", "deck:2");
  b->slotRecordMut(0).id = "ovrak:router-fx";
  b->slotRecordMut(2).id = "ovrak:router";
  b->tickEntities(t, 0.016f, 1.f);
  EXPECT_EQ(b->plan().routeInput[0], (RouteSource{1, 2, 0, 0}));
  EXPECT_TRUE(b->plan().routerFx[0]);
  EXPECT_EQ(b->plan().routeInput[2].kind, 0);  // its parameters belong to another generator
  EXPECT_EQ(b->routeInputOf(1).kind, 0);      // a mask slot never routes
}

TEST(BridgeLayers, DeckSwitchesAndSolo) {
  auto b = makeBridge();
  StateTree t;
  fillProject(t, 2, 3);
  setF(t, layerText(1, 0) + "/fx/0/effect", 3.f);
  setF(t, layerText(1, 0) + "/fx/0/amount", 0.5f);
  setF(t, deckText(1) + "/fx", 0.f);
  setF(t, deckText(0) + "/mode", 2.f);
  setF(t, layerText(0, 2) + "/opacity", 0.2f);
  setF(t, "compositor/solo/active", 1.f);
  setF(t, "compositor/solo/deck", 0.f);
  setF(t, "compositor/solo/layer", 2.f);
  b->tickEntities(t, 0.016f, 1.f);
  const CompositorPlan& p = b->plan();
  EXPECT_EQ(p.fxKind[16][0], 0);
  EXPECT_FLOAT_EQ(p.fxAmount[16][0], 0.f);
  EXPECT_FALSE(p.deckMasks[0]);  // a grid deck draws no layer masks
  EXPECT_TRUE(p.deckGrid[0]);
  EXPECT_EQ(p.soloDeck, 0);
  EXPECT_EQ(p.soloLayer, 2);
  EXPECT_FLOAT_EQ(p.layerOpacity[2], 1.f);
  EXPECT_EQ(p.layerCount[0], 1);

  setF(t, "compositor/solo/active", 0.f);
  b->tickEntities(t, 0.016f, 1.f);
  EXPECT_EQ(p.soloDeck, -1);
  EXPECT_FLOAT_EQ(p.layerOpacity[2], 0.2f);
  EXPECT_EQ(p.layerCount[0], 3);
}

TEST(BridgeLayers, AnUnchangedTreeReusesThePlanAndAChangeRebuildsIt) {
  auto b = makeBridge();
  StateTree t;
  fillProject(t, 2, 4);
  b->tickEntities(t, 0.016f, 1.f);
  b->tickEntities(t, 0.016f, 1.f);
  EXPECT_EQ(b->idleTicks, 1u);
  setF(t, layerText(1, 3) + "/hue", 0.25f);
  b->tickEntities(t, 0.016f, 1.f);
  EXPECT_EQ(b->idleTicks, 1u);
  EXPECT_FLOAT_EQ(b->plan().layerHue[19], 0.25f);
  EXPECT_FLOAT_EQ(b->readSetting(paths::parse(layerText(1, 3) + "/hue"), -1.f), 0.25f);
  b->tickEntities(t, 0.016f, 1.f);
  EXPECT_EQ(b->idleTicks, 2u);
  EXPECT_FLOAT_EQ(b->readSetting(paths::parse(layerText(1, 3) + "/hue"), -1.f), 0.25f);

  // A bridge-side change (a slot's generator) is a change too.
  b->slotRecordMut(0).id = "ovrak:router";
  b->tickEntities(t, 0.016f, 1.f);
  EXPECT_EQ(b->idleTicks, 2u);
}

}  // namespace
}  // namespace ovrak::engine
