#include "ovrak/Clock.h"

#include <algorithm>
#include <chrono>
#include <limits>
#include <thread>

namespace ovrak {

std::int64_t steadyNowNs() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

std::int64_t timeOriginNs() {
  static const std::int64_t origin = steadyNowNs();
  return origin;
}

double secondsSinceStart() {
  const std::int64_t origin = timeOriginNs();
  return double(steadyNowNs() - origin) / 1e9;
}

std::int64_t steadyNsOfSeconds(double secondsSinceOrigin) {
  constexpr double kMax = 9.2e18;  // just inside int64
  const double ns = double(timeOriginNs()) + secondsSinceOrigin * 1e9;
  if (!(ns > -kMax)) return -std::numeric_limits<std::int64_t>::max();  // also NaN
  if (ns >= kMax) return std::numeric_limits<std::int64_t>::max();
  return std::int64_t(ns);
}

void sleepWholeMillisUntil(std::int64_t steadyNs) {
  constexpr std::int64_t kMaxMsPerCall = 86'400'000;  // one day
  for (std::int64_t now = steadyNowNs(); now < steadyNs; now = steadyNowNs()) {
    const std::int64_t remaining = steadyNs - now;
    const std::int64_t ms = std::min(remaining / 1'000'000 + (remaining % 1'000'000 != 0), kMaxMsPerCall);
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
  }
}

}  // namespace ovrak
