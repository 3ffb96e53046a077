// POSIX implementation of the time seam: absolute sleeps on CLOCK_MONOTONIC,
// which is the clock behind std::chrono::steady_clock here.
#include <errno.h>
#include <time.h>

#include <limits>

#include "ovrak/Clock.h"
#include "ovrak/PlatformTime.h"

namespace ovrak {

namespace {
constexpr std::int64_t kMaxNs = std::numeric_limits<std::int64_t>::max();

std::int64_t saturatingAdd(std::int64_t a, std::int64_t b) { return a > kMaxNs - b ? kMaxNs : a + b; }

bool monotonicNow(std::int64_t& ns) {
  timespec ts{};
  if (clock_gettime(CLOCK_MONOTONIC, &ts) != 0) return false;
  ns = std::int64_t(ts.tv_sec) * 1'000'000'000 + ts.tv_nsec;
  return true;
}
}  // namespace

void preciseSleepFor(std::int64_t ns) {
  if (ns <= 0) return;
  const std::int64_t steadyEnd = saturatingAdd(steadyNowNs(), ns);
  std::int64_t mono = 0;
  if (monotonicNow(mono)) {
    const std::int64_t target = saturatingAdd(mono, ns);
    timespec until{};
    until.tv_sec = time_t(target / 1'000'000'000);
    until.tv_nsec = long(target % 1'000'000'000);
    int rc = 0;
    // Absolute: an interrupted sleep resumes toward the same end.
    while ((rc = clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &until, nullptr)) == EINTR) {
    }
    if (rc == 0) return;
  }
  // No usable monotonic timer: whole milliseconds, rounded up, never early.
  sleepWholeMillisUntil(steadyEnd);
}

void preciseSleepUntil(std::int64_t steadyNs) {
  const std::int64_t now = steadyNowNs();
  if (steadyNs <= now) return;
  preciseSleepFor(steadyNs - now);
}

const char* platformName() {
#if defined(__APPLE__)
  return "macos";
#else
  return "linux";
#endif
}

LocalTime localTimeNow() {
  const time_t t = time(nullptr);
  tm parts{};
  LocalTime out;
  if (localtime_r(&t, &parts) == nullptr) return out;
  out.year = parts.tm_year + 1900;
  out.month = parts.tm_mon + 1;
  out.day = parts.tm_mday;
  out.hour = parts.tm_hour;
  out.minute = parts.tm_min;
  out.second = parts.tm_sec;
  return out;
}

}  // namespace ovrak
