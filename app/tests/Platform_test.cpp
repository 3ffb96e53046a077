// The window platform on a real X display (xvfb-run -a gives one): contexts,
// their sharing, quit paths, intents and frame pacing. Every test that needs a
// context skips when none can be made; every wait is bounded.
#include <GL/glew.h>
#include <GLFW/glfw3.h>
#include <gtest/gtest.h>

#include <signal.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

#include "GlfwWhy.h"
#include "QuitSignal.h"
#include "ovrak/Clock.h"
#include "ovrak/app/Platform.h"
#include "ovrak/app/UiBridge.h"
#include "ovrak/engine/EngineLinks.h"

namespace ovrak {
namespace {

constexpr const char* kPlatformNoContext =
    "no GL context could be made here (needs an X display: run under xvfb-run -a)";

bool isQuitFire(const InterfaceMessage& m) {
  const UiEdit* e = std::get_if<UiEdit>(&m);
  return e && e->kind == UiEditKind::fire && e->args.empty() && paths::toText(e->path) == "commands/quit";
}

// The value edits among the messages.
std::vector<UiEdit> valueEdits(const std::vector<InterfaceMessage>& messages) {
  std::vector<UiEdit> out;
  for (const InterfaceMessage& m : messages)
    if (const UiEdit* e = std::get_if<UiEdit>(&m); e && e->kind == UiEditKind::setFloat) out.push_back(*e);
  return out;
}

class PlatformTest : public ::testing::Test {
 protected:
  bool start(bool withInterface) {
    if (!std::getenv("DISPLAY")) return false;
    platform_ = std::make_unique<Platform>(bridge_, epoch_);
    WindowRequest request;
    request.hasInterface = withInterface;
    request.width = 64;
    request.height = 36;
    request.title = "ovrak test";
    test::forgetGlfwError();
    if (!platform_->init(request)) {
      platform_.reset();
      return false;
    }
    app::installQuitSignalHandler();
    app::resetQuitSignal();
    if (withInterface) drainStartupEvents();
    return true;
  }

  // A new window gets its first expose and focus events a little later; they
  // would wake the loop before a deadline. Wait until a wait runs its course.
  static void drainStartupEvents() {
    for (int i = 0; i < 20; ++i) {
      const double t0 = secondsSinceStart();
      glfwWaitEventsTimeout(0.05);
      if (secondsSinceStart() - t0 >= 0.045) return;
    }
  }
  void TearDown() override {
    if (platform_) platform_->shutdown(nullptr);
    app::resetQuitSignal();
  }

  // Counts fires of commands/quit in the inbox.
  static int quitFires(const std::vector<InterfaceMessage>& messages) {
    int n = 0;
    for (const InterfaceMessage& m : messages)
      if (isQuitFire(m)) ++n;
    return n;
  }

