#include "ovrak/engine/IsfCompiler.h"

#include <GL/glew.h>
#include <pthread.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <utility>

#include "GlLoader.h"
#include "ovrak/engine/EngineLinks.h"
#include "ovrak/isf/CompileLog.h"

namespace ovrak::gl {

std::string shaderLog(unsigned shader) {
  GLint length = 0;
  glGetShaderiv(shader, GL_INFO_LOG_LENGTH, &length);
  if (length <= 1) return {};
  std::string text(std::size_t(length), '\0');
  glGetShaderInfoLog(shader, length, nullptr, text.data());
  text.resize(text.find('\0') == std::string::npos ? text.size() : text.find('\0'));
  return text;
}

std::string programLog(unsigned program) {
  GLint length = 0;
  glGetProgramiv(program, GL_INFO_LOG_LENGTH, &length);
  if (length <= 1) return {};
  std::string text(std::size_t(length), '\0');
  glGetProgramInfoLog(program, length, nullptr, text.data());
  text.resize(text.find('\0') == std::string::npos ? text.size() : text.find('\0'));
  return text;
}

unsigned compileShader(unsigned type, const std::string& source, std::string& log, bool& ok) {
  const GLuint shader = glCreateShader(type);
  const char* text = source.c_str();
  glShaderSource(shader, 1, &text, nullptr);
  glCompileShader(shader);
  GLint status = 0;
  glGetShaderiv(shader, GL_COMPILE_STATUS, &status);
  log += shaderLog(shader);
  ok = status == GL_TRUE;
  return shader;
}

unsigned compileProgram(const std::string& vertexSource, const std::string& fragmentSource, std::string& log,
                        bool retrievable, StageLogs* stages) {
  log.clear();
  bool vsOk = false, fsOk = false;
  const GLuint vs = compileShader(GL_VERTEX_SHADER, vertexSource, log, vsOk);
  if (stages) stages->fragmentStart = log.size();
  const GLuint fs = compileShader(GL_FRAGMENT_SHADER, fragmentSource, log, fsOk);
  if (stages) stages->linkStart = log.size();
  if (!vsOk || !fsOk) {
    glDeleteShader(vs);
    glDeleteShader(fs);
    return 0;
  }
  const GLuint program = glCreateProgram();
  if (retrievable) glProgramParameteri(program, GL_PROGRAM_BINARY_RETRIEVABLE_HINT, GL_TRUE);
  glAttachShader(program, vs);
  glAttachShader(program, fs);
  glLinkProgram(program);
  glDetachShader(program, vs);
  glDetachShader(program, fs);
  glDeleteShader(vs);
  glDeleteShader(fs);
  log += programLog(program);
  GLint linked = 0;
  glGetProgramiv(program, GL_LINK_STATUS, &linked);
  if (linked != GL_TRUE) {
    glDeleteProgram(program);
    return 0;
  }
  return program;
}

bool honoursSourceNumbers() {
  std::string log;
  bool ok = false;
  const unsigned shader =
      compileShader(GL_FRAGMENT_SHADER, "#version 410 core\n#line 1 7\nvoid main() { undeclared_name; }\n", log, ok);
  glDeleteShader(shader);
  return log.find("7:1") != std::string::npos || log.find("7(1)") != std::string::npos;
}

void makeQuad(unsigned& vertexArray, unsigned& buffer) {
  static constexpr float kQuad[] = {-1, 1, 0, 1, -1, -1, 0, 0, 1, -1, 1, 0, -1, 1, 0, 1, 1, -1, 1, 0, 1, 1, 1, 1};
  glGenVertexArrays(1, &vertexArray);
  glGenBuffers(1, &buffer);
  glBindVertexArray(vertexArray);
  glBindBuffer(GL_ARRAY_BUFFER, buffer);
  glBufferData(GL_ARRAY_BUFFER, sizeof(kQuad), kQuad, GL_STATIC_DRAW);
  glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, 16, nullptr);
  glVertexAttribPointer(1, 2, GL_FLOAT, GL_FALSE, 16, reinterpret_cast<const void*>(8));
  glEnableVertexAttribArray(0);
  glEnableVertexAttribArray(1);
  glBindVertexArray(0);
  glBindBuffer(GL_ARRAY_BUFFER, 0);
}

