#pragma once
// Process-wide state of the window platform: GLFW's monitor callback carries
// no window, so what it changes lives here. Written by GLFW callbacks on the
// main thread; the services take the flags with atomic exchanges.
#include <atomic>

namespace ovrak {
class OutputWindow;
}

namespace ovrak::app {

struct PlatformState {
  std::atomic<bool> displaysDirty{true};
  std::atomic<bool> displaysChanged{true};
  std::atomic<bool> refreshRateDirty{true};
  std::atomic<double> lastInputTime{0.0};
  // The output slots the monitor callback tells about a display change; null when none.
  std::atomic<OutputWindow*> outputSlots{nullptr};  // the first of 8
};

PlatformState& platformState();

// Registered as GLFW's monitor callback by init and by the main loop.
void onMonitorChanged(struct GLFWmonitor* monitor, int event);

}  // namespace ovrak::app
