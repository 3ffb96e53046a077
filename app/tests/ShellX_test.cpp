// The interface on a real main window under an Xvfb of its own, driven by
// XTest pointer input: map mode's learn overlay in the window's pixels, a
// window docked by dragging its tab, and that layout again after a restart.
// The application's side is a thread that answers each frame with the tree.
#include <GL/glew.h>
#include <GLFW/glfw3.h>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <thread>
#include <variant>

#include <signal.h>

#include "AppFixture.h"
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
#include "ovrak/schema/DeckDeclare.h"
#include "ovrak/schema/UiLayout.h"
#include "ovrak/ui/Probe.h"

namespace ovrak {
namespace {

// Answers every frame-done marker with the tree. Value and text edits land in
// the tree; a learn armed from map mode becomes the protocols' learn target,
// as the protocol set would make it.
class ShxApplication {
 public:
  ShxApplication(UiBridge& bridge, StateTree tree) : tree_(std::move(tree)) {
    thread_ = std::thread([this, &bridge] {
      static const Path learnArm = paths::parse("protocols/commands/learnArm");
      static const Path learnTarget = paths::parse("protocols/learn/target");
      while (!stop_) {
        for (InterfaceMessage& m : bridge.takeMessages()) {
          std::lock_guard lock(mutex_);
          if (const UiEdit* e = std::get_if<UiEdit>(&m)) {
            if (e->kind == UiEditKind::setFloat) tree_.setFloat(e->path, e->value);
            if (e->kind == UiEditKind::setText) tree_.setText(e->path, e->text);
            if (e->kind == UiEditKind::fire && e->path == learnArm)
              for (const UiArgEdit& a : e->args)
                if (a.isText && keys::nameOf(a.path.back().key) == "learnPath") {
                  tree_.setText(learnTarget, a.text);
                  learnArmed_ = a.text;
                }
          } else if (std::holds_alternative<UiOutboxMessage>(m)) {
            auto s = std::make_unique<UiSnapshot>();
            s->tree = tree_;
            s->treeVersion = ++version_;
            bridge.exchangeSnapshot(std::move(s));
          }
        }
        while (bridge.takeReturnedSnapshot()) {
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
      }
    });
  }
  ~ShxApplication() {
    stop_ = true;
    thread_.join();
  }
  std::string learnArmed() {
    std::lock_guard lock(mutex_);
    return learnArmed_;
  }

 private:
  std::mutex mutex_;
  StateTree tree_;
  std::string learnArmed_;
  std::uint64_t version_ = 0;
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

class ShellXTest : public ::testing::Test {
 protected:
  void SetUp() override {
    xvfb = test::startXvfb(config.path + "/xvfb.log");
    if (xvfb.pid < 0) GTEST_SKIP() << "Xvfb did not start";
    if (const char* d = std::getenv("DISPLAY")) savedDisplay = d;
    setenv("DISPLAY", xvfb.display.c_str(), 1);
    if (!glfwInit()) GTEST_SKIP() << "no GLFW here";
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
    request.title = "ovrak shell test";
    if (!platform->init(request)) {
      platform.reset();
      GTEST_SKIP() << "no GL context could be made here";
    }
    app::installQuitSignalHandler();
    app::resetQuitSignal();
    ui::setProbeSink(&probes);
  }
  void TearDown() override {
    ui::setProbeSink(nullptr);
    if (platform) platform->shutdown(nullptr);
    dirs::setConfigDir({});
    if (xvfb.pid > 0) {
      kill(xvfb.pid, SIGTERM);
      test::waitFor(xvfb.pid, 5);
    }
    if (savedDisplay.empty()) unsetenv("DISPLAY");
    else setenv("DISPLAY", savedDisplay.c_str(), 1);
  }
  bool start(UserInterface& ui) {
    if (!ui.init(5.0)) return false;
    ui.start(history);
    frames(ui, 6);
    return true;
  }
  static StateTree shxTree() {
    StateTree tree;
    schema::declareCompositor(tree);
    schema::declareUiLayout(tree);
    tree.ensureProp(paths::parse("protocols/commands/learnArm"), PropType::Trigger);
    for (const char* t : {"protocols/commands/learnPath", "protocols/commands/learnProtocols", "protocols/learn/target"})
      tree.ensureProp(paths::parse(t), PropType::Text);
    return tree;
  }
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
  void click(UserInterface& ui, const ui::ProbeRect& r) {
    ASSERT_TRUE(test::xtestMove(platform->mainWindow(), int(r.cx()), int(r.cy()))) << "no XTest here";
    frames(ui, 2);
    test::xtestButton(1, true);
    frames(ui, 2);
    test::xtestButton(1, false);
    frames(ui, 4);
  }
  // Pixels of map mode's light blue (the colour of all protocols) in a band
  // of 3 px on either side of the rectangle's edge.
  int overlayPixels(const ui::ProbeRect& r) {
    int w = 0, h = 0;
    glfwGetFramebufferSize(platform->mainWindow(), &w, &h);
    std::vector<std::uint8_t> rgb;
    if (!test::readWindowPixels(platform->mainWindow(), w, h, rgb)) return -1;
    int n = 0;
    for (int y = int(r.y) - 3; y <= int(r.y + r.h) + 3; ++y)
      for (int x = int(r.x) - 3; x <= int(r.x + r.w) + 3; ++x) {
        const bool inside = x > int(r.x) + 3 && x < int(r.x + r.w) - 3 && y > int(r.y) + 3 && y < int(r.y + r.h) - 3;
        if (inside || x < 0 || y < 0 || x >= w || y >= h) continue;
        const std::uint8_t* p = &rgb[(std::size_t(y) * std::size_t(w) + std::size_t(x)) * 3];
        if (p[2] > 150 && p[2] > p[0] + 60 && p[1] > p[0] + 25) ++n;
      }
    return n;
  }
  // Window rectangles: "window/<id>" as the shell probes them.
  ui::ProbeRect windowRect(const std::string& id) {
    const auto it = probes.find("window/" + id);
    EXPECT_NE(it, probes.end()) << "no window " << id;
    return it != probes.end() ? it->second : ui::ProbeRect{};
  }

  test::TempFolder config;
  UiBridge bridge;
  PerfStatsEpoch epoch;
  EntityRegistry features;
  engine::PublishPool pictures;
  std::unique_ptr<Platform> platform;
  ui::ProbeSink probes;
  ProfileHistory history{0, "ui", true};
  test::OwnXvfb xvfb;
  std::string savedDisplay;
};

TEST_F(ShellXTest, InMapModeAClickOnASliderArmsALearnAndTheOverlayShows) {
  ShxApplication app(bridge, shxTree());
  UserInterface ui(bridge, *platform, features, pictures);
  ASSERT_TRUE(start(ui));
  ASSERT_GT(probes.count("layer/0/opacity"), 0u) << "the deck window shows no opacity fader";
  ASSERT_GT(probes.count("mapChip"), 0u);
  const ui::ProbeRect fader = probes.at("layer/0/opacity");
  const int before = overlayPixels(fader);
  ASSERT_GE(before, 0) << "the X server gave no picture of the window";

  click(ui, probes.at("mapChip"));
  click(ui, probes.at("layer/0/opacity"));
  frames(ui, 6);
  EXPECT_EQ(app.learnArmed(), "compositor/decks/0/layers/0/opacity");
  const ui::ProbeRect now = probes.at("layer/0/opacity");
  const int after = overlayPixels(now);
  // The learn target's outline runs all round the fader, at least 2 px thick.
  EXPECT_GT(after, before + int(now.w + now.h)) << "before " << before << ", after " << after;
  ui.finish();
}

TEST_F(ShellXTest, ATabDraggedOntoAnotherWindowsRightEdgeDocksThereAndARestartKeepsIt) {
  const std::filesystem::path workspaces = std::filesystem::path(config.path) / "workspaces";
  std::filesystem::create_directories(workspaces);
  std::ofstream(workspaces / "Play.windows") << "notepad\nmacros\n";
  {
    ShxApplication app(bridge, shxTree());
    UserInterface ui(bridge, *platform, features, pictures);
    ASSERT_TRUE(start(ui));
    // The default layout: the Notepad in the middle, Macros on its right.
    ASSERT_LT(windowRect("notepad").x, windowRect("macros").x);
    ASSERT_GT(probes.count("tab/Notepad"), 0u);
    const ui::ProbeRect tab = probes.at("tab/Notepad");
    const ui::ProbeRect macros = windowRect("macros");
    // Macros' right drop target: 1.2 targets right of its middle.
    const float s = 32.f;
    const int tx = int(macros.cx() + 1.2f * s), ty = int(macros.cy());

    GLFWwindow* window = platform->mainWindow();
    ASSERT_TRUE(test::xtestMove(window, int(tab.cx()), int(tab.cy()))) << "no XTest here";
    frames(ui, 2);
    test::xtestButton(1, true);
    frames(ui, 2);
    // Pull it down out of its bar, then across onto the target.
    for (int i = 1; i <= 6; ++i) {
      test::xtestMove(window, int(tab.cx()), int(tab.cy()) + 15 * i);
      frames(ui, 1);
    }
    for (int i = 1; i <= 10; ++i) {
      const float f = float(i) / 10.f;
      test::xtestMove(window, int(tab.cx() + (float(tx) - tab.cx()) * f),
                      int(tab.cy() + 90.f + (float(ty) - tab.cy() - 90.f) * f));
      frames(ui, 1);
    }
    frames(ui, 2);
    test::xtestButton(1, false);
    frames(ui, 6);
    EXPECT_GT(windowRect("notepad").x, windowRect("macros").x) << "the Notepad did not dock right of Macros";
    ui.finish();
  }
  const std::string layout = test::slurp((workspaces / "Play.ini").string());
  EXPECT_NE(layout.find("DockWindow"), std::string::npos) << layout;

  // A restart reads the same layout back.
  probes.clear();
  ShxApplication app(bridge, shxTree());
  UserInterface ui(bridge, *platform, features, pictures);
  ASSERT_TRUE(start(ui));
  EXPECT_GT(windowRect("notepad").x, windowRect("macros").x) << layout;
  EXPECT_GT(windowRect("notepad").w, 50.f);
  ui.finish();
}

}  // namespace
}  // namespace ovrak
