// The NDI sink and its runtime loader. Without an installed runtime the sink
// reports it and parks; the read-back ring and the sender thread are checked
// against an in-process entry-point table (the loader's test seam) on a real
// GL context from an X display (skipped without one). Every wait is bounded.
#include <GL/glew.h>
#include <GLFW/glfw3.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <thread>

#include "outputs/NdiRuntimeSeam.h"
#include "ovrak/app/NdiSink.h"
#include "ovrak/app/Platform.h"
#include "ovrak/app/UiBridge.h"

namespace ovrak {
namespace {

constexpr const char* kNotInstalled =
    "NDI runtime not installed \u2014 download it from https://ndi.video/tools/";

// Sets environment variables for one test and restores them after.
class ScopedEnv {
 public:
  void set(const char* name, const char* value) {
    const char* old = std::getenv(name);
    saved_.push_back({name, old ? std::optional<std::string>(old) : std::nullopt});
    if (value) {
      setenv(name, value, 1);
    } else {
      unsetenv(name);
    }
  }
  ~ScopedEnv() {
    for (auto it = saved_.rbegin(); it != saved_.rend(); ++it) {
      if (it->second) {
        setenv(it->first.c_str(), it->second->c_str(), 1);
      } else {
        unsetenv(it->first.c_str());
      }
    }
  }

