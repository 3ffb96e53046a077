// The working tree: binds and position proxies baked into plain values.
#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "BridgeFixture.h"
#include "ovrak/Binds.h"
#include "ovrak/engine/EngineBridge.h"

namespace ovrak::engine {
namespace {

using bridgetest::deckText;
using bridgetest::fillProject;
using bridgetest::layerText;
using bridgetest::makeBridge;
using bridgetest::setF;

Property& signalAt(StateTree& t, const std::string& path, float v) {
  Property& p = setF(t, path, v);
  p.signal = true;
  return p;
}

void bindTo(StateTree& t, const std::string& target, const std::string& source, BindClass cls) {
  ASSERT_TRUE(t.bindAs(paths::parse(target), PathId::fromText(source), cls));
}

float workValue(const EngineBridge& b, const std::string& path) {
  const Property* p = b.previousWorkingTree().findProp(paths::parse(path));
  return p ? p->fval : -999.f;
}

bool workBound(const EngineBridge& b, const std::string& path) {
  const Property* p = b.previousWorkingTree().findProp(paths::parse(path));
  if (!p) return false;
  for (PathId id : p->binds)
    if (id) return true;
  return false;
}

TEST(BridgeResolve, LayerBindsWinPerClassOverPositionProxies) {
  auto b = makeBridge();
  StateTree t;
  fillProject(t, 1, 2);
  signalAt(t, "midi/a", 0.25f);
  signalAt(t, "midi/b", 0.9f);
  signalAt(t, "osc/c", 0.6f);
  setF(t, deckText(0) + "/pos/0/opacity", 1.f);
  setF(t, deckText(0) + "/pos/1/opacity", 1.f);
  bindTo(t, layerText(0, 0) + "/opacity", "midi/a", BindClass::Midi);
  bindTo(t, deckText(0) + "/pos/0/opacity", "midi/b", BindClass::Midi);
  bindTo(t, deckText(0) + "/pos/1/opacity", "osc/c", BindClass::Osc);
  t.setBindRange(paths::parse(deckText(0) + "/pos/1/opacity"), 0.f, 0.5f);

  b->tickEntities(t, 0.016f, 1.f);
  EXPECT_FLOAT_EQ(b->plan().layerOpacity[0], 0.25f);  // the layer's own MIDI bind
  EXPECT_FLOAT_EQ(b->plan().layerOpacity[1], 0.3f);   // the proxy's OSC bind with the proxy's range
  EXPECT_FALSE(workBound(*b, layerText(0, 0) + "/opacity"));
  EXPECT_FALSE(workBound(*b, layerText(0, 1) + "/opacity"));
  // The published tree keeps its binds.
  EXPECT_TRUE(t.findProp(paths::parse(layerText(0, 0) + "/opacity"))->binds[int(BindClass::Midi)]);
}

TEST(BridgeResolve, ProxiesActOnlyOnOccupiedPositionsBelowTheCount) {
  auto b = makeBridge();
  StateTree t;
  fillProject(t, 1, 4);
  t.root.removeKey(paths::parse(layerText(0, 2)));  // slots 0, 1 and 3: count 3
  t.touch(paths::parse(deckText(0) + "/layers"));
  setF(t, "src/v", 0.4f);
  for (int n = 0; n < 4; ++n) {
    const std::string pos = deckText(0) + "/pos/" + std::to_string(n) + "/hue";
    setF(t, pos, 0.f);
    bindTo(t, pos, "src/v", BindClass::Value);
  }
  b->tickEntities(t, 0.016f, 1.f);
  EXPECT_EQ(b->layerCounts[0][0], 3);
  EXPECT_FLOAT_EQ(b->plan().layerHue[0], 0.4f);
  EXPECT_FLOAT_EQ(b->plan().layerHue[1], 0.4f);
  EXPECT_FLOAT_EQ(workValue(*b, layerText(0, 3) + "/hue"), 0.f);  // position 3 lies past the count
}

TEST(BridgeResolve, ActiveDeckSelectsTheActiveProxies) {
  for (const bool deck7Live : {true, false}) {
    auto b = makeBridge();
    StateTree t;
    fillProject(t, 8, 2);
    if (!deck7Live) setF(t, deckText(7) + "/live", 0.f);
    setF(t, "compositor/activeDeck", 0.f);
    setF(t, "src/deck", 9.4f);
    bindTo(t, "compositor/activeDeck", "src/deck", BindClass::Value);
    setF(t, "src/hue", 0.7f);
    setF(t, "compositor/active/pos/1/hue", 0.f);
    bindTo(t, "compositor/active/pos/1/hue", "src/hue", BindClass::Value);
    b->tickEntities(t, 0.016f, 1.f);
    EXPECT_EQ(b->activeDeck, deck7Live ? 7 : -1);
    EXPECT_FLOAT_EQ(b->plan().layerHue[7 * 16 + 1], deck7Live ? 0.7f : 0.f);
    EXPECT_FLOAT_EQ(b->plan().layerHue[1], 0.f);
  }
}

TEST(BridgeResolve, PickPositionPicksALayerUnlessPickIsBound) {
  auto b = makeBridge();
  StateTree t;
  fillProject(t, 2, 4);
  setF(t, "src/pos", 5.6f);
  setF(t, "src/pick", 2.f);
  for (int d = 0; d < 2; ++d) {
    setF(t, deckText(d) + "/pick", 0.f);
    setF(t, deckText(d) + "/pickPos", 0.f);
    bindTo(t, deckText(d) + "/pickPos", "src/pos", BindClass::Value);
  }
  bindTo(t, deckText(1) + "/pick", "src/pick", BindClass::Value);
  b->tickEntities(t, 0.016f, 1.f);
  EXPECT_FLOAT_EQ(workValue(*b, deckText(0) + "/pick"), 3.f);
  EXPECT_FLOAT_EQ(workValue(*b, deckText(1) + "/pick"), 2.f);
}

TEST(BridgeResolve, TriggersBakeIntoTheirGate) {
  auto b = makeBridge();
  StateTree t;
  fillProject(t, 1, 1);
  setF(t, "src/hi", 0.7f);
  const Path trig = paths::parse("things/go");
  t.ensureProp(trig, PropType::Trigger);
  bindTo(t, "things/go", "src/hi", BindClass::Value);
  b->tickEntities(t, 0.016f, 1.f);
  EXPECT_TRUE(b->previousWorkingTree().findProp(trig)->gate);

  // No valid source value: the gate stays shut.
  t.unbindAll(trig);
  bindTo(t, "things/go", "src/missing", BindClass::Value);
  b->tickEntities(t, 0.016f, 1.f);
  EXPECT_FALSE(b->previousWorkingTree().findProp(trig)->gate);
}

TEST(BridgeResolve, BakedNodesAreCopiedAfreshSoUnbindingTakesEffect) {
  auto b = makeBridge();
  StateTree t;
  fillProject(t, 1, 1);
  setF(t, "src/v", 0.2f);
  setF(t, layerText(0, 0) + "/saturation", 0.9f);
  bindTo(t, layerText(0, 0) + "/saturation", "src/v", BindClass::Value);
  for (int frame = 0; frame < 3; ++frame) {
    b->tickEntities(t, 0.016f, 1.f);
    EXPECT_FLOAT_EQ(b->plan().layerSaturation[0], 0.2f) << frame;
  }
  t.setFloat(paths::parse("src/v"), 0.6f);
  b->tickEntities(t, 0.016f, 1.f);
  EXPECT_FLOAT_EQ(b->plan().layerSaturation[0], 0.6f);
  t.unbindAll(paths::parse(layerText(0, 0) + "/saturation"));
  for (int frame = 0; frame < 3; ++frame) {
    b->tickEntities(t, 0.016f, 1.f);
    EXPECT_FLOAT_EQ(b->plan().layerSaturation[0], 0.9f) << frame;
  }
}

TEST(BridgeResolve, LiveValuesReachTheWorkingTreeEveryFrame) {
  auto b = makeBridge();
  StateTree t;
  fillProject(t, 1, 1);
  Property& level = signalAt(t, "audio/level", 0.1f);
  b->tickEntities(t, 0.016f, 1.f);
  EXPECT_FLOAT_EQ(workValue(*b, "audio/level"), 0.1f);
  level.fval = 0.8f;  // an engine part's write: no version change
  b->tickEntities(t, 0.016f, 1.f);
  EXPECT_FLOAT_EQ(workValue(*b, "audio/level"), 0.8f);
  EXPECT_EQ(b->idleTicks, 0u);
}


// A bound tree whose sources stay put reuses the plan; a source that moves,
// live in place or by an edit, shows in the very next plan.
TEST(BridgeResolve, BoundFramesSkipTheResolveUntilASourceMoves) {
  auto b = makeBridge();
  StateTree t;
  fillProject(t, 1, 2);
  Property& midi = signalAt(t, "midi/a", 0.25f);
  setF(t, "src/v", 0.2f);
  bindTo(t, layerText(0, 0) + "/opacity", "midi/a", BindClass::Midi);
  bindTo(t, layerText(0, 1) + "/saturation", "src/v", BindClass::Value);
  b->tickEntities(t, 0.016f, 1.f);

  struct Step {
    const char* what;
    std::function<void()> apply;
    bool rebuilds;
    float opacity, saturation;
  };
  const std::vector<Step> steps = {
      {"nothing", [] {}, false, 0.25f, 0.2f},
      {"the signal moves in place", [&] { midi.fval = 0.75f; }, true, 0.75f, 0.2f},
      {"nothing after it", [] {}, false, 0.75f, 0.2f},
      {"the value source is edited", [&] { t.setFloat(paths::parse("src/v"), 0.6f); }, true, 0.75f, 0.6f},
      {"the signal writes the same value", [&] { midi.fval = 0.75f; }, false, 0.75f, 0.6f},
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(s.what);
    const std::uint64_t idle = b->idleTicks;
    s.apply();
    b->tickEntities(t, 0.016f, 1.f);
    EXPECT_EQ(b->idleTicks, s.rebuilds ? idle : idle + 1);
    EXPECT_FLOAT_EQ(b->plan().layerOpacity[0], s.opacity);
    EXPECT_FLOAT_EQ(b->plan().layerSaturation[1], s.saturation);
  }
}

}  // namespace
}  // namespace ovrak::engine
