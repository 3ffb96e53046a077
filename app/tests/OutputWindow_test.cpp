// Output slots: placement rules and timing checks as plain functions, and real
// output windows on an Xvfb of their own (else on the display xvfb-run -a
// gives) showing a known picture that is read back from the window. Tests
// needing a context skip when none can be made; every wait is bounded.
#include <GL/glew.h>
#include <GLFW/glfw3.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <memory>
#include <thread>

#include "AppFixture.h"
#include "GlfwWhy.h"
#include "ProgramRun.h"
#include "X11Pixels.h"
#include "ovrak/app/OutputWindow.h"
#include "ovrak/app/Platform.h"
#include "ovrak/app/UiBridge.h"

namespace ovrak {
namespace {

constexpr const char* kNoContext =
    "no GL context could be made here (needs an X display: run under xvfb-run -a)";

TEST(OutputRules, KindsThisPlatformDelivers) {
  const bool expected[] = {true, true, false, true, true, false};
  for (int k = 0; k < 6; ++k) EXPECT_EQ(outputKindSupported(k), expected[k]) << k;
  EXPECT_FALSE(outputKindSupported(-1));
  OutputConfig c;
  c.serverName.clear();
  EXPECT_EQ(effectiveSenderName(c), "Ovrak");
  c.serverName = "Stage";
  EXPECT_EQ(effectiveSenderName(c), "Stage");
}

TEST(OutputRules, BlitRectanglesByScaling) {
  struct Case {
    int scaling, W, H, w, h;
    BlitRect expected;
  } cases[] = {
      {0, 1280, 1024, 1920, 1080, {0, 152, 1280, 872}},      // Fit
      {3, 1280, 1024, 1920, 1080, {-320, -28, 1600, 1052}},  // 1:1
      {2, 1280, 1024, 1920, 1080, {0, 0, 1280, 1024}},       // Stretch
      {1, 1280, 1024, 1920, 1080, {-270, 0, 1550, 1024}},    // Fill clips
      {7, 1280, 1024, 1920, 1080, {0, 152, 1280, 872}},      // unknown: Fit
      {0, 100, 100, 1, 1000, {49, 0, 50, 100}},              // never below one pixel
      {0, 1280, 720, 2, 2, {280, 0, 1000, 720}},
  };
  for (const Case& c : cases) {
    const BlitRect r = outputBlitRect(c.scaling, c.W, c.H, c.w, c.h);
    EXPECT_EQ(r.x0, c.expected.x0) << c.scaling << " " << c.w << "x" << c.h;
    EXPECT_EQ(r.y0, c.expected.y0) << c.scaling;
    EXPECT_EQ(r.x1, c.expected.x1) << c.scaling;
    EXPECT_EQ(r.y1, c.expected.y1) << c.scaling;
  }
}

TEST(OutputRules, VsyncCheckFlagsTenShortIntervalsInARow) {
  VsyncCheck check;
  const float hz = 60.f;  // 0.6 of a period: 10 ms
  for (int i = 0; i < 9; ++i) check.sample(0.002, hz);
  EXPECT_FALSE(check.notHonoured);
  check.sample(0.0167, hz);  // one honest interval starts the count again
  EXPECT_EQ(check.shortIntervals, 0);
  for (int i = 0; i < 9; ++i) check.sample(0.002, hz);
  EXPECT_FALSE(check.notHonoured);
  check.sample(-1.0, hz);  // no sample
  check.sample(0.002, 0.f);  // no refresh rate known
  EXPECT_FALSE(check.notHonoured);
  check.sample(0.002, hz);
  EXPECT_TRUE(check.notHonoured);
  check.sample(0.0167, hz);  // stays flagged until the check is reset
  EXPECT_TRUE(check.notHonoured);
}

TEST(OutputSlot, OffSlotReportsBlankAndWithoutShareContextRefusesTheWindow) {
  OutputWindow slot;
  OutputStatus s = slot.status();
  EXPECT_FALSE(s.presented);
  EXPECT_EQ(s.kind, 0);
  EXPECT_EQ(s.receivers, -1);
  EXPECT_FALSE(slot.anyActive());

  OutputConfig c;
  c.kind = kOutputWindow;
  ::testing::internal::CaptureStderr();
  slot.apply(c);
  EXPECT_EQ(::testing::internal::GetCapturedStderr(),
            "OutputWindow: no share context \u2014 output window refused\n");
  EXPECT_EQ(slot.window(), nullptr);
  s = slot.status();
  EXPECT_EQ(s.kind, 1);
  EXPECT_EQ(s.error, "Could not create the output window.");
  EXPECT_FALSE(slot.anyActive());
  EXPECT_EQ(slot.currentConfig().kind, 1);  // kept for a later try
  EXPECT_FALSE(slot.publish(1, 4, 4, nullptr).delivered);
}

class OutputWindowTest : public ::testing::Test {
 protected:
  bool start() {
    // A server of its own where Xvfb is installed: the pictures read back from
    // the server would show the windows of tests beside it on a shared display.
    ownDisplay_ = std::make_unique<test::OwnDisplay>(folder_.path + "/xvfb.log");
    if (!std::getenv("DISPLAY")) return false;
    platform_ = std::make_unique<Platform>(bridge_, epoch_);
    WindowRequest request;
    request.hasInterface = false;
    test::forgetGlfwError();
    if (!platform_->init(request)) {
      platform_.reset();
      return false;
    }
    platform_->setContextGate([this](const std::function<void()>& job) {
      ++gateRuns_;
      job();
    });
    return true;
  }
  void TearDown() override {
    if (platform_) {
      glfwMakeContextCurrent(platform_->engineWindow());
      for (int i = 0; i < Platform::kOutputSlots; ++i) platform_->output(i).releaseSinks();
      glfwMakeContextCurrent(nullptr);
      platform_->shutdown(nullptr);
    }
    ownDisplay_.reset();
  }