  UiBridge bridge_;
  PerfStatsEpoch epoch_;
  std::unique_ptr<Platform> platform_;
};

#define START_OR_SKIP(withInterface) \
  if (!start(withInterface)) GTEST_SKIP() << kPlatformNoContext << " (" << test::glfwWhy() << ")"

// Plays the application's side: answers the first quit fire with a quit intent
// after a short delay, and always posts one after the limit so no run hangs.
class FakeApplication {
 public:
  FakeApplication(UiBridge& bridge, Waker& waker, double answerAfter = 0.15)
      : thread_([this, &bridge, &waker, answerAfter] {
          const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(5);
          std::chrono::steady_clock::time_point answerAt = limit;
          while (std::chrono::steady_clock::now() < answerAt && !stop_) {
            for (InterfaceMessage& m : bridge.takeMessages()) {
              if (isQuitFire(m) && fires_++ == 0)
                answerAt = std::chrono::steady_clock::now() +
                           std::chrono::milliseconds(static_cast<int>(answerAfter * 1000));
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
          }
          bridge.postIntent(MainIntent{});
          waker.wake();
        }) {}
  ~FakeApplication() { join(); }
  void join() {
    if (thread_.joinable()) thread_.join();
  }
  int fires() const { return fires_; }

 private:
  std::atomic<bool> stop_{false};
  int fires_ = 0;
  std::thread thread_;
};

StepResult waitUntil(double until, std::uint8_t kind = std::uint8_t(StepKind::waitUntil)) {
  StepResult r;
  r.kind = kind;
  r.until = until;
  return r;
}

class PacedPart : public Part {
 public:
  static constexpr int kWaitColumn = 2;
  std::function<StepResult(int, const StepContext&)> onStep;
  int starts = 0, steps = 0, finishes = 0;
  ProfileHistory* history = nullptr;
  TickColumns tickColumns() override {
    TickColumns c;
    c.stages = {"input", "draw", "event wait"};
    c.waitColumn = kWaitColumn;
    return c;
  }
  void start(ProfileHistory& h) override {
    ++starts;
    history = &h;
  }
  StepResult step(const StepContext& ctx) override { return onStep(steps++, ctx); }
  void finish() override { ++finishes; }
};

GLuint makeTexture(const std::uint8_t* rgba) {
  GLuint tex = 0;
  glGenTextures(1, &tex);
  glBindTexture(GL_TEXTURE_2D, tex);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 2, 2, 0, GL_RGBA, GL_UNSIGNED_BYTE, rgba);
  glFinish();
  return tex;
}

TEST_F(PlatformTest, HeadlessHasHiddenContextsAndNoneCurrent) {
  START_OR_SKIP(false);
  EXPECT_EQ(platform_->mainWindow(), nullptr);
  ASSERT_NE(platform_->engineWindow(), nullptr);
  ASSERT_NE(platform_->compileWindow(), nullptr);
  EXPECT_EQ(glfwGetCurrentContext(), nullptr);
  EXPECT_FALSE(glfwGetWindowAttrib(platform_->engineWindow(), GLFW_VISIBLE));
  EXPECT_FALSE(glfwGetWindowAttrib(platform_->compileWindow(), GLFW_VISIBLE));
  EXPECT_EQ(glfwGetWindowAttrib(platform_->engineWindow(), GLFW_OPENGL_PROFILE), GLFW_OPENGL_CORE_PROFILE);
  EXPECT_GE(glfwGetWindowAttrib(platform_->engineWindow(), GLFW_CONTEXT_VERSION_MAJOR), 4);

  // Headless, the engine context shares with nothing: the compile context
  // does not see its objects either.
  const std::uint8_t px[16] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
  glfwMakeContextCurrent(platform_->engineWindow());
  GLuint tex = makeTexture(px);
  EXPECT_TRUE(glIsTexture(tex));
  glfwMakeContextCurrent(platform_->compileWindow());
  EXPECT_FALSE(glIsTexture(tex));
  glfwMakeContextCurrent(nullptr);
  EXPECT_EQ(platform_->contentScale(), 1.f);
  EXPECT_FALSE(platform_->isMinimized());
}

TEST_F(PlatformTest, EngineContextSharesWithMainAndCompileContextDoesNot) {
  START_OR_SKIP(true);
  ASSERT_NE(platform_->mainWindow(), nullptr);
  ASSERT_EQ(glfwGetCurrentContext(), platform_->mainWindow());
  int w = 0, h = 0;
  platform_->framebufferSize(w, h);
  EXPECT_EQ(w, 64);
  EXPECT_EQ(h, 36);

  const std::uint8_t px[16] = {255, 0, 0, 255, 0, 255, 0, 255, 0, 0, 255, 255, 9, 8, 7, 6};
  GLuint tex = makeTexture(px);

  glfwMakeContextCurrent(platform_->engineWindow());
  ASSERT_TRUE(glIsTexture(tex));
  std::uint8_t back[16] = {};
  glBindTexture(GL_TEXTURE_2D, tex);
  glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, back);
  EXPECT_EQ(0, std::memcmp(px, back, sizeof px));
  // And back the other way: an object made by the engine is seen by the main context.
  GLuint fromEngine = makeTexture(px);

  glfwMakeContextCurrent(platform_->compileWindow());
  EXPECT_FALSE(glIsTexture(tex));
  EXPECT_FALSE(glIsTexture(fromEngine));
  // The compile context compiles on its own.
  GLuint shader = glCreateShader(GL_FRAGMENT_SHADER);
  const char* src = "#version 410 core\nout vec4 c;\nvoid main() { c = vec4(1.0); }\n";
  glShaderSource(shader, 1, &src, nullptr);
  glCompileShader(shader);
  GLint ok = 0;
  glGetShaderiv(shader, GL_COMPILE_STATUS, &ok);
  EXPECT_EQ(ok, GL_TRUE);
  glDeleteShader(shader);

