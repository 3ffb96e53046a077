#include "ovrak/app/Platform.h"

#include <GL/glew.h>
#include <GLFW/glfw3.h>

#include <chrono>
#include <cstdlib>
#include <iostream>

#include "DisplayLoss.h"
#include "GlContexts.h"
#include "PlatformState.h"
#include "WindowIcons.h"
#include "ovrak/app/GlLoader.h"
#include "ovrak/Clock.h"
#include "ovrak/app/UiBridge.h"

namespace ovrak {
namespace app {

PlatformState& platformState() {
  static PlatformState state;
  return state;
}

void onMonitorChanged(GLFWmonitor*, int) {
  PlatformState& s = platformState();
  s.displaysDirty = true;
  s.displaysChanged = true;
  s.refreshRateDirty = true;
  if (OutputWindow* slots = s.outputSlots.load())
    for (int i = 0; i < Platform::kOutputSlots; ++i) slots[i].noteDisplayChanged();
}

}  // namespace app

namespace {

// This GLFW is built for X11 only.
constexpr bool kOnWayland = false;

Platform* platformOf(GLFWwindow* window) {
  return static_cast<Platform*>(glfwGetWindowUserPointer(window));
}

void noteInput() { app::platformState().lastInputTime = secondsSinceStart(); }

void onGlfwError(int code, const char* description) {
  std::cerr << "GLFW Error " << code << ": " << (description ? description : "") << std::endl;
}

void onFramebufferSize(GLFWwindow* w, int width, int height) {
  if (Platform* p = platformOf(w)) p->onFramebufferSize(width, height);
}
void onContentScale(GLFWwindow*, float, float) { app::platformState().displaysChanged = true; }
void onWindowPos(GLFWwindow*, int, int) { app::platformState().refreshRateDirty = true; }
void onCursorPos(GLFWwindow*, double, double) { noteInput(); }
void onMouseButton(GLFWwindow*, int, int, int) { noteInput(); }
void onScroll(GLFWwindow*, double, double) { noteInput(); }
void onKey(GLFWwindow*, int, int, int, int) { noteInput(); }
void onChar(GLFWwindow*, unsigned int) { noteInput(); }
void onFocus(GLFWwindow*, int) { noteInput(); }
void onDropped(GLFWwindow* w, int count, const char** paths) {
  double x = 0, y = 0;
  glfwGetCursorPos(w, &x, &y);
  if (Platform* p = platformOf(w)) p->onDrop(count, paths, x, y);
}

const char* glText(GLenum name) {
  const auto* text = reinterpret_cast<const char*>(glGetString(name));
  return text ? text : "?";
}

// GLFW here speaks only X11, and X is reached through DISPLAY.
bool displayNamed() {
  const char* display = std::getenv("DISPLAY");
  return display != nullptr && *display != '\0';
}

// Loads OpenGL on the engine's context from the main thread, then leaves
// the main thread with no context, so that the engine thread can take it.
bool loadHeadlessGl(engine::GlContextWindow& context) {
  std::string error;
  if (!context.makeCurrent()) {
    std::cerr << "Failed to initialize GLEW (headless): the engine context cannot be made current" << std::endl;
    return false;
  }
  const bool loaded = initGlew(error);
  if (loaded) {
    std::cout << "OpenGL Version: " << glText(GL_VERSION) << " (headless)\n"
              << "OpenGL Renderer: " << glText(GL_RENDERER) << " (" << glText(GL_VENDOR) << ")"
              << std::endl;
  } else {
    std::cerr << "Failed to initialize GLEW (headless): " << error << std::endl;
  }
  context.release();
  return loaded;
}

}  // namespace

Platform::Platform(UiBridge& bridge, const PerfStatsEpoch& perfStatsEpoch)
    : bridge_(bridge), perfStatsEpoch_(perfStatsEpoch) {}

Platform::~Platform() {
  OutputWindow* mine = outputs_.data();
  app::platformState().outputSlots.compare_exchange_strong(mine, nullptr);
  releaseWindows();
}

bool Platform::init(const WindowRequest& request) {
  framebufferWidth_ = request.width;
  framebufferHeight_ = request.height;
  if (!request.hasInterface && !displayNamed()) return initWithoutDisplay();
  glfwSetErrorCallback(onGlfwError);
  if (!glfwInit()) {
    if (!request.hasInterface) {
      std::cerr << "No display to open \xE2\x80\x94 headless without one" << std::endl;
      return initWithoutDisplay();
    }
    std::cerr << "Failed to initialize GLFW" << std::endl;
    return false;
  }
  glfwReady_ = true;
  app::watchDisplayLoss();

  glfwWindowHint(GLFW_CONTEXT_VERSION_MAJOR, 4);
  glfwWindowHint(GLFW_CONTEXT_VERSION_MINOR, 1);
  glfwWindowHint(GLFW_OPENGL_PROFILE, GLFW_OPENGL_CORE_PROFILE);

  if (request.hasInterface) {
    glfwWindowHint(GLFW_MAXIMIZED, GLFW_TRUE);
    glfwWindowHint(GLFW_SCALE_TO_MONITOR, GLFW_TRUE);
    mainWindow_ = glfwCreateWindow(request.width, request.height, request.title.c_str(), nullptr, nullptr);
    if (!mainWindow_) {
      std::cerr << "Failed to create GLFW window" << std::endl;
      glfwTerminate();
      glfwReady_ = false;
      return false;
    }
  }

  glfwWindowHint(GLFW_VISIBLE, GLFW_FALSE);
  glfwWindowHint(GLFW_MAXIMIZED, GLFW_FALSE);
  glfwWindowHint(GLFW_SCALE_TO_MONITOR, GLFW_FALSE);
  engineWindow_ = glfwCreateWindow(64, 64, "ovrak engine", nullptr, mainWindow_);
  if (engineWindow_) {
    compileWindow_ = glfwCreateWindow(1, 1, "ovrak isf compiler", nullptr, nullptr);
    if (!compileWindow_)
      std::cerr << "Could not create the ISF compile context \u2014 shaders will not load" << std::endl;
  }
  glfwWindowHint(GLFW_VISIBLE, GLFW_TRUE);

  if (!engineWindow_) {
    std::cerr << "Failed to create the hidden engine window" << std::endl;
    if (mainWindow_) glfwDestroyWindow(mainWindow_);
    mainWindow_ = nullptr;
    glfwTerminate();
    glfwReady_ = false;
    return false;
  }

  if (mainWindow_) {
    glfwMakeContextCurrent(mainWindow_);
    glfwSetWindowUserPointer(mainWindow_, this);
    glfwSetFramebufferSizeCallback(mainWindow_, ovrak::onFramebufferSize);
    glfwSetWindowContentScaleCallback(mainWindow_, onContentScale);
    glfwSetWindowPosCallback(mainWindow_, onWindowPos);
    glfwSetCursorPosCallback(mainWindow_, onCursorPos);
    glfwSetMouseButtonCallback(mainWindow_, onMouseButton);
    glfwSetScrollCallback(mainWindow_, onScroll);
    glfwSetKeyCallback(mainWindow_, onKey);
    glfwSetCharCallback(mainWindow_, onChar);
    glfwSetWindowFocusCallback(mainWindow_, onFocus);
    glfwSetDropCallback(mainWindow_, onDropped);
    glfwSwapInterval(1);
    if (!kOnWayland) {
      GLFWimage images[3];
      const auto& icons = app::windowIcons();
      for (int i = 0; i < 3; ++i) {
        images[i].width = images[i].height = icons[i].size;
        images[i].pixels = const_cast<unsigned char*>(icons[i].pixels.data());
      }
      glfwSetWindowIcon(mainWindow_, 3, images);
    }
  }

  contexts_ = app::glfwWindowContexts(engineWindow_, compileWindow_);
  for (OutputWindow& slot : outputs_) slot.setShareContext(engineWindow_);
  app::platformState().outputSlots = outputs_.data();
  glfwSetMonitorCallback(app::onMonitorChanged);

  std::string error;
  if (mainWindow_) {
    if (glfwGetCurrentContext() != mainWindow_) {
      std::cerr << "OpenGL context is not current!" << std::endl;
      return false;
    }
    glfwShowWindow(mainWindow_);
    glfwSwapBuffers(mainWindow_);
    if (!initGlew(error)) {
      std::cerr << "Failed to initialize GLEW: " << error << std::endl;
      return false;
    }
    std::cout << "OpenGL Version: " << glText(GL_VERSION) << "\n"
              << "OpenGL Renderer: " << glText(GL_RENDERER) << " (" << glText(GL_VENDOR) << ")"
              << std::endl;
    return true;
  }

  return loadHeadlessGl(*contexts_->engine());
}

// No window can open here: output windows refuse, having no context to share.
bool Platform::initWithoutDisplay() {
  std::string why, compileWhy;
  contexts_ = app::surfacelessEglContexts(why, compileWhy);
  if (!contexts_) {
    std::cerr << "Failed to create the headless engine context: " << why << std::endl;
    return false;
  }
  if (!contexts_->compiler())
    std::cerr << "Could not create the ISF compile context \u2014 shaders will not load (" << compileWhy << ")"
              << std::endl;
  if (loadHeadlessGl(*contexts_->engine())) return true;
  contexts_.reset();
  return false;
}

engine::GlContextWindow* Platform::engineContext() const { return contexts_ ? contexts_->engine() : nullptr; }

engine::GlContextWindow* Platform::compileContext() const { return contexts_ ? contexts_->compiler() : nullptr; }

void Platform::setContextGate(const ContextGate& gate) {
  for (OutputWindow& slot : outputs_) slot.setContextGate(gate);
}

void Platform::closeOutputs() {
  OutputWindow* mine = outputs_.data();
  app::platformState().outputSlots.compare_exchange_strong(mine, nullptr);
  for (OutputWindow& slot : outputs_) slot.close();
}

void Platform::setUpdater(Updater* updater, const UpdaterConfig& config) {
  updater_ = updater;
  updaterConfig_ = config;
}

bool Platform::displayLost() { return app::displayLost(); }

void Platform::wake() {
  if (glfwReady_) {
    glfwPostEmptyEvent();
    return;
  }
  {
    std::lock_guard lock(wakeMutex_);
    wakePending_ = true;
  }
  wakeCondition_.notify_one();
}

void Platform::waitEvents(double seconds) {
  if (glfwReady_) {
    if (seconds > 0.0)
      glfwWaitEventsTimeout(seconds);
    else
      glfwPollEvents();
    return;
  }
  std::unique_lock lock(wakeMutex_);
  if (seconds > 0.0)
    wakeCondition_.wait_for(lock, std::chrono::duration<double>(seconds), [this] { return wakePending_; });
  wakePending_ = false;
}

void Platform::shutdown(Part* part, Teardown teardown) {
  if (updater_) {
    updater_->stop();
    updater_ = nullptr;
  }
  if (glfwReady_) glfwSetMonitorCallback(nullptr);
  closeOutputs();
  const bool full = teardown == Teardown::full;
  if (full) {
    contexts_.reset();
    if (engineWindow_) glfwDestroyWindow(engineWindow_);
    if (compileWindow_) glfwDestroyWindow(compileWindow_);
  } else {
    (void)contexts_.release();  // and glfwTerminate below would destroy the windows
  }
  engineWindow_ = nullptr;
  compileWindow_ = nullptr;
  if (part) part->finish();
  if (mainWindow_) glfwDestroyWindow(mainWindow_);
  mainWindow_ = nullptr;
  if (glfwReady_) {
    if (full) glfwTerminate();
    glfwReady_ = false;
  }
}

// A platform dropped without its shutdown (a failed start) still leaves GLFW clean.
void Platform::releaseWindows() {
  contexts_.reset();
  if (!glfwReady_) return;
  glfwSetMonitorCallback(nullptr);
  closeOutputs();
  for (GLFWwindow** w : {&engineWindow_, &compileWindow_, &mainWindow_}) {
    if (*w) glfwDestroyWindow(*w);
    *w = nullptr;
  }
  glfwTerminate();
  glfwReady_ = false;
}

void Platform::onFramebufferSize(int width, int height) {
  framebufferWidth_ = width;
  framebufferHeight_ = height;
  glViewport(0, 0, width, height);
}

void Platform::onDrop(int count, const char** paths, double x, double y) {
  noteInput();
  FileDrop drop;
  for (int i = 0; i < count; ++i)
    if (paths[i] && paths[i][0]) drop.paths.emplace_back(paths[i]);
  if (drop.paths.empty()) return;
  drop.x = x;
  drop.y = y;
  pendingDrop_ = std::move(drop);  // replaces a drop not taken yet
}

void Platform::framebufferSize(int& width, int& height) const {
  width = framebufferWidth_;
  height = framebufferHeight_;
}

bool Platform::isMinimized() const {
  return mainWindow_ && glfwGetWindowAttrib(mainWindow_, GLFW_ICONIFIED);
}

double Platform::lastInputTime() const { return app::platformState().lastInputTime; }

const std::vector<OutputDisplayInfo>& Platform::displays() {
  if (!glfwReady_ || !app::platformState().displaysDirty.exchange(false)) return displays_;
  displays_.clear();
  int count = 0;
  GLFWmonitor** monitors = glfwGetMonitors(&count);
  GLFWmonitor* primary = glfwGetPrimaryMonitor();
  for (int i = 0; i < count; ++i) {
    OutputDisplayInfo info;
    const char* name = glfwGetMonitorName(monitors[i]);
    info.name = name && *name ? name : "Display";
    if (const GLFWvidmode* mode = glfwGetVideoMode(monitors[i])) {
      info.width = mode->width;
      info.height = mode->height;
      info.refreshRate = mode->refreshRate;
    }
    glfwGetMonitorPos(monitors[i], &info.x, &info.y);
    info.primary = monitors[i] == primary;
    displays_.push_back(std::move(info));
  }
  return displays_;
}

int refreshRateUnder(int x, int y, int width, int height,
                     const std::vector<OutputDisplayInfo>& displays, int cached) {
  if (displays.empty()) return cached;
  long long best = -1;
  int rate = cached;
  for (const OutputDisplayInfo& d : displays) {
    const long long w = std::max(0, std::min(x + width, d.x + d.width) - std::max(x, d.x));
    const long long h = std::max(0, std::min(y + height, d.y + d.height) - std::max(y, d.y));
    if (w * h > best) {
      best = w * h;
      rate = d.refreshRate;
    }
  }
  return rate;
}

int Platform::refreshRate() {
  if (!mainWindow_ || !app::platformState().refreshRateDirty.exchange(false)) return refreshRate_;
  if (kOnWayland) {
    for (const OutputDisplayInfo& d : displays())
      if (d.primary) refreshRate_ = d.refreshRate;
    return refreshRate_;
  }
  int x = 0, y = 0, w = 0, h = 0;
  glfwGetWindowPos(mainWindow_, &x, &y);
  glfwGetWindowSize(mainWindow_, &w, &h);
  if (w <= 0 || h <= 0) return refreshRate_;
  refreshRate_ = refreshRateUnder(x, y, w, h, displays(), refreshRate_);
  return refreshRate_;
}

bool Platform::takeDisplaysChanged() { return app::platformState().displaysChanged.exchange(false); }

float Platform::contentScale() const {
  if (!mainWindow_ || kOnWayland) return 1.f;
  float sx = 1.f, sy = 1.f;
  glfwGetWindowContentScale(mainWindow_, &sx, &sy);
  return sx;
}

std::optional<FileDrop> Platform::takeDrop() {
  std::optional<FileDrop> drop = std::move(pendingDrop_);
  pendingDrop_.reset();
  return drop;
}

const OutputStatus& Platform::outputStatus(int slot) {
  if (slot < 0 || slot >= kOutputSlots) return statusReads_[kOutputSlots];
  OutputStatus& s = statusReads_[std::size_t(slot)];
  outputs_[std::size_t(slot)].readStatus(s);
  return s;
}

}  // namespace ovrak
