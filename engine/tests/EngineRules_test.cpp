#include <gtest/gtest.h>

#include <cmath>

#include "ovrak/KeyCatalog.h"
#include "ovrak/StateTree.h"
#include "ovrak/engine/EngineBridge.h"
#include "ovrak/engine/EngineRules.h"
#include "ovrak/engine/ProjectSettings.h"

using namespace ovrak;
using namespace ovrak::engine;

namespace {
void rulesSetProject(StateTree& t, const char* key, float v) {
  t.ensureProp(Path{keys::project(), Seg(keys::intern(key))}, PropType::Float).fval = v;
}
}  // namespace

TEST(Throttle, TargetIsClampedSquare) {
  EXPECT_FLOAT_EQ(throttleTarget(50.f), 0.25f);
  EXPECT_FLOAT_EQ(throttleTarget(100.f), 1.f);
  EXPECT_FLOAT_EQ(throttleTarget(250.f), 1.f);
  EXPECT_FLOAT_EQ(throttleTarget(-20.f), 0.f);
}

TEST(Throttle, FirstFrameLandsThenEasesAndSnaps) {
  ThrottleSmoother s;
  EXPECT_FLOAT_EQ(s.update(1.f, 0.f), 1.f);
  // 0.15 s of 60 Hz frames covers 1 - 1/e of the step.
  float f = 0.f;
  for (int i = 0; i < 9; ++i) f = s.update(0.25f, 1.f / 60.f);
  EXPECT_NEAR((1.f - f) / 0.75f, 1.f - std::exp(-1.f), 0.01f);
  // dt 0 does not move it.
  EXPECT_FLOAT_EQ(s.update(0.25f, 0.f), f);
  for (int i = 0; i < 600 && f != 0.25f; ++i) f = s.update(0.25f, 1.f / 60.f);
  EXPECT_EQ(f, 0.25f);
}

TEST(ToxSettings, DefaultsRoundingAndClamps) {
  StateTree t;
  ToxSettings s = readToxSettings(t);
  EXPECT_EQ(s.warm, 2);
  EXPECT_EQ(s.minimum, 0);
  EXPECT_EQ(s.maximum, 8);
  rulesSetProject(t, "engineMax", 0.f);
  rulesSetProject(t, "warmEngines", 25.f);
  rulesSetProject(t, "engineMin", 2.5f);
  s = readToxSettings(t);
  EXPECT_EQ(s.maximum, 1);
  EXPECT_EQ(s.warm, 10);
  EXPECT_EQ(s.minimum, 3);
}

TEST(ProjectOverride, RateAndCrossfade) {
  StateTree t;
  EXPECT_FLOAT_EQ(schema::projectOverride(t, 0, 60.f), 60.f);
  rulesSetProject(t, "engineFps", 500.f);
  t.ensureProp(Path{keys::project(), keys::override(), keys::engineFps()}, PropType::Int).fval = 0.f;
  EXPECT_FLOAT_EQ(schema::projectOverride(t, 0, 60.f), 500.f);
  t.ensureProp(Path{keys::project(), keys::override(), keys::engineFps()}, PropType::Int).fval = 30.f;
  EXPECT_FLOAT_EQ(schema::projectOverride(t, 0, 60.f), 30.f);
  t.ensureProp(Path{keys::project(), keys::override(), keys::crossfadeSec()}, PropType::Float).fval = 0.f;
  EXPECT_FLOAT_EQ(schema::projectOverride(t, 1, 1.0), 0.f);
}

TEST(Pacing, ProjectRateClampedOrOutputPaced) {
  float target = 60.f;
  StepResult r = pacingResult(false, target, 0.f, 500.f);
  EXPECT_EQ(r.kind, std::uint8_t(StepKind::pace));
  EXPECT_FLOAT_EQ(r.fps, 240.f);
  EXPECT_FLOAT_EQ(target, 240.f);
  r = pacingResult(false, target, 0.f, 0.5f);
  EXPECT_FLOAT_EQ(r.fps, 1.f);
  r = pacingResult(false, target, 0.f, 60.f);
  EXPECT_FLOAT_EQ(r.fps, 60.f);
  EXPECT_FLOAT_EQ(r.budgetMs, 0.f);

  r = pacingResult(true, target, 59.94f, 60.f);
  EXPECT_EQ(r.kind, std::uint8_t(StepKind::again));
  EXPECT_NEAR(r.budgetMs, 16.683f, 0.001f);
  EXPECT_FLOAT_EQ(target, 60.f);  // an output-paced step keeps the project's target
  r = pacingResult(true, target, 0.f, 60.f);
  EXPECT_FLOAT_EQ(r.budgetMs, 1000.f / 60.f);
}

TEST(DeckSizeWatch, FirstSizeIsQuietChangeForgetsPreviousOutput) {
  int w = 0, h = 0;
  unsigned previous = 7;
  EXPECT_FALSE(watchDeckSize(0, -3, w, h, previous));
  EXPECT_EQ(w, 1920);
  EXPECT_EQ(h, 1080);
  previous = 7;
  EXPECT_FALSE(watchDeckSize(1920, 1080, w, h, previous));
  EXPECT_EQ(previous, 7u);
  EXPECT_TRUE(watchDeckSize(1280, 720, w, h, previous));
  EXPECT_EQ(previous, 0u);
  EXPECT_EQ(w, 1280);
}

