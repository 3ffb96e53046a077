#include "QuitSignal.h"

#include <pthread.h>
#include <semaphore.h>
#include <signal.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <iostream>
#include <mutex>
#include <thread>

namespace ovrak::app {
namespace {

std::atomic<int> gQuitSignal{0};
static_assert(std::atomic<int>::is_always_lock_free, "the signal handler needs a lock-free flag");

// Lives as long as the process: the waiting thread never ends, so nothing here
// is destroyed under it at exit.
struct QuitWakeState {
  sem_t posted;  // sem_post is async-signal-safe
  std::mutex mutex;
  std::function<void()> wake;
};

QuitWakeState& quitWakeState() {
  static QuitWakeState* state = [] {
    auto* s = new QuitWakeState;
    sem_init(&s->posted, 0, 0);
    std::thread([s] {
      pthread_setname_np(pthread_self(), "ovrak-signal");
      for (;;) {
        if (sem_wait(&s->posted) != 0) continue;  // EINTR
        std::lock_guard lock(s->mutex);
        if (s->wake) s->wake();
      }
    }).detach();
    return s;
  }();
  return *state;
}

std::atomic<sem_t*> gQuitPost{nullptr};

void onQuitSignal(int) {
  gQuitSignal.store(1, std::memory_order_relaxed);
  if (sem_t* posted = gQuitPost.load(std::memory_order_acquire)) sem_post(posted);
}

}  // namespace

void installQuitSignalHandler() {
  gQuitPost.store(&quitWakeState().posted, std::memory_order_release);
  struct sigaction action {};
  action.sa_handler = onQuitSignal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  sigaction(SIGINT, &action, nullptr);
  sigaction(SIGTERM, &action, nullptr);
}

bool quitSignalRaised() { return gQuitSignal.load(std::memory_order_relaxed) != 0; }

void resetQuitSignal() { gQuitSignal.store(0, std::memory_order_relaxed); }

std::function<void()> setQuitSignalWake(std::function<void()> wake) {
  QuitWakeState& s = quitWakeState();
  std::lock_guard lock(s.mutex);
  std::swap(s.wake, wake);
  return wake;
}

std::function<void()> quitAtOnceWake() {
  return [] {
    std::cout << "ovrak: quit during start-up\nApplication terminated" << std::endl;
    std::cerr.flush();
    std::_Exit(0);
  };
}

}  // namespace ovrak::app