  glfwMakeContextCurrent(platform_->mainWindow());
  EXPECT_TRUE(glIsTexture(fromEngine));
}

TEST_F(PlatformTest, SignalAndWindowCloseFireQuitOnceAndLoopEndsOnTheIntent) {
  for (bool withInterface : {false, true}) {
    SCOPED_TRACE(withInterface ? "with interface" : "headless");
    if (platform_) platform_->shutdown(nullptr);
    START_OR_SKIP(withInterface);
    PacedPart part;
    part.onStep = [](int, const StepContext& ctx) { return waitUntil(ctx.now + 0.01); };
    if (withInterface) glfwSetWindowShouldClose(platform_->mainWindow(), GLFW_TRUE);
    FakeApplication application(bridge_, *platform_);
    raise(SIGINT);
    const auto t0 = std::chrono::steady_clock::now();
    platform_->run(withInterface ? &part : nullptr);
    application.join();
    EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::seconds(4));
    EXPECT_EQ(application.fires(), 1);
    if (withInterface) {
      // Closing only asked: the window is still there, its close flag cleared.
      EXPECT_FALSE(glfwWindowShouldClose(platform_->mainWindow()));
      EXPECT_GT(part.steps, 0);
      EXPECT_EQ(part.starts, 1);
    }
    platform_->quit();  // a later quit in the same run stays silent
    EXPECT_EQ(quitFires(bridge_.takeMessages()), 0);
    app::resetQuitSignal();
  }
}

// A signal reaches the wake set for the scope, from the signal thread, and
// only that one: the previous wake is back after the scope.
TEST(PlatformQuitSignal, SignalCallsTheScopedWakeAndThePreviousComesBack) {
  app::installQuitSignalHandler();
  app::resetQuitSignal();
  std::mutex mutex;
  std::condition_variable called;
  int outer = 0, inner = 0;
  auto count = [&](int& n) {
    return [&] {
      std::lock_guard lock(mutex);
      ++n;
      called.notify_all();
    };
  };
  auto waitFor = [&](const int& n, int value) {
    std::unique_lock lock(mutex);
    return called.wait_for(lock, std::chrono::seconds(10), [&] { return n >= value; });
  };
  const app::ScopedQuitSignalWake outerWake(count(outer));
  {
    const app::ScopedQuitSignalWake innerWake(count(inner));
    raise(SIGTERM);
    EXPECT_TRUE(waitFor(inner, 1));
  }
  raise(SIGTERM);
  EXPECT_TRUE(waitFor(outer, 1));
  std::lock_guard lock(mutex);
  EXPECT_EQ(inner, 1);
  EXPECT_EQ(outer, 1);
  EXPECT_TRUE(app::quitSignalRaised());
  app::resetQuitSignal();
}

TEST_F(PlatformTest, StepsWaitForTheirDeadlineLessTheLateness) {
  START_OR_SKIP(true);
  std::vector<double> stepTimes, deadlines;
  PacedPart part;
  part.onStep = [&](int i, const StepContext& ctx) {
    EXPECT_GE(ctx.lateness, 0.0);
    EXPECT_LE(ctx.lateness, 0.008);
    stepTimes.push_back(ctx.now);
    if (i == 12) bridge_.postIntent(MainIntent{});
    if (i % 4 == 3) {
      deadlines.push_back(-1.0);  // run again at once
      return waitUntil(0.0, std::uint8_t(StepKind::again));
    }
    deadlines.push_back(ctx.now + 0.015);
    return waitUntil(ctx.now + 0.015);
  };
  platform_->run(&part);
  ASSERT_GE(stepTimes.size(), 13u);
  // Not earlier than the deadline less the largest lateness estimate, unless
  // a window event woke the loop (which steps the interface at once): a new
  // window's start-up events (map, expose, focus, configure) may wake a few.
  int early = 0, paced = 0;
  for (std::size_t i = 1; i < stepTimes.size(); ++i) {
    if (deadlines[i - 1] < 0) continue;
    ++paced;
    if (stepTimes[i] < deadlines[i - 1] - 0.0085) ++early;
  }
  EXPECT_LE(early, 3) << "of " << paced << " paced steps";
  EXPECT_GE(platform_->latenessMs(), 0.f);
  EXPECT_LE(platform_->latenessMs(), 8.f);
}