unsigned makeClearTexture() {
  GLuint texture = 0;
  const unsigned char pixel[4] = {0, 0, 0, 0};
  glGenTextures(1, &texture);
  glBindTexture(GL_TEXTURE_2D, texture);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 1, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE, pixel);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
  glBindTexture(GL_TEXTURE_2D, 0);
  return texture;
}

bool makeColorTarget(unsigned& framebuffer, unsigned& texture, int width, int height) {
  glGenTextures(1, &texture);
  glBindTexture(GL_TEXTURE_2D, texture);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, width, height, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
  glBindTexture(GL_TEXTURE_2D, 0);
  glGenFramebuffers(1, &framebuffer);
  glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
  glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, texture, 0);
  const bool complete = glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
  glBindFramebuffer(GL_FRAMEBUFFER, 0);
  return complete;
}

}  // namespace ovrak::gl

namespace ovrak::engine {

std::string formatShaderLog(const std::string& raw, const gl::StageLogs& stages, bool sourceNumbers,
                            bool userVertex, const std::string& fragmentName, const std::string& vertexName) {
  if (sourceNumbers) return isf::formatCompileLog(raw, fragmentName, vertexName);
  const std::size_t fragmentStart = std::min(stages.fragmentStart, raw.size());
  const std::size_t linkStart = std::clamp(stages.linkStart, fragmentStart, raw.size());
  std::vector<isf::LogEntry> entries = isf::parseCompileLog(std::string_view(raw).substr(0, fragmentStart));
  if (userVertex) isf::attributeToSource(entries, 2);
  std::vector<isf::LogEntry> fragment =
      isf::parseCompileLog(std::string_view(raw).substr(fragmentStart, linkStart - fragmentStart));
  isf::attributeToSource(fragment, 1);
  entries.insert(entries.end(), fragment.begin(), fragment.end());
  std::vector<isf::LogEntry> link = isf::parseCompileLog(std::string_view(raw).substr(linkStart));
  entries.insert(entries.end(), link.begin(), link.end());
  return isf::formatCompileEntries(entries, fragmentName, vertexName);
}

}  // namespace ovrak::engine

namespace ovrak {

unsigned linkProgram(const std::string& vertexSource, const std::string& fragmentSource, std::string& log,
                     bool retrievable) {
  std::string own;
  const unsigned program = gl::compileProgram(vertexSource, fragmentSource, own, retrievable);
  log += own;
  return program;
}

}  // namespace ovrak

namespace ovrak::engine {
namespace {

constexpr const char* kNoContext = "no shader compiler context";

unsigned makeFormatTexture(std::int32_t format, int size, bool zeroed) {
  const bool red = format == GL_R32F;
  const bool floats = format == GL_R32F || format == GL_RGBA32F;
  const std::vector<float> zeros(zeroed ? std::size_t(size * size * 4) : 0, 0.f);
  GLuint texture = 0;
  glGenTextures(1, &texture);
  glBindTexture(GL_TEXTURE_2D, texture);
  glTexImage2D(GL_TEXTURE_2D, 0, format, size, size, 0, red ? GL_RED : GL_RGBA, floats ? GL_FLOAT : GL_UNSIGNED_BYTE,
               zeroed ? zeros.data() : nullptr);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
  glBindTexture(GL_TEXTURE_2D, 0);
  return texture;
}

bool eraseTicket(std::deque<std::pair<std::uint64_t, IsfCompileJob>>& queue, std::uint64_t ticket) {
  auto it = std::find_if(queue.begin(), queue.end(), [&](const auto& q) { return q.first == ticket; });
  if (it == queue.end()) return false;
  queue.erase(it);
  return true;
}

}  // namespace

IsfCompiler::IsfCompiler(GlContextWindow* window) : window_(window) {
  if (window_ == nullptr) {
    failed_ = true;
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
  return !failed_ && !quit_;
}

void IsfCompiler::answerFailed(const IsfCompileJob& job, std::uint64_t ticket) {
  if (!job.noTicket) {
    IsfCompileOutcome outcome;
    outcome.log = kNoContext;
    outcomes_[ticket] = std::move(outcome);
  }
  if (job.noResult) return;
  IsfCompileResult failed = IsfCompileResult::of(job.identity, kNoContext, false, job.workbench);
  failed.programBinary = job.programBinary;
  results_.push_back(std::move(failed));
}

std::uint64_t IsfCompiler::request(IsfCompileJob job) {
  std::lock_guard<std::mutex> lock(mutex_);
  const std::uint64_t ticket = nextTicket_++;
  if (failed_ || quit_) {
    answerFailed(job, ticket);
    return ticket;
  }
  (job.noTicket || job.noResult ? background_ : jobs_).emplace_back(ticket, std::move(job));
  wake_.notify_all();
  return ticket;
}

bool IsfCompiler::take(std::uint64_t ticket, IsfCompileOutcome& out) {
  std::lock_guard<std::mutex> lock(mutex_);
  auto it = outcomes_.find(ticket);
  if (it == outcomes_.end()) return false;
  out = std::move(it->second);
  outcomes_.erase(it);
  return true;
}

void IsfCompiler::cancel(std::uint64_t ticket) {
  if (ticket == 0) return;
  std::lock_guard<std::mutex> lock(mutex_);
  if (outcomes_.erase(ticket)) return;
  if (eraseTicket(jobs_, ticket) || eraseTicket(background_, ticket)) return;
  if (ticket == busyTicket_) cancelled_.insert(ticket);
}

void IsfCompiler::postResult(IsfCompileResult result) {
  std::lock_guard<std::mutex> lock(mutex_);
  results_.push_back(std::move(result));
  if (onDone) onDone->raise();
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
  }
  wake_.notify_all();
  if (thread_.joinable() && thread_.get_id() != std::this_thread::get_id()) thread_.join();
}

const IsfCompiler::FormatTarget& IsfCompiler::formatTarget(std::int32_t format) {
  auto it = targets_.find(format);
  if (it != targets_.end()) return it->second;
  FormatTarget t;
  t.sample = makeFormatTexture(format, 1, true);
  t.texture = makeFormatTexture(format, 16, false);
  glGenFramebuffers(1, &t.framebuffer);
  glBindFramebuffer(GL_FRAMEBUFFER, t.framebuffer);
  glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, t.texture, 0);
  glBindFramebuffer(GL_FRAMEBUFFER, 0);
  return targets_.emplace(format, t).first->second;
}