TEST(FenceSweep, OnlyFencesOlderThan32FramesAndAtMostEvery32) {
  FenceRing fences;
  std::vector<void*> destroyed;
  auto destroy = [&](void* p) { destroyed.push_back(p); };
  for (std::uint64_t f = 1; f <= 40; ++f) fences.push_back(FenceEntry{f, reinterpret_cast<void*>(f)});
  std::uint64_t last = 0;
  // Frame 33: the oldest (1) is exactly 32 old: not yet.
  EXPECT_FALSE(sweepFences(fences, 33, last, destroy));
  EXPECT_TRUE(sweepFences(fences, 40, last, destroy));
  EXPECT_EQ(destroyed.size(), 7u);  // frames 1..7
  EXPECT_EQ(fences.front().frame, 8u);
  EXPECT_EQ(last, 40u);
  // Within 32 frames of the last sweep nothing runs, however old the fences.
  EXPECT_FALSE(sweepFences(fences, 71, last, destroy));
  // The counter went below the last sweep: at once.
  EXPECT_TRUE(sweepFences(fences, 5, last, destroy));
  EXPECT_EQ(destroyed.size(), 7u);
  EXPECT_EQ(last, 5u);
}

TEST(RenderNeeds, WatchMasksSelectionAndWorkbench) {
  CompositorPlan plan;
  plan.watched.deckWindows = 0x101;
  plan.watched.decks = 0x02;
  plan.watched.previews = 0x04;
  plan.watched.outputs = 0x08;
  plan.selection = PlanSelection{EffectSlotRef::kGeneratorSlot, 300, 1};  // preview side of deck 1
  RenderNeeds n = gatherRenderNeeds(plan, true, false);
  EXPECT_FALSE(n.hasWatchedTarget);
  EXPECT_EQ(n.deckWindows, 0x01u);
  EXPECT_EQ(n.watchedOutputs, 0x08u);
  EXPECT_EQ(n.watchedDecks, 0x06u);
  EXPECT_EQ(n.watchedPreviews, 0x06u);

  // Without an interface only the selection's deck counts.
  n = gatherRenderNeeds(plan, false, false);
  EXPECT_EQ(n.watchedDecks, 0x02u);
  EXPECT_EQ(n.watchedPreviews, 0x02u);
  EXPECT_EQ(n.watchedOutputs, 0u);

  // A watched workbench selection is no render-plan target, but the workbench renders.
  plan.selection = PlanSelection{EffectSlotRef::kWorkbench, 0, 1};
  plan.selectionIsWorkbench = true;
  plan.watched.selection = true;
  plan.workbenchInput.kind = 1;
  plan.workbenchInput.deck = 6;
  n = gatherRenderNeeds(plan, true, true);
  EXPECT_FALSE(n.hasWatchedTarget);
  EXPECT_TRUE(n.workbenchRenders);
  EXPECT_EQ(n.watchedDecks, 0x06u | 0x40u);
  EXPECT_FALSE(gatherRenderNeeds(plan, true, false).workbenchRenders);
}

TEST(Smoothing, CpuGpuAndAveragedTimes) {
  float cpu = 10.f;
  EXPECT_FLOAT_EQ(cpuSmooth(cpu, 20.f), 11.f);

  float gpu = -1.f;
  EXPECT_FLOAT_EQ(gpuSmooth(gpu, 4.f), 4.f);  // restarts from the first valid sample
  EXPECT_FLOAT_EQ(gpuSmooth(gpu, 14.f), 5.f);
  EXPECT_FLOAT_EQ(gpuSmooth(gpu, -1.f), -1.f);
  EXPECT_FLOAT_EQ(gpuSmooth(gpu, 8.f), 8.f);

  float rack = 10.f;
  EXPECT_FLOAT_EQ(gpuAverage(rack, 5.f, false), 9.f);  // not measured: decays toward 0
  EXPECT_FLOAT_EQ(gpuAverage(rack, -1.f, true), -1.f);
  EXPECT_FLOAT_EQ(rack, 9.f);  // unknown keeps the stored value
  EXPECT_FLOAT_EQ(gpuAverage(rack, 19.f, true), 10.f);
}

TEST(FenceSweep, TheRingKeepsOrderWhenItWrapsAndGrows) {
  FenceRing ring;
  std::uint64_t next = 1, expectFront = 1;
  // Wraps many times at a steady size, then grows past its first capacity.
  for (int i = 0; i < 1000; ++i) {
    ring.push_back(FenceEntry{next++, nullptr});
    if (ring.size() > 100) {
      EXPECT_EQ(ring.front().frame, expectFront++);
      ring.pop_front();
    }
  }
  for (int i = 0; i < 400; ++i) ring.push_back(FenceEntry{next++, nullptr});
  EXPECT_EQ(ring.size(), 500u);
  std::uint64_t seen = expectFront;
  ring.forEach([&](FenceEntry& e) { EXPECT_EQ(e.frame, seen++); });
  EXPECT_EQ(seen, next);
}
