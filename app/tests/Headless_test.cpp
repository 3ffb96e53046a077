// The real program, headless on a virtual display and with no display at
// all: it boots, serves its patch API port on 127.0.0.1, renders, quits
// cleanly on SIGINT or SIGTERM (also in the middle of its boot), and the next
// run restores what the first one saved.
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "AppFixture.h"
#include "FreePort.h"
#include "McpClient.h"
#include "ProgramRun.h"
#include "ovrak/remote/Help.h"

namespace ovrak::test {
namespace {

using Clock = std::chrono::steady_clock;

class Headless : public ::testing::Test {
 protected:
  void SetUp() override {
    if (const char* d = std::getenv("DISPLAY"); d && *d) {
      display = d;
      return;
    }
    const OwnXvfb server = startXvfb(folder.path + "/xvfb.log");
    if (server.pid < 0) GTEST_SKIP() << "no display, and Xvfb did not start";
    display = server.display;
    xvfb = server.pid;
  }
  void TearDown() override {
    if (xvfb > 0) {
      kill(xvfb, SIGTERM);
      waitFor(xvfb, 5);
    }
  }

  // Runs the program until its API port answers, then sends `sig` (or, with
  // `server`, ends that display server instead); returns its output.
  std::string runUntilSignal(int sig, int& exitCode, pid_t server = -1, bool headless = true,
                             const std::function<void(int port)>& whileUp = {}) {
    const int port = freeLoopbackPort();
    const std::string out = folder.path + "/run.log";
    std::vector<std::string> env = {"DISPLAY=" + display, "OVRAK_CONFIG_DIR=" + config.path,
                                    "HOME=" + folder.path, "OVRAK_NO_UPDATES=1", "LIBGL_ALWAYS_SOFTWARE=1"};
    if (const char* auth = std::getenv("XAUTHORITY"); auth && xvfb < 0) env.push_back(std::string("XAUTHORITY=") + auth);
    std::vector<std::string> args = {ovrakExecutable(), "--api-port", std::to_string(port)};
    if (headless) args.push_back("--headless");
    pid_t pid = spawn(args, env, out);
    EXPECT_GT(pid, 0);
    int status = 0;
    bool ended = false;
    const bool up = awaitPatchApi(port, [&] {
      ended = ended || waitpid(pid, &status, WNOHANG) == pid;
      return !ended;
    });
    if (ended) {
      exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128;
      ADD_FAILURE() << "the program ended before it served its port\n" << slurp(out);
      return slurp(out);
    }
    EXPECT_TRUE(up) << slurp(out);
    // Past the engine's start and the interface's attachment.
    if (server > 0 || !headless) std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    if (up && whileUp) whileUp(port);
    kill(server > 0 ? server : pid, sig);
    exitCode = waitFor(pid, 10);
    return slurp(out);
  }

  TempFolder folder;
  TempFolder config;
  std::string display;
  pid_t xvfb = -1;
};

TEST_F(Headless, BootsServesQuitsOnSignalsAndTheNextRunRestores) {
  int code = -2;
  const std::string first = runUntilSignal(SIGINT, code);
  EXPECT_EQ(code, 0) << first;
  EXPECT_NE(first.find("Application terminated"), std::string::npos) << first;
  // The engine worker got its GL context and renderer, and compiled its programs.
  EXPECT_EQ(first.find("Engine: "), std::string::npos) << first;
  EXPECT_EQ(first.find("Shader compilation error"), std::string::npos) << first;
  EXPECT_TRUE(std::filesystem::exists(std::filesystem::path(config.path) / "tree.json"));

  const std::string second = runUntilSignal(SIGTERM, code);
  EXPECT_EQ(code, 0) << second;
  EXPECT_NE(second.find("TreeJsonStore: restored tree from"), std::string::npos) << second;
  EXPECT_EQ(second.find("First start of"), std::string::npos) << second;
  EXPECT_NE(second.find("Application terminated"), std::string::npos) << second;
}

// With its interface part the program opens its main window, attaches to the
// application's snapshots and quits the same way.
TEST_F(Headless, WithInterfaceOpensTheMainWindowAndQuits) {
  int code = -2;
  const std::string out = runUntilSignal(SIGTERM, code, -1, false);
  EXPECT_EQ(code, 0) << out;
  EXPECT_NE(out.find("OpenGL Version: "), std::string::npos) << out;
  EXPECT_EQ(out.find("(headless)"), std::string::npos) << out;
  EXPECT_EQ(out.find("UserInterface: "), std::string::npos) << out;
  EXPECT_EQ(out.find("updater: "), std::string::npos) << out;  // OVRAK_NO_UPDATES
  EXPECT_NE(out.find("Application terminated"), std::string::npos) << out;
}

// A display server that goes away under the program: it saves and ends with
// its message and exit code 1 instead of Xlib's exit in the middle of the run.
TEST_F(Headless, LostDisplayQuitsCleanly) {
  const OwnXvfb server = startXvfb(folder.path + "/own-xvfb.log");
  if (server.pid < 0) GTEST_SKIP() << "Xvfb did not start";
  const std::string saved = display;
  const pid_t savedServer = xvfb;
  display = server.display;
  xvfb = server.pid;  // no inherited XAUTHORITY for our own server
  int code = -2;
  const std::string out = runUntilSignal(SIGKILL, code, server.pid);
  // The killed server's lock and socket stay: the next server on that number
  // replaces them itself, and removing them here could take another test's
  // newer server off its display.
  waitFor(server.pid, 5);
  display = saved;
  xvfb = savedServer;
  EXPECT_EQ(code, 1) << out;
  EXPECT_NE(out.find("ovrak: lost the connection to the display \xE2\x80\x94 saving and quitting\n"), std::string::npos)
      << out;
  EXPECT_NE(out.find("ovrak: quit commanded"), std::string::npos) << out;
  EXPECT_EQ(out.find("X connection to"), std::string::npos) << out;
  EXPECT_TRUE(std::filesystem::exists(std::filesystem::path(config.path) / "tree.json"));
}


// A run of the real program with no display at all (no DISPLAY, no X
// server): its contexts come from EGL. The output goes to a file the test
// reads while the program runs.
class NoDisplay : public ::testing::Test {
 protected:
  void TearDown() override {
    if (pid > 0) {
      kill(pid, SIGKILL);
      waitpid(pid, nullptr, 0);
    }
  }

