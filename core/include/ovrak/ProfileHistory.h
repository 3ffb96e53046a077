#pragma once
// Each loop's record of per-frame stage timings, its over-budget statistics and
// its ring of the last 32 hitches. Written only by its loop's thread; readers on
// other threads take care of consistency themselves.
#include <array>
#include <cstdint>

#include "ovrak/Part.h"

namespace ovrak {

namespace perf {
class TraceRecorder;
}

inline constexpr int kProfileStages = 20;
inline constexpr int kProfileSubs = 12;
inline constexpr int kProfileRows = 240;
inline constexpr int kHitchRingSize = 32;

// Hitch-cause bits of StepResult::flags.
enum HitchFlag : std::uint8_t {
  kHitchAdopt = 1,
  kHitchReload = 2,
  kHitchTox = 4,
  kHitchResolution = 8,
  kHitchGpu = 16,
};

struct ProfileRow {
  std::array<float, kProfileStages> stages{};  // ms
  float frameMs = 0.f;
};

struct SubTimes {
  std::array<float, kProfileSubs> values{};
  std::uint16_t mask = 0;  // bit i: value i was written

  void set(int i, float ms) {
    if (i < 0 || i >= kProfileSubs) return;
    values[std::size_t(i)] = ms;
    mask = std::uint16_t(mask | (1u << i));
  }
};

struct UiFrameDetail {
  float workMs = -1.f;  // -1: not set
  char panel[32] = {};  // slowest panel, empty when none
  float panelMs = 0.f;
};

struct HitchEntry {
  float uptime = 0.f;  // seconds since the history's start time
  float frameMs = 0.f;
  float budgetMs = 0.f;
  std::array<float, kProfileStages> stages{};
  std::uint8_t flags = 0;
  SubTimes sub;
  UiFrameDetail ui;
};

struct HitchRing {
  std::array<HitchEntry, kHitchRingSize> entries{};
  std::int32_t head = 0;  // entry written next
  std::int32_t count = 0;
  std::uint64_t total = 0;     // since the last statistics reset
  std::uint64_t sequence = 0;  // since the history was made
  std::uint64_t acknowledged = 0;
  bool manualAck = false;  // set: the reader moves `acknowledged`

  // The entry written last; only meaningful when count > 0.
  const HitchEntry& newest() const { return entries[std::size_t((head + kHitchRingSize - 1) % kHitchRingSize)]; }
};

struct WorstFrame {
  float workMs = 0.f;
  float budgetMs = 0.f;
  std::int8_t stage = -1;  // dominant stage, -1 none
};

// Rate limiting of the console hitch lines.
struct PerfLogState {
  double lastLineTime = 0.0;
  double summaryStart = 0.0;
  std::int32_t suppressed = 0;
  float suppressedWorstMs = 0.f;
};

class ProfileHistory {
 public:
  ProfileHistory(int threadIndex, const char* name, bool statsFromFirstFrame);

  void setColumns(const TickColumns& columns);
  void setStartTime(double seconds);
  // Zeroes the current frame; returns its stage values for StepContext::row.
  float* beginFrame();
  // Records the frame (times in seconds since the origin); true for a hitch.
  bool endFrame(double frameStart, double stepEnd, double frameEnd, const StepResult& result);
  void resetStats();

  // The row recorded last; only meaningful when count > 0.
  const ProfileRow& newestRow() const { return rows[std::size_t((head + kProfileRows - 1) % kProfileRows)]; }

  std::int32_t threadIndex = 0;  // 0 engine, 1 app, 2 ui, 3 led
  const char* name = "";
  bool statsFromFirstFrame = false;
  bool perfLog = false;                  // print hitch lines; set before the loop starts
  perf::TraceRecorder* trace = nullptr;  // set before the loop starts
  TickColumns columns;
  std::int32_t stageCount = 0;
  std::array<const char*, kProfileStages> stageNames{};
  std::int32_t subCount = 0;
  std::array<const char*, kProfileSubs> subNames{};
  std::array<ProfileRow, kProfileRows> rows{};
  std::int32_t head = 0;  // row written next
  std::int32_t count = 0;
  ProfileRow current;
  HitchRing hitches;
  float frameEndUptime = 0.f;
  PerfLogState perfLogState;
  double startTime = 0.0;
  double lastFrameEnd = 0.0;
  float lastFrameMs = 0.f;
  float worstFrameMs = 0.f;
  float lastWorkMs = 0.f;
  float worstWorkMs = 0.f;
  float fps = 0.f;  // smoothed
  std::uint64_t overBudget = 0;
  std::array<WorstFrame, 4> worst{};
  std::int32_t worstCount = 0;
  SubTimes subTimes;        // this frame's sub-column values
  SubTimes latestSubTimes;  // last value any frame wrote, per sub-column
  UiFrameDetail uiFrame;    // this frame's user-interface detail
  std::uint64_t workHitches = 0;
  UiFrameDetail lastWorkHitch;
};

namespace perf {

// Index of the largest stage value above 0 among the first min(count, 20),
// skipping the sleep and wait columns; the first on ties; -1 for none.
int dominantStage(const float* values, int count, const TickColumns& columns);

// Console hitch line for the newest hitch, at most one per 0.2 s per history.
void logHitch(PerfLogState& state, const ProfileHistory& history, const HitchEntry& entry, double now);
// Every recorded frame: the summary of suppressed hitch lines, at most every 10 s.
void logFrame(PerfLogState& state, const char* name, double now);

}  // namespace perf
}  // namespace ovrak