TEST_F(PlatformTest, FrameRecordsReachTheBridgeWithTheEventWait) {
  START_OR_SKIP(true);
  PacedPart part;
  part.onStep = [&](int i, const StepContext& ctx) {
    EXPECT_NE(ctx.row, nullptr);
    // Over a 1 ms budget every frame; the epoch changes before frame 8.
    const double busyUntil = ctx.now + 0.003;
    while (secondsSinceStart() < busyUntil) {
    }
    if (i == 8) epoch_.value = 1;
    if (i == 11) bridge_.postIntent(MainIntent{});
    // The deadline counts from the end of the work, so a step descheduled on a busy
    // machine still leaves a wait to record.
    StepResult r = waitUntil(secondsSinceStart() + 0.02);
    r.budgetMs = 1.f;
    return r;
  };
  platform_->run(&part);
  ASSERT_EQ(part.steps, 12);
  EXPECT_EQ(part.history, &platform_->uiHistory());
  ProfileHistory report(2, "ui", false);
  ASSERT_TRUE(bridge_.takeInterfaceReport(report));
  EXPECT_FALSE(bridge_.takeInterfaceReport(report));  // handed out once
  EXPECT_EQ(report.count, 12);
  EXPECT_EQ(report.stageCount, 3);
  // Frames waited about 20 ms for their deadline, in the event-wait column.
  int waited = 0;
  for (int r = 0; r < report.count; ++r)
    if (report.rows[std::size_t(r)].stages[PacedPart::kWaitColumn] > 5.f) ++waited;
  EXPECT_GE(waited, 8);
  // Statistics were reset on the frame that saw the new epoch: frames 8 to 11 remain.
  EXPECT_EQ(report.overBudget, 4u);
}

class FakeUpdater : public Updater {
 public:
  int starts = 0, checks = 0, stops = 0;
  bool quitOnce = false;
  UpdaterConfig config;
  bool isSupported() const override { return true; }
  bool start(const UpdaterConfig& c) override {
    ++starts;
    config = c;
    return true;
  }
  void setChannel(const std::string&) override {}
  void setIgnoredVersion(const std::string&) override {}
  void checkNow() override { ++checks; }
  bool isRunning() const override { return starts > 0; }
  std::string statusText() const override { return {}; }
  std::optional<UpdateResult> takeResult() override { return std::nullopt; }
  bool takeQuitRequest() override { return std::exchange(quitOnce, false); }
  void stop() override { ++stops; }
};

TEST_F(PlatformTest, CheckRequestsWithoutAStartedUpdaterOnlyWriteALine) {
  START_OR_SKIP(false);
  MainIntent check;
  check.kind = MainIntent::checkUpdates;
  MainIntent farSlot;
  farSlot.kind = MainIntent::applyOutput;
  farSlot.slot = 9;
  bridge_.postIntent(check);
  bridge_.postIntent(farSlot);
  bridge_.postIntent(MainIntent{});
  ::testing::internal::CaptureStdout();
  platform_->run(nullptr);
  EXPECT_EQ(::testing::internal::GetCapturedStdout(),
            "updater: check requested, but this run has no updater (headless or --no-updates)\n");

  FakeUpdater updater;
  platform_->setUpdater(&updater, UpdaterConfig{"stable", "v", "1", ""});
  bridge_.postIntent(check);
  bridge_.postIntent(MainIntent{});
  ::testing::internal::CaptureStdout();
  platform_->run(nullptr);
  EXPECT_EQ(::testing::internal::GetCapturedStdout(),
            "updater: check requested, but this run has no updater started yet\n");
  EXPECT_EQ(updater.checks, 0);
  EXPECT_EQ(updater.starts, 0);  // headless: no interface step ever starts it
  platform_->shutdown(nullptr);
  EXPECT_EQ(updater.stops, 1);
  platform_.reset();
}

