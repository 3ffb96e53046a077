#include "ProgramRun.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <sstream>
#include <thread>

namespace ovrak::test {

ProgramRun runProgram(const std::vector<std::string>& args, const std::vector<std::string>& env,
                      double limitSeconds) {
  ProgramRun run;
  int outPipe[2], errPipe[2];
  if (pipe(outPipe) != 0) return run;
  if (pipe(errPipe) != 0) {
    close(outPipe[0]);
    close(outPipe[1]);
    return run;
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, outPipe[1], 1);
  posix_spawn_file_actions_adddup2(&actions, errPipe[1], 2);
  posix_spawn_file_actions_addclose(&actions, outPipe[0]);
  posix_spawn_file_actions_addclose(&actions, errPipe[0]);

  std::vector<char*> argv;
  argv.push_back(const_cast<char*>(ovrakExecutable()));
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  std::vector<char*> envp;
  for (const std::string& e : env) envp.push_back(const_cast<char*>(e.c_str()));
  envp.push_back(nullptr);

  pid_t pid = -1;
  int rc = posix_spawn(&pid, ovrakExecutable(), &actions, nullptr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  close(outPipe[1]);
  close(errPipe[1]);
  if (rc != 0) {
    close(outPipe[0]);
    close(errPipe[0]);
    return run;
  }

  const auto deadline = std::chrono::steady_clock::now() +
                        std::chrono::milliseconds(static_cast<long>(limitSeconds * 1000));
  pollfd fds[2] = {{outPipe[0], POLLIN, 0}, {errPipe[0], POLLIN, 0}};
  std::string* sinks[2] = {&run.out, &run.err};
  int open = 2;
  while (open > 0) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) {
      run.timedOut = true;
      kill(pid, SIGKILL);
      break;
    }
    if (poll(fds, 2, static_cast<int>(left.count())) < 0) break;
    for (int i = 0; i < 2; ++i) {
      if (fds[i].fd < 0 || !(fds[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
      char buf[4096];
      ssize_t n = read(fds[i].fd, buf, sizeof buf);
      if (n > 0) {
        sinks[i]->append(buf, static_cast<std::size_t>(n));
      } else {
        close(fds[i].fd);
        fds[i].fd = -1;
        --open;
      }
    }
  }
  for (pollfd& f : fds)
    if (f.fd >= 0) close(f.fd);
  int status = 0;
  if (run.timedOut) {
    waitpid(pid, &status, 0);
    return run;
  }
  // Both pipes are closed; the exit follows at once, but stay bounded anyway.
  while (waitpid(pid, &status, WNOHANG) == 0) {
    if (std::chrono::steady_clock::now() > deadline) {
      run.timedOut = true;
      kill(pid, SIGKILL);
      waitpid(pid, &status, 0);
      return run;
    }
    usleep(2000);
  }
  if (WIFEXITED(status)) run.exitCode = WEXITSTATUS(status);
  return run;
}

pid_t spawn(const std::vector<std::string>& args, const std::vector<std::string>& env, const std::string& outFile) {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, outFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  posix_spawn_file_actions_adddup2(&actions, 1, 2);
  std::vector<char*> argv;
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  std::vector<char*> envp;
  for (const std::string& e : env) envp.push_back(const_cast<char*>(e.c_str()));
  envp.push_back(nullptr);
  pid_t pid = -1;
  if (posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), envp.data()) != 0) pid = -1;
  posix_spawn_file_actions_destroy(&actions);
  return pid;
}

namespace {

OwnXvfb runStartXvfbOnce(const std::string& logFile, double limitSeconds) {
  OwnXvfb server;
  if (access("/usr/bin/Xvfb", X_OK) != 0) return server;
  int fds[2];
  if (pipe2(fds, O_CLOEXEC) != 0) return server;
  constexpr int kDisplayFd = 3;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, logFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  posix_spawn_file_actions_adddup2(&actions, 1, 2);
  posix_spawn_file_actions_adddup2(&actions, fds[1], kDisplayFd);
  const std::string fdText = std::to_string(kDisplayFd);
  // -noreset: by default the server resets when its last client leaves and
  // drops a client that connects meanwhile (XOpenDisplay fails), which the
  // probe's leaving or a glfwTerminate before the next glfwInit often met.
  std::vector<std::string> args = {"/usr/bin/Xvfb", "-displayfd", fdText, "-nolisten", "tcp", "-noreset"};
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  char* envp[] = {nullptr};
  if (posix_spawn(&server.pid, argv[0], &actions, nullptr, argv.data(), envp) != 0) server.pid = -1;
  posix_spawn_file_actions_destroy(&actions);
  close(fds[1]);
  std::string number;
  const auto deadline =
      std::chrono::steady_clock::now() + std::chrono::milliseconds(static_cast<long>(limitSeconds * 1000));
  while (server.pid > 0 && (number.empty() || number.back() != '\n')) {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    pollfd p{fds[0], POLLIN, 0};
    if (left.count() <= 0 || poll(&p, 1, static_cast<int>(left.count())) <= 0) break;
    char buf[32];
    const ssize_t n = read(fds[0], buf, sizeof buf);
    if (n <= 0) break;
    number.append(buf, static_cast<std::size_t>(n));
  }
  close(fds[0]);
  if (number.empty() || number.back() != '\n') {
    if (server.pid > 0) {
      kill(server.pid, SIGKILL);
      waitpid(server.pid, nullptr, 0);
    }
    server.pid = -1;
    return server;
  }
  number.pop_back();
  server.display = ":" + number;
  return server;
}

// A client asks the server for its screen in a process of its own, so a
// server that took the connection and never answers cannot hang the test.
bool runXvfbAnswers(const std::string& display, double seconds) {
  if (access("/usr/bin/xdotool", X_OK) != 0) return true;
  const pid_t probe = spawn({"/usr/bin/xdotool", "getdisplaygeometry"}, {"DISPLAY=" + display}, "/dev/null");
  return probe > 0 && waitFor(probe, seconds) == 0;
}

}  // namespace

OwnXvfb startXvfb(const std::string& logFile, double limitSeconds) {
  for (int attempt = 0; attempt < 3; ++attempt) {
    OwnXvfb server = runStartXvfbOnce(logFile, limitSeconds);
    if (server.pid < 0 || runXvfbAnswers(server.display, limitSeconds)) return server;
    kill(server.pid, SIGKILL);
    waitpid(server.pid, nullptr, 0);
  }
  return {};
}

OwnDisplay::OwnDisplay(const std::string& logFile) : server(startXvfb(logFile)) {
  if (server.pid < 0) return;
  if (const char* d = std::getenv("DISPLAY")) {
    hadDisplay_ = true;
    saved_ = d;
  }
  setenv("DISPLAY", server.display.c_str(), 1);
}

OwnDisplay::~OwnDisplay() {
  if (server.pid < 0) return;
  kill(server.pid, SIGTERM);
  waitFor(server.pid, 5);
  if (hadDisplay_) setenv("DISPLAY", saved_.c_str(), 1);
  else unsetenv("DISPLAY");
}

bool stillRunning(pid_t pid) {
  int status = 0;
  return pid > 0 && waitpid(pid, &status, WNOHANG) != pid;
}

int stopProgram(pid_t& pid, double seconds) {
  if (pid <= 0) return 0;
  kill(pid, SIGTERM);
  const int code = waitFor(pid, seconds);
  pid = -1;
  return code;
}

// The exit status, or -1 when the process is still running at the deadline (then killed).
int waitFor(pid_t pid, double seconds) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(static_cast<long>(seconds * 1000));
  int status = 0;
  while (std::chrono::steady_clock::now() < deadline) {
    if (waitpid(pid, &status, WNOHANG) == pid) return WIFEXITED(status) ? WEXITSTATUS(status) : 128;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  kill(pid, SIGKILL);
  waitpid(pid, &status, 0);
  return -1;
}

std::string slurp(const std::string& file) {
  std::ifstream in(file);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

HangWatch::HangWatch(double seconds) {
  const ::testing::TestInfo* info = ::testing::UnitTest::GetInstance()->current_test_info();
  std::string name = info ? std::string(info->test_suite_name()) + "." + info->name() : "a test";
  thread_ = std::thread([this, seconds, name = std::move(name)] {
    std::unique_lock lock(mutex_);
    if (done_.wait_for(lock, std::chrono::duration<double>(seconds), [this] { return stop_; })) return;
    std::cerr << name << " still runs after " << seconds << " s; the stacks follow and the test aborts" << std::endl;
    if (access("/usr/bin/gdb", X_OK) == 0) {
      prctl(PR_SET_PTRACER, PR_SET_PTRACER_ANY, 0, 0, 0);  // Yama lets only an ancestor attach otherwise
      const std::string file = "/tmp/ovrak-hang-" + std::to_string(getpid()) + ".txt";
      const pid_t gdb = spawn({"/usr/bin/gdb", "-batch", "-nx", "-p", std::to_string(getpid()), "-ex",
                               "thread apply all bt"},
                              {"PATH=/usr/bin:/bin"}, file);
      if (gdb > 0) waitFor(gdb, 60);
      std::cerr << slurp(file) << std::endl;
      std::remove(file.c_str());
    }
    std::abort();
  });
}

HangWatch::~HangWatch() {
  {
    std::lock_guard lock(mutex_);
    stop_ = true;
  }
  done_.notify_all();
  thread_.join();
}

}  // namespace ovrak::test
