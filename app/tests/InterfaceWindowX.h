#pragma once
// The interface on a real main window under an Xvfb of its own, for checks
// driven by XTest pointer input (windows of tests running beside it would
// take the pointer's clicks on a shared display). The application's side is
// a thread that answers each frame-done marker with the tree, after applying
// the value and text edits it received.
#ifndef GLFW_INCLUDE_NONE
#define GLFW_INCLUDE_NONE  // no GL header here: GLEW may follow in the same unity batch
#endif
#include <GLFW/glfw3.h>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <variant>
#include <vector>

#include <signal.h>

#include "AppFixture.h"
#include "GlfwWhy.h"
#include "ProgramRun.h"
#include "QuitSignal.h"
#include "X11Pixels.h"
#include "XTestInput.h"
#include "ovrak/Clock.h"
#include "ovrak/Dirs.h"
#include "ovrak/Entities.h"
#include "ovrak/ProfileHistory.h"
#include "ovrak/app/Platform.h"
#include "ovrak/app/UiBridge.h"
#include "ovrak/app/UiSnapshot.h"
#include "ovrak/app/UserInterface.h"
#include "ovrak/engine/PublishPool.h"
#include "ovrak/ui/Probe.h"

namespace ovrak::test {

class TreeAnsweringApp {
 public:
  // `onEdit` (may be empty) runs under the lock after an edit was applied;
  // `decorate` (may be empty) adds to each snapshot before it goes out.
  TreeAnsweringApp(UiBridge& bridge, StateTree tree, std::function<void(StateTree&, const UiEdit&)> onEdit = {},
                   std::function<void(UiSnapshot&)> decorate = {})
      : tree_(std::move(tree)), onEdit_(std::move(onEdit)), decorate_(std::move(decorate)) {
    thread_ = std::thread([this, &bridge] {
      while (!stop_) {
        for (InterfaceMessage& m : bridge.takeMessages()) {
          std::lock_guard lock(mutex_);
          if (const UiEdit* e = std::get_if<UiEdit>(&m)) {
            if (e->kind == UiEditKind::setFloat)
              if (Property* p = tree_.findProp(e->path)) p->fval = e->value;
            if (e->kind == UiEditKind::setText) tree_.setText(e->path, e->text);
            if (onEdit_) onEdit_(tree_, *e);
            edits_.push_back(*e);
          } else if (std::holds_alternative<UiOutboxMessage>(m)) {
            auto s = std::make_unique<UiSnapshot>();
            s->tree = tree_;
            s->treeVersion = ++version_;
            if (decorate_) decorate_(*s);
            bridge.exchangeSnapshot(std::move(s));
          }
        }
        while (bridge.takeReturnedSnapshot()) {
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
      }
    });
  }
  ~TreeAnsweringApp() {
    stop_ = true;
    thread_.join();
  }
  std::vector<UiEdit> takeEdits() {
    std::lock_guard lock(mutex_);
    return std::move(edits_);
  }

 private:
  std::mutex mutex_;
  StateTree tree_;
  std::function<void(StateTree&, const UiEdit&)> onEdit_;
  std::function<void(UiSnapshot&)> decorate_;
  std::vector<UiEdit> edits_;
  std::uint64_t version_ = 0;
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

class InterfaceWindowX : public ::testing::Test {
 protected:
  void SetUp() override {
    hangWatch = std::make_unique<HangWatch>(200);
    ownDisplay = std::make_unique<OwnDisplay>(config.path + "/xvfb.log");
    xvfb = ownDisplay->server;
    if (xvfb.pid < 0) GTEST_SKIP() << "Xvfb did not start: " << slurp(config.path + "/xvfb.log");
    forgetGlfwError();
    if (!glfwInit()) GTEST_SKIP() << "no GLFW here (" << glfwWhy() << "); Xvfb: " << slurp(config.path + "/xvfb.log");
    const GLFWvidmode* mode = glfwGetPrimaryMonitor() ? glfwGetVideoMode(glfwGetPrimaryMonitor()) : nullptr;
    const bool fits = mode && mode->width >= 1280 && mode->height >= 720 && mode->redBits >= 8;
    glfwTerminate();  // the platform starts GLFW itself
    if (!fits) GTEST_SKIP() << "the own Xvfb's screen is not 1280x720 true-colour or larger";
    dirs::setConfigDir(config.path);
    platform = std::make_unique<Platform>(bridge, epoch);
    WindowRequest request;
    request.hasInterface = true;
    request.width = 1280;
    request.height = 720;
    request.title = "ovrak interface window test";
    forgetGlfwError();
    if (!platform->init(request)) {
      platform.reset();
      GTEST_SKIP() << "no GL context could be made here (" << glfwWhy() << "); Xvfb: " << slurp(config.path + "/xvfb.log");
    }
    app::installQuitSignalHandler();
    app::resetQuitSignal();
    ui::setProbeSink(&probes);
  }
  void TearDown() override {
    ui::setProbeSink(nullptr);
    if (platform) platform->shutdown(nullptr);
    dirs::setConfigDir({});
    ownDisplay.reset();
    hangWatch.reset();
  }
  // Attaches to the first snapshot, starts the part and draws a few frames.
  bool start(UserInterface& ui) {
    if (!ui.init(5.0)) return false;
    ui.start(history);
    frames(ui, 6);
    return true;
  }
  // A left click at the rectangle's middle through XTest, with frames drawn
  // between the move, the press and the release, then `settle` more.
  void clickAt(UserInterface& ui, const ui::ProbeRect& r, int settle = 4) {
    ASSERT_TRUE(test::xtestMove(platform->mainWindow(), int(r.cx()), int(r.cy()))) << "no XTest here";
    frames(ui, 2);
    test::xtestButton(1, true);
    frames(ui, 2);
    test::xtestButton(1, false);
    frames(ui, settle);
  }
  // A key pressed through XTest for exactly one drawn frame: released once
  // the frame that took the press has drawn, so a slow second frame cannot
  // hold it past the key-repeat delay. `glfwKey` is the same key as GLFW names it.
  void tapKey(UserInterface& ui, unsigned long keysym, int glfwKey, int settle = 3) {
    ASSERT_TRUE(test::xtestKey(keysym, true)) << "no XTest here";
    GLFWwindow* window = platform->mainWindow();
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    // frames() polls the events before each step and returns after a drawn
    // frame, so the frame that saw the press has drawn when the loop ends.
    while (glfwGetKey(window, glfwKey) != GLFW_PRESS && std::chrono::steady_clock::now() < limit) frames(ui, 1);
    test::xtestKey(keysym, false);
    while (glfwGetKey(window, glfwKey) == GLFW_PRESS && std::chrono::steady_clock::now() < limit) frames(ui, 1);
    frames(ui, settle);
  }
  // Frames drawn as the platform's loop would step them (bounded).
  void frames(UserInterface& ui, int n) {
    const std::uint64_t until = ui.framesPresented() + std::uint64_t(n);
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (ui.framesPresented() < until && std::chrono::steady_clock::now() < limit) {
      glfwPollEvents();
      StepContext ctx;
      ctx.now = secondsSinceStart();
      ui.step(ctx);
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
  }

  // Pixels of the window the X server shows, in a band of `band` px on
  // either side of the rectangle's edge, that `match` takes (RGB bytes);
  // -1 when the server gave no picture.
  int bandPixels(const ui::ProbeRect& r, int band, const std::function<bool(const std::uint8_t*)>& match) {
    int w = 0, h = 0;
    glfwGetFramebufferSize(platform->mainWindow(), &w, &h);
    std::vector<std::uint8_t> rgb;
    if (!readWindowPixels(platform->mainWindow(), w, h, rgb)) return -1;
    int n = 0;
    for (int y = int(r.y) - band; y <= int(r.y + r.h) + band; ++y)
      for (int x = int(r.x) - band; x <= int(r.x + r.w) + band; ++x) {
        const bool inside =
            x > int(r.x) + band && x < int(r.x + r.w) - band && y > int(r.y) + band && y < int(r.y + r.h) - band;
        if (inside || x < 0 || y < 0 || x >= w || y >= h) continue;
        if (match(&rgb[(std::size_t(y) * std::size_t(w) + std::size_t(x)) * 3])) ++n;
      }
    return n;
  }

  TempFolder config;
  UiBridge bridge;
  PerfStatsEpoch epoch;
  EntityRegistry features;
  engine::PublishPool pictures;
  std::unique_ptr<Platform> platform;
  ui::ProbeSink probes;
  ProfileHistory history{0, "ui", true};
  std::unique_ptr<OwnDisplay> ownDisplay;
  OwnXvfb xvfb;  // the server of `ownDisplay`
  std::unique_ptr<HangWatch> hangWatch;
};

}  // namespace ovrak::test
