// The main loop: waits for window events until the interface is due, carries
// out the application's intents, turns quit triggers into the quit command and
// steps the interface part.
#include <GLFW/glfw3.h>

#include <algorithm>
#include <iostream>

#include "PlatformState.h"
#include "QuitSignal.h"
#include "ovrak/app/LoopClock.h"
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
  InboxEdit fire;
  fire.kind = InboxEdit::fire;
  fire.path = paths::parse("commands/quit");
  bridge_.postEdit(std::move(fire));
  quitRequested_ = true;
}

void Platform::pushEdit(const Path& path, float value) {
  InboxEdit edit;
  edit.kind = InboxEdit::setFloat;
  edit.path = path;
  edit.value = value;
  bridge_.postEdit(std::move(edit));
}

bool Platform::handleIntents() {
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
        interfaceVisible_ = true;
        if (mainWindow_) {
          glfwRestoreWindow(mainWindow_);
          glfwFocusWindow(mainWindow_);
        }
        break;
      case MainIntent::applyOutput:
        // Output slots 0..7 take their configuration once the output windows
        // exist; any other slot is ignored.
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

void Platform::run(InterfacePart* part) {
  glfwSetMonitorCallback(app::onMonitorChanged);
  app::installQuitSignalHandler();
  if (part) part->start();
  double deadline = app::secondsSinceStart();

  for (;;) {
    const bool due = part && interfaceVisible_;
    const double now = app::secondsSinceStart();
    if (!due) {
      glfwWaitEventsTimeout(kIdleWaitSeconds);
    } else {
      const double remaining = deadline - now - latenessMs_ / 1000.0;
      if (remaining > 0.0) {
        // The event wait is the timer here: it returns at the deadline or on input.
        glfwWaitEventsTimeout(remaining);
        const double passed = app::secondsSinceStart() - now;
        if (remaining > kMinLearnSeconds && passed >= remaining) {
          const float lateMs = static_cast<float>((passed - remaining) * 1000.0);
          latenessMs_ = std::clamp(0.1f * lateMs + 0.9f * latenessMs_, 0.f, kMaxLatenessMs);
        }
      } else {
        glfwPollEvents();
      }
    }

    if (handleIntents()) return;

    if (app::quitSignalRaised()) quit();
    if (updater_ && updater_->takeQuitRequest()) quit();

    if (mainWindow_ && glfwWindowShouldClose(mainWindow_)) {
      // The window stays open until the application answers with a quit intent.
      glfwSetWindowShouldClose(mainWindow_, GLFW_FALSE);
      quit();
    }

    if (due) {
      InterfaceStepContext ctx;
      ctx.now = app::secondsSinceStart();
      ctx.lateness = latenessMs_ / 1000.0;
      const InterfaceStep result = part->step(ctx);
      if (result.kind == 3) {
        deadline = result.time;
      } else {
        const double end = app::secondsSinceStart();
        deadline = result.kind == 2 ? end : result.time;
        if (updater_ && !updaterStarted_ && result.kind == 2) {
          updaterStarted_ = true;
          updater_->start(updaterConfig_);
        }
      }
    } else if (part && !interfaceVisible_ && mainWindow_ &&
               !glfwGetWindowAttrib(mainWindow_, GLFW_ICONIFIED)) {
      // The user restored the hidden window by hand.
      interfaceVisible_ = true;
      pushEdit(paths::parse("ui/visible"), 1.f);
      deadline = now;
    }
  }
}

}  // namespace ovrak