  // Plays the engine: publishes the texture until a frame is delivered,
  // polling window events between frames (bounded).
  OutputDelivery publishUntilDelivered(OutputWindow& slot, GLuint tex, int w, int h, int* attempts) {
    OutputDelivery d;
    for (*attempts = 1; *attempts <= 100; ++*attempts) {
      glfwPollEvents();
      d = slot.publish(tex, w, h, nullptr);
      if (d.delivered) break;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return d;
  }

  test::TempFolder folder_;
  std::unique_ptr<test::OwnDisplay> ownDisplay_;
  UiBridge bridge_;
  PerfStatsEpoch epoch_;
  std::unique_ptr<Platform> platform_;
  int gateRuns_ = 0;
};

// 2 x 2 picture: red, green / blue, white (rows bottom to top).
GLuint makeQuadTexture() {
  const std::uint8_t px[16] = {255, 0, 0, 255, 0, 255, 0, 255, 0, 0, 255, 255, 255, 255, 255, 255};
  GLuint tex = 0;
  glGenTextures(1, &tex);
  glBindTexture(GL_TEXTURE_2D, tex);
  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 2, 2, 0, GL_RGBA, GL_UNSIGNED_BYTE, px);
  glBindTexture(GL_TEXTURE_2D, 0);
  glFinish();
  return tex;
}

TEST_F(OutputWindowTest, WindowShowsTheFittedPictureAndIsMadeThroughTheGate) {
  if (!start()) GTEST_SKIP() << kNoContext << " (" << test::glfwWhy() << ")";
  OutputWindow& slot = platform_->output(0);
  OutputConfig c;
  c.kind = kOutputWindow;
  c.mode = 1;  // Borderless: the whole display, so the X server can show all of it
  c.filter = 1;
  c.vsync = false;
  slot.apply(c);
  ASSERT_NE(slot.window(), nullptr);
  EXPECT_EQ(gateRuns_, 1);
  EXPECT_TRUE(slot.anyActive());
  EXPECT_FALSE(glfwGetWindowAttrib(slot.window(), GLFW_FOCUSED));
  EXPECT_TRUE(glfwGetWindowAttrib(slot.window(), GLFW_VISIBLE));
  EXPECT_FALSE(glfwGetWindowAttrib(slot.window(), GLFW_DECORATED));
  slot.apply(c);  // the window exists: no gate, no new window
  EXPECT_EQ(gateRuns_, 1);

  glfwMakeContextCurrent(platform_->engineWindow());
  const GLuint tex = makeQuadTexture();

  // The first frame after placement only notes the new surface.
  OutputDelivery first = slot.publish(tex, 2, 2, nullptr);
  EXPECT_FALSE(first.delivered);
  EXPECT_EQ(slot.status().error, "Display reconfiguring\u2026");

  int attempts = 0;
  OutputDelivery d = publishUntilDelivered(slot, tex, 2, 2, &attempts);
  ASSERT_TRUE(d.delivered) << slot.status().error;
  EXPECT_FALSE(d.displayPaces);  // no V-sync, no genlock
  EXPECT_EQ(glfwGetCurrentContext(), platform_->engineWindow());  // handed back

  const OutputStatus s = slot.status();
  EXPECT_TRUE(s.presented);
  EXPECT_EQ(s.kind, 1);
  EXPECT_EQ(s.frames, 1u);
  EXPECT_GE(s.dropped, 1u);
  EXPECT_TRUE(s.error.empty());
  int fbw = 0, fbh = 0;
  glfwGetFramebufferSize(slot.window(), &fbw, &fbh);
  EXPECT_EQ(s.width, fbw);
  EXPECT_EQ(s.height, fbh);
  ASSERT_GT(fbw, 0);
  // The interface reads the same delivery through the platform's services.
  PlatformServices& services = *platform_;
  EXPECT_TRUE(services.outputStatus(0).presented);
  EXPECT_EQ(services.outputStatus(0).width, fbw);
  EXPECT_EQ(services.outputStatus(0).frames, 1u);
  EXPECT_FALSE(services.outputStatus(1).presented);
  EXPECT_EQ(services.outputStatus(8).kind, 0);  // no such slot: blank

  // What the X server shows in the window (rows top to bottom). The server
  // shows a swap asynchronously: under load, present again until it shows up.
  std::vector<std::uint8_t> px;
  const BlitRect r = outputBlitRect(0, fbw, fbh, 2, 2);
  auto at = [&](int x, int glY) {
    const std::uint8_t* p = &px[(std::size_t(fbh - 1 - glY) * fbw + x) * 3];
    return std::array<int, 3>{p[0], p[1], p[2]};
  };
  const int qx = (r.x1 - r.x0) / 4, qy = (r.y1 - r.y0) / 4;
  const auto shownBy = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  while (true) {
    ASSERT_TRUE(test::readWindowPixels(slot.window(), fbw, fbh, px));
    if (at(r.x0 + qx, r.y0 + qy) == std::array<int, 3>{255, 0, 0} || std::chrono::steady_clock::now() > shownBy)
      break;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    slot.publish(tex, 2, 2, nullptr);
  }
  EXPECT_EQ(at(r.x0 + qx, r.y0 + qy), (std::array<int, 3>{255, 0, 0}));
  EXPECT_EQ(at(r.x0 + 3 * qx, r.y0 + qy), (std::array<int, 3>{0, 255, 0}));
  EXPECT_EQ(at(r.x0 + qx, r.y0 + 3 * qy), (std::array<int, 3>{0, 0, 255}));
  EXPECT_EQ(at(r.x0 + 3 * qx, r.y0 + 3 * qy), (std::array<int, 3>{255, 255, 255}));
  if (r.x0 > 0) {
    EXPECT_EQ(at(r.x0 / 2, fbh / 2), (std::array<int, 3>{0, 0, 0}));  // the bars are black
  }

  // An empty picture is a counted drop.
  const std::uint64_t dropped = slot.status().dropped;
  EXPECT_FALSE(slot.publish(0, 2, 2, nullptr).delivered);
  EXPECT_EQ(slot.status().dropped, dropped + 1);
  EXPECT_EQ(slot.status().error, "Nothing rendered this frame.");
  glDeleteTextures(1, &tex);
  glfwMakeContextCurrent(nullptr);

  // Off destroys the window.
  c.kind = kOutputOff;
  slot.apply(c);
  EXPECT_EQ(slot.window(), nullptr);
  EXPECT_FALSE(slot.anyActive());
  EXPECT_EQ(slot.status().kind, 0);
  EXPECT_FALSE(services.outputStatus(0).presented);
  EXPECT_TRUE(services.outputStatus(0).error.empty());
}

TEST_F(OutputWindowTest, PlacementFollowsModeAndDisplay) {
  if (!start()) GTEST_SKIP() << kNoContext << " (" << test::glfwWhy() << ")";
  int count = 0;
  GLFWmonitor** monitors = glfwGetMonitors(&count);
  if (count == 0) GTEST_SKIP() << "no monitor listed";
  const GLFWvidmode* mode = glfwGetVideoMode(monitors[count - 1]);
  ASSERT_NE(mode, nullptr);
  int mx = 0, my = 0;
  glfwGetMonitorPos(monitors[count - 1], &mx, &my);

  OutputWindow& slot = platform_->output(3);
  OutputConfig c;
  c.kind = kOutputWindow;
  c.mode = 1;
  c.display = 99;  // beyond the last monitor: the last one
  slot.apply(c);
  ASSERT_NE(slot.window(), nullptr);
  glfwPollEvents();
  int x = -1, y = -1, w = 0, h = 0;
  glfwGetWindowPos(slot.window(), &x, &y);
  glfwGetWindowSize(slot.window(), &w, &h);
  EXPECT_FALSE(glfwGetWindowAttrib(slot.window(), GLFW_DECORATED));
  EXPECT_EQ(w, mode->width);
  EXPECT_EQ(h, mode->height);
  EXPECT_EQ(slot.refreshRate(), float(mode->refreshRate));

  // A display change places the window again on the current monitors.
  glfwSetWindowPos(slot.window(), mx + 100, my + 50);
  glfwPollEvents();
  slot.noteDisplayChanged();
  slot.service();
  glfwPollEvents();
  glfwGetWindowPos(slot.window(), &x, &y);
  EXPECT_EQ(x, mx);
  EXPECT_EQ(y, my);

  c.mode = 2;  // Fullscreen on that monitor
  slot.apply(c);
  glfwPollEvents();
  EXPECT_EQ(glfwGetWindowMonitor(slot.window()), monitors[count - 1]);

  c.mode = 0;  // Windowed: leaves full screen, inset by 64 and at most 1280 x 720
  slot.apply(c);
  glfwPollEvents();
  EXPECT_EQ(glfwGetWindowMonitor(slot.window()), nullptr);
  glfwGetWindowPos(slot.window(), &x, &y);
  glfwGetWindowSize(slot.window(), &w, &h);
  EXPECT_TRUE(glfwGetWindowAttrib(slot.window(), GLFW_DECORATED));
  EXPECT_EQ(x, mx + kOutputWindowInset);
  EXPECT_EQ(y, my + kOutputWindowInset);
  EXPECT_EQ(w, std::min(mode->width, kOutputWindowWidth));
  EXPECT_EQ(h, std::min(mode->height, kOutputWindowHeight));
  EXPECT_EQ(gateRuns_, 1);
}

TEST_F(OutputWindowTest, WindowRequestsBecomeTreeEditsAndIntentsReachTheSlots) {
  if (!start()) GTEST_SKIP() << kNoContext << " (" << test::glfwWhy() << ")";
  // An intent batch with a configuration and a quit applies the configuration.
  MainIntent apply;
  apply.kind = MainIntent::applyOutput;
  apply.slot = 2;
  apply.config.kind = kOutputWindow;
  apply.config.mode = 0;
  MainIntent farSlot = apply;
  farSlot.slot = 8;
  bridge_.postIntent(apply);
  bridge_.postIntent(farSlot);
  bridge_.postIntent(MainIntent{});
  platform_->run(nullptr);
  OutputWindow& slot = platform_->output(2);
  ASSERT_NE(slot.window(), nullptr);
  for (int i = 0; i < Platform::kOutputSlots; ++i) {
    if (i != 2) {
      EXPECT_EQ(platform_->output(i).window(), nullptr) << i;
    }
  }

  // Escape asks for Windowed, the close button for Off; the window stays.
  slot.onKey(GLFW_KEY_ESCAPE, GLFW_PRESS, 0);
  platform_->output(5).onKey(GLFW_KEY_O, GLFW_PRESS, GLFW_MOD_CONTROL | GLFW_MOD_SHIFT | GLFW_MOD_ALT);
  platform_->output(6).onKey(GLFW_KEY_O, GLFW_PRESS, GLFW_MOD_CONTROL);  // not enough modifiers
  platform_->output(7).onKey(GLFW_KEY_ESCAPE, GLFW_RELEASE, 0);          // only presses count
  glfwSetWindowShouldClose(slot.window(), GLFW_TRUE);
  slot.onClose();
  EXPECT_FALSE(glfwWindowShouldClose(slot.window()));
  EXPECT_EQ(slot.takeResetRequest(), OutputWindow::kCloseOutput);  // the later request wins
  slot.onKey(GLFW_KEY_ESCAPE, GLFW_PRESS, 0);

  // The quit comes once the loop has turned both requests into edits: a busy
  // machine may hold the loop's first turn back for longer than any fixed wait.
  std::vector<std::string> edits;
  auto collect = [this, &edits] {
    for (const InterfaceMessage& m : bridge_.takeMessages())
      if (const UiEdit* e = std::get_if<UiEdit>(&m); e && e->kind == UiEditKind::setFloat && e->value == 0.f)
        edits.push_back(paths::toText(e->path));
  };
  std::thread quitter([this, &edits, &collect] {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (edits.size() < 2 && std::chrono::steady_clock::now() < deadline) {
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
      collect();
    }
    bridge_.postIntent(MainIntent{});
    platform_->wake();
  });
  platform_->run(nullptr);
  quitter.join();
  collect();
  EXPECT_EQ(edits, (std::vector<std::string>{"outputs/2/mode", "outputs/5/kind"}));
  EXPECT_NE(slot.window(), nullptr);  // until the new configuration arrives
}

TEST_F(OutputWindowTest, VsyncOutputPacesTheEngineUnlessFreeRunning) {
  if (!start()) GTEST_SKIP() << kNoContext << " (" << test::glfwWhy() << ")";
  OutputWindow& slot = platform_->output(1);
  OutputConfig c;
  c.kind = kOutputWindow;
  c.mode = 0;
  c.vsync = true;
  c.pacing = 0;
  slot.apply(c);
  ASSERT_NE(slot.window(), nullptr);
  glfwMakeContextCurrent(platform_->engineWindow());
  const GLuint tex = makeQuadTexture();
  int attempts = 0;
  OutputDelivery d = publishUntilDelivered(slot, tex, 2, 2, &attempts);
  ASSERT_TRUE(d.delivered);
  OutputStatus s = slot.status();
  EXPECT_TRUE(s.vsync);
  EXPECT_EQ(d.displayPaces, s.genlocked);
  EXPECT_EQ(s.refreshHz, slot.refreshRate());
  // This display may not honour the swap interval; then, after 10 fast
  // swaps, the output stops claiming genlock and says why.
  for (int i = 0; i < 12; ++i) d = slot.publish(tex, 2, 2, nullptr);
  s = slot.status();
  if (s.note.empty()) {
    EXPECT_TRUE(d.displayPaces);
  } else {
    EXPECT_EQ(s.note, "V-sync is not honoured by the driver \u2014 the engine paces itself.");
    EXPECT_FALSE(d.displayPaces);
  }
  glfwMakeContextCurrent(nullptr);

  c.pacing = 1;  // Free-run never paces the engine and carries no note
  slot.apply(c);
  glfwMakeContextCurrent(platform_->engineWindow());
  for (int i = 0; i < 4; ++i) {
    glfwPollEvents();
    d = slot.publish(tex, 2, 2, nullptr);
    EXPECT_FALSE(d.displayPaces);
  }
  EXPECT_TRUE(slot.status().note.empty());
  glDeleteTextures(1, &tex);
  glfwMakeContextCurrent(nullptr);
}

}  // namespace
}  // namespace ovrak