void IsfCompiler::releaseGl() {
  for (auto& [format, t] : targets_) {
    glDeleteFramebuffers(1, &t.framebuffer);
    glDeleteTextures(1, &t.texture);
    glDeleteTextures(1, &t.sample);
  }
  targets_.clear();
  if (quadArray_) glDeleteVertexArrays(1, &quadArray_);
  if (quadBuffer_) glDeleteBuffers(1, &quadBuffer_);
  quadArray_ = quadBuffer_ = 0;
}

IsfCompileOutcome IsfCompiler::compile(const IsfCompileJob& job) {
  const auto start = std::chrono::steady_clock::now();
  IsfCompileOutcome out;
  std::string raw;
  const int formats = binaryFormatCount_.load();
  gl::StageLogs stages;
  const GLuint program = gl::compileProgram(job.vertexSource, job.fragmentSource, raw, formats > 0, &stages);
  out.log = formatShaderLog(raw, stages, sourceNumbers_, job.vertexSource.find("\n#line 1 2\n") != std::string::npos,
                            job.secondIdentity, job.vertexName);
  if (program) {
    out.ok = 1;
    std::vector<std::int32_t> draws = job.passFormats;
    if (draws.empty()) draws.push_back(GL_RGBA8);
    glDisable(GL_BLEND);
    glUseProgram(program);
    // A test draw with every sampler bound to its real format lets the
    // driver finish the program variant the engine will use.
    int units = 0;
    if (job.samplerFormats.empty()) {
      GLint count = 0;
      glGetProgramiv(program, GL_ACTIVE_UNIFORMS, &count);
      for (GLint i = 0; i < count; ++i) {
        char name[256];
        GLint size = 0;
        GLenum type = 0;
        glGetActiveUniform(program, GLuint(i), sizeof(name), nullptr, &size, &type, name);
        if (type != GL_SAMPLER_2D) continue;
        glActiveTexture(GLenum(GL_TEXTURE0 + units));
        glBindTexture(GL_TEXTURE_2D, formatTarget(GL_RGBA8).sample);
        glUniform1i(glGetUniformLocation(program, name), units);
        ++units;
      }
    } else {
      for (const auto& [name, format] : job.samplerFormats) {
        const GLint location = glGetUniformLocation(program, name.c_str());
        if (location < 0) continue;
        glActiveTexture(GLenum(GL_TEXTURE0 + units));
        glBindTexture(GL_TEXTURE_2D, formatTarget(format).sample);
        glUniform1i(location, units);
        ++units;
      }
    }
    glBindVertexArray(quadArray_);
    for (std::size_t i = 0; i < draws.size(); ++i) {
      if (std::find(draws.begin(), draws.begin() + std::ptrdiff_t(i), draws[i]) != draws.begin() + std::ptrdiff_t(i))
        continue;
      glBindFramebuffer(GL_FRAMEBUFFER, formatTarget(draws[i]).framebuffer);
      glViewport(0, 0, 16, 16);
      glDrawArrays(GL_TRIANGLES, 0, 6);
    }
    glBindVertexArray(0);
    glUseProgram(0);
    for (int u = units - 1; u >= 0; --u) {
      glActiveTexture(GLenum(GL_TEXTURE0 + u));
      glBindTexture(GL_TEXTURE_2D, 0);
    }
    glActiveTexture(GL_TEXTURE0);
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    if (formats > 0) {
      GLint length = 0;
      glGetProgramiv(program, GL_PROGRAM_BINARY_LENGTH, &length);
      if (length > 0) {
        out.binary.resize(std::size_t(length));
        GLsizei written = 0;
        GLenum format = 0;
        glGetProgramBinary(program, length, &written, &format, out.binary.data());
        out.binaryFormat = format;
        out.binary.resize(std::size_t(std::max(written, 0)));
      }
    }
    glFinish();
    glDeleteProgram(program);
  } else if (out.log.empty()) {
    out.log = job.secondIdentity + ": the shader did not compile (the driver gave no log)";
  }
  out.compileMs = float(std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - start).count() / 1e6);
  return out;
}

