// The real program, headless with no display: generator files dropped into
// watched folders show in its tree, play on a layer set through the patch
// API, report a broken edit by file and line, and leave with a rescan.
#include <signal.h>
#include <sys/wait.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "FixturePlugins.h"
#include "AppFixture.h"
#include "FreePort.h"
#include "ProgramRun.h"

namespace ovrak::test {
namespace {


class GeneratorsProgram : public ::testing::Test {
 protected:
  void SetUp() override {
    content = std::filesystem::path(folder.path);
    for (const char* d : {"isf", "clips", "plugins"}) std::filesystem::create_directories(content / d);
    apiPort = freeLoopbackPort();
    out = folder.path + "/run.log";
    // Only the folders the test names: the delivered plug-ins stay out of the counts.
    pid = spawn({ovrakExecutable(), "--headless", "--no-first-run-seed", "--api-port", std::to_string(apiPort)},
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
  bool countIs(const std::string& kind, int n) {
    return askUntil("get generators/" + kind, [n](const std::string& a) { return a == std::to_string(n); });
  }
  static std::string layer(int l) { return "compositor/decks/0/layers/" + std::to_string(l) + "/content/"; }

  TempFolder folder;
  TempFolder config;
  std::filesystem::path content;
  std::string out;
  int apiPort = 0;
  pid_t pid = -1;
};

TEST_F(GeneratorsProgram, DroppedShaderClipAndPluginPlayAndLeave) {
  ASSERT_TRUE(awaitPatchApi(apiPort, [this] { return running(); }, 60.0)) << slurp(out);
  ASSERT_EQ(ask("set settings/isfDirs " + (content / "isf").string()), "ok");
  ASSERT_EQ(ask("set settings/videoDirs " + (content / "clips").string()), "ok");
  ASSERT_EQ(ask("set settings/pluginDirs " + (content / "plugins").string()), "ok");
  ASSERT_EQ(ask("set settings/watchGenerators 1"), "ok");
  ASSERT_TRUE(askUntil("get generators/isfDirsPresent", [](const std::string& a) { return a == "1"; })) << slurp(out);

  // The watcher's first listing must come before the file, or the file is
  // part of it and never "new".
  const std::string watching = "Watching: " + (content / "isf").string() + "\n";
  for (int i = 0; i < 600 && running() && slurp(out).find(watching) == std::string::npos; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  ASSERT_NE(slurp(out).find(watching), std::string::npos) << slurp(out);
  // A shader: listed within the poll interval, played, broken, kept, gone.
  const std::filesystem::path wave = content / "isf" / "wave.fs";
  std::ofstream(wave) << "/*{ \"INPUTS\": [] }*/\nvoid main() {\n  gl_FragColor = vec4(1.0, 0.0, 0.0, 1.0);\n}\n";
  ASSERT_TRUE(countIs("shaders", 1)) << slurp(out);
  EXPECT_NE(slurp(out).find("Detected new: " + (content / "isf").string() + "/wave.fs"), std::string::npos);
  ASSERT_EQ(ask("set " + layer(0) + "plugin wave.fs"), "ok");
  ASSERT_TRUE(askUntil("get " + layer(0) + "pluginId", [](const std::string& a) { return !a.empty(); })) << slurp(out);
  const std::string playing = ask("get " + layer(0) + "pluginId");
  std::ofstream(wave) << "/*{ \"INPUTS\": [] }*/\nvoid main() {\n  gl_FragColor = vec4(notDeclared);\n}\n";
  ASSERT_TRUE(askUntil("get generators/compile/log",
                       [](const std::string& a) { return a.find("wave.fs:3") != std::string::npos; }))
      << slurp(out);
  EXPECT_EQ(ask("get generators/compile/ok"), "false");
  EXPECT_EQ(ask("get " + layer(0) + "pluginId"), playing);
  std::filesystem::remove(wave);
  ASSERT_EQ(ask("fire generators/commands/rescanGenerators"), "ok");
  ASSERT_TRUE(countIs("shaders", 0)) << slurp(out);

  // A clip.
  const std::filesystem::path clip = content / "clips" / "bars.mp4";
  const std::string make = "ffmpeg -loglevel error -y -f lavfi -i testsrc=size=64x48:rate=10 -t 1 -pix_fmt yuv420p " +
                           clip.string() + " >/dev/null 2>&1";
  ASSERT_EQ(std::system(make.c_str()), 0);
  ASSERT_TRUE(countIs("clips", 1)) << slurp(out);
  ASSERT_EQ(ask("set " + layer(1) + "plugin " + clip.string()), "ok");
  ASSERT_TRUE(askUntil("get " + layer(1) + "pluginId", [](const std::string& a) { return !a.empty(); })) << slurp(out);
  std::filesystem::remove(clip);
  ASSERT_EQ(ask("fire generators/commands/rescanGenerators"), "ok");
  ASSERT_TRUE(countIs("clips", 0)) << slurp(out);

  // A plug-in library, loaded in the background.
  std::filesystem::copy_file(fixturePluginFile("ffgl_fixture_source"), content / "plugins" / "src.so");
  ASSERT_TRUE(countIs("plugins", 1)) << slurp(out);
  ASSERT_EQ(ask("set " + layer(2) + "plugin src.so"), "ok");
  ASSERT_TRUE(askUntil("get " + layer(2) + "pluginId", [](const std::string& a) { return !a.empty(); })) << slurp(out);
  std::filesystem::remove(content / "plugins" / "src.so");
  ASSERT_EQ(ask("fire generators/commands/rescanGenerators"), "ok");
  ASSERT_TRUE(countIs("plugins", 0)) << slurp(out);
  EXPECT_NE(slurp(out).find("Generator vanished, unloading: src.so"), std::string::npos);
}

}  // namespace
}  // namespace ovrak::test
