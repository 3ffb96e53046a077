#pragma once
// A small pool of worker threads for the engine's file decodes and mask
// rasters. A job shares nothing but its future; dropping the future abandons
// the job without waiting (it still runs, and its result is thrown away).
#include <chrono>
#include <functional>
#include <future>
#include <memory>

namespace ovrak::engine {

// Queues the job on the process-wide pool (started on first use). Any thread.
void postBackground(std::function<void()> job);

template <class R>
std::future<R> runInBackground(std::function<R()> work) {
  auto task = std::make_shared<std::packaged_task<R()>>(std::move(work));
  std::future<R> result = task->get_future();
  postBackground([task] { (*task)(); });
  return result;
}

template <class R>
bool futureReady(const std::future<R>& f) {
  return f.valid() && f.wait_for(std::chrono::seconds(0)) == std::future_status::ready;
}

}  // namespace ovrak::engine