void IsfCompiler::run() {
  pthread_setname_np(pthread_self(), "ovrak-compile");
  // Compiles are background work: on a machine short of cores the frame
  // (and the rasteriser threads of the engine's context) comes first.
  setpriority(PRIO_PROCESS, id_t(::gettid()), 10);
  std::string why;
  bool ok = window_->makeCurrent();
  if (ok && !loadGlFunctions(why)) {
    std::fprintf(stderr, "IsfCompiler: GLEW failed on the compile context: %s\n", why.c_str());
    ok = false;
  }
  if (!ok) {
    std::fprintf(stderr, "IsfCompiler: the compile context could not be made current \xE2\x80\x94 every ISF load will fail\n");
    window_->release();
    std::lock_guard<std::mutex> lock(mutex_);
    failed_ = true;
    for (Queue* q : {&jobs_, &background_})
      for (const auto& [ticket, job] : *q) answerFailed(job, ticket);
    jobs_.clear();
    background_.clear();
    started_ = true;
    wake_.notify_all();
    return;
  }
  GLint formats = 0;
  glGetIntegerv(GL_NUM_PROGRAM_BINARY_FORMATS, &formats);
  binaryFormatCount_ = formats;
  sourceNumbers_ = gl::honoursSourceNumbers();
  std::printf("IsfCompiler: up \xE2\x80\x94 %d program-binary format(s), %s\n", formats,
              formats > 0 ? "binaries cross to the engine" : "the engine recompiles a proven source");
  gl::makeQuad(quadArray_, quadBuffer_);
  formatTarget(GL_RGBA8);
  std::unique_lock<std::mutex> lock(mutex_);
  started_ = true;
  wake_.notify_all();
  for (;;) {
    wake_.wait(lock, [this] { return quit_ || !jobs_.empty() || !background_.empty(); });
    if (quit_) break;
    Queue& from = jobs_.empty() ? background_ : jobs_;
    auto [ticket, job] = std::move(from.front());
    from.pop_front();
    busyTicket_ = ticket;
    lock.unlock();
    IsfCompileOutcome outcome = compile(job);
    lock.lock();
    busyTicket_ = 0;
    if (!job.noResult) {
      IsfCompileResult done = IsfCompileResult::of(job.identity, outcome.log, outcome.ok != 0, job.workbench);
      if (job.programBinary) {
        done.programBinary = true;
        done.binary.assign(outcome.binary.begin(), outcome.binary.end());
        done.binaryFormat = outcome.binaryFormat;
      }
      results_.push_back(std::move(done));
    }
    if (cancelled_.erase(ticket) == 0 && !job.noTicket) outcomes_[ticket] = std::move(outcome);
    if (onDone) onDone->raise();
  }
  // Jobs still queued at quit are never answered.
  jobs_.clear();
  background_.clear();
  lock.unlock();
  releaseGl();
  window_->release();
}

}  // namespace ovrak::engine
