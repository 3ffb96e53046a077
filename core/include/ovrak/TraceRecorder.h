#pragma once
// Performance captures: the loops' frame timings for a limited time, written as
// a Chrome trace-event JSON file under the configuration folder's "traces".
#include <array>
#include <atomic>
#include <cstdint>
#include <string>
#include <thread>
#include <vector>

#include "ovrak/ProfileHistory.h"

namespace ovrak {

class StateTree;

namespace perf {

struct TraceMeta {
  std::string version;
  std::string platform;
  std::int32_t canvasWidth = 0;
  std::int32_t canvasHeight = 0;
  float engineFpsTarget = 60.f;
  std::string captured;  // given by the caller, e.g. local date and time
};

// Fills the header of a capture: the program's version and platform, and the
// canvas and engine rate the tree gives, else the defaults.
TraceMeta makeTraceMeta(const StateTree& tree, std::string version, std::int32_t defaultWidth,
                        std::int32_t defaultHeight, float defaultEngineFps, std::string captured);

struct TraceSample {
  double t = 0.0;  // seconds from the capture's arm time to the frame's start
  std::array<float, kProfileStages + 1> values{};  // stage values and frame time (ms)
  float budgetMs = 0.f;
  float gpuMs = -1.f;
  std::uint8_t flags = 0;
};

struct TraceRow {
  std::vector<TraceSample> samples;  // sized when a capture begins
  std::uint64_t used = 0;
  std::int32_t stageCount = 0;
  std::array<const char*, kProfileStages> names{};
  bool enabled = false;
  std::atomic<bool> full{false};
  std::atomic<bool> busy{false};  // LED row: its thread is inside record
};

inline constexpr std::size_t kTraceSamplesPerRow = 28'800;  // two minutes at 240 fps
inline constexpr int kTraceRows = 4;

enum TraceState : std::int32_t { kTraceIdle = 0, kTraceArmed = 1, kTraceRecording = 2, kTraceWriting = 3 };

// Owned by the top-level object. begin and poll run on the application thread,
// record on each loop's thread, writeTrace on the writer thread.
class TraceRecorder {
 public:
  TraceRecorder() = default;
  TraceRecorder(const TraceRecorder&) = delete;
  TraceRecorder& operator=(const TraceRecorder&) = delete;
  // Joins a running writer thread.
  ~TraceRecorder();

  // Starts a capture at once, or armed to start at the first engine or app
  // hitch; seconds are clamped to 0..120, 0 meaning until full or stopped.
  bool begin(bool armOnHitch, float seconds, bool includeMain, const TraceMeta& meta, std::string& error);
  // One recorded frame of a loop, on that loop's thread.
  void record(int threadIndex, const ProfileHistory& history, float budgetMs, float gpuMs, std::uint8_t flags,
              std::int64_t frameStartNs, bool hitch);
  // Every application tick: moves a finished recording on to writing, and a
  // written capture back to idle with its outcome in lastPath and lastError.
  void step();
  // The same as step.
  void poll();

  std::atomic<std::int32_t> state{kTraceIdle};
  std::atomic<bool> stopRequested{false};  // set by the owner to end a capture early
  std::atomic<bool> started{false};
  std::atomic<bool> writerDone{false};
  std::int64_t armTime = 0;  // steady ns
  std::atomic<std::int64_t> recordStart{0};
  float durationSec = 0.f;
  TraceMeta meta;
  std::array<TraceRow, kTraceRows> rows;
  std::thread writer;
  std::string writerPath;
  std::string writerError;
  std::string lastPath;
  std::string lastError;

 private:
  void recordRow(int threadIndex, const ProfileHistory& history, float budgetMs, float gpuMs, std::uint8_t flags,
                 std::int64_t frameStartNs, bool hitch);
};

// The writer thread's body: writes the closed rows to a new file under the
// configuration folder and sets writerPath or writerError, then writerDone.
void writeTrace(TraceRecorder& recorder);

}  // namespace perf
}  // namespace ovrak
