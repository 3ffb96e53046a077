#include "ovrak/app/LoopClock.h"

#include <chrono>

namespace ovrak::app {

double secondsSinceStart() {
  using clock = std::chrono::steady_clock;
  static const clock::time_point origin = clock::now();  // fixed on the first call
  return std::chrono::duration<double>(clock::now() - origin).count();
}

}  // namespace ovrak::app
