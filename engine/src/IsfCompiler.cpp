#include "ovrak/engine/IsfCompiler.h"

#include <GL/glew.h>
#include <pthread.h>

#include <utility>

#include "GlLoader.h"
#include "ovrak/engine/EngineLinks.h"

namespace ovrak {
namespace {

GLuint compileStage(GLenum stage, const std::string& source, std::string& log) {
  GLuint shader = glCreateShader(stage);
  const char* text = source.c_str();
  glShaderSource(shader, 1, &text, nullptr);
  glCompileShader(shader);
  GLint ok = 0;
  glGetShaderiv(shader, GL_COMPILE_STATUS, &ok);
  GLint length = 0;
  glGetShaderiv(shader, GL_INFO_LOG_LENGTH, &length);
  if (length > 1) {
    std::string text(std::size_t(length), '\0');
    glGetShaderInfoLog(shader, length, nullptr, text.data());
    text.resize(std::size_t(length - 1));
    log += text;
  }
  if (!ok) {
    glDeleteShader(shader);
    return 0;
  }
  return shader;
}

}  // namespace

unsigned linkProgram(const std::string& vertexSource, const std::string& fragmentSource, std::string& log,
                     bool retrievable) {
  GLuint vs = compileStage(GL_VERTEX_SHADER, vertexSource, log);
  GLuint fs = compileStage(GL_FRAGMENT_SHADER, fragmentSource, log);
  if (vs == 0 || fs == 0) {
    if (vs) glDeleteShader(vs);
    if (fs) glDeleteShader(fs);
    return 0;
  }
  GLuint program = glCreateProgram();
  if (retrievable) glProgramParameteri(program, GL_PROGRAM_BINARY_RETRIEVABLE_HINT, GL_TRUE);
  glAttachShader(program, vs);
  glAttachShader(program, fs);
  glLinkProgram(program);
  glDetachShader(program, vs);
  glDetachShader(program, fs);
  glDeleteShader(vs);
  glDeleteShader(fs);
  GLint linked = 0;
  glGetProgramiv(program, GL_LINK_STATUS, &linked);
  GLint length = 0;
  glGetProgramiv(program, GL_INFO_LOG_LENGTH, &length);
  if (length > 1) {
    std::string text(std::size_t(length), '\0');
    glGetProgramInfoLog(program, length, nullptr, text.data());
    text.resize(std::size_t(length - 1));
    log += text;
  }
  if (!linked) {
    glDeleteProgram(program);
    return 0;
  }
  return program;
}

}  // namespace ovrak

namespace ovrak::engine {
namespace {
constexpr const char* kNoContext = "no shader compiler context";
}  // namespace

IsfCompiler::IsfCompiler(GlContextWindow* window) : window_(window) {
  if (window_ == nullptr) {
    started_ = true;
    return;
  }
  thread_ = std::thread([this] { run(); });
  // Requests made right after construction must know whether the context works.
  std::unique_lock<std::mutex> lock(mutex_);
  wake_.wait(lock, [this] { return started_; });
}

IsfCompiler::~IsfCompiler() { stop(); }

bool IsfCompiler::usable() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return usable_ && !quit_;
}

void IsfCompiler::fail(const IsfCompileJob& job, std::uint64_t ticket, std::string message) {
  if (!job.noTicket) ticketErrors_.emplace_back(ticket, message);
  if (job.noResult) return;
  IsfCompileResult failed = IsfCompileResult::of(job.identity, std::move(message), false, job.workbench);
  failed.programBinary = job.programBinary;
  results_.push_back(std::move(failed));
}

std::uint64_t IsfCompiler::request(IsfCompileJob job) {
  std::lock_guard<std::mutex> lock(mutex_);
  const std::uint64_t ticket = nextTicket_++;
  if (!usable_ || quit_) {
    fail(job, ticket, kNoContext);
    return ticket;
  }
  jobs_.emplace_back(ticket, std::move(job));
  wake_.notify_all();
  return ticket;
}

void IsfCompiler::postResult(IsfCompileResult result) {
  std::lock_guard<std::mutex> lock(mutex_);
  results_.push_back(std::move(result));
}

std::vector<IsfCompileResult> IsfCompiler::takeResults() {
  std::vector<IsfCompileResult> out;
  std::lock_guard<std::mutex> lock(mutex_);
  out.swap(results_);
  return out;
}

void IsfCompiler::stop() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    quit_ = true;
    wake_.notify_all();
  }
  if (thread_.joinable()) thread_.join();
}

void IsfCompiler::run() {
  pthread_setname_np(pthread_self(), "ovrak-compile");
  std::string why;
  const bool ok = window_->makeCurrent() && loadGlFunctions(why);
  std::unique_lock<std::mutex> lock(mutex_);
  usable_ = ok;
  started_ = true;
  wake_.notify_all();
  if (!ok) {
    lock.unlock();
    window_->release();
    return;
  }
  for (;;) {
    wake_.wait(lock, [this] { return quit_ || !jobs_.empty(); });
    if (quit_) break;
    auto [ticket, job] = std::move(jobs_.front());
    jobs_.pop_front();
    lock.unlock();
    std::string log;
    const GLuint program = ovrak::linkProgram(job.vertexSource, job.fragmentSource, log, true);
    IsfCompileResult done = IsfCompileResult::of(job.identity, {}, true, job.workbench);
    done.programBinary = job.programBinary;
    if (program && job.programBinary) {
      GLint length = 0;
      glGetProgramiv(program, GL_PROGRAM_BINARY_LENGTH, &length);
      if (length > 0) {
        done.binary.resize(std::size_t(length));
        GLenum format = 0;
        glGetProgramBinary(program, length, nullptr, &format, done.binary.data());
        if (glGetError() != GL_NO_ERROR) done.binary.clear();
        done.binaryFormat = format;
      }
    }
    if (program) glDeleteProgram(program);
    lock.lock();
    if (program) {
      if (!job.noResult) results_.push_back(std::move(done));
    } else {
      fail(job, ticket, log.empty() ? std::string("compile failed") : log);
    }
  }
  // Jobs still queued at quit are dropped: nobody reads their results any more.
  jobs_.clear();
  lock.unlock();
  window_->release();
}

}  // namespace ovrak::engine
