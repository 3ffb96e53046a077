// The real program, headless, in a network namespace of the test's own: deck
// 0 shows a shader's stripes, a rig made over the patch API places one strip
// on mapping 0 and patches it onto a generic Art-Net controller at 127.0.0.2,
// and the ArtDmx packets the test receives there carry the deck's colour under
// every pixel; a moved placement and a new picture on the deck follow.
#include <algorithm>
#include <array>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "AppFixture.h"
#include "DmxTestNet.h"
#include "FreePort.h"
#include "ProgramRun.h"

namespace ovrak::test {
namespace {

constexpr int kLpPixels = 8;
constexpr int kLpPitchPx = 10;  // 0.1 m at the mapping's 100 px a metre
constexpr int kLpArtnetPort = 6454;  // the program's own; the namespace keeps it private

// An ArtDmx packet, from the Art-Net 4 layout: "Art-Net\0", OpDmx 0x5000 low byte first.
bool lpIsArtDmx(const std::vector<std::uint8_t>& d) {
  static const char kId[8] = {'A', 'r', 't', '-', 'N', 'e', 't', 0};
  return d.size() >= 18 && std::equal(kId, kId + 8, d.begin()) && d[8] == 0x00 && d[9] == 0x50;
}

class LedProgram : public ::testing::Test {
 protected:
  void TearDown() override {
    if (pid > 0 && stopProgram(pid, 60) != 0) ADD_FAILURE() << slurp(out);
  }
  void start() {
    apiPort = freeLoopbackPort();
    out = folder.path + "/run.log";
    pid = spawn({ovrakExecutable(), "--headless", "--no-first-run-seed", "--api-port", std::to_string(apiPort)},
                {"OVRAK_CONFIG_DIR=" + config.path, "HOME=" + folder.path, "OVRAK_NO_UPDATES=1"}, out);
    ASSERT_GT(pid, 0);
    ASSERT_TRUE(awaitPatchApi(apiPort, [this] { return running(); }, 60.0)) << slurp(out);
  }
  bool running() { return stillRunning(pid); }
  std::string ask(const std::string& line) { return askPatchApi(apiPort, line); }
  bool becomes(const std::string& path, const std::string& want) {
    return askPatchApiUntil(apiPort, "get " + path, [&](const std::string& a) { return a == want; },
                            [this] { return running(); });
  }
  void setOk(const std::string& path, const std::string& value) {
    ASSERT_EQ(ask("set " + path + " " + value), "ok") << path;
  }
  // Fires an LED command and waits for its answer.
  void led(const std::string& command, const std::string& answer) {
    ASSERT_EQ(ask("fire led/commands/" + command), "ok");
    ASSERT_TRUE(becomes("led/result", answer)) << command << ": " << ask("get led/result") << "\n" << slurp(out);
  }
  // Waits for an ArtDmx packet whose first pixels read `rgbOf(pixel)`; the last
  // pixels seen go into `last` for the failure message.
  bool pixelsBecome(DmxReceiver& receiver, const std::function<std::array<int, 3>(int)>& rgbOf, std::string& last) {
    return dmxWaitFor(
        [&] {
          const std::vector<std::uint8_t> d = receiver.next(50);
          if (!lpIsArtDmx(d) || d.size() < 18 + 3 * kLpPixels) return false;
          last.clear();
          bool all = true;
          for (int i = 0; i < kLpPixels; ++i)
            for (int c = 0; c < 3; ++c) {
              const int v = d[std::size_t(18 + 3 * i + c)];
              last += std::to_string(v) + (c < 2 ? "," : " ");
              all = all && std::abs(v - rgbOf(i)[std::size_t(c)]) <= 1;
            }
          return all;
        },
        20.0);
  }