  void start(std::vector<std::string> extra = {}) {
    apiPort = freeLoopbackPort();
    out = folder.path + "/run" + std::to_string(++runs) + ".log";
    std::vector<std::string> args = {ovrakExecutable(), "--headless", "--api-port", std::to_string(apiPort)};
    args.insert(args.end(), extra.begin(), extra.end());
    pid = spawn(args, {"OVRAK_CONFIG_DIR=" + config.path, "HOME=" + folder.path, "OVRAK_NO_UPDATES=1"}, out);
    ASSERT_GT(pid, 0);
  }
  bool running() {
    if (pid <= 0) return false;
    int status = 0;
    if (waitpid(pid, &status, WNOHANG) != pid) return true;
    exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128;
    pid = -1;
    return false;
  }
  bool awaitApi() {
    return awaitPatchApi(apiPort, [this] { return running(); }, 60.0);
  }
  // Waits until the output holds `text` (true) or the program ended.
  bool awaitOutput(const std::string& text) {
    const auto deadline = Clock::now() + std::chrono::seconds(60);
    while (Clock::now() < deadline && running()) {
      if (slurp(out).find(text) != std::string::npos) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return false;
  }
  // Waits until the API port takes a connection; the port lies below the
  // ephemeral range, so the connection cannot be the client's own.
  bool awaitPortOpen() {
    const auto deadline = Clock::now() + std::chrono::seconds(60);
    while (Clock::now() < deadline && running()) {
      if (LoopbackClient(apiPort).connected()) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return false;
  }
  std::string ask(const std::string& line) {
    LoopbackClient c(apiPort);
    c.send(line + "\n");
    const auto deadline = Clock::now() + std::chrono::seconds(10);
    while (Clock::now() < deadline && c.in.find('\n') == std::string::npos && !c.closed) {
      c.drain();
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return c.in.substr(0, c.in.find('\n'));
  }
  // Sends `sig` and waits for the exit; returns the output.
  std::string stop(int sig) {
    if (pid > 0) {
      kill(pid, sig);
      exitCode = waitFor(pid, 60);
      pid = -1;
    }
    return slurp(out);
  }

  TempFolder folder;
  TempFolder config;
  std::string out;
  int runs = 0;
  int apiPort = 0;
  pid_t pid = -1;
  int exitCode = -2;
};

TEST_F(NoDisplay, HeadlessBootsServesRendersAndQuitsOnSigterm) {
  const int mcpPort = freeLoopbackPort();
  start({"--mcp-port", std::to_string(mcpPort)});
  ASSERT_TRUE(awaitApi()) << slurp(out);
  // The declared tree has its workbench section.
  EXPECT_EQ(ask("get workbench/input"), "none");
  EXPECT_EQ(ask("get workbench/plugin"), "");

  // The engine renders: a look of output 0 answers with a picture. Until
  // the engine's first frames (its start compiles under llvmpipe) the answer
  // is "no frame"; ask again then.
  HttpClient mcp(mcpPort);
  ASSERT_TRUE(mcp.connected());
  nlohmann::json result;
  const auto deadline = Clock::now() + std::chrono::seconds(120);
  for (int id = 1; Clock::now() < deadline && running(); ++id) {
    mcp.send(rpc(id, "tools/call", {{"name", "look"}, {"arguments", {{"target", "output:0"}}}}));
    std::optional<HttpAnswer> answer;
    while (!answer && Clock::now() < deadline && running()) {
      answer = mcp.poll();
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    if (!answer) break;
    result = answer->json().value("result", nlohmann::json());
    if (!result.value("isError", false)) break;
    if (result.dump().find("no frame") == std::string::npos) break;
  }
  EXPECT_FALSE(result.value("isError", true)) << result.dump() << "\n" << slurp(out);
  ASSERT_TRUE(result.contains("content")) << result.dump();
  EXPECT_EQ(result["content"][0]["type"], "image") << result.dump();

  const std::string text = stop(SIGTERM);
  EXPECT_EQ(exitCode, 0) << text;
  EXPECT_NE(text.find(" (headless)\n"), std::string::npos) << text;
  EXPECT_EQ(text.find("GLFW"), std::string::npos) << text;
  EXPECT_EQ(text.find("Shader compilation error"), std::string::npos) << text;
  EXPECT_NE(text.find("Application terminated"), std::string::npos) << text;
  EXPECT_TRUE(std::filesystem::exists(std::filesystem::path(config.path) / "tree.json"));
}

// A quit signal at any moment of the boot is a quit with the final save: exit
// 0, "Application terminated", and the folder still restores what an
// earlier run saved.
TEST_F(NoDisplay, ASignalDuringTheBootQuitsWithItsSave) {
  start();
  ASSERT_TRUE(awaitApi()) << slurp(out);
  ASSERT_EQ(ask("set project/crossfadeSec 2.5"), "ok");
  std::string text = stop(SIGTERM);
  ASSERT_EQ(exitCode, 0) << text;

  struct Moment {
    const char* name;
    std::function<bool()> reached;
  };
  const Moment moments[] = {
      {"the banner", [this] { return awaitOutput("config: "); }},
      {"GL loaded", [this] { return awaitOutput("OpenGL Version: "); }},
      {"tree restored", [this] { return awaitOutput("TreeJsonStore: restored tree from"); }},
      {"port open", [this] { return awaitPortOpen(); }},
      {"serving", [this] { return awaitApi(); }},
  };
  for (const Moment& m : moments) {
    for (int sig : {SIGINT, SIGTERM}) {
      start();
      ASSERT_TRUE(m.reached()) << m.name << "\n" << slurp(out);
      text = stop(sig);
      EXPECT_EQ(exitCode, 0) << m.name << " " << sig << "\n" << text;
      EXPECT_NE(text.find("Application terminated"), std::string::npos) << m.name << "\n" << text;
      EXPECT_EQ(text.find("Failed"), std::string::npos) << m.name << "\n" << text;
    }
  }

  start();
  ASSERT_TRUE(awaitApi()) << slurp(out);
  EXPECT_EQ(ask("get project/crossfadeSec"), "2.5");
  text = stop(SIGTERM);
  EXPECT_EQ(exitCode, 0) << text;
  EXPECT_NE(text.find("TreeJsonStore: restored tree from"), std::string::npos) << text;
}

// The patch API client shipped beside the program, as a script would use it.
struct CtlRun {
  int exitCode = -1;
  std::string out;
};

CtlRun runOvrakctl(const std::string& shellArgs) {
  const std::string command =
      shellArgs + " 2>&1";
  CtlRun r;
  FILE* pipe = ::popen(command.c_str(), "r");
  if (!pipe) return r;
  char buf[512];
  while (std::fgets(buf, sizeof buf, pipe)) r.out += buf;
  const int status = ::pclose(pipe);
  r.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return r;
}

TEST_F(Headless, OvrakctlSendsLinesAndFailsOnRefusals) {
  if (std::system("command -v python3 >/dev/null 2>&1") != 0) GTEST_SKIP() << "no python3";
  const std::string script = help::sourceRoot() + "/scripts/ovrakctl.py";
  int code = -2;
  std::vector<CtlRun> runs;
  int usedPort = 0;
  const std::string out = runUntilSignal(SIGTERM, code, -1, true, [&](int port) {
    usedPort = port;
    const std::string ctl = "python3 " + script + " --port " + std::to_string(port);
    runs.push_back(runOvrakctl(ctl + " set project/crossfadeSec 2.5"));
    runs.push_back(runOvrakctl("printf 'get project/crossfadeSec\\n\\nget project/nope\\n' | " + ctl));
    runs.push_back(runOvrakctl(ctl + " get project/crossfadeSec"));
  });
  EXPECT_EQ(code, 0) << out;
  ASSERT_EQ(runs.size(), 3u) << out;
  EXPECT_EQ(runs[0].exitCode, 0) << runs[0].out;
  EXPECT_EQ(runs[1].exitCode, 1) << runs[1].out;
  EXPECT_EQ(runs[1].out, "2.5\nerr unknown path\n");
  EXPECT_EQ(runs[2].exitCode, 0);
  EXPECT_EQ(runs[2].out, "2.5\n");
  // Nothing listens on a port the program closed.
  const CtlRun gone = runOvrakctl("python3 " + script + " --port " + std::to_string(usedPort) + " get x");
  EXPECT_EQ(gone.exitCode, 2) << gone.out;
  EXPECT_NE(gone.out.find("cannot reach 127.0.0.1:"), std::string::npos) << gone.out;
}

}  // namespace
}  // namespace ovrak::test
