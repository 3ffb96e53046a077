#pragma once
// A thread of its own that drives one Part: calls its step again and again and
// paces the frames, recording each into the worker's ProfileHistory.
// The owner's thread starts, stops and joins it; only the worker thread touches
// the history and the pacer while it runs.
#include <atomic>
#include <cstdint>
#include <thread>

#include "ovrak/Part.h"
#include "ovrak/ProfileHistory.h"

namespace ovrak {

// Frame pacing: sleeps on the precise timer until a margin before the frame is
// due, then yields for the rest. Used only by its worker's thread.
struct FramePacer {
  std::int64_t last = 0;      // steady ns: when the previous frame's wait ended
  std::int64_t deadline = 0;  // steady ns: the ideal schedule
  float oversleepMs = 3.f;    // running estimate of how late a timer sleep wakes

  struct Waits {
    float requestedMs = 0.f;
    float actualMs = 0.f;
  };

  // fps is clamped to 1..240.
  Waits pace(float fps);
  void restart(std::int64_t steadyNs) { last = deadline = steadyNs; }
};

class PartWorker {
 public:
  // Starts nothing; a null name is "". The name is a static string.
  PartWorker(Part* part, int threadIndex, const char* name, bool statsFromFirstFrame);
  PartWorker(const PartWorker&) = delete;
  PartWorker& operator=(const PartWorker&) = delete;
  // Sets the stop flag and joins.
  ~PartWorker();

  // Once: takes the part's columns on this thread, then starts the worker
  // thread. Throws std::system_error when the thread cannot be created.
  void start();
  // The thread body.
  void run();
  // Any thread: sets the stop flag and wakes the part from an idle wait.
  void requestStop();

  Part* part = nullptr;  // not owned
  ProfileHistory history;
  const char* name = "";
  FramePacer pacer;
  std::thread thread;
  std::atomic<bool> stopRequested{false};  // the only field another thread writes
};

// Sets the worker's stop flag, then joins its thread when joinable.
void stopAndJoin(PartWorker& worker);
// Joins without setting the stop flag, for a part that returns stop by itself.
void joinWorker(PartWorker& worker);

}  // namespace ovrak
