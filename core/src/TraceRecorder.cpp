#include "ovrak/TraceRecorder.h"

#include <algorithm>

#include "ovrak/Clock.h"
#include "ovrak/PlatformTime.h"

namespace ovrak::perf {

namespace {
const char* stateName(std::int32_t s) {
  switch (s) {
    case kTraceArmed: return "armed";
    case kTraceRecording: return "recording";
    case kTraceWriting: return "writing";
    default: return "idle";
  }
}

constexpr int kMainRow = 2;
constexpr int kLedRow = 3;  // also TraceStep.cpp
}  // namespace

TraceMeta makeTraceMeta(const StateTree&, std::string version, std::int32_t defaultWidth,
                        std::int32_t defaultHeight, float defaultEngineFps, std::string captured) {
  // The first live deck's canvas and the project's engine rate replace the
  // defaults once the tree carries decks and project settings.
  TraceMeta m;
  m.version = std::move(version);
  m.platform = platformName();
  m.canvasWidth = defaultWidth;
  m.canvasHeight = defaultHeight;
  m.engineFpsTarget = defaultEngineFps;
  m.captured = std::move(captured);
  return m;
}

TraceRecorder::~TraceRecorder() {
  if (writer.joinable()) writer.join();
}

bool TraceRecorder::begin(bool armOnHitch, float seconds, bool includeMain, const TraceMeta& m,
                          std::string& error) {
  // Held at "writing" while the rows are prepared, so that no loop records into them yet.
  std::int32_t found = kTraceIdle;
  if (!state.compare_exchange_strong(found, kTraceWriting)) {
    error = std::string("trace already ") + stateName(found);
    lastError = error;
    return false;
  }
  durationSec = std::clamp(seconds, 0.f, 120.f);
  if (!(durationSec >= 0.f)) durationSec = 0.f;  // NaN
  meta = m;
  stopRequested = false;
  writerDone = false;
  lastError.clear();
  for (int i = 0; i < kTraceRows; ++i) {
    TraceRow& row = rows[std::size_t(i)];
    row.samples.assign(kTraceSamplesPerRow, TraceSample{});
    row.used = 0;
    row.stageCount = 0;
    row.names.fill(nullptr);
    row.enabled = i != kMainRow || includeMain;
    row.full = !row.enabled;
    row.busy = false;
  }
  // Taken once the rows are ready: the frames of a slow preparation are not recorded.
  armTime = steadyNowNs();
  if (armOnHitch) {
    started = false;
  } else {
    recordStart = armTime;
    started = true;
  }
  state = armOnHitch ? kTraceArmed : kTraceRecording;
  return true;
}

void TraceRecorder::record(int threadIndex, const ProfileHistory& history, float budgetMs, float gpuMs,
                           std::uint8_t flags, std::int64_t frameStartNs, bool hitch) {
  if (threadIndex < 0 || threadIndex >= kTraceRows) return;
  if (threadIndex != kLedRow) {
    recordRow(threadIndex, history, budgetMs, gpuMs, flags, frameStartNs, hitch);
    return;
  }
  // poll closes the LED row from another thread and waits while this is set.
  TraceRow& led = rows[kLedRow];
  led.busy.exchange(true);
  recordRow(threadIndex, history, budgetMs, gpuMs, flags, frameStartNs, hitch);
  led.busy = false;
}

void TraceRecorder::recordRow(int i, const ProfileHistory& history, float budgetMs, float gpuMs,
                              std::uint8_t flags, std::int64_t frameStartNs, bool hitch) {
  if (history.count <= 0) return;
  std::int32_t s = state.load();
  if (s == kTraceIdle || s == kTraceWriting) return;
  if (s == kTraceArmed) {
    if (!hitch || (i != 0 && i != 1)) return;
    if (!state.compare_exchange_strong(s, kTraceRecording)) return;
    recordStart = frameStartNs;
    started = true;
    s = kTraceRecording;
  }
  if (s != kTraceRecording || !started) return;

  TraceRow& row = rows[std::size_t(i)];
  if (!row.enabled || row.full) return;
  const double t = double(frameStartNs - armTime) / 1e9;
  const bool timeUp = durationSec > 0.f && t >= double(recordStart - armTime) / 1e9 + double(durationSec);
  if (timeUp || stopRequested || row.used >= row.samples.size()) {
    row.full = true;
    return;
  }
  if (row.used == 0) {
    row.stageCount = std::min<std::int32_t>(history.stageCount, kProfileStages);
    row.names = history.stageNames;
  }
  TraceSample& sample = row.samples[std::size_t(row.used++)];
  const ProfileRow& newest = history.newestRow();
  sample.t = t;
  std::copy(newest.stages.begin(), newest.stages.end(), sample.values.begin());
  sample.values[kProfileStages] = newest.frameMs;
  sample.budgetMs = budgetMs;
  sample.gpuMs = gpuMs;
  sample.flags = flags;
}

void TraceRecorder::poll() { step(); }

}  // namespace ovrak::perf
