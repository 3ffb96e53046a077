#include <gtest/gtest.h>

#include <GL/glew.h>

#include <chrono>
#include <memory>
#include <thread>

#include "EngineTestSupport.h"
#include "GlTestContext.h"
#include "TestHosts.h"
#include "ovrak/engine/EngineBridge.h"
#include "ovrak/engine/LibraryPreview.h"

namespace ovrak::engine {
namespace {

// A source that shows a fixed picture: left half red, right half blue.
class TwoColourHost : public test::TestHost {
 public:
  ~TwoColourHost() override { test::deleteTexture(texture_); }
  bool render(std::span<const unsigned>, unsigned& out) override {
    if (!loaded) return false;
    if (texture_ == 0) texture_ = test::makeTexture(2, 1, {255, 0, 0, 255, 0, 0, 255, 255});
    out = texture_;
    return true;
  }
  unsigned texture_ = 0;
};

struct LibraryPreviewTest : ::testing::Test {
  void SetUp() override {
    OVRAK_REQUIRE_GL();
    haveGl = true;
    saved = hostMakers();
    hostMakers().plugin = [this](const PluginInfo& p) -> std::unique_ptr<GeneratorHost> {
      ++made;
      if (p.fileName == "Two.dll") return std::make_unique<TwoColourHost>();
      return std::make_unique<test::SolidHost>(std::array<float, 4>{0.f, 1.f, 0.f, 1.f});
    };
    for (const char* name : {"Two.dll", "Green.dll"}) {
      auto info = std::make_shared<PluginInfo>();
      info->fileName = name;
      info->path = std::string("/plugins/") + name;
      info->type = 1;
      resolver.plugins.push_back(info);
    }
  }
  void TearDown() override {
    if (!haveGl) return;
    player.clearLibraryPreview();
    probe.release();
    hostMakers() = saved;
  }
  void ask(int kind, const std::string& id, int slot = -1, float timeout = 5.f) {
    std::lock_guard<std::mutex> lock(request.mutex);
    ++request.serial;
    request.active = true;
    request.mode = 1;
    request.kind = kind;
    request.generatorId = id;
    request.slot = slot;
    request.timeoutSeconds = timeout;
  }
  int result() {
    std::lock_guard<std::mutex> lock(request.mutex);
    return request.answered == request.serial ? request.result : 0;
  }
  // Frames of the player until the request is answered (or `frames` ran).
  int playUntilAnswered(int frames, bool loadStarted = false) {
    for (int i = 0; i < frames && result() == 0; ++i) {
      player.updateLibraryPreview(request, probe, resolver, loadStarted, 0.1 * i, 120.f, 0.f);
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return result();
  }

  bool haveGl = false;
  HostMakers saved;
  int made = 0;
  test::FakeResolver resolver;
  LibraryPreviewRequest request;
  LibraryPreviewProbe probe;
  Source player;
};

TEST_F(LibraryPreviewTest, PlaysTheAskedGeneratorAtPreviewSizeAndAnswersOnceItShowsTwoColours) {
  ask(1, "Two.dll");
  EXPECT_EQ(playUntilAnswered(200), 1);
  ASSERT_NE(player.host(), nullptr);
  EXPECT_EQ(static_cast<test::TestHost*>(player.host())->width, 320);
  EXPECT_EQ(static_cast<test::TestHost*>(player.host())->height, 240);
  std::lock_guard<std::mutex> lock(request.mutex);
  ASSERT_TRUE(request.pixels);
  EXPECT_EQ(request.width, 320);
  EXPECT_EQ(request.height, 240);
  const auto& px = *request.pixels;
  EXPECT_NEAR(px[0], 255, 2);                          // top-left red
  EXPECT_NEAR(px[(320 - 1) * 4 + 2], 255, 2);          // top-right blue
  EXPECT_NE(request.texture, 0u);
}

TEST_F(LibraryPreviewTest, OneColourOrAMissingGeneratorFails) {
  // Time enough for a read-back to land first, even on a busy machine.
  ask(1, "Green.dll", -1, 1.5f);
  EXPECT_EQ(playUntilAnswered(1000), 2);
  {
    std::lock_guard<std::mutex> lock(request.mutex);
    EXPECT_TRUE(request.pixels) << "the picture read is handed over with the failure";
  }
  ask(1, "Nowhere.dll");
  player.updateLibraryPreview(request, probe, resolver, false, 0.0, 120.f, 0.f);
  EXPECT_EQ(result(), 2) << "a generator that is not in the catalogue fails at once";
}

TEST_F(LibraryPreviewTest, DoesNotSwitchOnAFrameInWhichTheBridgeStartedALoad) {
  ask(1, "Two.dll");
  player.updateLibraryPreview(request, probe, resolver, true, 0.0, 120.f, 0.f);
  EXPECT_EQ(made, 0);
  EXPECT_FALSE(player.holdsGenerator());
  EXPECT_EQ(playUntilAnswered(200), 1);
  EXPECT_EQ(made, 1);
  // Withdrawn: the player lets go of its generator and picture.
  {
    std::lock_guard<std::mutex> lock(request.mutex);
    request.active = false;
  }
  player.updateLibraryPreview(request, probe, resolver, false, 0.0, 120.f, 0.f);
  EXPECT_FALSE(player.holdsGenerator());
  EXPECT_EQ(player.libraryPreviewTexture(), 0u);
}

TEST_F(LibraryPreviewTest, SlotRequestsReadTheSlotsOnAirPicture) {
  std::array<unsigned, 4> pictures{};
  pictures[2] = test::makeTexture(2, 1, {255, 0, 0, 255, 0, 255, 0, 255});
  pictures[1] = test::makeSolidTexture(2, 1, 9, 9, 9, 255);
  struct Case {
    int slot;
    float timeout;
    int result;
  } cases[] = {{7, 5.f, 2}, {-1, 5.f, 2}, {2, 5.f, 1}, {1, 0.8f, 1}, {3, 0.8f, 2}};
  for (const Case& c : cases) {
    ask(0, "", c.slot, c.timeout);
    probe.serveSlot(request, pictures, 4, 2, 1);
    if (c.slot < 0 || c.slot >= 4) {
      EXPECT_EQ(result(), c.result) << "slot " << c.slot << " out of range answers at once";
      continue;
    }
    // Bounded well past the time-outs, so a busy machine still reads the picture first.
    for (int i = 0; i < 1500 && result() == 0; ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
      probe.serveSlot(request, pictures, 4, 2, 1);
    }
    EXPECT_EQ(result(), c.result) << "slot " << c.slot;
  }
  test::deleteTexture(pictures[2]);
  test::deleteTexture(pictures[1]);
}

}  // namespace
}  // namespace ovrak::engine
