#pragma once
// The window platform: the main window, the hidden GL contexts of the engine
// and the shader compiler, input and display state, and the main loop.
#include <array>
#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "ovrak/Keys.h"
#include "ovrak/OutputReports.h"
#include "ovrak/Part.h"
#include "ovrak/ProfileHistory.h"
#include "ovrak/app/OutputWindow.h"
#include "ovrak/app/Updater.h"

struct GLFWwindow;

namespace ovrak {

class UiBridge;
struct PerfStatsEpoch;
namespace engine {
class GlContextWindow;
}
namespace app {
class GlContexts;
}

struct FileDrop {
  std::vector<std::string> paths;  // empty paths left out
  double x = 0.0;                  // cursor position in the main window
  double y = 0.0;
  bool handled = false;  // always false as delivered
};

struct WindowRequest {
  bool hasInterface = false;
  int width = 1280;
  int height = 720;
  std::string title;
};

class Waker {
 public:
  virtual ~Waker() = default;
  // Makes a waiting main loop return at once. Any thread.
  virtual void wake() = 0;
};

// State of the window layer that other parts poll. Main thread only.
class PlatformServices {
 public:
  virtual ~PlatformServices() = default;
  virtual GLFWwindow* mainWindow() const = 0;  // null when headless
  virtual void framebufferSize(int& width, int& height) const = 0;
  virtual bool isMinimized() const = 0;
  virtual double lastInputTime() const = 0;  // 0 before the first input
  virtual int refreshRate() = 0;             // Hz of the display under the main window
  virtual const std::vector<OutputDisplayInfo>& displays() = 0;
  virtual bool takeDisplaysChanged() = 0;
  virtual float contentScale() const = 0;
  virtual std::optional<FileDrop> takeDrop() = 0;
  virtual Updater* updater() const = 0;
  // What output slot `slot` (0..7) delivers now, read afresh by each call; the
  // record stays valid until the next call for the slot.
  virtual const OutputStatus& outputStatus(int slot) = 0;
};

// Owned by the main thread; only wake() may be called from other threads.
// One platform at a time per process: GLFW is process-wide.
class Platform final : public Waker, public PlatformServices {
 public:
  Platform(UiBridge& bridge, const PerfStatsEpoch& perfStatsEpoch);
  ~Platform() override;
  Platform(const Platform&) = delete;
  Platform& operator=(const Platform&) = delete;

  // Creates the windows and contexts and loads OpenGL. With an interface the
  // main window's context stays current on this thread; headless, none does.
  // A headless run with no display makes its contexts on EGL, without GLFW.
  bool init(const WindowRequest& request);
  // Gives every output slot the engine's context hand-over, through which
  // the first window of an output is made.
  void setContextGate(const ContextGate& gate);
  // The updater is not owned and not started here.
  void setUpdater(Updater* updater, const UpdaterConfig& config);
  // The main loop; returns after a quit intent. `part` is null when headless.
  void run(Part* part);
  // Fires the quit command, once per run.
  void quit();
  // Posts a value edit of the tree into the interface inbox.
  void pushEdit(const Path& path, float value);
  // Stops the updater, closes the hidden windows, finishes the part, closes
  // the main window and ends GLFW. When the process ends right after, its
  // hidden GL contexts are left to that end: on a software renderer their
  // teardown waits for the queued frames and frees every compiled program,
  // close to a second just after start.
  enum class Teardown { full, leaveHiddenContexts };
  void shutdown(Part* part, Teardown teardown = Teardown::full);

  void wake() override;

  GLFWwindow* mainWindow() const override { return mainWindow_; }
  void framebufferSize(int& width, int& height) const override;
  bool isMinimized() const override;
  double lastInputTime() const override;
  int refreshRate() override;
  const std::vector<OutputDisplayInfo>& displays() override;
  bool takeDisplaysChanged() override;
  float contentScale() const override;
  std::optional<FileDrop> takeDrop() override;
  Updater* updater() const override { return updater_; }
  const OutputStatus& outputStatus(int slot) override;

  // The hidden window whose context shares objects with the main window's
  // (the engine renders with it), and the one with an unshared context for
  // the shader compiler (null when it could not be made).
  GLFWwindow* engineWindow() const { return engineWindow_; }
  GLFWwindow* compileWindow() const { return compileWindow_; }
  // The engine's and the compiler's contexts as their threads make them
  // current, whatever made them (null before init; the compiler's also when
  // it could not be made).
  engine::GlContextWindow* engineContext() const;
  engine::GlContextWindow* compileContext() const;
  // The interface thread's frame record; the top-level object sets its trace
  // recorder and perf-log flag before the loop runs.
  ProfileHistory& uiHistory() { return uiHistory_; }
  // The 8 output slots; the engine publishes to them on its thread.
  static constexpr int kOutputSlots = 8;
  OutputWindow& output(int slot) { return outputs_[std::size_t(slot)]; }
  bool interfaceVisible() const { return interfaceVisible_; }
  // True once the display server went away under the program.
  static bool displayLost();
  float latenessMs() const { return latenessMs_; }

  // Window events, as the callbacks deliver them.
  void onFramebufferSize(int width, int height);
  void onDrop(int count, const char** paths, double x, double y);

 private:
  bool handleIntents(double now);  // true when the batch held a quit
  void serviceOutputs();
  void closeOutputs();
  void releaseWindows();
  bool initWithoutDisplay();
  // Waits up to `seconds` for window events, or with no GLFW for a wake; 0 only polls.
  void waitEvents(double seconds);

  UiBridge& bridge_;
  const PerfStatsEpoch& perfStatsEpoch_;
  GLFWwindow* mainWindow_ = nullptr;
  GLFWwindow* engineWindow_ = nullptr;
  GLFWwindow* compileWindow_ = nullptr;
  int framebufferWidth_ = 0;
  int framebufferHeight_ = 0;
  std::atomic<bool> glfwReady_{false};
  std::unique_ptr<app::GlContexts> contexts_;
  // The main loop's wait when there is no GLFW event queue to post to.
  std::mutex wakeMutex_;
  std::condition_variable wakeCondition_;
  bool wakePending_ = false;
  std::array<OutputWindow, kOutputSlots> outputs_;
  std::array<OutputStatus, kOutputSlots + 1> statusReads_;  // the last one stays blank
  std::vector<OutputDisplayInfo> displays_;
  int refreshRate_ = 60;
  std::optional<FileDrop> pendingDrop_;
  bool interfaceVisible_ = true;
  bool quitRequested_ = false;
  Updater* updater_ = nullptr;
  UpdaterConfig updaterConfig_;
  bool updaterStarted_ = false;
  ProfileHistory uiHistory_{2, "ui", false};
  std::uint64_t lastEpoch_ = 0;
  float latenessMs_ = 1.0f;
};

// The refresh rate of the display that holds the largest part of the window
// rectangle (the first listed on a tie, also when none overlaps); `cached`
// for an empty list.
int refreshRateUnder(int x, int y, int width, int height,
                     const std::vector<OutputDisplayInfo>& displays, int cached);

}  // namespace ovrak
