// The real program under a display of its own, driven by xdotool through
// XTest as a user would: a note typed into the Notepad window is read back
// over the patch API, and the window's dock layout is saved at quit.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "AppFixture.h"
#include "FreePort.h"
#include "ProgramRun.h"

namespace ovrak::test {
namespace {

class ShellProgram : public ::testing::Test {
 protected:
  void SetUp() override {
    if (access("/usr/bin/xdotool", X_OK) != 0) GTEST_SKIP() << "xdotool is not installed";
    const OwnXvfb server = startXvfb(folder.path + "/xvfb.log");
    if (server.pid < 0 || server.display.empty()) GTEST_SKIP() << "Xvfb did not start";
    display = server.display;
    xvfb = server.pid;
  }
  void TearDown() override {
    stop();
    if (xvfb > 0) {
      kill(xvfb, SIGTERM);
      waitFor(xvfb, 5);
    }
  }
  void start() {
    apiPort = freeLoopbackPort();
    out = folder.path + "/run.log";
    pid = spawn({ovrakExecutable(), "--no-first-run-seed", "--api-port", std::to_string(apiPort)},
                {"DISPLAY=" + display, "OVRAK_CONFIG_DIR=" + config.path, "HOME=" + folder.path,
                 "OVRAK_NO_UPDATES=1", "LIBGL_ALWAYS_SOFTWARE=1"},
                out);
    ASSERT_GT(pid, 0);
    ASSERT_TRUE(awaitPatchApi(apiPort, [this] { return running(); }, 90.0)) << slurp(out);
  }
  void stop() {
    if (stopProgram(pid, 60) != 0) ADD_FAILURE() << slurp(out);
  }
  bool running() { return stillRunning(pid); }
  // xdotool's default XTest input, never events sent to a window.
  bool xdotool(const std::vector<std::string>& args) {
    std::vector<std::string> argv{"/usr/bin/xdotool"};
    argv.insert(argv.end(), args.begin(), args.end());
    const std::string log = folder.path + "/xdotool.log";
    const pid_t p = spawn(argv, {"DISPLAY=" + display}, log);
    const int status = p > 0 ? waitFor(p, 10) : -1;
    if (status != 0) ADD_FAILURE() << "xdotool: " << status << " " << slurp(log);
    return status == 0;
  }

  TempFolder folder;
  TempFolder config;
  std::string display;
  pid_t xvfb = -1;
  std::string out;
  int apiPort = 0;
  pid_t pid = -1;
};

TEST_F(ShellProgram, ANoteTypedThroughXTestIsReadBackAndTheLayoutIsSaved) {
  // A workspace with the Notepad alone: the default layout docks it over the whole dock space.
  const std::filesystem::path workspaces = std::filesystem::path(config.path) / "workspaces";
  std::filesystem::create_directories(workspaces);
  std::ofstream(workspaces / "Play.windows") << "notepad\n";
  start();

  // The interface may still be starting: click into the editor and type until the note holds the text.
  bool typed = false;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(90);
  while (!typed && running() && std::chrono::steady_clock::now() < deadline) {
    ASSERT_TRUE(xdotool({"mousemove", "640", "400", "click", "1"}));
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    ASSERT_TRUE(xdotool({"type", "--delay", "40", "hello"}));
    // A few seconds for the edit to reach the application, then another try.
    const auto attempt = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (!typed && std::chrono::steady_clock::now() < attempt) {
      typed = askPatchApi(apiPort, "get notepad/notes/0/text").find("hello") != std::string::npos;
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
  }
  ASSERT_TRUE(typed) << askPatchApi(apiPort, "get notepad/notes/0/text") << "\n" << slurp(out);
  stop();

  const std::string layout = slurp((workspaces / "Play.ini").string());
  EXPECT_NE(layout.find("DockSpace ID="), std::string::npos) << layout;
  EXPECT_NE(layout.find("Notepad"), std::string::npos) << layout;
  EXPECT_NE(slurp((workspaces / "Play.windows").string()).find("notepad"), std::string::npos);
}

}  // namespace
}  // namespace ovrak::test
