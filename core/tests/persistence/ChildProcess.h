#pragma once
// Runs one test of this test program in a child process (its output
// discarded), so that a test can kill a real writer at any moment.
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "ovrak/persistence/Files.h"

extern char** environ;

namespace ovrak::testing {

// Starts this program with --gtest_filter=`test` and `name`=`value` added to
// the environment; 0 when it could not be started.
inline pid_t spawnTest(const std::string& test, const std::string& name, const std::string& value) {
  const std::string self = files::executablePath();
  if (self.empty()) return 0;
  std::vector<std::string> envStore;
  for (char** e = environ; *e; ++e) envStore.emplace_back(*e);
  envStore.push_back(name + "=" + value);
  std::vector<char*> envp;
  for (auto& s : envStore) envp.push_back(s.data());
  envp.push_back(nullptr);
  std::string filter = "--gtest_filter=" + test;
  char* argv[] = {const_cast<char*>(self.c_str()), filter.data(), nullptr};
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  pid_t pid = 0;
  const int rc = posix_spawn(&pid, self.c_str(), &actions, nullptr, argv, envp.data());
  posix_spawn_file_actions_destroy(&actions);
  return rc == 0 ? pid : 0;
}

// Waits (at most ten seconds) until something is at `path`.
inline bool waitForPath(const std::string& path) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (!files::exists(path)) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::microseconds(200));
  }
  return true;
}

// SIGKILL, then reaps the child; true when it died of the signal.
inline bool killAndReap(pid_t pid) {
  if (::kill(pid, SIGKILL) != 0) return false;
  int status = 0;
  if (::waitpid(pid, &status, 0) != pid) return false;
  return WIFSIGNALED(status);
}

}  // namespace ovrak::testing