  TempFolder folder;
  TempFolder config;
  std::string out;
  int apiPort = 0;
  pid_t pid = -1;
};

TEST_F(LedProgram, DeckColourReachesTheRigsPixels) {
  OVRAK_DMX_IN_OWN_NETNS();
  DmxReceiver receiver("127.0.0.2", kLpArtnetPort);
  ASSERT_TRUE(receiver.bound());
  const std::filesystem::path shaders = std::filesystem::path(folder.path) / "isf";
  std::filesystem::create_directories(shaders);
  auto shader = [&](const char* name, const char* colour) {
    std::ofstream(shaders / name) << "/*{ \"INPUTS\": [] }*/\nvoid main() {\n  float odd = mod(floor(gl_FragCoord.x / "
                                  << kLpPitchPx << ".0), 2.0);\n  gl_FragColor = vec4(" << colour << ", 1.0);\n}\n";
  };
  // Upright stripes one pixel pitch wide, red on odd and green on even columns
  // of stripes: off by one place, every pixel reads wrong.
  shader("stripes.fs", "odd, 1.0 - odd, 0.0");
  shader("cyan.fs", "0.0, 1.0, 1.0");
  start();

  setOk("settings/isfDirs", shaders.string());
  ASSERT_EQ(ask("fire generators/commands/rescanGenerators"), "ok");
  ASSERT_TRUE(becomes("generators/shaders", "2")) << slurp(out);
  setOk("compositor/decks/0/live", "1");
  setOk("compositor/decks/0/layers/0/opacity", "1");
  setOk("compositor/decks/0/layers/0/content/opacity", "1");
  setOk("compositor/decks/0/layers/0/content/plugin", "stripes.fs");
  setOk("outputs/0/live", "1");
  setOk("outputs/0/deck", "0");
  setOk("outputs/0/routing", "1");
  ASSERT_TRUE(becomes("mapping/0/activeSet", "default")) << slurp(out);

  led("ledRigNew", "new rig Rig");
  setOk("led/commands/ledIp", "127.0.0.2");
  setOk("led/commands/ledName", "Node");
  led("ledControllerAdd", "added controller 0 'Node' (16 ports)");
  // One RGB strip across the middle of mapping 0, on port 1. Pixel i sits half
  // a pitch past 920 + 10 i: in stripe 92 + i, so odd pixels read red.
  setOk("led/commands/ledPixelType", "WS2811");
  setOk("led/commands/ledCount", std::to_string(kLpPixels));
  setOk("led/commands/ledSpacing", "0.1");
  setOk("led/commands/ledOnto", "0");
  setOk("led/commands/ledPort", "0");
  setOk("led/commands/mappingSlot", "0");
  setOk("led/commands/mappingX", "9.2");
  setOk("led/commands/mappingY", "5.4");
  led("ledFixtureAdd", "1");
  ASSERT_TRUE(becomes("mapping/0/fixtures/count", "1")) << slurp(out);
  setOk("led/mode", "2");

  std::string last;
  EXPECT_TRUE(pixelsBecome(
      receiver, [](int i) { return i % 2 ? std::array<int, 3>{255, 0, 0} : std::array<int, 3>{0, 255, 0}; }, last))
      << "last pixels: " << last << "\ngroups sampled: " << ask("get debug/led/groups")
      << ", pixels: " << ask("get debug/led/pixels") << "\n"
      << slurp(out);
  // The placement moved one pitch right (in Setup: the live lock refuses it
  // in Live): every pixel one stripe on.
  setOk("led/mode", "1");
  setOk("mapping/commands/mappingSlot", "0");
  setOk("mapping/commands/mappingEdits", "[[0,\"x\",9.3]]");
  ASSERT_EQ(ask("fire mapping/commands/mappingFixtureEdit"), "ok");
  EXPECT_TRUE(pixelsBecome(
      receiver, [](int i) { return i % 2 ? std::array<int, 3>{0, 255, 0} : std::array<int, 3>{255, 0, 0}; }, last))
      << "last pixels: " << last << "\n"
      << ask("get mapping/commands/mappingResult") << "\n"
      << slurp(out);
  setOk("led/mode", "2");
  setOk("compositor/decks/0/layers/0/content/plugin", "cyan.fs");
  EXPECT_TRUE(pixelsBecome(receiver, [](int) { return std::array<int, 3>{0, 255, 255}; }, last))
      << "last pixels: " << last << "\n"
      << slurp(out);
}

}  // namespace
}  // namespace ovrak::test
