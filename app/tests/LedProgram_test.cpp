// The real program, headless, in a network namespace of the test's own: deck
// 0 shows a shader's stripes, a rig made over the patch API places one strip
// on mapping 0 and patches it onto a generic Art-Net controller at 127.0.0.2,
// and the ArtDmx packets the test receives there carry the deck's colour under
// every pixel; a moved placement and a new picture on the deck follow. The
// full rig: 4 strips of 170 pixels per controller over a stepped gradient, one
// controller each on Art-Net and sACN (universes 1-4) and DDP (one stream),
// and every byte the receivers read is the one the patch puts there.
#include <algorithm>
#include <array>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include <map>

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
  // The status step's readouts: no node answers polls in this namespace, and the probe traces pixel 1.
  EXPECT_TRUE(becomes("led/health/offline", "1")) << ask("get led/health/report");
  EXPECT_NE(ask("get led/health/report").find("'Node' (127.0.0.2) is not answering polls"), std::string::npos);
  setOk("led/probe/pixel", "1");
  EXPECT_TRUE(askPatchApiUntil(apiPort, "get led/probe/report",
                               [](const std::string& a) { return a.find("\"pixel\":1") != std::string::npos; },
                               [this] { return running(); }))
      << ask("get led/probe/report");
  setOk("led/probe/pixel", "-1");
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

// The gradient steps every 10 px (one pixel pitch): cell n reads red n, green
// 7n mod 256, blue 128, each exact in 8 bits.
std::array<int, 3> lpCellColour(int cell) { return {cell, (7 * cell) % 256, 128}; }