 private:
  std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

TEST(NdiRuntime, CandidatesComeFromTheTwoFoldersInOrder) {
  ScopedEnv env;
  env.set("NDI_RUNTIME_DIR_V6", nullptr);
  env.set("NDI_RUNTIME_DIR_V5", nullptr);
  EXPECT_TRUE(ndiRuntimeCandidates().empty());
  env.set("NDI_RUNTIME_DIR_V6", "/opt/ndi");
  env.set("NDI_RUNTIME_DIR_V5", "/opt/ndi/");
  EXPECT_EQ(ndiRuntimeCandidates(), (std::vector<std::string>{"/opt/ndi/libndi.so.6", "/opt/ndi/libndi.so.5"}));
  env.set("NDI_RUNTIME_DIR_V6", "");
  EXPECT_EQ(ndiRuntimeCandidates(), (std::vector<std::string>{"/opt/ndi/libndi.so.5"}));
}

TEST(NdiRuntime, MeasuredRatesSnapToStandardRates) {
  const struct {
    float fps;
    int rate;
  } cases[] = {{59.4f, 60}, {49.f, 50}, {47.f, 47}, {500.f, 240}, {0.f, 60}, {-3.f, 60},
               {0.2f, 1},   {24.5f, 24}, {29.5f, 30}, {29.f, 29}, {143.f, 144}};
  for (const auto& c : cases) EXPECT_EQ(ndiFrameRate(c.fps), c.rate) << c.fps;
}

OutputConfig ndi(std::string name) {
  OutputConfig c;
  c.kind = kOutputNdi;
  c.serverName = std::move(name);
  return c;
}

TEST(NdiSink, MissingRuntimeIsReportedAndParksTheSinkUntilTheNextConfiguration) {
  detail::setNdiRuntimeOverride(nullptr);
  ScopedEnv env;
  // A folder whose "runtime" is not a library at all.
  const auto dir = std::filesystem::temp_directory_path() / ("ovrak-ndi-" + std::to_string(getpid()));
  std::filesystem::create_directories(dir);
  std::ofstream(dir / "libndi.so.6") << "not a library";
  for (const char* v6 : {static_cast<const char*>(nullptr), dir.c_str()}) {
    env.set("NDI_RUNTIME_DIR_V6", v6);
    env.set("NDI_RUNTIME_DIR_V5", nullptr);
    NdiSink sink;
    sink.apply(ndi(""));
    EXPECT_TRUE(sink.active());
    EXPECT_EQ(sink.status().name, "Ovrak");
    ::testing::internal::CaptureStderr();
    const OutputDelivery d = sink.send(3, 16, 8, nullptr);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), std::string("NdiSink: ") + kNotInstalled + "\n");
    EXPECT_FALSE(d.delivered);
    const OutputStatus s = sink.status();
    EXPECT_EQ(s.error, kNotInstalled);
    EXPECT_EQ(s.dropped, 1u);
    EXPECT_FALSE(s.presented);
    EXPECT_FALSE(sink.active());  // parked: no further attempts
    sink.apply(ndi("Other"));
    EXPECT_TRUE(sink.active());
    EXPECT_EQ(sink.status().name, "Other");
  }
  std::filesystem::remove_all(dir);
  std::string error;
  EXPECT_EQ(loadNdiRuntime(error), nullptr);
  EXPECT_EQ(error, kNotInstalled);
}

// An in-process runtime: records what the sink asks of it.
struct FakeRuntime {
  std::mutex mutex;
  int initialises = 0, destroys = 0, creates = 0, senderDestroys = 0;
  bool refuseCpu = false;
  bool refuseName = false;
  std::vector<std::string> names;
  std::vector<NdiRuntime::VideoFrame> frames;
  std::vector<std::vector<std::uint8_t>> data;
  int connections = 2;
};
FakeRuntime* fake = nullptr;
int senderTag = 0;

const NdiRuntime& fakeTable() {
  static NdiRuntime t = [] {
    NdiRuntime r;
    r.initialize = [] {
      std::lock_guard lock(fake->mutex);
      ++fake->initialises;
      return !fake->refuseCpu;
    };
    r.destroy = [] {
      std::lock_guard lock(fake->mutex);
      ++fake->destroys;
    };
    r.sendCreate = [](const NdiRuntime::SendCreate* c) -> void* {
      std::lock_guard lock(fake->mutex);
      if (fake->refuseName) return nullptr;
      ++fake->creates;
      fake->names.emplace_back(c->name);
      EXPECT_EQ(c->groups, nullptr);
      EXPECT_FALSE(c->clockVideo);
      EXPECT_FALSE(c->clockAudio);
      return &senderTag;
    };
    r.sendDestroy = [](void*) {
      std::lock_guard lock(fake->mutex);
      ++fake->senderDestroys;
    };
    r.sendVideoV2 = [](void*, const NdiRuntime::VideoFrame* f) {
      std::lock_guard lock(fake->mutex);
      fake->frames.push_back(*f);
      fake->data.emplace_back(f->data, f->data + std::size_t(f->lineStrideInBytes) * f->yres);
    };
    r.sendGetNoConnections = [](void*, std::uint32_t timeout) {
      EXPECT_EQ(timeout, 0u);
      std::lock_guard lock(fake->mutex);
      return fake->connections;
    };
    return r;
  }();
  return t;
}

class NdiSinkTest : public ::testing::Test {
 protected:
  void SetUp() override {
    fake = &runtime_;
    detail::setNdiRuntimeOverride(&fakeTable());
  }
  void TearDown() override {
    if (platform_) {
      glfwMakeContextCurrent(nullptr);
      platform_->shutdown(nullptr);
    }
    detail::setNdiRuntimeOverride(nullptr);
  }
  // A GL context from a headless platform's engine window, current here.
  bool startGl() {
    if (!std::getenv("DISPLAY")) return false;
    platform_ = std::make_unique<Platform>(bridge_, epoch_);
    if (!platform_->init(WindowRequest{})) {
      platform_.reset();
      return false;
    }
    glfwMakeContextCurrent(platform_->engineWindow());
    return true;
  }
  std::size_t framesSent() {
    std::lock_guard lock(runtime_.mutex);
    return runtime_.frames.size();
  }
  // Sends frames until the runtime got `count` of them (bounded).
  bool sendUntil(NdiSink& sink, GLuint tex, int w, int h, std::size_t count) {
    for (int i = 0; i < 200 && framesSent() < count; ++i) {
      sink.send(tex, w, h, nullptr);
      glFinish();
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return framesSent() >= count;
  }

  FakeRuntime runtime_;
  UiBridge bridge_;
  PerfStatsEpoch epoch_;
  std::unique_ptr<Platform> platform_;
};

TEST_F(NdiSinkTest, RefusedProcessorAndTakenNameParkTheSinkAndReleaseTheRuntime) {
  runtime_.refuseCpu = true;
  NdiSink sink;
  sink.apply(ndi("A"));
  ::testing::internal::CaptureStderr();
  sink.send(3, 8, 8, nullptr);
  ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(sink.status().error, "The NDI runtime cannot run on this CPU.");
  EXPECT_FALSE(sink.active());
  EXPECT_EQ(detail::ndiRuntimeReferences(), 0);

  runtime_.refuseCpu = false;
  runtime_.refuseName = true;
  sink.apply(ndi("A"));
  ::testing::internal::CaptureStderr();
  sink.send(3, 8, 8, nullptr);
  ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(sink.status().error, "Could not start the NDI sender \u2014 is that name already published?");
  EXPECT_EQ(sink.status().dropped, 2u);
  EXPECT_FALSE(sink.active());
  EXPECT_EQ(detail::ndiRuntimeReferences(), 0);
  EXPECT_EQ(runtime_.initialises, 2);  // tried again after the refusal
  EXPECT_EQ(runtime_.destroys, 1);
}

TEST_F(NdiSinkTest, FramesReachTheSenderTopRowFirstAndTwoSinksShareOneRuntime) {
  if (!startGl()) GTEST_SKIP() << "no GL context (needs an X display: run under xvfb-run -a)";
  // 4 x 2 picture: bottom row red, top row blue (rows bottom to top in GL).
  std::vector<std::uint8_t> px;
  for (int i = 0; i < 4; ++i) px.insert(px.end(), {255, 0, 0, 255});
  for (int i = 0; i < 4; ++i) px.insert(px.end(), {0, 0, 255, 128});
  GLuint tex = 0;
  glGenTextures(1, &tex);
  glBindTexture(GL_TEXTURE_2D, tex);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 4, 2, 0, GL_RGBA, GL_UNSIGNED_BYTE, px.data());
  glBindTexture(GL_TEXTURE_2D, 0);

