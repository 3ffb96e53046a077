#include "ovrak/app/OutputWindow.h"

#include <GL/glew.h>
#include <GLFW/glfw3.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <iostream>

namespace ovrak {
namespace {

constexpr double kShortIntervalShare = 0.6;  // of a refresh period
constexpr std::int32_t kShortIntervalsToFlag = 10;
constexpr float kNewSampleWeight = 0.1f;
constexpr const char* kVsyncNote = "V-sync is not honoured by the driver \u2014 the engine paces itself.";

std::int64_t windowSteadyNs() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

OutputWindow* slotOf(GLFWwindow* w) { return static_cast<OutputWindow*>(glfwGetWindowUserPointer(w)); }

void keyCallback(GLFWwindow* w, int key, int, int action, int mods) {
  if (OutputWindow* s = slotOf(w)) s->onKey(key, action, mods);
}
void closeCallback(GLFWwindow* w) {
  if (OutputWindow* s = slotOf(w)) s->onClose();
}
void framebufferCallback(GLFWwindow* w, int width, int height) {
  if (OutputWindow* s = slotOf(w)) s->onFramebufferSize(width, height);
}
void positionCallback(GLFWwindow* w, int, int) {
  if (OutputWindow* s = slotOf(w)) s->onWindowMoved();
}

OutputStatus blankStatus(std::int32_t kind) {
  OutputStatus s;
  s.kind = kind;
  return s;
}

void dropFrame(OutputStatus& s, const char* why) {
  ++s.dropped;
  s.presented = false;
  s.error = why;
}

}  // namespace

// Spout is accepted so that its sink, which has no shared-texture kit on
// Linux, can say so in the output's status; Syphon is macOS-only and is
// delivered as Off.
bool outputKindSupported(std::int32_t kind) {
  return kind == kOutputOff || kind == kOutputWindow || kind == kOutputSpout || kind == kOutputNdi;
}

const std::string& effectiveSenderName(const OutputConfig& config) {
  static const std::string kDefault = "Ovrak";
  return config.serverName.empty() ? kDefault : config.serverName;
}

BlitRect outputBlitRect(int scaling, int fbWidth, int fbHeight, int width, int height) {
  if (scaling == 2) return {0, 0, fbWidth, fbHeight};
  double s = 1.0;
  const double sx = double(fbWidth) / width, sy = double(fbHeight) / height;
  if (scaling == 1) {
    s = std::max(sy, sx);
  } else if (scaling != 3) {
    s = std::min(sy, sx);
  }
  const int dw = std::max(1, int(std::lround(s * width)));
  const int dh = std::max(1, int(std::lround(s * height)));
  const int x0 = (fbWidth - dw) / 2, y0 = (fbHeight - dh) / 2;
  return {x0, y0, x0 + dw, y0 + dh};
}

void VsyncCheck::sample(double intervalSeconds, float refreshHz) {
  if (refreshHz <= 0.f || intervalSeconds <= 0.0) return;
  if (intervalSeconds < kShortIntervalShare / refreshHz) {
    if (++shortIntervals >= kShortIntervalsToFlag) notHonoured = true;
  } else {
    shortIntervals = 0;
  }
}

OutputWindow::~OutputWindow() {
  std::lock_guard lock(mutex_);
  destroyWindow();
}

void OutputWindow::setContextGate(ContextGate gate) {
  std::lock_guard lock(mutex_);
  gate_ = std::move(gate);
}

void OutputWindow::setShareContext(GLFWwindow* engineWindow) {
  std::lock_guard lock(mutex_);
  share_ = engineWindow;
}

void OutputWindow::apply(const OutputConfig& config) {
  kind_ = config.kind;
  applyOnMain(config);
  sharedTexture_.apply(config);
  ndi_.apply(config);
  recomputeAnyActive();
}

void OutputWindow::applyOnMain(const OutputConfig& config) {
  if (config.kind == kOutputWindow) {
    ContextGate gate;
    {
      std::lock_guard lock(mutex_);
      if (!window_) gate = gate_;
    }
    // Creating a window that shares the engine's context must not overlap the
    // engine's use of it.
    if (gate) {
      gate([&] { reconfigure(config); });
      return;
    }
  }
  reconfigure(config);
}

void OutputWindow::reconfigure(const OutputConfig& config) {
  std::lock_guard lock(mutex_);
  const OutputConfig previous = config_;
  const bool wasApplied = configApplied_;
  config_ = config;
  configApplied_ = true;
  if (config.kind != kOutputWindow) {
    destroyWindow();
    windowStatus_ = blankStatus(config.kind);
    return;
  }
  if (!window_ && !createWindow()) {
    windowStatus_ = blankStatus(config.kind);
    windowStatus_.error = "Could not create the output window.";
    windowActive_ = false;
    return;
  }
  place(config, !(wasApplied && previous.kind == kOutputWindow));
  windowStatus_.kind = config.kind;
  windowStatus_.vsync = config.vsync;
  windowStatus_.error.clear();
  windowActive_ = true;
}

bool OutputWindow::createWindow() {
  if (!share_) {
    std::cerr << "OutputWindow: no share context \u2014 output window refused" << std::endl;
    return false;
  }
  glfwWindowHint(GLFW_CONTEXT_VERSION_MAJOR, 4);
  glfwWindowHint(GLFW_CONTEXT_VERSION_MINOR, 1);
  glfwWindowHint(GLFW_OPENGL_PROFILE, GLFW_OPENGL_CORE_PROFILE);
  glfwWindowHint(GLFW_VISIBLE, GLFW_FALSE);
  glfwWindowHint(GLFW_FOCUS_ON_SHOW, GLFW_FALSE);
  glfwWindowHint(GLFW_FOCUSED, GLFW_FALSE);
  glfwWindowHint(GLFW_MAXIMIZED, GLFW_FALSE);
  glfwWindowHint(GLFW_AUTO_ICONIFY, GLFW_FALSE);
  glfwWindowHint(GLFW_DECORATED, GLFW_TRUE);
  glfwWindowHint(GLFW_SRGB_CAPABLE, GLFW_FALSE);
  glfwWindowHint(GLFW_TRANSPARENT_FRAMEBUFFER, GLFW_FALSE);
  window_ = glfwCreateWindow(kOutputWindowWidth, kOutputWindowHeight, "Ovrak Output", nullptr, share_);
  glfwWindowHint(GLFW_VISIBLE, GLFW_TRUE);
  glfwWindowHint(GLFW_FOCUS_ON_SHOW, GLFW_TRUE);
  glfwWindowHint(GLFW_FOCUSED, GLFW_TRUE);
  glfwWindowHint(GLFW_AUTO_ICONIFY, GLFW_TRUE);
  if (!window_) {
    std::cerr << "OutputWindow: glfwCreateWindow failed" << std::endl;
    return false;
  }
  glfwSetWindowUserPointer(window_, this);
  glfwSetKeyCallback(window_, keyCallback);
  glfwSetFramebufferSizeCallback(window_, framebufferCallback);
  glfwSetWindowCloseCallback(window_, closeCallback);
  glfwSetWindowPosCallback(window_, positionCallback);
  glfwSetInputMode(window_, GLFW_CURSOR, GLFW_CURSOR_HIDDEN);
  int w = 0, h = 0;
  glfwGetFramebufferSize(window_, &w, &h);
  fbWidth_ = w;
  fbHeight_ = h;
  ++windowGeneration_;
  placedDisplay_ = -1;
  placedMode_ = 0;
  windowStatus_ = blankStatus(kOutputWindow);
  hasPresented_ = false;
  return true;
}

void OutputWindow::destroyWindow() {
  windowActive_ = false;
  if (!window_) return;
  ++windowGeneration_;
  blitFramebuffer_ = 0;  // it dies with the window's context
  swapInterval_ = -1;
  glfwDestroyWindow(window_);
  window_ = nullptr;
  hasPresented_ = false;
}

void OutputWindow::place(const OutputConfig& config, bool force) {
  if (!force && placedMode_ == config.mode && placedDisplay_ == config.display) return;
  int count = 0;
  GLFWmonitor** monitors = glfwGetMonitors(&count);
  GLFWmonitor* monitor =
      count > 0 ? monitors[std::clamp(config.display, 0, count - 1)] : glfwGetPrimaryMonitor();
  const GLFWvidmode* vidmode = monitor ? glfwGetVideoMode(monitor) : nullptr;
  int mx = 0, my = 0;
  if (monitor) glfwGetMonitorPos(monitor, &mx, &my);
  const int mw = vidmode ? vidmode->width : kOutputWindowWidth;
  const int mh = vidmode ? vidmode->height : kOutputWindowHeight;

  if (config.mode == 2) {
    if (!glfwGetWindowAttrib(window_, GLFW_VISIBLE)) glfwShowWindow(window_);
    if (monitor)
      glfwSetWindowMonitor(window_, monitor, 0, 0, mw, mh, vidmode ? vidmode->refreshRate : GLFW_DONT_CARE);
  } else if (config.mode == 1) {
    if (glfwGetWindowMonitor(window_)) glfwSetWindowMonitor(window_, nullptr, mx, my, mw, mh, 0);
    glfwSetWindowAttrib(window_, GLFW_DECORATED, GLFW_FALSE);
    glfwSetWindowSize(window_, mw, mh);
    glfwSetWindowPos(window_, mx, my);
  } else {
    const int ww = std::min(mw, kOutputWindowWidth), wh = std::min(mh, kOutputWindowHeight);
    const int wx = mx + kOutputWindowInset, wy = my + kOutputWindowInset;
    if (glfwGetWindowMonitor(window_)) glfwSetWindowMonitor(window_, nullptr, wx, wy, ww, wh, 0);
    glfwSetWindowAttrib(window_, GLFW_DECORATED, GLFW_TRUE);
    glfwSetWindowPos(window_, wx, wy);
    glfwSetWindowSize(window_, ww, wh);
  }
  placedMode_ = config.mode;
  placedDisplay_ = config.display;
  glfwShowWindow(window_);  // focus-on-show is off for this window
  int w = 0, h = 0;
  glfwGetFramebufferSize(window_, &w, &h);
  fbWidth_ = w;
  fbHeight_ = h;
  updateRefreshRate();
  ++fbGeneration_;
}

void OutputWindow::updateRefreshRate() {
  if (!window_) return;
  GLFWmonitor* monitor = glfwGetWindowMonitor(window_);
  if (!monitor) {
    int wx = 0, wy = 0, ww = 0, wh = 0;
    glfwGetWindowPos(window_, &wx, &wy);
    glfwGetWindowSize(window_, &ww, &wh);
    int count = 0;
    GLFWmonitor** monitors = glfwGetMonitors(&count);
    long long best = 0;
    for (int i = 0; i < count; ++i) {
      const GLFWvidmode* m = glfwGetVideoMode(monitors[i]);
      if (!m) continue;
      int mx = 0, my = 0;
      glfwGetMonitorPos(monitors[i], &mx, &my);
      const long long ox = std::max(0, std::min(wx + ww, mx + m->width) - std::max(wx, mx));
      const long long oy = std::max(0, std::min(wy + wh, my + m->height) - std::max(wy, my));
      if (ox * oy > best) {
        best = ox * oy;
        monitor = monitors[i];
      }
    }
    if (!monitor) monitor = glfwGetPrimaryMonitor();
  }
  const GLFWvidmode* mode = monitor ? glfwGetVideoMode(monitor) : nullptr;
  const float rate = mode ? float(mode->refreshRate) : 0.f;
  if (rate != refreshRate_) {
    refreshRate_ = rate;
    ++refreshGeneration_;
  }
}

void OutputWindow::onKey(int key, int action, int mods) {
  if (action != GLFW_PRESS) return;
  if (key == GLFW_KEY_ESCAPE) {
    resetRequest_ = kLeaveFullscreen;
  } else if (key == GLFW_KEY_O && (mods & GLFW_MOD_CONTROL) && (mods & GLFW_MOD_SHIFT)) {
    resetRequest_ = kCloseOutput;
  }
}

void OutputWindow::onClose() {
  std::lock_guard lock(mutex_);
  if (window_) glfwSetWindowShouldClose(window_, GLFW_FALSE);  // the window stays until the output goes off
  resetRequest_ = kCloseOutput;
}

void OutputWindow::onFramebufferSize(int width, int height) {
  fbWidth_ = width;
  fbHeight_ = height;
  ++fbGeneration_;
  std::lock_guard lock(mutex_);
  updateRefreshRate();
}

void OutputWindow::onWindowMoved() {
  std::lock_guard lock(mutex_);
  updateRefreshRate();
}

void OutputWindow::service() {
  if (displayChanged_.exchange(false)) {
    OutputConfig copy;
    bool applied = false;
    {
      std::lock_guard lock(mutex_);
      applied = configApplied_;
      copy = config_;
      placedDisplay_ = -1;
    }
    if (applied) applyOnMain(copy);
  }
  recomputeAnyActive();
}

void OutputWindow::close() {
  {
    std::lock_guard lock(mutex_);
    destroyWindow();
  }
  recomputeAnyActive();
}

OutputDelivery OutputWindow::present(unsigned texture, int width, int height, GlFence fence) {
  std::lock_guard lock(mutex_);
  OutputStatus& st = windowStatus_;
  if (!window_ || config_.kind != kOutputWindow) {
    st.presented = false;
    st.fps = 0.f;
    hasPresented_ = false;
    return {};
  }
  if (texture == 0 || width <= 0 || height <= 0) {
    dropFrame(st, "Nothing rendered this frame.");
    return {};
  }
  const std::uint32_t fbGeneration = fbGeneration_.load();
  if (fbGeneration != fbGenerationSeen_) {
    // The first frame after a resize or placement is skipped.
    fbGenerationSeen_ = fbGeneration;
    hasPresented_ = false;
    dropFrame(st, "Display reconfiguring\u2026");
    return {};
  }
  const int fbw = fbWidth_.load(), fbh = fbHeight_.load();
  if (fbw <= 0 || fbh <= 0) {
    dropFrame(st, "Output surface has no size (minimized?).");
    return {};
  }

  const std::int64_t start = windowSteadyNs();
  glfwMakeContextCurrent(window_);
  if (windowGeneration_ != blitGeneration_) {
    blitGeneration_ = windowGeneration_;
    blitFramebuffer_ = 0;
    swapInterval_ = -1;
  }
  if (blitFramebuffer_ == 0) {
    GLuint fb = 0;
    glGenFramebuffers(1, &fb);
    blitFramebuffer_ = fb;
  }
  const std::uint32_t refreshGeneration = refreshGeneration_.load();
  if (refreshGeneration != refreshGenerationSeen_) {
    refreshGenerationSeen_ = refreshGeneration;
    vsyncCheck_ = {};
  }
  const int wantedInterval = config_.vsync ? 1 : 0;
  if (wantedInterval != swapInterval_) {
    glfwSwapInterval(wantedInterval);
    swapInterval_ = wantedInterval;
    vsyncCheck_ = {};
  }
  if (fence) glWaitSync(fence, 0, GL_TIMEOUT_IGNORED);

  const BlitRect r = outputBlitRect(config_.scaling, fbw, fbh, width, height);
  glBindFramebuffer(GL_READ_FRAMEBUFFER, blitFramebuffer_);
  glFramebufferTexture2D(GL_READ_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, texture, 0);
  glReadBuffer(GL_COLOR_ATTACHMENT0);
  glBindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
  glDisable(GL_SCISSOR_TEST);
  glViewport(0, 0, fbw, fbh);
  glClearColor(0.f, 0.f, 0.f, 1.f);
  glClear(GL_COLOR_BUFFER_BIT);
  glBlitFramebuffer(0, 0, width, height, r.x0, r.y0, r.x1, r.y1, GL_COLOR_BUFFER_BIT,
                    config_.filter == 1 ? GL_NEAREST : GL_LINEAR);
  glFramebufferTexture2D(GL_READ_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, 0, 0);
  glBindFramebuffer(GL_FRAMEBUFFER, 0);
  glfwSwapBuffers(window_);  // blocks for the V-sync when the interval is 1
  glfwMakeContextCurrent(share_);
  const std::int64_t end = windowSteadyNs();

  ++st.frames;
  st.presented = true;
  st.error.clear();
  st.kind = kOutputWindow;
  st.width = fbw;
  st.height = fbh;
  st.vsync = config_.vsync;

  const float duration = float(end - start) / 1e6f;
  double interval = -1.0;
  if (hasPresented_) {
    st.ms = kNewSampleWeight * duration + (1.f - kNewSampleWeight) * st.ms;
    interval = double(end - lastPresentNs_) / 1e9;
    const float rate = interval > 0.0 ? float(1.0 / interval) : 0.f;
    st.fps = st.fps <= 0.f ? rate : kNewSampleWeight * rate + (1.f - kNewSampleWeight) * st.fps;
  } else {
    st.ms = duration;
  }
  lastPresentNs_ = end;
  hasPresented_ = true;

  if (config_.vsync) vsyncCheck_.sample(interval, refreshRate_);
  const char* note = "";
  if (config_.vsync) {
    if (vsyncCheck_.notHonoured && config_.pacing != 1) note = kVsyncNote;
    st.genlocked = !vsyncCheck_.notHonoured && (config_.pacing == 0 || config_.pacing == 2);
  } else {
    st.genlocked = false;
  }
  if (st.note != note) st.note = note;
  st.displayTimed = false;
  st.refreshHz = refreshRate_;
  return {true, st.genlocked};
}

OutputDelivery OutputWindow::publish(unsigned texture, int width, int height, GlFence fence) {
  OutputDelivery answer;
  if (windowActive_) answer = present(texture, width, height, fence);
  if (sharedTexture_.active())
    answer.delivered = sharedTexture_.publish(texture, width, height, fence).delivered || answer.delivered;
  if (ndi_.active()) answer.delivered = ndi_.send(texture, width, height, fence).delivered || answer.delivered;
  recomputeAnyActive();
  return answer;
}

OutputStatus OutputWindow::status() const {
  OutputStatus s;
  readStatus(s);
  return s;
}

void OutputWindow::readStatus(OutputStatus& into) const {
  switch (kind_.load()) {
    case kOutputWindow: {
      std::lock_guard lock(mutex_);
      into = windowStatus_;
      return;
    }
    case kOutputSyphon:
    case kOutputSpout:
      sharedTexture_.readStatus(into);
      return;
    case kOutputNdi:
      ndi_.readStatus(into);
      return;
    default: {
      static const OutputStatus blank;
      into = blank;  // copying empty texts keeps their buffers
    }
  }
}

void OutputWindow::releaseSinks() {
  sharedTexture_.releaseGl();
  ndi_.releaseGl();
  recomputeAnyActive();
}

GLFWwindow* OutputWindow::window() const {
  std::lock_guard lock(mutex_);
  return window_;
}

OutputConfig OutputWindow::currentConfig() const {
  std::lock_guard lock(mutex_);
  return config_;
}

float OutputWindow::refreshRate() const {
  std::lock_guard lock(mutex_);
  return refreshRate_;
}

void OutputWindow::recomputeAnyActive() {
  anyActive_.store(windowActive_.load() || sharedTexture_.active() || ndi_.active(),
                   std::memory_order_relaxed);
}

}  // namespace ovrak
