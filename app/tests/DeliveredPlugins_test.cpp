// The delivered plug-ins in the real program, as a user reaches them over the
// patch API: listed by the catalog, a source on a layer, the blur effect
// loaded onto it, and its radius set; output 0's picture follows each step.
#include <gtest/gtest.h>
#include <stb_image.h>
#include <sys/wait.h>

#include <chrono>
#include <cmath>
#include <nlohmann/json.hpp>
#include <string>
#include <thread>
#include <vector>

#include "../../plugins/tests/DeliveredTable.h"
#include "AppFixture.h"
#include "FreePort.h"
#include "McpClient.h"
#include "ProgramRun.h"
#include "ovrak/remote/McpHandler.h"

namespace ovrak::test {
namespace {

using DeliveredClock = std::chrono::steady_clock;

class DeliveredPlugins : public ::testing::Test {
 protected:
  void SetUp() override {
    apiPort = freeLoopbackPort();
    mcpPort = freeLoopbackPort();
    out = folder.path + "/run.log";
    pid = spawn({ovrakExecutable(), "--headless", "--api-port", std::to_string(apiPort), "--mcp-port",
                 std::to_string(mcpPort)},
                {"OVRAK_CONFIG_DIR=" + config.path, "HOME=" + folder.path, "OVRAK_NO_UPDATES=1"}, out);
    ASSERT_GT(pid, 0);
  }
  void TearDown() override {
    if (pid <= 0) return;
    kill(pid, SIGTERM);
    if (waitFor(pid, 60) != 0) ADD_FAILURE() << slurp(out);
  }
  bool running() {
    int status = 0;
    return pid > 0 && waitpid(pid, &status, WNOHANG) != pid;
  }
  std::string ask(const std::string& line) { return askPatchApi(apiPort, line); }
  bool askUntil(const std::string& line, const std::function<bool(const std::string&)>& ok) {
    return askPatchApiUntil(apiPort, line, ok, [this] { return running(); });
  }
  // Output 0's picture through the MCP look tool, `channels` per pixel; empty without a picture.
  std::vector<unsigned char> lookOutput(int channels) {
    HttpClient c(mcpPort);
    c.send(rpc(1, "tools/call", {{"name", "look"}, {"arguments", {{"target", "output:0"}}}}));
    std::optional<HttpAnswer> answer;
    const auto deadline = DeliveredClock::now() + std::chrono::seconds(30);
    while (!answer && DeliveredClock::now() < deadline) {
      answer = c.poll();
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    if (!answer) return {};
    const nlohmann::json j = answer->json();
    if (!j.contains("result")) return {};
    for (const nlohmann::json& part : j["result"]["content"]) {
      if (part.value("type", "") != "image") continue;
      const auto png = mcp::base64Decode(part["data"].get<std::string>());
      if (!png) return {};
      int w = 0, h = 0, n = 0;
      unsigned char* px = stbi_load_from_memory(reinterpret_cast<const unsigned char*>(png->data()),
                                                static_cast<int>(png->size()), &w, &h, &n, channels);
      if (!px) return {};
      std::vector<unsigned char> out(px, px + std::size_t(w) * std::size_t(h) * std::size_t(channels));
      stbi_image_free(px);
      return out;
    }
    return {};
  }
  // The grey-level variance of output 0's picture; -1 without a picture.
  double outputVariance() {
    const std::vector<unsigned char> grey = lookOutput(1);
    if (grey.empty()) return -1;
    double sum = 0, squares = 0;
    for (unsigned char g : grey) {
      sum += g;
      squares += double(g) * g;
    }
    const double mean = sum / double(grey.size());
    return squares / double(grey.size()) - mean * mean;
  }
  // Looks until the picture's variance satisfies `ok` (the engine takes a few frames).
  double varianceUntil(const std::function<bool(double)>& ok) {
    double v = -1;
    const auto deadline = DeliveredClock::now() + std::chrono::seconds(60);
    while (DeliveredClock::now() < deadline && running()) {
      v = outputVariance();
      if (ok(v)) break;
      std::this_thread::sleep_for(std::chrono::milliseconds(200));
    }
    return v;
  }

  TempFolder folder;
  TempFolder config;
  std::string out;
  int apiPort = 0;
  int mcpPort = 0;
  pid_t pid = -1;
};

TEST_F(DeliveredPlugins, BlurLoadedOverThePatchApiSoftensOutputZeroAndItsRadiusMatters) {
  ASSERT_TRUE(awaitPatchApi(apiPort, [this] { return running(); }, 60.0)) << slurp(out);
  // Every delivered library is in the catalog.
  ASSERT_TRUE(askUntil("get generators/plugins",
                       [](const std::string& a) { return std::atoi(a.c_str()) == int(std::size(kDelivered)); }))
      << slurp(out);
  ASSERT_EQ(ask("set compositor/decks/0/layers/0/content/plugin ffgl-plugin-ovrak-checker.so"), "ok");
  const double sharp = varianceUntil([](double v) { return v > 5000; });
  ASSERT_GT(sharp, 5000) << slurp(out);

  ASSERT_EQ(ask("fire effects/commands/effectLoad effectStack=0 effectPlugin=ffgl-plugin-ovrak-blur.so"), "ok");
  EXPECT_EQ(ask("get effects/result"),
            "loaded \xE2\x80\x9C" "ffgl-plugin-ovrak-blur.so\xE2\x80\x9D into Deck 1 \xC2\xB7 Layer 1 \xC2\xB7 Content "
            "\xC2\xB7 Effect 1");
  const double soft = varianceUntil([sharp](double v) { return v >= 0 && v < sharp * 0.5; });
  EXPECT_LT(soft, sharp * 0.5) << slurp(out);
  EXPECT_GT(soft, 100);

  // A wide radius smooths the checker to one grey.
  ASSERT_EQ(ask("set compositor/decks/0/layers/0/content/effects/slots/0/params/Radius 0.5"), "ok");
  const double flat = varianceUntil([soft](double v) { return v >= 0 && v < soft * 0.1; });
  EXPECT_LT(flat, soft * 0.1) << slurp(out);
}

TEST_F(DeliveredPlugins, SolidSourceWashesOutputZeroInItsColour) {
  ASSERT_TRUE(awaitPatchApi(apiPort, [this] { return running(); }, 60.0)) << slurp(out);
  ASSERT_TRUE(askUntil("get generators/plugins",
                       [](const std::string& a) { return std::atoi(a.c_str()) == int(std::size(kDelivered)); }))
      << slurp(out);
  ASSERT_EQ(ask("set compositor/decks/0/layers/0/content/plugin ffgl-plugin-ovrak-solid.so"), "ok");
  // Color A at its defaults, (1, 0.25, 0.15), on every pixel.
  const auto washed = [](const std::vector<unsigned char>& px) {
    if (px.empty()) return false;
    for (std::size_t i = 0; i < px.size(); i += 3)
      if (std::abs(px[i] - 255) > 2 || std::abs(px[i + 1] - 64) > 2 || std::abs(px[i + 2] - 38) > 2) return false;
    return true;
  };
  std::vector<unsigned char> px;
  const auto deadline = DeliveredClock::now() + std::chrono::seconds(60);
  while (DeliveredClock::now() < deadline && running() && !washed(px = lookOutput(3)))
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
  ASSERT_FALSE(px.empty()) << slurp(out);
  EXPECT_TRUE(washed(px)) << "first pixel " << int(px[0]) << "," << int(px[1]) << "," << int(px[2]);
}

TEST_F(DeliveredPlugins, TextSourceShowsItsFirstPageThenTheNextOnceThePageClockSteps) {
  ASSERT_TRUE(awaitPatchApi(apiPort, [this] { return running(); }, 60.0)) << slurp(out);
  ASSERT_TRUE(askUntil("get generators/plugins",
                       [](const std::string& a) { return std::atoi(a.c_str()) == int(std::size(kDelivered)); }))
      << slurp(out);
  ASSERT_EQ(ask("set compositor/decks/0/layers/0/content/plugin ffgl-plugin-ovrak-text.so"), "ok");
  const std::string params = "compositor/decks/0/layers/0/content/params/";
  ASSERT_TRUE(askUntil("get " + params + "Text", [](const std::string& a) { return a == "OVRAK"; })) << slurp(out);
  const auto inked = [](const std::vector<unsigned char>& px) {
    int n = 0;
    for (unsigned char v : px) n += v > 128;
    return n;
  };
  const auto near = [](const std::vector<unsigned char>& a, const std::vector<unsigned char>& b) {
    if (a.empty() || a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
      if (std::abs(int(a[i]) - int(b[i])) > 8) return false;
    return true;
  };
  // A settled picture of the text: inked and the same twice in a row.
  const auto settle = [&](const std::string& text) {
    EXPECT_EQ(ask("set " + params + "Text " + text), "ok");
    std::vector<unsigned char> last, px;
    const auto deadline = DeliveredClock::now() + std::chrono::seconds(60);
    while (DeliveredClock::now() < deadline && running()) {
      px = lookOutput(1);
      if (inked(px) > 0 && near(px, last)) break;
      last = px;
      std::this_thread::sleep_for(std::chrono::milliseconds(200));
    }
    return px;
  };
  const std::vector<unsigned char> world = settle("World");
  const std::vector<unsigned char> hello = settle("Hello|World");
  ASSERT_GT(inked(hello), 0) << slurp(out);
  EXPECT_FALSE(near(hello, world));
  // The page clock runs: "World" comes once it steps.
  ASSERT_EQ(ask("set " + params + "Speed 0.3"), "ok");
  std::vector<unsigned char> px;
  const auto deadline = DeliveredClock::now() + std::chrono::seconds(60);
  while (DeliveredClock::now() < deadline && running() && !near(px = lookOutput(1), world))
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_TRUE(near(px, world));
}

}  // namespace
}  // namespace ovrak::test