  NdiSink a, b;
  a.apply(ndi("A"));
  b.apply(ndi("B"));
  // The first frame starts a read-back but has nothing to send yet.
  EXPECT_TRUE(a.send(tex, 4, 2, nullptr).delivered);
  EXPECT_EQ(framesSent(), 0u);
  ASSERT_TRUE(sendUntil(a, tex, 4, 2, 2));
  b.send(tex, 4, 2, nullptr);
  EXPECT_EQ(runtime_.initialises, 1);
  EXPECT_EQ(detail::ndiRuntimeReferences(), 2);
  {
    std::lock_guard lock(runtime_.mutex);
    const NdiRuntime::VideoFrame& f = runtime_.frames[0];
    EXPECT_EQ(f.xres, 4);
    EXPECT_EQ(f.yres, 2);
    EXPECT_EQ(f.lineStrideInBytes, 16);
    EXPECT_EQ(f.fourCC, 'R' | ('G' << 8) | ('B' << 16) | ('A' << 24));
    EXPECT_EQ(f.frameFormatType, 1);
    EXPECT_EQ(f.timecode, std::numeric_limits<std::int64_t>::max());
    EXPECT_EQ(f.frameRateD, 1);
    const std::vector<std::uint8_t>& d = runtime_.data[0];
    ASSERT_EQ(d.size(), 32u);
    EXPECT_EQ((std::vector<int>{d[0], d[1], d[2], d[3]}), (std::vector<int>{0, 0, 255, 128}));  // top row first
    EXPECT_EQ((std::vector<int>{d[16], d[17], d[18], d[19]}), (std::vector<int>{255, 0, 0, 255}));
    EXPECT_EQ(runtime_.names, (std::vector<std::string>{"A", "B"}));
  }
  OutputStatus s = a.status();
  EXPECT_TRUE(s.presented);
  EXPECT_EQ(s.name, "A");
  EXPECT_EQ(s.width, 4);
  EXPECT_EQ(s.height, 2);
  EXPECT_GE(s.frames, 1u);
  EXPECT_FALSE(s.genlocked);

