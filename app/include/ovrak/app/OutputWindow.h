#pragma once
// One of the 8 output slots: shows the finished picture in its own window on
// a display, and carries the output's shared-texture and NDI senders. The
// platform drives the main-thread side, the engine the engine-thread side.
#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>

#include "ovrak/app/NdiSink.h"
#include "ovrak/app/OutputConfig.h"
#include "ovrak/app/SharedTextureSink.h"

struct GLFWwindow;

namespace ovrak {

// Runs a GL job on the calling thread while the engine has released its context.
using ContextGate = std::function<void(const std::function<void()>&)>;

// Window constants.
inline constexpr int kOutputWindowWidth = 1280;
inline constexpr int kOutputWindowHeight = 720;
inline constexpr int kOutputWindowInset = 64;

// The destination rectangle {x0, y0, x1, y1} of a w x h picture in a W x H
// framebuffer for a scaling mode (0 Fit, 1 Fill, 2 Stretch, 3 1:1; any other: Fit).
struct BlitRect {
  int x0 = 0, y0 = 0, x1 = 0, y1 = 0;
};
BlitRect outputBlitRect(int scaling, int fbWidth, int fbHeight, int width, int height);

// Outcome of the V-sync check for one frame interval (seconds; <= 0: no sample).
// Counts intervals shorter than 0.6 of a refresh period; 10 in a row flag it.
struct VsyncCheck {
  std::int32_t shortIntervals = 0;
  bool notHonoured = false;
  void sample(double intervalSeconds, float refreshHz);
};

// Three threads meet here: the main thread (apply, service, close, the window
// callbacks), the engine thread (publish, present, status, releaseSinks) and,
// through the gate, the engine's context hand-over. The slot mutex guards all
// but the atomics; the window's context is current only inside present.
class OutputWindow {
 public:
  enum ResetRequest : std::int32_t { kNoReset = 0, kLeaveFullscreen = 1, kCloseOutput = 2 };

  OutputWindow() = default;
  ~OutputWindow();
  OutputWindow(const OutputWindow&) = delete;
  OutputWindow& operator=(const OutputWindow&) = delete;

  // Main thread.
  void setContextGate(ContextGate gate);
  void setShareContext(GLFWwindow* engineWindow);
  void apply(const OutputConfig& config);
  void applyOnMain(const OutputConfig& config);
  void service();
  void close();
  // The user's request from the window (Escape, Ctrl+Shift+O, close), taken once.
  std::int32_t takeResetRequest() { return resetRequest_.exchange(kNoReset); }
  // Set by the platform's monitor callback.
  void noteDisplayChanged() { displayChanged_.store(true); }

  // Engine thread.
  OutputDelivery publish(unsigned texture, int width, int height, GlFence fence);
  OutputDelivery present(unsigned texture, int width, int height, GlFence fence);
  OutputStatus status() const;
  // The same into a kept record, reusing its text buffers; any thread.
  void readStatus(OutputStatus& into) const;
  void releaseSinks();
  // Read by the engine without a lock: anything to deliver this frame.
  bool anyActive() const { return anyActive_.load(std::memory_order_relaxed); }

  // For the interface and tests.
  GLFWwindow* window() const;
  OutputConfig currentConfig() const;
  float refreshRate() const;
  SharedTextureSink& sharedTextureSink() { return sharedTexture_; }
  NdiSink& ndiSink() { return ndi_; }

  // Window callbacks, found through the window's user pointer.
  void onKey(int key, int action, int mods);
  void onClose();
  void onFramebufferSize(int width, int height);
  void onWindowMoved();

 private:
  void reconfigure(const OutputConfig& config);
  bool createWindow();
  void destroyWindow();
  void place(const OutputConfig& config, bool force);
  void updateRefreshRate();
  void recomputeAnyActive();

  // Recursive: a window call made under it may deliver a callback at once.
  mutable std::recursive_mutex mutex_;
  ContextGate gate_;
  GLFWwindow* share_ = nullptr;
  GLFWwindow* window_ = nullptr;
  OutputConfig config_;
  bool configApplied_ = false;
  std::int32_t placedMode_ = 0;
  std::int32_t placedDisplay_ = -1;
  std::uint32_t windowGeneration_ = 0;
  std::atomic<std::int32_t> fbWidth_{0};
  std::atomic<std::int32_t> fbHeight_{0};
  std::atomic<std::uint32_t> fbGeneration_{0};
  std::atomic<std::int32_t> resetRequest_{kNoReset};
  std::atomic<bool> windowActive_{false};
  std::atomic<bool> displayChanged_{false};
  float refreshRate_ = 0.f;
  std::atomic<std::uint32_t> refreshGeneration_{0};
  unsigned blitFramebuffer_ = 0;
  std::uint32_t blitGeneration_ = 0;
  int swapInterval_ = -1;
  VsyncCheck vsyncCheck_;
  std::uint32_t refreshGenerationSeen_ = 0;
  std::uint32_t fbGenerationSeen_ = 0;
  std::int64_t lastPresentNs_ = 0;
  bool hasPresented_ = false;
  OutputStatus windowStatus_;
  SharedTextureSink sharedTexture_;
  NdiSink ndi_;
  std::atomic<std::int32_t> kind_{0};
  std::atomic<bool> anyActive_{false};
};

}  // namespace ovrak
