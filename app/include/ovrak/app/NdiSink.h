#pragma once
// Sends an output's picture as an NDI video source. The picture is read back
// from the GPU through a ring of three pixel-pack buffers on the engine thread
// and handed to a sender thread of its own, so the engine never waits for the
// GPU or the network. The NDI runtime is loaded at run time and shared by all
// sinks through a reference count.
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "ovrak/app/OutputConfig.h"
#include "ovrak/app/SharedTextureSink.h"  // GlFence

namespace ovrak {

// The runtime's entry points that the sink uses.
struct NdiRuntime {
  struct SendCreate {
    const char* name = nullptr;
    const char* groups = nullptr;
    bool clockVideo = false;
    bool clockAudio = false;
  };
  // The runtime's version-2 video frame.
  struct VideoFrame {
    int xres = 0;
    int yres = 0;
    std::int32_t fourCC = 0;
    int frameRateN = 60;
    int frameRateD = 1;
    float pictureAspectRatio = 0.f;
    std::int32_t frameFormatType = 1;  // progressive
    std::int64_t timecode = 0;
    const std::uint8_t* data = nullptr;
    int lineStrideInBytes = 0;
    const char* metadata = nullptr;
    std::int64_t timestamp = 0;
  };
  bool (*initialize)() = nullptr;  // false: the runtime cannot run on this processor
  void (*destroy)() = nullptr;
  void* (*sendCreate)(const SendCreate*) = nullptr;
  void (*sendDestroy)(void*) = nullptr;
  void (*sendVideoV2)(void*, const VideoFrame*) = nullptr;  // synchronous
  int (*sendGetNoConnections)(void*, std::uint32_t timeoutMs) = nullptr;
};

// The shared runtime, or null with `error` set. Any thread.
const NdiRuntime* loadNdiRuntime(std::string& error);
// Drops one reference; the last one destroys the runtime (the library stays loaded).
void releaseNdiRuntime();

struct NdiSenderState;

// apply runs on the main thread; send, status and releaseGl on the engine
// thread with its GL context current. The sink mutex serialises the two.
class NdiSink {
 public:
  NdiSink();
  ~NdiSink();
  NdiSink(const NdiSink&) = delete;
  NdiSink& operator=(const NdiSink&) = delete;

  void apply(const OutputConfig& config);
  // {queued, false}: queued when a read-back of this frame was started.
  OutputDelivery send(unsigned texture, int width, int height, GlFence fence);
  OutputStatus status() const;
  // The same into a kept record, reusing its text buffers.
  void readStatus(OutputStatus& into) const;
  void releaseGl();
  bool active() const { return active_.load(std::memory_order_relaxed); }

 private:
  bool start(const std::string& name, std::string& error);
  void stopSender();
  void collectReadBack(int width, int height);
  void recomputeActive();

  mutable std::mutex mutex_;
  OutputConfig config_;
  bool wanted_ = false;
  bool failed_ = false;
  std::unique_ptr<NdiSenderState> sender_;
  std::atomic<bool> active_{false};
  std::int64_t lastReadBackNs_ = 0;
  bool hasReadBackTiming_ = false;
  bool hasSendTiming_ = false;
  OutputStatus status_;
};

// The candidate library paths from NDI_RUNTIME_DIR_V6 (libndi.so.6) and
// NDI_RUNTIME_DIR_V5 (libndi.so.5), in that order, without repeats.
std::vector<std::string> ndiRuntimeCandidates();

// The standard rate a measured rate snaps to (24, 25, 30, 50, 60, 75, 90, 100,
// 120, 144, 240 within 2.5 %), else the rate rounded and kept in 1..240; 60
// for a rate of 0 or less.
int ndiFrameRate(float fps);

}  // namespace ovrak