  // The receiver count is refreshed even while nothing is sent.
  runtime_.mutex.lock();
  runtime_.connections = 5;
  runtime_.mutex.unlock();
  std::this_thread::sleep_for(std::chrono::milliseconds(400));
  a.send(tex, 4, 2, nullptr);
  EXPECT_EQ(a.status().receivers, 5);

  // A rename restarts the source in the same frame.
  a.apply(ndi("A2"));
  a.send(tex, 4, 2, nullptr);
  EXPECT_EQ(runtime_.names.back(), "A2");
  EXPECT_EQ(runtime_.senderDestroys, 1);

  // Off stops the sender at the next frame without a drop; the last sender
  // destroys the runtime.
  b.apply(OutputConfig{});
  EXPECT_TRUE(b.active());
  EXPECT_FALSE(b.send(tex, 4, 2, nullptr).delivered);
  EXPECT_FALSE(b.active());
  EXPECT_EQ(b.status().dropped, 0u);  // blank status
  EXPECT_EQ(runtime_.destroys, 0);
  a.releaseGl();
  EXPECT_FALSE(a.active());
  EXPECT_EQ(detail::ndiRuntimeReferences(), 0);
  EXPECT_EQ(runtime_.destroys, 1);
  EXPECT_EQ(runtime_.senderDestroys, 3);
  glDeleteTextures(1, &tex);
}

TEST_F(NdiSinkTest, SizeChangeDiscardsReadBacksAndAStalledSenderCountsOverwrittenFrames) {
  if (!startGl()) GTEST_SKIP() << "no GL context (needs an X display: run under xvfb-run -a)";
  GLuint tex[2] = {};
  glGenTextures(2, tex);
  const int sizes[2][2] = {{8, 4}, {6, 6}};
  for (int i = 0; i < 2; ++i) {
    std::vector<std::uint8_t> px(std::size_t(sizes[i][0]) * sizes[i][1] * 4, std::uint8_t(40 * (i + 1)));
    glBindTexture(GL_TEXTURE_2D, tex[i]);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, sizes[i][0], sizes[i][1], 0, GL_RGBA, GL_UNSIGNED_BYTE, px.data());
  }
  glBindTexture(GL_TEXTURE_2D, 0);

  NdiSink sink;
  sink.apply(ndi("S"));
  ASSERT_TRUE(sendUntil(sink, tex[0], 8, 4, 1));
  // Fill the ring, then change size: the old read-backs go without drops.
  sink.send(tex[0], 8, 4, nullptr);
  sink.send(tex[0], 8, 4, nullptr);
  const std::uint64_t before = sink.status().dropped;
  sink.send(tex[1], 6, 6, nullptr);
  EXPECT_EQ(sink.status().dropped, before);
  glFinish();
  ASSERT_TRUE(sendUntil(sink, tex[1], 6, 6, framesSent() + 1));
  {
    std::lock_guard lock(runtime_.mutex);
    EXPECT_EQ(runtime_.frames.back().xres, 6);
    EXPECT_EQ(runtime_.data.back()[0], 80);
  }

  // With the sender thread stalled inside the runtime, each finished
  // read-back replaces the unsent one and counts a drop.
  runtime_.mutex.lock();
  const std::uint64_t stalledAt = sink.status().dropped;
  for (int i = 0; i < 12; ++i) {
    sink.send(tex[1], 6, 6, nullptr);
    glFinish();
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  const std::uint64_t afterStall = sink.status().dropped;
  runtime_.mutex.unlock();
  EXPECT_GE(afterStall, stalledAt + 5);
  sink.releaseGl();
  glDeleteTextures(2, tex);
}

}  // namespace
}  // namespace ovrak
