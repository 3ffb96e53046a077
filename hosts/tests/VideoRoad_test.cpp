// A clip made by ffmpeg plays in a layer of the real engine and its pixels
// reach output 0 as ffmpeg itself turns the same frame into RGBA.
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <thread>

#include "BridgeFixture.h"
#include "ClipFiles.h"
#include "RoadSupport.h"
#include "ovrak/hosts/Hosts.h"

using namespace ovrak;

namespace {

struct VideoRoadTest : testing::Test, test::RoadEngine {
  void SetUp() override {
    OVRAK_REQUIRE_GL();
    makeEngine(nullptr);
    hosts::installHostMakers();
    outputSlots[0] = &output0;
    engine->outputs = &outputSlots;
    ASSERT_TRUE(startEngine());
  }
  void TearDown() override { finishEngine(); }

  test::KeepingOutput output0;
  StateTree app;
  double now = 1.0;
  float row[20] = {};
};

}  // namespace

TEST_F(VideoRoadTest, AnH264ClipReachesOutputZeroAsFfmpegDecodesIt) {
  test::ClipFolder folder;
  const std::string path = folder.file("road.mp4");
  std::string log;
  ASSERT_TRUE(test::makeClip(path, 60, "-c:v libx264 -pix_fmt yuv420p -g 12 -crf 18", &log)) << log;
  const auto reference = test::referenceFrames(path);
  ASSERT_EQ(reference.size(), 60u);
  auto entry = std::make_shared<ClipEntry>();
  entry->path = path;
  entry->fileName = "road.mp4";
  entry->name = "road";
  resolver.clips.push_back(entry);

  bridgetest::fillProject(app, 1, 1);
  bridgetest::setF(app, "compositor/decks/0/width", float(test::kClipW));
  bridgetest::setF(app, "compositor/decks/0/height", float(test::kClipH));
  bridgetest::setT(app, bridgetest::layerText(0, 0) + "/content/plugin", path);
  engine->renderer().setDeckSize(0, test::kClipW, test::kClipH);
  engine->postSnapshot(StateTree(app));

  // Step frames until the clip shows; then each shown frame must match ffmpeg's.
  int checked = 0;
  std::vector<int> seen;
  for (int i = 0; i < 3000 && checked < 12; ++i) {
    stepEngine(now += 1.0 / 60.0, row);
    if (!output0.last.texture) continue;
    ASSERT_EQ(output0.last.width, test::kClipW);
    const auto bottomUp = test::readTexture(output0.last.texture);
    std::vector<std::uint8_t> top(bottomUp.size());
    const std::size_t rowBytes = std::size_t(test::kClipW) * 4;
    for (int y = 0; y < test::kClipH; ++y)
      std::copy_n(&bottomUp[std::size_t(test::kClipH - 1 - y) * rowBytes], rowBytes, &top[std::size_t(y) * rowBytes]);
    const int n = test::clipFrameNumberOf(top.data(), test::kClipW);
    // Until the layer has faded in, the picture is not the clip's alone.
    if (n < 0 || n >= 60 || top[(std::size_t(30) * test::kClipW + 8) * 4 + 3] != 255) {
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
      continue;
    }
    seen.push_back(n);
    for (const int x : {8, 24, 40, 56})
      for (int ch = 0; ch < 4; ++ch) {
        const std::size_t at = (std::size_t(30) * test::kClipW + x) * 4 + std::size_t(ch);
        EXPECT_NEAR(top[at], reference[std::size_t(n)][at], 2) << "frame " << n << " x " << x << " channel " << ch;
      }
    ++checked;
  }
  EXPECT_EQ(checked, 12);
  // The clip moves on with the engine's clock.
  ASSERT_FALSE(seen.empty());
  EXPECT_GT(seen.back(), seen.front());
}