TEST_F(LedProgram, FullRigOverAGradientOnEveryProtocol) {
  OVRAK_DMX_IN_OWN_NETNS();
  constexpr int kStrip = 170;
  DmxReceiver artnet("127.0.0.2", kLpArtnetPort), sacn("127.0.0.2", 5568), ddp("127.0.0.2", 4048);
  ASSERT_TRUE(artnet.bound() && sacn.bound() && ddp.bound());
  const std::filesystem::path shaders = std::filesystem::path(folder.path) / "isf";
  std::filesystem::create_directories(shaders);
  std::ofstream(shaders / "steps.fs") << "/*{ \"INPUTS\": [] }*/\nvoid main() {\n  float n = floor(gl_FragCoord.x / "
                                      << kLpPitchPx << ".0);\n"
                                      << "  gl_FragColor = vec4(n / 255.0, mod(n * 7.0, 256.0) / 255.0, 128.0 / 255.0, 1.0);\n}\n";
  start();
  setOk("settings/isfDirs", shaders.string());
  ASSERT_EQ(ask("fire generators/commands/rescanGenerators"), "ok");
  ASSERT_TRUE(becomes("generators/shaders", "1")) << slurp(out);
  setOk("compositor/decks/0/live", "1");
  setOk("compositor/decks/0/layers/0/opacity", "1");
  setOk("compositor/decks/0/layers/0/content/opacity", "1");
  setOk("compositor/decks/0/layers/0/content/plugin", "steps.fs");
  setOk("outputs/0/live", "1");
  setOk("outputs/0/deck", "0");
  setOk("outputs/0/routing", "1");
  ASSERT_TRUE(becomes("mapping/0/activeSet", "default")) << slurp(out);

  led("ledRigNew", "new rig Rig");
  setOk("led/correction/gamma", "1");
  struct Road {
    const char* name;
    const char* profile;
    int protocol;
  };
  const Road roads[] = {{"Art-Net", "generic-artnet", 0}, {"sACN", "generic-sacn", 1}, {"DDP", "generic-artnet", 2}};
  for (int c = 0; c < 3; ++c) {
    setOk("led/commands/ledProfile", roads[c].profile);
    setOk("led/commands/ledIp", "127.0.0.2");
    setOk("led/commands/ledName", roads[c].name);
    led("ledControllerAdd", "added controller " + std::to_string(c) + " '" + roads[c].name + "' (16 ports)");
    const std::string ports = "led/controllers/" + std::to_string(c) + "/ports/";
    for (int j = 0; j < 4; ++j) {
      setOk(ports + std::to_string(j) + "/protocol", std::to_string(roads[c].protocol));
      setOk(ports + std::to_string(j) + "/universe", roads[c].protocol == 2 ? "0" : std::to_string(j + 1));
    }
  }
  // Strip r (4 per controller) starts at x = 20 + 10 r px, so its pixel i sits in cell 2 + r + i;
  // DDP's four strips go one after another onto its port 0.
  for (int r = 0; r < 12; ++r) {
    const int c = r / 4, j = r % 4;
    setOk("led/commands/ledPixelType", "WS2811");
    setOk("led/commands/ledCount", std::to_string(kStrip));
    setOk("led/commands/ledSpacing", "0.1");
    setOk("led/commands/ledOnto", std::to_string(c));
    setOk("led/commands/ledPort", roads[c].protocol == 2 ? "0" : std::to_string(j));
    setOk("led/commands/mappingSlot", "0");
    setOk("led/commands/mappingX", std::to_string(0.2 + 0.1 * r));
    setOk("led/commands/mappingY", std::to_string(0.5 + 0.8 * r));
    led("ledFixtureAdd", std::to_string(r + 1));
  }
  ASSERT_TRUE(becomes("mapping/0/fixtures/count", "12")) << slurp(out);
  ASSERT_TRUE(becomes("led/patch/conflicts", "0")) << ask("get led/patch/issues");
  setOk("led/mode", "2");

  // The bytes each protocol's receiver should hold: (universe or -1 for the DDP stream, byte) -> value.
  std::map<std::pair<int, int>, int> want[3];
  for (int r = 0; r < 12; ++r) {
    const int c = r / 4, j = r % 4;
    for (int i = 0; i < kStrip; ++i) {
      const std::array<int, 3> rgb = lpCellColour(2 + r + i);
      for (int k = 0; k < 3; ++k) {
        if (roads[c].protocol == 2) want[c][{-1, 3 * (kStrip * j + i) + k}] = rgb[std::size_t(k)];
        else want[c][{j + 1, 3 * i + k}] = rgb[std::size_t(k)];
      }
    }
  }
  std::map<int, std::vector<std::uint8_t>> seen[3];
  std::vector<std::uint8_t> stream;
  auto matches = [&](int c, std::string* first) {
    for (const auto& [at, value] : want[c]) {
      const auto u = seen[c].find(at.first);
      const int got = u == seen[c].end() || std::size_t(at.second) >= u->second.size() ? -1 : u->second[std::size_t(at.second)];
      if (std::abs(got - value) > 1) {
        if (first)
          *first = std::string(roads[c].name) + " universe " + std::to_string(at.first) + " byte " +
                   std::to_string(at.second) + ": " + std::to_string(got) + ", not " + std::to_string(value);
        return false;
      }
    }
    return true;
  };
  const bool all = dmxWaitFor(
      [&] {
        for (std::vector<std::uint8_t> d = artnet.next(2); !d.empty(); d = artnet.next(0))
          if (lpIsArtDmx(d)) seen[0][d[14] | (d[15] & 0x7f) << 8].assign(d.begin() + 18, d.end());
        for (std::vector<std::uint8_t> d = sacn.next(2); !d.empty(); d = sacn.next(0))
          if (d.size() > 126 && d[125] == 0) seen[1][d[113] << 8 | d[114]].assign(d.begin() + 126, d.end());
        for (std::vector<std::uint8_t> d = ddp.next(2); !d.empty(); d = ddp.next(0)) {
          if (d.size() < 10) continue;
          const std::uint32_t offset = std::uint32_t(d[4]) << 24 | d[5] << 16 | d[6] << 8 | d[7];
          if (offset == 0) stream.clear();
          if (offset != stream.size()) continue;
          stream.insert(stream.end(), d.begin() + 10, d.end());
          if (d[0] & 0x01) seen[2][-1] = stream;  // PUSH ends the frame
        }
        return matches(0, nullptr) && matches(1, nullptr) && matches(2, nullptr);
      },
      60.0);
  if (!all)
    for (int c = 0; c < 3; ++c) {
      std::string first;
      EXPECT_TRUE(matches(c, &first)) << first << "\n" << ask("get debug/led/pixels");
    }
  EXPECT_TRUE(all) << slurp(out);
}

}  // namespace
}  // namespace ovrak::test
