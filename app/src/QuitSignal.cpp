#include "QuitSignal.h"

#include <signal.h>

#include <atomic>

namespace ovrak::app {
namespace {

std::atomic<int> gQuitSignal{0};
static_assert(std::atomic<int>::is_always_lock_free, "the signal handler needs a lock-free flag");

void onQuitSignal(int) { gQuitSignal.store(1, std::memory_order_relaxed); }

}  // namespace

void installQuitSignalHandler() {
  struct sigaction action {};
  action.sa_handler = onQuitSignal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  sigaction(SIGINT, &action, nullptr);
  sigaction(SIGTERM, &action, nullptr);
}

bool quitSignalRaised() { return gQuitSignal.load(std::memory_order_relaxed) != 0; }

void resetQuitSignal() { gQuitSignal.store(0, std::memory_order_relaxed); }

}  // namespace ovrak::app
