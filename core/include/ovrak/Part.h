#pragma once
// The protocol of the program's long-lived loops: a driver calls a part's step
// again and again on one thread, and the part tells the driver how to wait.
#include <cstdint>
#include <vector>

namespace ovrak {

class ProfileHistory;

// The names of a part's timing columns. Indexes are stage columns below 20.
struct TickColumns {
  std::vector<const char*> stages;  // static strings; a history keeps the first 20
  std::vector<const char*> subs;    // static strings; a history keeps the first 12
  std::int32_t sleepRequestedColumn = -1;
  std::int32_t sleepActualColumn = -1;
  std::int32_t waitColumn = -1;  // waiting done inside the step itself
};

struct StepContext {
  double now = 0.0;       // seconds since the process time origin, at frame start
  double lateness = 0.0;  // seconds: how late the driver's waits tend to wake
  float* row = nullptr;   // the frame's 20 stage values (ms), zeroed per frame
};

enum class StepKind : std::uint8_t {
  pace = 0,                 // pace at `fps`
  waitUntil = 1,            // sleep until `until`
  again = 2,                // no wait
  waitUntilUnrecorded = 3,  // as waitUntil, frame not recorded
  stop = 4,                 // leave the loop; finish follows
  idle = 5,                 // nothing to do: the part's waitIdle until `until`
};

struct StepResult {
  std::uint8_t kind = std::uint8_t(StepKind::pace);
  float fps = 60.f;
  double until = 0.0;    // seconds since the time origin
  float budgetMs = 0.f;  // 0: 1000 / fps
  std::uint8_t flags = 0;
  float gpuMs = -1.f;  // -1: none
};

class Part {
 public:
  virtual ~Part() = default;
  // Called once on the starting thread, before the part's thread exists.
  virtual TickColumns tickColumns() = 0;
  // Called once on the part's thread before the first step; the history
  // outlives the part's use of it.
  virtual void start(ProfileHistory& history) = 0;
  virtual StepResult step(const StepContext& ctx) = 0;
  // Called once on the part's thread after the last step.
  virtual void finish() = 0;
  // The driver's wait after an idle step: until `until` (seconds since the
  // time origin) or sooner when work arrives. The default only sleeps.
  virtual void waitIdle(double until);
  // Any thread: ends the current or next waitIdle early (the driver's stop too).
  virtual void wake() {}
};

}  // namespace ovrak
