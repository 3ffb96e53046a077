#pragma once
// The program's time base. Loops and services use seconds since the process
// time origin; pacing and traces use signed 64-bit steady-clock nanoseconds.
#include <cstdint>

namespace ovrak {

// Now on the standard steady clock, in nanoseconds.
std::int64_t steadyNowNs();

// Steady nanoseconds of the process time origin, taken at the first call of
// this or of secondsSinceStart (thread-safe).
std::int64_t timeOriginNs();

// Seconds since the process time origin.
double secondsSinceStart();

// Steady nanoseconds of a time given in seconds since the origin, truncated;
// saturates instead of overflowing for absurd inputs.
std::int64_t steadyNsOfSeconds(double secondsSinceOrigin);

// Sleeps in whole milliseconds, each rounded up, until the steady clock reaches
// the given time: never wakes early, but may wake up to a millisecond late.
void sleepWholeMillisUntil(std::int64_t steadyNs);

}  // namespace ovrak
