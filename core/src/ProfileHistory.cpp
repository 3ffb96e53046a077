#include "ovrak/ProfileHistory.h"

#include <algorithm>

#include "ovrak/Clock.h"
#include "ovrak/TraceRecorder.h"

namespace ovrak {

ProfileHistory::ProfileHistory(int threadIndex_, const char* name_, bool statsFromFirstFrame_)
    : threadIndex(threadIndex_), name(name_ ? name_ : ""), statsFromFirstFrame(statsFromFirstFrame_) {}

void ProfileHistory::setColumns(const TickColumns& c) {
  columns = c;
  stageNames.fill(nullptr);
  subNames.fill(nullptr);
  stageCount = std::int32_t(std::min<std::size_t>(c.stages.size(), kProfileStages));
  std::copy_n(c.stages.begin(), stageCount, stageNames.begin());
  subCount = std::int32_t(std::min<std::size_t>(c.subs.size(), kProfileSubs));
  std::copy_n(c.subs.begin(), subCount, subNames.begin());
}

void ProfileHistory::setStartTime(double seconds) {
  startTime = seconds;
  lastFrameEnd = seconds;
}

float* ProfileHistory::beginFrame() {
  current = ProfileRow{};
  subTimes = SubTimes{};
  uiFrame = UiFrameDetail{};
  return current.stages.data();
}

bool ProfileHistory::endFrame(double frameStart, double stepEnd, double frameEnd, const StepResult& result) {
  const float frameMs = float((frameEnd - lastFrameEnd) * 1000.0);
  lastFrameEnd = frameEnd;
  current.frameMs = frameMs;
  lastFrameMs = frameMs;

  rows[std::size_t(head)] = current;
  head = (head + 1) % kProfileRows;
  count = std::min(count + 1, kProfileRows);

  for (int i = 0; i < kProfileSubs; ++i) {
    if (subTimes.mask & (1u << i)) latestSubTimes.set(i, subTimes.values[std::size_t(i)]);
  }

  const float workMs = float((stepEnd - frameStart) * 1000.0);
  lastWorkMs = workMs;
  const float budget = result.budgetMs > 0.f ? result.budgetMs : result.fps > 0.f ? 1000.f / result.fps : 1000.f;
  frameEndUptime = float(frameEnd - startTime);

  bool hitch = false;
  if (statsFromFirstFrame || count > 1) {
    worstFrameMs = std::max(worstFrameMs, frameMs);
    if (workMs > worstWorkMs) worstWorkMs = workMs;
    const int dominant = perf::dominantStage(current.stages.data(), stageCount, columns);

    if (budget > 0.f && workMs > budget) {
      ++overBudget;
      int pos = 0;
      while (pos < worstCount && worst[std::size_t(pos)].workMs >= workMs) ++pos;
      if (pos < 4) {
        for (int i = 3; i > pos; --i) worst[std::size_t(i)] = worst[std::size_t(i - 1)];
        worst[std::size_t(pos)] = WorstFrame{workMs, budget, std::int8_t(dominant)};
        worstCount = std::min(worstCount + 1, 4);
      }
    }

    // In double: 1.5 x a float budget such as 1000/60 must not round onto the frame time.
    if (budget > 0.f && double(frameMs) > 1.5 * double(budget)) {
      hitch = true;
      HitchEntry& e = hitches.entries[std::size_t(hitches.head)];
      e.uptime = frameEndUptime;
      e.frameMs = frameMs;
      e.budgetMs = budget;
      e.stages = current.stages;
      e.flags = result.flags;
      e.sub = subTimes;
      e.ui = uiFrame;
      hitches.head = (hitches.head + 1) % kHitchRingSize;
      hitches.count = std::min(hitches.count + 1, kHitchRingSize);
      ++hitches.total;
      ++hitches.sequence;
      if (!hitches.manualAck) hitches.acknowledged = hitches.sequence;
      if (double(uiFrame.workMs) > 1.5 * double(budget)) {
        ++workHitches;
        lastWorkHitch = uiFrame;
      }
      if (perfLog) perf::logHitch(perfLogState, *this, e, frameEnd);
    }
  }

  if (perfLog) perf::logFrame(perfLogState, name, frameEnd);

  if (trace) {
    trace->record(threadIndex, *this, budget, result.gpuMs, result.flags, steadyNsOfSeconds(frameStart), hitch);
  }

  if (frameMs > 0.5f) {
    const float instant = 1000.f / frameMs;
    fps = fps <= 0.f ? instant : 0.9f * fps + 0.1f * instant;
  }
  return hitch;
}

void ProfileHistory::resetStats() {
  hitches.head = 0;
  hitches.count = 0;
  hitches.total = 0;
  overBudget = 0;
  worst.fill(WorstFrame{});
  worstCount = 0;
  worstFrameMs = 0.f;
  worstWorkMs = 0.f;
  perfLogState = PerfLogState{};
  workHitches = 0;
  lastWorkHitch = UiFrameDetail{};
}

}  // namespace ovrak
