#pragma once
// The one time base of the main loop's steps, inputs and deadlines.

namespace ovrak::app {

// Seconds on the steady clock since the first call in the process (thread-safe).
double secondsSinceStart();

}  // namespace ovrak::app
