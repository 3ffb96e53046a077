#include <gtest/gtest.h>

#include <GL/glew.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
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

// An effect that needs three inputs and shows the first; keeps what it was given.
class PvEffectHost : public test::TestHost {
 public:
  PvEffectHost() { effect = true; }
  int minInputs() const override { return 3; }
  bool render(std::span<const unsigned> inputs, unsigned& out) override {
    given.assign(inputs.begin(), inputs.end());
    if (!loaded || inputs.empty()) return false;
    out = inputs[0];
    return true;
  }
  std::vector<unsigned> given;
};

struct LibraryPreviewTest : ::testing::Test {
  void SetUp() override {
    OVRAK_REQUIRE_GL();
    haveGl = true;
    saved = hostMakers();
    hostMakers().plugin = [this](const PluginInfo& p) -> std::unique_ptr<GeneratorHost> {
      ++made;
      if (p.fileName == "Two.dll") return std::make_unique<TwoColourHost>();
      if (p.fileName == "Fx.dll") {
        auto fx = std::make_unique<PvEffectHost>();
        effectHost = fx.get();
        return fx;
      }
      return std::make_unique<test::SolidHost>(std::array<float, 4>{0.f, 1.f, 0.f, 1.f});
    };
    for (const char* name : {"Two.dll", "Green.dll", "Fx.dll"}) {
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
  void ask(int mode, const std::string& id, int slot = -1, float timeout = 5.f) {
    std::lock_guard<std::mutex> lock(request.mutex);
    ++request.serial;
    request.active = true;
    request.mode = mode;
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
  PvEffectHost* effectHost = nullptr;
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
  EXPECT_EQ(request.width, 160);
  EXPECT_EQ(request.height, 120);
  const auto& px = *request.pixels;
  ASSERT_EQ(px.size(), 160u * 120u * 4u);
  EXPECT_NEAR(px[0], 255, 2);                          // top-left red
  EXPECT_NEAR(px[(160 - 1) * 4 + 2], 255, 2);          // top-right blue
  EXPECT_NE(request.texture, 0u);
  EXPECT_EQ(request.kind, 0) << "set for components only";
}

TEST_F(LibraryPreviewTest, OneColourIsTakenAtTheTimeOutAndWhatCannotPlayFailsAtOnce) {
  // Time enough for a read-back to land first, even on a busy machine.
  ask(1, "Green.dll", -1, 3.f);
  const auto asked = std::chrono::steady_clock::now();
  EXPECT_EQ(playUntilAnswered(2000), 1);
  EXPECT_GE(std::chrono::steady_clock::now() - asked, std::chrono::milliseconds(3000)) << "not before the time-out";
  {
    std::lock_guard<std::mutex> lock(request.mutex);
    ASSERT_TRUE(request.pixels);
    EXPECT_EQ((*request.pixels)[1], 255) << "the green picture is handed over";
  }
  // A plug-in not found and a clip (never played here) draw nothing, so a time-out of 0 answers at once.
  auto clip = std::make_shared<ClipEntry>();
  clip->path = "/clips/take.mp4";
  resolver.clips.push_back(clip);
  int clipHosts = 0;
  hostMakers().clip = [&clipHosts](const ClipEntry&) -> std::unique_ptr<GeneratorHost> {
    ++clipHosts;
    return std::make_unique<test::SolidHost>(std::array<float, 4>{1.f, 0.f, 0.f, 1.f});
  };
  struct Case {
    const char* id;
    const char* error;
  } cases[] = {{"Nowhere.dll", "no picture before the time-out"},
               {"/clips/take.mp4", "no picture before the time-out"},
               {"scene.tox", "TouchEngine is not available in this build"},
               {"ovrak:router", "a router has no picture of its own to preview"}};
  for (const Case& c : cases) {
    ask(1, c.id, -1, 0.f);
    player.updateLibraryPreview(request, probe, resolver, false, 0.0, 120.f, 0.f);
    EXPECT_EQ(result(), 2) << c.id;
    std::lock_guard<std::mutex> lock(request.mutex);
    EXPECT_EQ(request.error, c.error);
  }
  EXPECT_EQ(clipHosts, 0);
}

TEST_F(LibraryPreviewTest, AComponentTellsWhetherItIsAnEffectOncePlaying) {
  resolver.components = true;
  auto tox = std::make_shared<ToxInfo>();
  tox->fileName = "fx.tox";
  tox->path = "/components/fx.tox";
  resolver.componentList.push_back(tox);
  hostMakers().component = [](const ToxInfo&) -> std::unique_ptr<GeneratorHost> {
    return std::make_unique<PvEffectHost>();
  };
  ask(1, "fx.tox");
  EXPECT_EQ(playUntilAnswered(200), 1);
  std::lock_guard<std::mutex> lock(request.mutex);
  EXPECT_EQ(request.kind, 2);
}

TEST_F(LibraryPreviewTest, AnEffectDrawsOverTheTestPictureOncePerInputItNeeds) {
  ask(1, "Fx.dll");
  EXPECT_EQ(playUntilAnswered(200), 1);
  ASSERT_NE(effectHost, nullptr);
  ASSERT_EQ(effectHost->given.size(), 3u);
  EXPECT_NE(effectHost->given[0], 0u);
  EXPECT_EQ(effectHost->given[1], effectHost->given[0]);
  EXPECT_EQ(effectHost->given[2], effectHost->given[0]);
  // Played at 320 x 240, read back at 160 x 120: each pixel the mean of a 2 x 2 block.
  const std::vector<std::uint8_t> full = testPicturePixels(320, 240);
  std::vector<std::uint8_t> expected(160u * 120u * 4u);
  for (std::size_t y = 0; y < 120; ++y)
    for (std::size_t x = 0; x < 160; ++x)
      for (std::size_t ch = 0; ch < 4; ++ch) {
        int sum = 0;
        for (std::size_t k = 0; k < 4; ++k) sum += full[((2 * y + k / 2) * 320 + 2 * x + k % 2) * 4 + ch];
        expected[(y * 160 + x) * 4 + ch] = std::uint8_t((sum + 2) / 4);
      }
  std::lock_guard<std::mutex> lock(request.mutex);
  ASSERT_TRUE(request.pixels);
  ASSERT_EQ(request.pixels->size(), expected.size());
  int worst = 0;
  for (std::size_t i = 0; i < expected.size(); ++i)
    worst = std::max(worst, std::abs(int((*request.pixels)[i]) - int(expected[i])));
  EXPECT_LE(worst, 2) << "the preview shows the test picture upright";
}

// Points of the 320 x 240 test picture whose colour the design fixes exactly.
TEST(TestPicture, KnownPointsAndSizes) {
  const std::vector<std::uint8_t> px = testPicturePixels(320, 240);
  ASSERT_EQ(px.size(), 320u * 240u * 4u);
  struct Case {
    int col, row;
    std::array<std::uint8_t, 4> rgba;
  } cases[] = {
      {117, 103, {43, 181, 168, 255}},   // disc centre
      {12, 176, {20, 20, 20, 255}},      // checkerboard, first cell
      {18, 176, {235, 235, 235, 255}},   // its neighbour
      {18, 182, {20, 20, 20, 255}},      // one cell down and across
      {191, 210, {127, 127, 127, 255}},  // grey ramp, halfway
      {76, 204, {1, 1, 1, 255}},         // ramp start (x = 76.5)
  };
  for (const Case& c : cases) {
    const std::size_t at = (std::size_t(c.row) * 320 + std::size_t(c.col)) * 4;
    EXPECT_EQ((std::array<std::uint8_t, 4>{px[at], px[at + 1], px[at + 2], px[at + 3]}), c.rgba)
        << c.col << "," << c.row;
  }
  OVRAK_REQUIRE_GL();
  for (const auto& size : {std::array<int, 2>{1, 1}, std::array<int, 2>{0, -3}, std::array<int, 2>{7, 5}}) {
    const unsigned texture = makeTestPicture(size[0], size[1]);
    ASSERT_NE(texture, 0u);
    int w = 0, h = 0;
    test::textureSize(texture, w, h);
    EXPECT_EQ(w, std::max(1, size[0]));
    EXPECT_EQ(h, std::max(1, size[1]));
    const std::vector<std::uint8_t> gl = test::readTexture(texture);
    const std::vector<std::uint8_t> cpu = testPicturePixels(size[0], size[1]);
    ASSERT_EQ(gl.size(), cpu.size());
    // GL's first row is the picture's last.
    const std::size_t stride = std::size_t(w) * 4;
    EXPECT_TRUE(std::equal(gl.begin(), gl.begin() + std::ptrdiff_t(stride), cpu.end() - std::ptrdiff_t(stride)));
    test::deleteTexture(texture);
  }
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
