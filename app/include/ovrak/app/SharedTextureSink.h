#pragma once
// Publishes an output's picture as a named shared GPU texture. This platform
// has no shared-texture kit: the sink keeps its sender and its state as the
// calling code expects and reports every frame as not delivered, saying why.
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

#include "ovrak/app/OutputConfig.h"

struct __GLsync;

namespace ovrak {

using GlFence = ::__GLsync*;

// The sender of the shared-texture kit (opened lazily on the engine thread).
class SharedTextureSender;

// apply runs on the main thread; everything else on the engine thread. The
// sink mutex serialises the two; `active` is read without it.
class SharedTextureSink {
 public:
  SharedTextureSink();
  ~SharedTextureSink();
  SharedTextureSink(const SharedTextureSink&) = delete;
  SharedTextureSink& operator=(const SharedTextureSink&) = delete;

  void apply(const OutputConfig& config);
  // {delivered, false}; only while active.
  OutputDelivery publish(unsigned texture, int width, int height, GlFence fence);
  OutputStatus status() const;
  // The same into a kept record, reusing its text buffers.
  void readStatus(OutputStatus& into) const;
  // At engine finish, with the engine's context current: back to idle.
  void releaseGl();
  bool active() const { return active_.load(std::memory_order_relaxed); }
  // The name the open sender was given; empty when none is open.
  std::string nameInUse() const;

 private:
  void closeSender();
  void recomputeActive();

  mutable std::mutex mutex_;
  OutputConfig config_;
  bool wanted_ = false;
  std::unique_ptr<SharedTextureSender> sender_;
  std::string nameInUse_;
  std::atomic<bool> active_{false};
  std::int64_t lastPublishNs_ = 0;
  bool hasPublished_ = false;
  OutputStatus status_;
};

}  // namespace ovrak