TEST_F(PlatformTest, UpdaterStartsOnTheFirstRunAgainStepAndStopsAtShutdown) {
  START_OR_SKIP(true);
  FakeUpdater updater;
  platform_->setUpdater(&updater, UpdaterConfig{"stable", "2026.11.11-beta", "2026.11.11", ""});
  EXPECT_EQ(platform_->updater(), &updater);
  PacedPart part;
  int startedAt = -1;
  part.onStep = [&](int i, const StepContext& ctx) {
    if (updater.starts && startedAt < 0) startedAt = i;
    if (i == 6) {
      MainIntent check;
      check.kind = MainIntent::checkUpdates;
      bridge_.postIntent(check);
    }
    if (i == 8) updater.quitOnce = true;
    if (i == 40) bridge_.postIntent(MainIntent{});  // bound: the test ends either way
    if (!bridge_.takeMessages().empty()) bridge_.postIntent(MainIntent{});  // answer the quit fire
    return waitUntil(ctx.now + 0.005, i == 3 || i == 5 ? std::uint8_t(StepKind::again)
                                                      : std::uint8_t(StepKind::waitUntil));
  };
  platform_->run(&part);
  EXPECT_EQ(startedAt, 4);  // the step after the first "run again" result
  EXPECT_EQ(updater.starts, 1);
  EXPECT_EQ(updater.config.buildVersion, "2026.11.11");
  EXPECT_EQ(updater.checks, 1);
  EXPECT_LT(part.steps, 40);  // the updater's quit request fired the quit command
  platform_->shutdown(&part);
  EXPECT_EQ(updater.stops, 1);
  EXPECT_EQ(part.finishes, 1);
  EXPECT_EQ(platform_->updater(), nullptr);
  platform_.reset();
}

TEST_F(PlatformTest, HiddenInterfaceStopsFramesUntilTheWindowIsRestored) {
  START_OR_SKIP(true);
  PacedPart part;
  int hiddenAt = -1;
  std::vector<UiEdit> seen;
  part.onStep = [&](int i, const StepContext& ctx) {
    for (UiEdit& e : valueEdits(bridge_.takeMessages())) seen.push_back(std::move(e));
    if (i == 2) {
      MainIntent hide;
      hide.kind = MainIntent::hideInterface;
      bridge_.postIntent(hide);
      hiddenAt = i;
    }
    if (i == 5 || seen.size() > 0) bridge_.postIntent(MainIntent{});
    return waitUntil(ctx.now + 0.005);
  };
  std::atomic<bool> ended{false};
  std::thread guard([this, &ended] {
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(3);
    while (!ended && std::chrono::steady_clock::now() < limit)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    if (ended) return;
    bridge_.postIntent(MainIntent{});
    platform_->wake();
  });
  platform_->run(&part);
  ended = true;
  guard.join();
  for (UiEdit& e : valueEdits(bridge_.takeMessages())) seen.push_back(std::move(e));
  ASSERT_EQ(hiddenAt, 2);
  if (glfwGetWindowAttrib(platform_->mainWindow(), GLFW_ICONIFIED)) {
    // A window manager iconified it: no frames while hidden.
    EXPECT_EQ(part.steps, 3);
    EXPECT_FALSE(platform_->interfaceVisible());
  } else {
    // Nothing iconified the window (no window manager): it counts as restored
    // by hand, ui/visible goes back to 1 and frames resume.
    ASSERT_FALSE(seen.empty());
    EXPECT_EQ(paths::toText(seen[0].path), "ui/visible");
    EXPECT_EQ(seen[0].value, 1.f);
    EXPECT_TRUE(platform_->interfaceVisible());
    EXPECT_GT(part.steps, 3);
  }
}

TEST(PlatformDrop, EmptyPathsLeaveNoDropAndALaterDropReplaces) {
  UiBridge bridge;
  PerfStatsEpoch epoch;
  Platform platform(bridge, epoch);
  const char* empties[] = {"", ""};
  platform.onDrop(2, empties, 1, 2);
  EXPECT_FALSE(platform.takeDrop().has_value());
  EXPECT_GT(platform.lastInputTime(), 0.0);

  const char* first[] = {"/a.mov"};
  const char* second[] = {"", "/b.png", "/c.glsl"};
  platform.onDrop(1, first, 1, 2);
  platform.onDrop(3, second, 10.5, 20.5);
  std::optional<FileDrop> drop = platform.takeDrop();
  ASSERT_TRUE(drop.has_value());
  EXPECT_EQ(drop->paths, (std::vector<std::string>{"/b.png", "/c.glsl"}));
  EXPECT_EQ(drop->x, 10.5);
  EXPECT_EQ(drop->y, 20.5);
  EXPECT_FALSE(drop->handled);
  EXPECT_FALSE(platform.takeDrop().has_value());
}

