#pragma once
// The operating system's sleeps and local time, kept behind one seam so that
// no other file includes system headers for them.
#include <cstdint>

namespace ovrak {

// Sleeps for a duration on the system's high-resolution timer; returns at once
// for 0 or a negative duration. Never wakes early.
void preciseSleepFor(std::int64_t ns);

// Sleeps until a steady-clock time, as preciseSleepFor(steadyNs - now).
void preciseSleepUntil(std::int64_t steadyNs);

struct LocalTime {
  int year = 1970;
  int month = 1;  // 1..12
  int day = 1;    // 1..31
  int hour = 0;
  int minute = 0;
  int second = 0;
};

// The operating system's name as traces show it, e.g. "linux".
const char* platformName();

// The wall-clock time now in the local time zone (thread-safe).
LocalTime localTimeNow();

}  // namespace ovrak
