#include "ovrak/app/UserInterface.h"

#include <GL/glew.h>
#include <GLFW/glfw3.h>

#include <algorithm>
#include <chrono>
#include <iostream>
#include <thread>

#include "ovrak/Clock.h"
#include "ovrak/app/Platform.h"
#include "ovrak/app/UiBridge.h"

namespace ovrak {
namespace {

constexpr double kPollSeconds = 0.005;  // while init waits for the first snapshot
constexpr int kFallbackHz = 60;

}  // namespace

UserInterface::UserInterface(UiBridge& bridge, PlatformServices& platform, const EntityRegistry& features,
                             engine::PublishPool& pictures)
    : bridge_(bridge), platform_(platform), features_(features), pictures_(pictures) {}

UserInterface::~UserInterface() = default;

void UserInterface::requestSnapshot() { bridge_.postEdit(InterfaceMessage(UiOutboxMessage{})); }

// Keeps the newest snapshot and hands the one it replaces back to the application.
bool UserInterface::takeNewest() {
  std::unique_ptr<UiSnapshot> fresh = bridge_.takeSnapshot();
  if (!fresh) return false;
  if (current_) bridge_.returnSnapshot(std::move(current_));
  current_ = std::move(fresh);
  ++taken_;
  return true;
}

bool UserInterface::init(double timeoutSeconds) {
  requestSnapshot();
  const double deadline = secondsSinceStart() + timeoutSeconds;
  while (!takeNewest()) {
    if (secondsSinceStart() >= deadline) {
      std::cerr << "UserInterface: no snapshot from the application within " << timeoutSeconds << " s" << std::endl;
      return false;
    }
    std::this_thread::sleep_for(std::chrono::duration<double>(kPollSeconds));
  }
  requestSnapshot();
  return true;
}

TickColumns UserInterface::tickColumns() {
  TickColumns c;
  c.stages = {"pump wait (uiRate)", "snapshot", "present"};
  c.waitColumn = 0;
  return c;
}

void UserInterface::start(ProfileHistory&) {}

StepResult UserInterface::step(const StepContext& ctx) {
  const auto t0 = std::chrono::steady_clock::now();
  if (takeNewest()) requestSnapshot();
  const auto t1 = std::chrono::steady_clock::now();
  bool shown = false;
  if (GLFWwindow* window = platform_.mainWindow(); window && !platform_.isMinimized()) {
    int width = 0, height = 0;
    platform_.framebufferSize(width, height);
    glViewport(0, 0, std::max(width, 1), std::max(height, 1));
    glClearColor(0.f, 0.f, 0.f, 1.f);
    glClear(GL_COLOR_BUFFER_BIT);
    glfwSwapBuffers(window);
    shown = true;
  }
  const auto t2 = std::chrono::steady_clock::now();
  if (ctx.row) {
    ctx.row[1] = std::chrono::duration<float, std::milli>(t1 - t0).count();
    ctx.row[2] = std::chrono::duration<float, std::milli>(t2 - t1).count();
  }
  StepResult r;
  // The first presented frame asks to run again at once: the main loop
  // starts the updater on it. Later frames wait for the display's next refresh.
  if (shown && presented_++ == 0) {
    r.kind = std::uint8_t(StepKind::again);
    return r;
  }
  const int reported = platform_.refreshRate();
  const int hz = reported > 0 ? reported : kFallbackHz;  // a virtual display may report 0
  r.kind = std::uint8_t(StepKind::waitUntil);
  r.fps = float(hz);
  r.until = ctx.now + 1.0 / hz;
  return r;
}

void UserInterface::finish() {
  if (current_) bridge_.returnSnapshot(std::move(current_));
}

}  // namespace ovrak
