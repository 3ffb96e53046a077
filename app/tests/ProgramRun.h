#pragma once
// Starts the real `ovrak` executable with arguments and an environment, and
// collects its output and exit code. Every run is bounded: a program still
// running after the time limit is killed and reported as timed out.
#include <sys/types.h>

#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace ovrak::test {

struct ProgramRun {
  int exitCode = -1;  // -1 when it did not exit normally
  bool timedOut = false;
  std::string out;
  std::string err;
};

// The built `ovrak` executable (its path lives in one unit, so that the other
// test units do not depend on where the build tree is).
const char* ovrakExecutable();

// `env` entries are "NAME=value"; the program sees only these.
ProgramRun runProgram(const std::vector<std::string>& args, const std::vector<std::string>& env,
                      double limitSeconds = 20.0);

// Starts the program with stdout and stderr into `outFile`; -1 when it cannot start.
pid_t spawn(const std::vector<std::string>& args, const std::vector<std::string>& env, const std::string& outFile);
// A display server of the test's own. Xvfb picks a free display number itself
// and writes it back, so tests running side by side never share one. It does
// not reset when its last client leaves, so a test may close its connection
// and open the next one at once.
struct OwnXvfb {
  pid_t pid = -1;
  std::string display;  // ":N"; empty when the server did not start
};
OwnXvfb startXvfb(const std::string& logFile, double limitSeconds = 10.0);
// An own server as this process's DISPLAY while the holder lives, for tests
// whose windows must not meet those of tests running beside them. When it
// goes, the server ends and the DISPLAY before comes back.
class OwnDisplay {
 public:
  explicit OwnDisplay(const std::string& logFile);
  ~OwnDisplay();
  OwnDisplay(const OwnDisplay&) = delete;
  OwnDisplay& operator=(const OwnDisplay&) = delete;
  const OwnXvfb server;  // pid -1 when it did not start (DISPLAY is then left alone)

 private:
  bool hadDisplay_ = false;
  std::string saved_;
};
// True while a spawned program runs (false for no pid).
bool stillRunning(pid_t pid);
// Asks a spawned program to quit (SIGTERM) and waits: its exit status, -1 when
// it was still running at the deadline (then killed), 0 when none ran. Clears `pid`.
int stopProgram(pid_t& pid, double seconds);
// The exit status, or -1 when the process is still running at the deadline (then killed).
int waitFor(pid_t pid, double seconds);
// The whole text of a file ("" when unreadable).
std::string slurp(const std::string& file);

// Ends a test that runs past `seconds` (well under the test runner's own
// limit): prints the test's name and, where gdb is installed, every thread's
// stack, then aborts. A hang on a loaded CI machine then says where it hung.
class HangWatch {
 public:
  explicit HangWatch(double seconds);
  ~HangWatch();
  HangWatch(const HangWatch&) = delete;
  HangWatch& operator=(const HangWatch&) = delete;

 private:
  std::mutex mutex_;
  std::condition_variable done_;
  bool stop_ = false;
  std::thread thread_;
};

}  // namespace ovrak::test
