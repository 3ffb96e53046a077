// The main loop: waits for window events until the interface is due, carries
// out the application's intents, turns quit triggers into the quit command and
// steps the interface part.
#ifndef GLFW_INCLUDE_NONE
#define GLFW_INCLUDE_NONE  // no GL header here: GLEW may follow in the same unity batch
#endif
#include <GLFW/glfw3.h>

#include <algorithm>
#include <iostream>

#include "DisplayLoss.h"
#include "PlatformState.h"
#include "QuitSignal.h"
#include "ovrak/Clock.h"
#include "ovrak/app/Platform.h"
#include "ovrak/app/UiBridge.h"

namespace ovrak {
namespace {

// Without a due interface frame the loop still serves intents, signals and
// output slots ten times a second.
constexpr double kIdleWaitSeconds = 0.1;
// The lateness estimate learns only from waits longer than this.
constexpr double kMinLearnSeconds = 0.002;
constexpr float kMaxLatenessMs = 8.f;

}  // namespace

void Platform::quit() {
  if (quitRequested_) return;
  UiEdit fire;
  fire.kind = UiEditKind::fire;
  fire.path = paths::parse("commands/quit");
  bridge_.postEdit(std::move(fire));
  quitRequested_ = true;
}

void Platform::pushEdit(const Path& path, float value) {
  UiEdit edit;
  edit.kind = UiEditKind::setFloat;
  edit.path = path;
  edit.value = value;
  bridge_.postEdit(std::move(edit));
}

bool Platform::handleIntents(double now) {
  bool quitSeen = false;
  for (MainIntent& intent : bridge_.takeIntents()) {
    switch (intent.kind) {
      case MainIntent::quit:
        quitSeen = true;
        break;
      case MainIntent::hideInterface:
        interfaceVisible_ = false;
        if (mainWindow_) glfwIconifyWindow(mainWindow_);
        break;
      case MainIntent::showInterface:
        if (!interfaceVisible_) uiHistory_.lastFrameEnd = now;  // resume: no frame spans the hidden time
        interfaceVisible_ = true;
        if (mainWindow_) {
          glfwRestoreWindow(mainWindow_);
          glfwFocusWindow(mainWindow_);
        }
        break;
      case MainIntent::applyOutput:
        if (intent.slot >= 0 && intent.slot < kOutputSlots) outputs_[std::size_t(intent.slot)].apply(intent.config);
        break;
      case MainIntent::checkUpdates:
        if (updater_ && updaterStarted_) {
          updater_->checkNow();
        } else {
          std::cout << "updater: check requested, but this run has no updater"
                    << (updater_ ? " started yet" : " (headless or --no-updates)") << std::endl;
        }
        break;
      default:
        break;
    }
  }
  return quitSeen;
}

void Platform::serviceOutputs() {
  for (OutputWindow& slot : outputs_) slot.service();
  for (int i = 0; i < kOutputSlots; ++i) {
    const std::int32_t request = outputs_[std::size_t(i)].takeResetRequest();
    if (request == 0) continue;
    Path path = paths::parse("outputs");
    path.emplace_back(keys::index(i));
    path.emplace_back(keys::intern(request == OutputWindow::kCloseOutput ? "kind" : "mode"));
    pushEdit(path, 0.f);
  }
}

void Platform::run(Part* part) {
  if (glfwReady_) glfwSetMonitorCallback(app::onMonitorChanged);
  app::installQuitSignalHandler();
  const app::ScopedQuitSignalWake signalWake([this] { wake(); });
  if (part) {
    uiHistory_.setColumns(part->tickColumns());
    part->start(uiHistory_);
  }
  double deadline = secondsSinceStart();
  uiHistory_.setStartTime(deadline);
  float waitMs = 0.f;  // event waiting since the last recorded frame

  for (;;) {
    const bool due = part && interfaceVisible_;
    const double now = secondsSinceStart();
    if (!due) {
      waitEvents(kIdleWaitSeconds);
    } else {
      const double remaining = deadline - now - latenessMs_ / 1000.0;
      if (remaining > 0.0) {
        // The event wait is the timer here: it returns at the deadline or on input.
        waitEvents(remaining);
        const double passed = secondsSinceStart() - now;
        if (remaining > kMinLearnSeconds && passed >= remaining) {
          const float lateMs = static_cast<float>((passed - remaining) * 1000.0);
          latenessMs_ = std::clamp(0.1f * lateMs + 0.9f * latenessMs_, 0.f, kMaxLatenessMs);
        }
      } else {
        waitEvents(0.0);
      }
    }
    waitMs += static_cast<float>((secondsSinceStart() - now) * 1000.0);

    if (handleIntents(now)) return;

    if (app::quitSignalRaised()) quit();
    if (app::displayLost() && !quitRequested_) {
      std::cerr << "ovrak: lost the connection to the display \xE2\x80\x94 saving and quitting" << std::endl;
      quit();
    }
    if (updater_ && updater_->takeQuitRequest()) quit();

    serviceOutputs();

    if (mainWindow_ && glfwWindowShouldClose(mainWindow_)) {
      // The window stays open until the application answers with a quit intent.
      glfwSetWindowShouldClose(mainWindow_, GLFW_FALSE);
      quit();
    }

    if (due) {
      float* row = uiHistory_.beginFrame();
      StepContext ctx;
      ctx.now = secondsSinceStart();
      ctx.lateness = latenessMs_ / 1000.0;
      ctx.row = row;
      const StepResult result = part->step(ctx);
      if (result.kind == std::uint8_t(StepKind::waitUntilUnrecorded)) {
        deadline = result.until;
      } else {
        const double end = secondsSinceStart();
        deadline = result.kind == std::uint8_t(StepKind::again) ? end : result.until;
        const int waitColumn = uiHistory_.columns.waitColumn;
        if (waitColumn >= 0 && waitColumn < kProfileStages) row[waitColumn] = waitMs;
        waitMs = 0.f;
        if (updater_ && !updaterStarted_ && result.kind == std::uint8_t(StepKind::again)) {
          updaterStarted_ = true;
          updater_->start(updaterConfig_);
        }
        const std::uint64_t epoch = perfStatsEpoch_.value.load(std::memory_order_relaxed);
        if (epoch != lastEpoch_) {
          lastEpoch_ = epoch;
          uiHistory_.resetStats();
        }
        uiHistory_.endFrame(ctx.now, end, end, result);
        bridge_.publishInterfaceReport(uiHistory_);
      }
    } else {
      waitMs = 0.f;
      if (part && !interfaceVisible_ && mainWindow_ && !glfwGetWindowAttrib(mainWindow_, GLFW_ICONIFIED)) {
        // The user restored the hidden window by hand.
        interfaceVisible_ = true;
        pushEdit(paths::parse("ui/visible"), 1.f);
        deadline = now;
        uiHistory_.lastFrameEnd = now;
      }
    }
  }
}

}  // namespace ovrak
