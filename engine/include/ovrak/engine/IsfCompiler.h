#pragma once
// The shader compiler's own thread with its own, unshared GL context:
// background compiles of changed shaders and the workbench's compiles.
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace ovrak::engine {

class GlContextWindow;

struct IsfCompileJob {
  std::string identity;
  std::string secondIdentity;
  std::string vertexName;
  std::string fragmentSource;
  std::string vertexSource;
  bool noTicket = false;  // nobody waits by ticket
  bool workbench = false;
  bool noResult = false;  // do not post the outcome
  bool programBinary = false;  // the result carries the linked program's binary
};

struct IsfCompileResult {
  std::string identity;
  std::string error;  // empty on success
  bool ok = false;
  bool workbench = false;
  // For a job that asked for it: the program binary (empty when the driver has none).
  std::vector<unsigned char> binary;
  unsigned binaryFormat = 0;
  bool programBinary = false;

  static IsfCompileResult of(std::string identity, std::string error, bool ok, bool workbench) {
    IsfCompileResult r;
    r.identity = std::move(identity);
    r.error = std::move(error);
    r.ok = ok;
    r.workbench = workbench;
    return r;
  }
};

// Thread-safe: requests and results cross under the compiler's mutex.
class IsfCompiler {
 public:
  // Starts the compile thread on the window's context; without a window (or
  // when its context cannot be made current) every job fails at once.
  explicit IsfCompiler(GlContextWindow* window);
  ~IsfCompiler();
  IsfCompiler(const IsfCompiler&) = delete;
  IsfCompiler& operator=(const IsfCompiler&) = delete;

  // Queues the job; returns its ticket (increasing from 1).
  std::uint64_t request(IsfCompileJob job);
  void postResult(IsfCompileResult result);
  std::vector<IsfCompileResult> takeResults();
  // Quits and joins the thread; later requests fail at once.
  void stop();
  bool usable() const;

 private:
  void run();
  void fail(const IsfCompileJob& job, std::uint64_t ticket, std::string message);

  GlContextWindow* window_ = nullptr;
  mutable std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<std::pair<std::uint64_t, IsfCompileJob>> jobs_;
  std::vector<IsfCompileResult> results_;
  std::vector<std::pair<std::uint64_t, std::string>> ticketErrors_;
  std::uint64_t nextTicket_ = 1;
  bool quit_ = false;
  bool started_ = false;  // the thread has reported whether its context works
  bool usable_ = false;
  std::thread thread_;
};

}  // namespace ovrak::engine

namespace ovrak {

// Compiles and links the two stages; 0 (both shaders deleted) on failure.
// The logs are appended to `log`. Needs a current context.
unsigned linkProgram(const std::string& vertexSource, const std::string& fragmentSource, std::string& log,
                     bool retrievable);

}  // namespace ovrak
