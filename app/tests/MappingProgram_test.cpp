// The real program, headless: mapping sets made and edited over the patch
// API are saved into the configuration folder with their outline files, and
// come back after a restart.
#include <signal.h>
#include <sys/wait.h>

#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "AppFixture.h"
#include "FreePort.h"
#include "ProgramRun.h"

namespace ovrak::test {
namespace {

class MappingProgram : public ::testing::Test {
 protected:
  void TearDown() override { stop(); }
  void start() {
    apiPort = freeLoopbackPort();
    out = folder.path + "/run" + std::to_string(runs++) + ".log";
    pid = spawn({ovrakExecutable(), "--headless", "--no-first-run-seed", "--api-port", std::to_string(apiPort)},
                {"OVRAK_CONFIG_DIR=" + config.path, "HOME=" + folder.path, "OVRAK_NO_UPDATES=1"}, out);
    ASSERT_GT(pid, 0);
    ASSERT_TRUE(awaitPatchApi(apiPort, [this] { return running(); }, 60.0)) << slurp(out);
  }
  void stop() {
    if (stopProgram(pid, 60) != 0) ADD_FAILURE() << slurp(out);
  }
  bool running() { return stillRunning(pid); }
  std::string ask(const std::string& line) { return askPatchApi(apiPort, line); }
  bool becomes(const std::string& path, const std::string& want) {
    return askPatchApiUntil(apiPort, "get " + path, [&](const std::string& a) { return a == want; },
                            [this] { return running(); });
  }
  std::string command(const std::string& name) { return ask("fire mapping/commands/" + name); }

  TempFolder folder;
  TempFolder config;
  std::string out;
  int apiPort = 0;
  int runs = 0;
  pid_t pid = -1;
};

TEST_F(MappingProgram, SetsMadeOverThePatchApiAreSavedAndComeBack) {
  start();
  ASSERT_TRUE(becomes("mapping/0/activeSet", "default")) << slurp(out);
  EXPECT_EQ(ask("get mapping/3/activeSet"), "");

  ASSERT_EQ(ask("set mapping/commands/mappingSlot 0"), "ok");
  ASSERT_EQ(ask("set mapping/commands/mappingSetName Stage"), "ok");
  ASSERT_EQ(command("mappingSetNew"), "ok");
  ASSERT_TRUE(becomes("mapping/0/activeSet", "stage")) << slurp(out);
  ASSERT_EQ(command("mappingSliceAdd"), "ok");
  ASSERT_TRUE(becomes("mapping/0/slices/count", "2")) << slurp(out);
  ASSERT_EQ(ask("set mapping/commands/mappingSliceIndex 1"), "ok");
  ASSERT_EQ(ask("set mapping/commands/mappingMaskSide 1"), "ok");
  ASSERT_EQ(command("mappingMaskAddShape"), "ok");
  ASSERT_TRUE(becomes("mapping/0/slices/1/outMasks/count", "1")) << slurp(out);
  ASSERT_EQ(ask("set mapping/commands/mappingSliceFrom 1"), "ok");
  ASSERT_EQ(ask("set mapping/commands/mappingSliceTo 0"), "ok");
  ASSERT_EQ(command("mappingSliceMove"), "ok");
  ASSERT_TRUE(becomes("mapping/0/slices/0/id", "2")) << slurp(out);
  const std::string shape = ask("get mapping/0/slices/0/outMasks/0/shape");
  EXPECT_NE(shape.find("\"points\""), std::string::npos) << shape;
  stop();

  const std::filesystem::path sets = std::filesystem::path(config.path) / "mappings";
  EXPECT_TRUE(std::filesystem::exists(sets / "stage.json"));
  EXPECT_TRUE(std::filesystem::exists(sets / "default.json"));
  EXPECT_TRUE(std::filesystem::exists(sets / "stage.masks" / "slice2-out1.svg"));

  start();
  ASSERT_TRUE(becomes("mapping/0/activeSet", "stage")) << slurp(out);
  EXPECT_EQ(ask("get mapping/0/slices/count"), "2");
  EXPECT_EQ(ask("get mapping/0/slices/0/id"), "2");
  EXPECT_EQ(ask("get mapping/0/slices/0/outMasks/0/shape"), shape);
}

}  // namespace
}  // namespace ovrak::test