TEST(PlatformRefreshRate, DisplayHoldingTheLargerPartWins) {
  std::vector<OutputDisplayInfo> two = {{"A", 1920, 1080, 60, 0, 0, true},
                                        {"B", 1920, 1080, 144, 1920, 0, false}};
  struct Row {
    int x, y, w, h;
    int rate;
  } rows[] = {
      {100, 100, 800, 600, 60},     // inside A
      {1500, 0, 800, 600, 60},      // 420 on A, 380 on B
      {1600, 0, 800, 600, 144},     // 320 on A, 480 on B
      {1520, 0, 800, 600, 60},      // 400 and 400: the first listed wins
      {5000, 5000, 100, 100, 60},   // overlaps nothing: the first listed
  };
  for (const Row& r : rows)
    EXPECT_EQ(refreshRateUnder(r.x, r.y, r.w, r.h, two, 75), r.rate) << r.x;
  EXPECT_EQ(refreshRateUnder(0, 0, 10, 10, {}, 75), 75);
}


// With no display a headless platform makes its two contexts on EGL, without
// GLFW: each works on the thread that takes it, they share nothing, and the
// main loop turns a quit signal into the quit command and ends on the quit
// intent, woken by the platform itself.
TEST(PlatformWithoutDisplay, HeadlessContextsComeFromEglAndTheLoopRuns) {
  const char* display = std::getenv("DISPLAY");
  const std::string savedDisplay = display ? display : "";
  ::unsetenv("DISPLAY");
  UiBridge bridge;
  PerfStatsEpoch epoch;
  Platform platform(bridge, epoch);
  WindowRequest request;
  request.width = 64;
  request.height = 36;
  testing::internal::CaptureStderr();
  const bool ready = platform.init(request);
  if (display) ::setenv("DISPLAY", savedDisplay.c_str(), 1);
  ASSERT_TRUE(ready) << testing::internal::GetCapturedStderr();
  EXPECT_EQ(platform.mainWindow(), nullptr);
  EXPECT_EQ(platform.engineWindow(), nullptr);
  engine::GlContextWindow* engineGl = platform.engineContext();
  engine::GlContextWindow* compileGl = platform.compileContext();
  ASSERT_NE(engineGl, nullptr);
  ASSERT_NE(compileGl, nullptr);

  const std::uint8_t px[16] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
  GLuint tex = 0;
  bool engineMade = false;
  std::thread([&] {
    if (engineGl->makeCurrent()) {
      tex = makeTexture(px);
      engineMade = glIsTexture(tex);
    }
    engineGl->release();
  }).join();
  EXPECT_TRUE(engineMade);
  bool compileSeesIt = true;
  GLint compiled = 0;
  std::thread([&] {
    if (!compileGl->makeCurrent()) return;
    compileSeesIt = glIsTexture(tex);
    GLuint shader = glCreateShader(GL_FRAGMENT_SHADER);
    const char* src = "#version 410 core\nout vec4 c;\nvoid main() { c = vec4(1.0); }\n";
    glShaderSource(shader, 1, &src, nullptr);
    glCompileShader(shader);
    glGetShaderiv(shader, GL_COMPILE_STATUS, &compiled);
    glDeleteShader(shader);
    compileGl->release();
  }).join();
  EXPECT_FALSE(compileSeesIt);
  EXPECT_EQ(compiled, GL_TRUE);

  app::installQuitSignalHandler();
  app::resetQuitSignal();
  ::raise(SIGTERM);
  // Plays the application: answers the quit command with the quit intent
  // (and gives up after a bounded time, so that the loop always ends).
  std::atomic<bool> fired{false};
  std::thread application([&] {
    for (int i = 0; i < 6000 && !fired; ++i) {
      for (const InterfaceMessage& m : bridge.takeMessages()) fired = fired || isQuitFire(m);
      if (!fired) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    MainIntent quit;
    quit.kind = MainIntent::quit;
    bridge.postIntent(quit);
    platform.wake();
  });
  platform.run(nullptr);
  application.join();
  EXPECT_TRUE(fired);
  app::resetQuitSignal();
  platform.shutdown(nullptr);
  EXPECT_EQ(platform.engineContext(), nullptr);
  EXPECT_EQ(testing::internal::GetCapturedStderr().find("GLFW"), std::string::npos);
}

}  // namespace
}  // namespace ovrak
