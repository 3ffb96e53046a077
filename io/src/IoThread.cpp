#include "ovrak/io/IoThread.h"

#include <system_error>

#include "ovrak/Clock.h"
#include "ovrak/PlatformTime.h"

namespace ovrak::io {

void IoThread::start(Body& body) {
  if (worker_.joinable()) return;
  stopping_.store(false, std::memory_order_relaxed);
  worker_ = std::thread(&IoThread::run, this, &body);
}

void IoThread::stop() {
  stopping_.store(true, std::memory_order_release);
  if (workerId_.load() == std::this_thread::get_id())
    throw std::system_error(std::make_error_code(std::errc::resource_deadlock_would_occur));
  if (!worker_.joinable()) return;
  worker_.join();
}

void IoThread::run(IoThread* self, Body* body) {
  self->workerId_.store(std::this_thread::get_id());
  if (!body->open()) {
    self->workerId_.store(std::thread::id());
    return;
  }
  const std::int64_t t0 = steadyNowNs();
  while (!self->stopping_.load(std::memory_order_acquire)) {
    body->tick(static_cast<double>(steadyNowNs() - t0) / 1e9);
    preciseSleepFor(1'000'000);
  }
  body->close();
  self->workerId_.store(std::thread::id());
}

}  // namespace ovrak::io
