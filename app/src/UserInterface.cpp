#include "ovrak/app/UserInterface.h"

#include <GL/glew.h>
#include <GLFW/glfw3.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <iostream>
#include <thread>

#include "ovrak/Clock.h"
#include "ovrak/Dirs.h"
#include "ovrak/EntityParts.h"
#include "ovrak/ProfileHistory.h"
#include "ovrak/Updater.h"
#include "ovrak/app/Platform.h"
#include "ovrak/app/StartConfig.h"
#include "ovrak/app/UiBridge.h"
#include "ovrak/app/UiSnapshot.h"
#include "ovrak/ui/FrameSurfaces.h"

namespace ovrak {
namespace {

constexpr double kFirstSnapshotSeconds = 0.001;  // poll interval while init waits

struct UiSettingPaths {
  Path rateMode = paths::parse("settings/uiRateMode");
  Path rateFps = paths::parse("settings/uiRateFps");
  Path scale = paths::parse("settings/uiScale");
  Path scaleApplied = paths::parse("settings/uiScaleApplied");
  Path fps = paths::parse("settings/uiFps");
  Path holdAcks = paths::parse("debug/ui/holdAcks");
  Path workspace = paths::parse("ui/workspace");
  Path updateChannel = paths::parse("settings/updateChannel");
  Path updateSkipped = paths::parse("settings/updateSkippedVersion");
};

const UiSettingPaths& uiSettingPaths() {
  static const UiSettingPaths p;
  return p;
}

std::optional<int> uiRounded(const StateTree& tree, const Path& path) {
  const Property* p = tree.findProp(path);
  if (!p) return std::nullopt;
  return int(std::lround(p->fval));
}

UiEdit uiSetFloat(const Path& path, float value) {
  UiEdit e;
  e.kind = UiEditKind::setFloat;
  e.path = path;
  e.value = value;
  return e;
}

float uiMs(std::chrono::steady_clock::time_point a, std::chrono::steady_clock::time_point b) {
  return std::chrono::duration<float, std::milli>(b - a).count();
}

}  // namespace

UserInterface::UserInterface(UiBridge& bridge, PlatformServices& platform, const EntityRegistry& features,
                             AckSink& acks)
    : bridge_(bridge), platform_(platform), features_(features), acks_(acks) {
  activeRequests_.reserve(kSurfaceSlots);
  handOver_.reserve(64);
}

UserInterface::~UserInterface() {
  if (pendingFence_) glDeleteSync(static_cast<GLsync>(pendingFence_));
}

// Moves the newest snapshot out of the mailbox and hands the one it replaces back.
bool UserInterface::adoptSnapshot() {
  std::unique_ptr<UiSnapshot> fresh = bridge_.takeSnapshot();
  if (!fresh) return false;
  current_.swap(fresh);
  if (fresh) bridge_.returnSnapshot(std::move(fresh));
  ++taken_;
  for (std::size_t i = 0; i < current_->rings.size() && i < current_->ringPaths.size(); ++i)
    rings_.follow(current_->ringPaths[i], current_->rings[i]);
  // The engine keeps its fence for 32 frames: wait on it now, while adopting, on the GPU only.
  if (current_->engineFence && ready_) glWaitSync(static_cast<GLsync>(current_->engineFence), 0, GL_TIMEOUT_IGNORED);
  return true;
}

void UserInterface::flushOutbox() {
  outbox_.takeAll(flushScratch_);
  for (UiOutbox::Entry& e : flushScratch_) bridge_.postEdit(std::move(e));
  flushScratch_.clear();
}

void UserInterface::applyScale(const StateTree& tree) {
  if (platform_.takeDisplaysChanged() || contentScale_ <= 0.f) contentScale_ = platform_.contentScale();
  if (!pacer_.applyScale(uiRounded(tree, uiSettingPaths().scale), contentScale_)) return;
  imgui_.setScale(pacer_.appliedScale);
  outbox_.push(uiSetFloat(uiSettingPaths().scaleApplied, pacer_.appliedScale));
}

bool UserInterface::init(double timeoutSeconds) {
  ready_ = imgui_.create();
  if (ready_) imgui_.initBackends(platform_.mainWindow());
  contentScale_ = platform_.contentScale();
  outbox_.pushMessage(UiOutboxMessage{});  // the frame-done marker: publish the first snapshot
  flushOutbox();
  const double deadline = secondsSinceStart() + timeoutSeconds;
  while (!adoptSnapshot()) {
    if (secondsSinceStart() >= deadline) {
      std::cerr << "UserInterface: no first snapshot from the application" << std::endl;
      return false;
    }
    std::this_thread::sleep_for(std::chrono::duration<double>(kFirstSnapshotSeconds));
  }
  onFirstSnapshot();
  flushOutbox();
  return true;
}

void UserInterface::onFirstSnapshot() {
  if (ready_) applyScale(current_->tree);
  uiParts_.clear();
  for (const FeatureSpec& spec : features_.specs)
    if (spec.makeUi) {
      std::unique_ptr<UiPartBase> part = spec.makeUi();
      if (!part) continue;  // a feature whose windows this build does not have
      part->spec = &spec;
      uiParts_.emplace_back(&spec, std::move(part));
    }
  shell_.attach(&features_, &uiParts_, &rings_);
  shell_.updaters = {platform_.updater(), nullptr};
  shell_.versionText = std::string(kVersionText);
  workspace_.load(dirs::configDir(), readText(current_->tree, uiSettingPaths().workspace));
}

TickColumns UserInterface::tickColumns() {
  TickColumns c;
  c.stages = {"pump wait (uiRate)", "snapshot consume (fence)", "ui build", "ui draw", "publish ack", "swap (vsync)"};
  c.waitColumn = 0;
  return c;
}

void UserInterface::start(ProfileHistory& history) { history_ = &history; }

void UserInterface::queryVram() {
  const double now = secondsSinceStart();
  if (vramQueried_ >= 0.0 && now - vramQueried_ < 0.5) return;
  vramQueried_ = now;
  static const bool nvx = glfwExtensionSupported("GL_NVX_gpu_memory_info") == GLFW_TRUE;
  static const bool ati = !nvx && glfwExtensionSupported("GL_ATI_meminfo") == GLFW_TRUE;
  if (nvx) {
    GLint total = 0, avail = 0;
    glGetIntegerv(0x9048, &total);  // GPU_MEMORY_INFO_TOTAL_AVAILABLE_MEMORY_NVX
    glGetIntegerv(0x9049, &avail);  // GPU_MEMORY_INFO_CURRENT_AVAILABLE_VIDMEM_NVX
    vram_ = {total / 1024, avail / 1024, total / 1024 - avail / 1024, true};
  } else if (ati) {
    GLint free[4] = {};
    glGetIntegerv(0x87FC, free);  // TEXTURE_FREE_MEMORY_ATI
    vram_ = {free[0] / 1024 + 1024, free[0] / 1024, 1024, true};
  }
}

// The update channel and the skipped version, each handed over when it changed.
void UserInterface::handUpdaterSettings() {
  Updater* updater = platform_.updater();
  if (!updater) return;
  const StateTree& tree = current_->tree;
  const std::optional<int> channel = uiRounded(tree, uiSettingPaths().updateChannel);
  const char* wanted = channel == 1 ? "beta" : "stable";
  if (updateChannel_ != wanted) {
    updateChannel_ = wanted;
    updater->setChannel(updateChannel_);
  }
  const Property* skipped = tree.findProp(uiSettingPaths().updateSkipped);
  const std::string_view version = skipped ? std::string_view(skipped->sval) : std::string_view();
  if (!skippedHanded_ || skippedVersion_ != version) {
    skippedHanded_ = true;
    skippedVersion_.assign(version);
    updater->setIgnoredVersion(skippedVersion_);
  }
}

void UserInterface::drawFrame(float* row, bool adopted) {
  using Clock = std::chrono::steady_clock;
  const Clock::time_point t0 = Clock::now();
  int width = 0, height = 0;
  platform_.framebufferSize(width, height);
  glBindFramebuffer(GL_FRAMEBUFFER, 0);
  glViewport(0, 0, std::max(width, 1), std::max(height, 1));
  glClearColor(0.08f, 0.08f, 0.09f, 1.f);
  glClear(GL_COLOR_BUFFER_BIT);
  imgui_.newFrame();

  // Build.
  binds_.refresh(current_->tree, adopted);
  queryVram();
  ui::FrameInputs in;
  in.views = &current_->views;
  in.resolver = &binds_.resolver();
  in.vram = vram_;
  in.appTicks = current_->appTicks;
  in.engineLive = current_->engineReportFresh;
  in.engineFrames = current_->engineFrame;
  in.now = secondsSinceStart();
  in.outputs.displays = &platform_.displays();
  in.outputs.engineStarted = current_->engineFrame > 0;
  in.protocolModels = &current_->protocolModels;
  in.presets = current_->presets.get();
  in.history = history_;
  for (int o = 0; o < int(in.outputs.statuses.size()); ++o) in.outputs.statuses[std::size_t(o)] = &platform_.outputStatus(o);
  if (history_) {
    in.uiHitches = history_->hitches.total;
    in.uiFrameSeconds = history_->lastFrameMs / 1000.f;
    in.uiFps = history_->lastFrameMs > 0.f ? 1000.f / history_->lastFrameMs : 0.f;
    shell_.measuredFps = history_->fps;
  }
  shell_.targetFps = pacer_.rate;
  if (std::optional<FileDrop> drop = platform_.takeDrop()) {
    ui::FileDrop d;
    d.paths = std::move(drop->paths);
    d.x = float(drop->x);
    d.y = float(drop->y);
    shell_.drop = std::move(d);
  }
  handUpdaterSettings();
  // The windows ask for engine pictures only while the shell renders.
  ui::FrameSurfaceTable surfaces{current_->surfaces.data(), &frameRequests_};
  in.surfaces = &surfaces;
  UiTree ui(current_->tree, outbox_);
  shell_.render(ui, outbox_, workspace_, in);
  in.surfaces = nullptr;
  publishFrameRequests(frameRequests_, in.now, activeRequests_);
  outbox_.pushMessage(UiOutboxMessage{});

  imgui_.render();
  const Clock::time_point t1 = Clock::now();
  imgui_.drawData();
  const Clock::time_point t2 = Clock::now();

  // Acknowledge the engine frame shown, unless held for debugging.
  const Property* hold = current_->tree.findProp(uiSettingPaths().holdAcks);
  if (!(hold && hold->fval != 0.f) && current_->engineFrame != 0) {
    if (GLsync fence = glFenceSync(GL_SYNC_GPU_COMMANDS_COMPLETE, 0)) {
      if (pendingFence_) glDeleteSync(static_cast<GLsync>(pendingFence_));
      pendingFence_ = fence;
      pendingFrame_ = current_->engineFrame;
      handOver_.assign(activeRequests_.begin(), activeRequests_.end());
    }
  }
  const Clock::time_point t3 = Clock::now();
  if (row) {
    row[2] = uiMs(t0, t1);
    row[3] = uiMs(t1, t2);
    row[4] = uiMs(t2, t3);
  }
  shell_.frameTiming.uiMs = uiMs(t0, t2);
}

StepResult UserInterface::step(const StepContext& ctx) {
  using Clock = std::chrono::steady_clock;
  StepResult r;
  if (!current_) {
    r.kind = std::uint8_t(StepKind::stop);
    return r;
  }
  ui::FramePacer::RateInputs rate;
  rate.now = ctx.now;
  rate.mode = uiRounded(current_->tree, uiSettingPaths().rateMode);
  if (const Property* p = current_->tree.findProp(uiSettingPaths().rateFps)) rate.fps = p->fval;
  rate.minimized = platform_.isMinimized();
  rate.refreshHz = platform_.refreshRate();
  rate.lastInputTime = platform_.lastInputTime();
  pacer_.applyRate(rate);
  if (pacer_.notDue(ctx.now, ctx.lateness)) {
    const ui::FramePacer::Result w = pacer_.waitResult();
    r.kind = std::uint8_t(w.kind);
    r.until = w.until;
    r.fps = 60.f;
    return r;
  }

  const Clock::time_point t0 = Clock::now();
  const bool adopted = adoptSnapshot();
  const float consumeMs = uiMs(t0, Clock::now());
  if (ctx.row) ctx.row[1] = consumeMs;
  if (ready_) applyScale(current_->tree);
  if (std::optional<float> published = pacer_.takeRateToPublish())
    outbox_.push(uiSetFloat(uiSettingPaths().fps, *published));

  GLFWwindow* window = platform_.mainWindow();
  if (ready_ && window) {
    drawFrame(ctx.row, adopted);
    // The frame's work and its slowest window, for the hitch records.
    shell_.frameTiming.uiMs += consumeMs;
    if (history_) {
      UiFrameDetail& d = history_->uiFrame;
      d.workMs = shell_.frameTiming.uiMs;
      std::memcpy(d.panel, shell_.frameTiming.slowestWindow, sizeof d.panel);
      d.panel[sizeof d.panel - 1] = '\0';
      d.panelMs = shell_.frameTiming.slowestMs;
    }
    pacer_.controlActive = imgui_.anyItemActive();
  } else {
    outbox_.pushMessage(UiOutboxMessage{});
  }
  flushOutbox();
  const Clock::time_point t5 = Clock::now();
  if (window && !platform_.isMinimized()) glfwSwapBuffers(window);
  if (ctx.row) ctx.row[5] = uiMs(t5, Clock::now());
  if (pendingFence_) {
    acks_.ack(pendingFrame_, pendingFence_, std::move(handOver_), ++ackCount_);
    pendingFence_ = nullptr;
    handOver_.clear();  // moved to the pool; grows again only while surfaces are requested
  }
  workspace_.tick();

  // The first presented frame runs again at once: the main loop starts the updater on it.
  const ui::FramePacer::Result done = pacer_.finishFrame(secondsSinceStart());
  r.kind = std::uint8_t(presented_++ == 0 ? StepKind::again : StepKind(done.kind));
  r.until = done.until;
  r.fps = 60.f;
  r.budgetMs = done.targetMs;
  return r;
}

void UserInterface::finish() {
  workspace_.saveOnExit();
  imgui_.destroy();
  uiParts_.clear();
  if (current_) bridge_.returnSnapshot(std::move(current_));
}

}  // namespace ovrak
