#include "ovrak/PartWorker.h"

#include <pthread.h>

#include <algorithm>
#include <string>

#include "ovrak/Clock.h"
#include "ovrak/Log.h"
#include "ovrak/PlatformTime.h"

namespace ovrak {

void Part::waitIdle(double until) { sleepWholeMillisUntil(steadyNsOfSeconds(until)); }

FramePacer::Waits FramePacer::pace(float fps) {
  const std::int64_t now = steadyNowNs();
  if (!(fps >= 1.f)) fps = 1.f;  // NaN too
  if (fps > 240.f) fps = 240.f;
  const std::int64_t period = std::int64_t((1.0 / double(fps)) * 1e9);

  deadline += period;
  if (deadline < now) deadline = now;  // a late frame does not cause catch-up frames

  // Due one period after the previous frame ended, pulled a fifth toward the ideal schedule.
  const std::int64_t base = last + period;
  const std::int64_t target = base + std::int64_t(0.2 * double(deadline - base));

  Waits w;
  w.requestedMs = std::max(float(double(target - now) / 1e6), 0.f);

  const double marginMs = std::clamp(double(oversleepMs) * 1.2 + 0.3, 0.5, 8.0);
  const double wake = double(target) - marginMs * 1e6;
  if (wake > double(now)) {
    preciseSleepUntil(std::int64_t(wake));
    const float late = std::max(float((double(steadyNowNs()) - wake) / 1e6), 0.f);
    oversleepMs = std::clamp(0.9f * oversleepMs + 0.1f * late, 0.1f, 10.f);
  }
  while (steadyNowNs() < target) std::this_thread::yield();

  last = steadyNowNs();
  w.actualMs = float(double(last - now) / 1e6);
  return w;
}

PartWorker::PartWorker(Part* part_, int threadIndex, const char* name_, bool statsFromFirstFrame)
    : part(part_), history(threadIndex, name_, statsFromFirstFrame), name(name_ ? name_ : "") {}

PartWorker::~PartWorker() {
  requestStop();
  if (thread.joinable()) thread.join();
}

void PartWorker::start() {
  if (thread.joinable()) return;  // started once only
  stopRequested = false;
  history.setColumns(part->tickColumns());
  thread = std::thread([this] { run(); });
}

void PartWorker::run() {
  // "ovrak-engine", "ovrak-app": what `top -H` shows (at most 15 characters).
  pthread_setname_np(pthread_self(), ("ovrak-" + std::string(name)).substr(0, 15).c_str());
  log::setThreadTag(name);
  part->start(history);
  history.setStartTime(secondsSinceStart());
  pacer.restart(steadyNowNs());

  while (!stopRequested.load()) {
    const double frameStart = secondsSinceStart();
    float* row = history.beginFrame();
    StepContext ctx;
    ctx.now = frameStart;
    ctx.lateness = 0.0;
    ctx.row = row;
    const StepResult result = part->step(ctx);
    const StepKind kind = StepKind(result.kind);
    if (kind == StepKind::stop) break;

    const double stepEnd = secondsSinceStart();
    float requestedMs = 0.f;
    float actualMs = 0.f;
    switch (kind) {
      case StepKind::pace: {
        const FramePacer::Waits w = pacer.pace(result.fps);
        requestedMs = w.requestedMs;
        actualMs = w.actualMs;
        break;
      }
      case StepKind::waitUntil:
      case StepKind::waitUntilUnrecorded: {
        const double remaining = result.until - secondsSinceStart();
        requestedMs = float(std::max(remaining, 0.0) * 1000.0);
        if (remaining > 0.0) sleepWholeMillisUntil(steadyNsOfSeconds(result.until));
        actualMs = float((secondsSinceStart() - stepEnd) * 1000.0);
        pacer.restart(steadyNowNs());
        break;
      }
      case StepKind::idle: {
        requestedMs = float(std::max(result.until - secondsSinceStart(), 0.0) * 1000.0);
        if (!stopRequested.load()) part->waitIdle(result.until);
        actualMs = float((secondsSinceStart() - stepEnd) * 1000.0);
        pacer.restart(steadyNowNs());
        break;
      }
      case StepKind::again:
        pacer.restart(steadyNowNs());
        break;
      default:
        break;
    }
    if (kind == StepKind::waitUntilUnrecorded) continue;

    const TickColumns& c = history.columns;
    if (c.sleepRequestedColumn >= 0 && c.sleepRequestedColumn < kProfileStages) row[c.sleepRequestedColumn] = requestedMs;
    if (c.sleepActualColumn >= 0 && c.sleepActualColumn < kProfileStages) row[c.sleepActualColumn] = actualMs;
    history.endFrame(frameStart, stepEnd, secondsSinceStart(), result);
  }
  part->finish();
}

void PartWorker::requestStop() {
  stopRequested = true;
  if (part) part->wake();
}

void stopAndJoin(PartWorker& worker) {
  worker.requestStop();
  if (worker.thread.joinable()) worker.thread.join();
}

void joinWorker(PartWorker& worker) {
  if (worker.thread.joinable()) worker.thread.join();
}

}  // namespace ovrak
