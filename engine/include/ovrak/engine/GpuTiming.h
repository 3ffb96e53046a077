#pragma once
// GPU time measured with timestamp queries, read back frames later so that
// nothing waits for the GPU: section timers, and the timeline of whole frames
// that finds the frames the GPU started late (stalls).
#include <array>
#include <cstdint>

namespace ovrak::engine {

// Timestamp queries of the current context, with the switch that turns timing
// off for the rest of the run. Engine thread.
class GpuQueries {
 public:
  virtual ~GpuQueries() = default;
  virtual bool hasTimerQuery() = 0;
  // Fills `names`; a name of 0 means it could not be made.
  virtual void generate(unsigned* names, int count) = 0;
  virtual void destroy(const unsigned* names, int count) = 0;
  virtual void timestamp(unsigned name) = 0;
  virtual bool available(unsigned name) = 0;
  virtual std::uint64_t result(unsigned name) = 0;

  // Probes the queries on the first call; false once disabled.
  bool enabled();
  // Switches timing off with one line on the error stream; later calls do nothing.
  void disable(const char* reason);
  // While held, no section or frame starts a measurement (results already
  // asked for still arrive): a frame that draws nothing asks no timestamps,
  // which a software rasteriser would have to run through every tile.
  bool held = false;

 private:
  bool on_ = true;
  bool probed_ = false;
};

// The GL queries of the engine's context, with the process-wide switch.
GpuQueries& glGpuQueries();
bool gpuTimingEnabled();
void disableGpuTiming(const char* reason);

// One section of the frame, bracketed by a ring of 4 timestamp pairs. Engine thread.
struct GpuTimer {
  std::array<std::array<unsigned, 2>, 4> queries{};
  std::int32_t writeSlot = 0;
  std::int32_t readSlot = 0;
  std::int32_t pending = 0;
  std::uint8_t created = 0;
  std::uint8_t open = 0;
  float lastMs = -1.f;

  void begin(GpuQueries& q = glGpuQueries());
  void end(GpuQueries& q = glGpuQueries());
  // Reads every finished pair; the newest result stays in lastMs.
  void collect(GpuQueries& q = glGpuQueries());
  void release(GpuQueries& q = glGpuQueries());
};

struct GpuFrameRecord {
  std::uint8_t valid = 0;
  std::uint8_t cpuDone = 0;
  std::uint8_t totalKnown = 0;
  std::uint8_t ended = 0;
  std::uint64_t serial = 0;
  std::int32_t generation = 0;
  std::int64_t submitEnd = 0;
  std::int64_t frameStart = 0;
  float workMs = 0.f;
  float targetMs = 0.f;
  float totalMs = 0.f;
  std::uint8_t dominantStage = 255;
  std::uint64_t newRowSerial = 0;
  std::uint64_t rowSerial = 0;
  std::uint8_t gpuState = 0;  // 0 waiting, 1 measured, 2 not available
  std::uint64_t gpuBegin = 0;
  std::uint64_t gpuEnd = 0;
  std::uint8_t stall = 0;
  std::int64_t stallStart = 0;
  std::int64_t stallEnd = 0;
  float gapMs = -1.f;
};

// The recent rows of the engine's timing history, as the timeline settles
// them: their totals, a ring of their hitch flags, and how far rows are final.
// Engine thread.
struct GpuTimelineRows {
  static constexpr int kRing = 32;
  std::uint64_t rowSerial = 0;  // serial of the newest finished row
  float newestTotalMs = 0.f;
  std::array<std::uint8_t, kRing> flags{};
  std::int32_t head = 0;  // position after the newest
  std::int32_t fill = 0;
  std::uint64_t settledSerial = 0;

  void pushRow(float totalMs, std::uint8_t hitchFlags);
};

struct GpuWorstFrame {
  float ms = 0.f;
  float targetMs = 0.f;
  std::uint8_t stage = 255;
};

// Whole frames on the GPU clock beside the CPU's view of them. Engine thread.
class GpuFrameTimeline {
 public:
  static constexpr int kQueries = 8;
  static constexpr int kRecords = 32;

  // First thing of every frame, before any GL work of it.
  void beginFrame(std::int64_t frameStartNs, GpuTimelineRows& rows, GpuQueries& q = glGpuQueries());
  // After the frame's last command, before the final flush.
  void endFrame(std::int64_t nowNs, GpuQueries& q = glGpuQueries());
  // The CPU side of the current frame, once its step returned.
  void completeCpu(float workMs, float targetMs, std::int64_t frameStartNs, int dominantStage);
  void resetStats();
  void release(GpuQueries& q = glGpuQueries());

  bool hasCurrent() const { return currentSerial != 0; }
  const GpuFrameRecord* record(std::uint64_t serial) const;

  struct Query {
    unsigned begin = 0;
    unsigned end = 0;
    std::uint64_t serial = 0;
  };
  std::array<Query, kQueries> frameQueries{};
  std::int32_t writeSlot = 0;
  std::int32_t readSlot = 0;
  std::int32_t pending = 0;
  std::uint8_t created = 0;
  std::uint8_t open = 0;
  std::array<GpuFrameRecord, kRecords> records{};
  std::uint64_t nextToSettle = 1;
  std::uint64_t newest = 0;
  std::int32_t generation = 0;
  std::uint64_t maxRowSerial = 0;
  std::uint8_t offsetKnown = 0;
  std::int64_t offset = 0;
  std::int64_t lastCorrelation = 0;
  float maxGapMs = 0.f;
  float maxWorkMs = 0.f;
  std::int32_t gpuLimitedFrames = 0;
  float maxGpuLimitedMs = 0.f;
  std::uint64_t measuredFrames = 0;
  std::uint64_t overruns = 0;
  std::array<GpuWorstFrame, 4> worst{};
  std::int32_t worstCount = 0;
  std::uint64_t currentSerial = 0;
  std::int64_t currentFrameStart = 0;

  // The steps of a frame begin, visible for checks.
  void poll(GpuQueries& q);
  void settle(GpuTimelineRows& rows);
  void correlate(GpuFrameRecord& r);
  void measureGap(GpuFrameRecord& r);
  // True when the frame's hitch was the GPU's.
  bool evaluate(const GpuFrameRecord& r);

 private:
  GpuFrameRecord* recordFor(std::uint64_t serial);
  void giveUp(std::uint64_t serial);
};

}  // namespace ovrak::engine
