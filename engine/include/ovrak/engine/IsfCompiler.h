#pragma once
// The shader compiler's own thread with its own, unshared GL context:
// background compiles of changed shaders and the shader hosts' compiles.
// Only plain data crosses back: success, the formatted log, the program
// binary with its format, and the time taken.
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "ovrak/WakeSignal.h"

namespace ovrak::engine {

class GlContextWindow;

// A compile request (no GL objects).
struct IsfCompileJob {
  std::string identity;        // name carried into the report
  std::string secondIdentity;  // name shown for source string 1 in log lines
  std::string vertexName;      // name shown for the other source strings
  std::string fragmentSource;
  std::string vertexSource;
  bool noTicket = false;  // keep no result for the ticket (report only)
  bool workbench = false;
  bool noResult = false;  // push no report
  bool programBinary = false;  // the report carries the linked program's binary
  // GL internal formats the passes draw into, in pass order (may be empty).
  std::vector<std::int32_t> passFormats;
  // Each sampler with the internal format of the texture it will read.
  std::vector<std::pair<std::string, std::int32_t>> samplerFormats;
};

// The report of one finished compile (drained by the engine every frame).
struct IsfCompileResult {
  std::string identity;
  std::string error;  // the formatted log; empty on a clean success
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

// What a ticket's owner takes.
struct IsfCompileOutcome {
  std::int32_t ok = 0;
  std::string log;
  std::uint32_t binaryFormat = 0;
  std::vector<std::uint8_t> binary;  // empty: compile the proven sources
  float compileMs = 0.f;
};

// Thread-safe: requests and results cross under the compiler's mutex; no
// public operation waits for a compile.
class IsfCompiler {
 public:
  // Starts the compile thread on the window's context; without a window the
  // compiler is failed from the start and every job fails at once.
  explicit IsfCompiler(GlContextWindow* window);
  ~IsfCompiler();
  IsfCompiler(const IsfCompiler&) = delete;
  IsfCompiler& operator=(const IsfCompiler&) = delete;

  // Queues the job; returns its ticket (increasing from 1).
  std::uint64_t request(IsfCompileJob job);
  // True when that ticket's outcome was ready; it is moved out and forgotten.
  bool take(std::uint64_t ticket, IsfCompileOutcome& out);
  // Forgets a queued job, a stored outcome or the outcome of a running compile.
  void cancel(std::uint64_t ticket);
  void postResult(IsfCompileResult result);
  std::vector<IsfCompileResult> takeResults();
  // Quits and joins the thread; later requests fail at once.
  void stop();
  bool usable() const;
  bool failed() const { return failed_.load(); }
  // False when the driver names source string 0 for every line (Mesa does).
  bool sourceNumbersHonoured() const { return sourceNumbers_.load(); }
  int binaryFormatCount() const { return binaryFormatCount_.load(); }
  // Raised after each finished job (any thread); set before the first request.
  WakeSignal* onDone = nullptr;

 private:
  struct FormatTarget {
    unsigned framebuffer = 0, texture = 0, sample = 0;
  };
  using Queue = std::deque<std::pair<std::uint64_t, IsfCompileJob>>;

  void run();
  void answerFailed(const IsfCompileJob& job, std::uint64_t ticket);
  IsfCompileOutcome compile(const IsfCompileJob& job);
  const FormatTarget& formatTarget(std::int32_t format);
  void releaseGl();

  GlContextWindow* window_ = nullptr;
  std::atomic<bool> failed_{false};
  std::atomic<int> binaryFormatCount_{0};
  std::atomic<bool> sourceNumbers_{true};
  mutable std::mutex mutex_;
  std::condition_variable wake_;
  Queue jobs_;        // normal requests
  Queue background_;  // requests keeping no result or giving no report
  std::map<std::uint64_t, IsfCompileOutcome> outcomes_;
  std::set<std::uint64_t> cancelled_;
  std::uint64_t busyTicket_ = 0;
  std::vector<IsfCompileResult> results_;
  std::uint64_t nextTicket_ = 1;
  bool quit_ = false;
  bool started_ = false;  // the thread has reported whether its context works
  std::thread thread_;
  // Compile thread only.
  unsigned quadArray_ = 0, quadBuffer_ = 0;
  std::map<std::int32_t, FormatTarget> targets_;
};

}  // namespace ovrak::engine

namespace ovrak {

// Compiles and links the two stages; 0 (both shaders deleted) on failure.
// The logs are appended to `log`. Needs a current context.
unsigned linkProgram(const std::string& vertexSource, const std::string& fragmentSource, std::string& log,
                     bool retrievable);

}  // namespace ovrak

namespace ovrak::gl {

// Where the fragment shader's and the link's logs begin in a compile log.
struct StageLogs {
  std::size_t fragmentStart = 0;
  std::size_t linkStart = 0;
};

// The shader's name (also when it failed); its log is appended.
unsigned compileShader(unsigned type, const std::string& source, std::string& log, bool& ok);
std::string shaderLog(unsigned shader);
std::string programLog(unsigned program);
// Empties `log`, then compiles vertex and fragment and links; 0 on failure.
unsigned compileProgram(const std::string& vertexSource, const std::string& fragmentSource, std::string& log,
                        bool retrievable, StageLogs* stages = nullptr);
// True when the current context's compiler names the source string of a
// "#line" directive in its messages.
bool honoursSourceNumbers();
// Six vertices (x, y, u, v) of a full-screen quad: attribute 0 position, 1 uv.
void makeQuad(unsigned& vertexArray, unsigned& buffer);
// 1x1 RGBA8 transparent black, linear, clamp to edge.
unsigned makeClearTexture();
// A width x height RGBA8 texture (linear, clamp to edge) with a framebuffer on
// it; false when the framebuffer is incomplete (the caller deletes both then).
bool makeColorTarget(unsigned& framebuffer, unsigned& texture, int width, int height);

}  // namespace ovrak::gl

namespace ovrak::engine {

// The raw log of a wrapped ISF compile as the user reads it: file names and
// lines, also on drivers that do not report source-string numbers.
std::string formatShaderLog(const std::string& raw, const gl::StageLogs& stages, bool sourceNumbers,
                            bool userVertex, const std::string& fragmentName, const std::string& vertexName);

}  // namespace ovrak::engine
