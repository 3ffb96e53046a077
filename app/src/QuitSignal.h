#pragma once
// The interrupt and terminate signals, turned into one process-wide flag that
// the main loop reads. The handler only sets the flag and posts a semaphore.

#include <functional>

namespace ovrak::app {

// Installs the handler for SIGINT and SIGTERM; calling it again is harmless.
void installQuitSignalHandler();
// True once a signal arrived (it stays set).
bool quitSignalRaised();
// Clears the flag; for a process that runs the loop more than once.
void resetQuitSignal();

// From now on a signal also calls `wake`, from a thread of its own, so that a
// loop blocked in an event wait sees the flag at once instead of at its
// timeout; a handler cannot wake the loop itself, as nothing but the semaphore
// is safe there. An empty function stops the calls. Returns the one it replaced.
std::function<void()> setQuitSignalWake(std::function<void()> wake);

// The wake for the start-up, while nothing is loaded or written yet: prints
// "ovrak: quit during start-up" and "Application terminated", as a quit during
// the boot does, and ends the process at once.
std::function<void()> quitAtOnceWake();

// Sets a wake for its scope and puts the previous one back after.
class ScopedQuitSignalWake {
 public:
  explicit ScopedQuitSignalWake(std::function<void()> wake) : previous_(setQuitSignalWake(std::move(wake))) {}
  ~ScopedQuitSignalWake() { setQuitSignalWake(std::move(previous_)); }
  ScopedQuitSignalWake(const ScopedQuitSignalWake&) = delete;
  ScopedQuitSignalWake& operator=(const ScopedQuitSignalWake&) = delete;

 private:
  std::function<void()> previous_;
};

}  // namespace ovrak::app
