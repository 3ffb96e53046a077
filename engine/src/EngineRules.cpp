#include "ovrak/engine/EngineRules.h"

#include <algorithm>
#include <cmath>

#include "ovrak/StateTree.h"
#include "ovrak/engine/EngineBridge.h"
#include "ovrak/engine/ProjectSettings.h"

namespace ovrak::engine {

float throttleTarget(float percent) {
  const float f = std::clamp(percent / 100.f, 0.f, 1.f);
  return std::isnan(f) ? 1.f : f * f;
}

float ThrottleSmoother::update(float target, float dt) {
  if (!started) {
    smoothed = target;
    started = true;
    return smoothed;
  }
  const float alpha = dt > 0.f ? 1.f - std::exp(-dt / 0.15f) : 0.f;
  smoothed += (target - smoothed) * alpha;
  if (std::fabs(target - smoothed) < 0.0001f) smoothed = target;
  return smoothed;
}

namespace {
int roundedClamped(const StateTree& tree, const Path& path, float fallback, int lo, int hi) {
  const float v = readFloat(tree, path, fallback);
  if (std::isnan(v)) return std::clamp(int(fallback), lo, hi);
  return int(std::clamp(std::round(v), float(lo), float(hi)));
}
}  // namespace

ToxSettings readToxSettings(const StateTree& tree) {
  ToxSettings s;
  s.warm = roundedClamped(tree, schema::projectWarmEnginesPath(), 2.f, 0, 10);
  s.minimum = roundedClamped(tree, schema::projectEngineMinPath(), 0.f, 0, 10);
  s.maximum = roundedClamped(tree, schema::projectEngineMaxPath(), 8.f, 1, 10);
  return s;
}

bool watchDeckSize(int width, int height, int& lastWidth, int& lastHeight, unsigned& previousOutput) {
  if (width <= 0) width = 1920;
  if (height <= 0) height = 1080;
  if (width == lastWidth && height == lastHeight) return false;
  const bool hitch = lastWidth != 0;
  lastWidth = width;
  lastHeight = height;
  previousOutput = 0;
  return hitch;
}

StepResult pacingResult(bool pacedByOutput, float& fpsTarget, float presentRate, float projectFps) {
  StepResult r;
  r.until = 0.0;
  if (pacedByOutput) {
    r.kind = std::uint8_t(StepKind::again);
    r.fps = 60.f;
    r.budgetMs = 1000.f / std::max(fpsTarget, 1.f);
    if (presentRate > 1.f) r.budgetMs = 1000.f / presentRate;
    return r;
  }
  float fps = std::isnan(projectFps) ? 60.f : std::clamp(projectFps, 1.f, 240.f);
  fpsTarget = fps;
  r.kind = std::uint8_t(StepKind::pace);
  r.fps = fps;
  r.budgetMs = 0.f;
  return r;
}

bool sweepFences(FenceRing& fences, std::uint64_t frameCounter, std::uint64_t& lastSweep,
                 const std::function<void(void*)>& destroy) {
  if (fences.empty()) return false;
  const bool wentBack = frameCounter < lastSweep;
  const bool due = frameCounter - lastSweep >= 32 && frameCounter - fences.front().frame > 32;
  if (!wentBack && !due) return false;
  lastSweep = frameCounter;
  while (!fences.empty() && fences.front().frame < frameCounter && frameCounter - fences.front().frame > 32) {
    if (destroy) destroy(fences.front().sync);
    fences.pop_front();
  }
  return true;
}

float cpuSmooth(float& stored, float sample) {
  stored = 0.1f * sample + 0.9f * stored;
  return stored;
}

float gpuSmooth(float& stored, float g) {
  if (g < 0.f) {
    stored = -1.f;
  } else {
    stored = stored < 0.f ? g : 0.1f * g + 0.9f * stored;
  }
  return stored;
}

float gpuAverage(float& stored, float g, bool measured) {
  if (!measured) g = 0.f;
  if (g < 0.f) return -1.f;
  stored = 0.1f * g + 0.9f * stored;
  return stored;
}

RenderNeeds gatherRenderNeeds(const CompositorPlan& plan, bool poolEnabled, bool workbenchReady) {
  RenderNeeds n;
  if (plan.watched.selection) {
    n.hasWatchedTarget = true;
    n.watchedKind = plan.selection.kind;
    n.watchedIndex = plan.selection.index;
  }
  if (poolEnabled) {
    n.deckWindows = plan.watched.deckWindows & 0xFF;
    n.watchedOutputs = plan.watched.outputs & 0xFF;
    n.watchedDecks = (plan.watched.decks | plan.watched.previews) & 0xFF;
    n.watchedPreviews = plan.watched.previews & 0xFF;
  }
  // The selection's deck renders whether or not the selection itself is watched.
  const EffectSlotRef selection{plan.selection.kind, plan.selection.index, 0};
  const int deck = selection.deck();
  if (plan.selection.kind != EffectSlotRef::kWorkbench && deck >= 0 && deck <= 7) {
    n.watchedDecks |= 1u << deck;
    if (selection.bank() == 1) n.watchedPreviews |= 1u << deck;
  }
  if (workbenchReady) {
    n.workbenchRenders = plan.workbenchProbe || (poolEnabled && (plan.watched.workbench || plan.selectionIsWorkbench));
    if (n.workbenchRenders && (plan.workbenchInput.kind == 1 || plan.workbenchInput.kind == 2) &&
        plan.workbenchInput.deck >= 0 && plan.workbenchInput.deck <= 7) {
      n.workbenchDeckBit = (1u << plan.workbenchInput.deck) & ~n.watchedDecks;
      n.watchedDecks |= 1u << plan.workbenchInput.deck;
    }
  }
  // The workbench is not a render-plan target.
  if (n.hasWatchedTarget && n.watchedKind == EffectSlotRef::kWorkbench) n.hasWatchedTarget = false;
  return n;
}

}  // namespace ovrak::engine
