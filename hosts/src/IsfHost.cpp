#include "ovrak/hosts/IsfHost.h"

#include <GL/glew.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <iostream>

#include "ovrak/engine/AudioTextures.h"
#include "ovrak/engine/ImageTextures.h"
#include "ovrak/isf/CompileLog.h"
#include "ovrak/isf/Document.h"

namespace ovrak::hosts {
namespace {

constexpr const char* kIsfNoCompiler = "no shader compiler context";
constexpr std::array<const char*, 6> kIsfStandardNames = {"PASSINDEX", "RENDERSIZE", "TIME",
                                                       "TIMEDELTA", "DATE",       "FRAMEINDEX"};
enum IsfStandardUniform { kIsfPassIndex = 0, kIsfRenderSize, kIsfTime, kIsfTimeDelta, kIsfDate, kIsfFrameIndex };

std::string isfVertexNameOf(const IsfInfo& record) {
  if (record.vertexPath.empty()) return record.stem + ".vs";
  const std::size_t cut = record.vertexPath.find_last_of("/\\");
  return cut == std::string::npos ? record.vertexPath : record.vertexPath.substr(cut + 1);
}

void deleteIsfFramebuffer(unsigned& name) {
  if (name) glDeleteFramebuffers(1, &name);
  name = 0;
}

void deleteIsfTexture(unsigned& name) {
  if (name) glDeleteTextures(1, &name);
  name = 0;
}

}  // namespace

IsfHost::IsfHost(engine::IsfCompiler* compiler, engine::ImageTextures* images, engine::AudioTextures* audio)
    : compiler_(compiler), images_(images), audio_(audio) {}

IsfHost::~IsfHost() {
  if (compiler_) compiler_->cancel(ticket_);
  ticket_ = 0;
  unload();
}

bool IsfHost::isEffect() const { return shader_ && shader_->document && shader_->document->isFilter; }

bool IsfHost::adopt(std::shared_ptr<const IsfInfo> record) {
  if (!record) return false;
  shader_ = std::move(record);
  displayName_ = shader_->stem;
  identifier_ = "isf:" + shader_->fileName;
  if (shader_->document) {
    parameters_ = isf::buildParameters(*shader_->document);
    state_ = std::make_unique<isf::ParamState>(*shader_->document);
  } else {
    parameters_.clear();
    state_.reset();
  }
  return true;
}

std::string IsfHost::validate(const IsfInfo& record) {
  if (!record.document) return record.headerError.empty() ? record.fileName + ": the header did not parse" : record.headerError;
  auto sizes = isf::compileBufferSizes(*record.document);
  if (auto* error = std::get_if<isf::ParseError>(&sizes)) return isf::formatError(record.fileName, *error);
  pendingBufferSizes_ = std::move(std::get<std::vector<isf::BufferSize>>(sizes));
  return {};
}

bool IsfHost::requestCompile(std::shared_ptr<const IsfInfo> record) {
  const isf::Document& doc = *record->document;
  pendingShader_ = record;
  pendingBindings_ = isf::textureBindings(doc);
  pendingSources_ = isf::buildFragmentSource(doc, pendingBindings_);
  auto bufferFloat = [&](const std::string& name) {
    for (const isf::Pass& b : doc.buffers)
      if (b.target == name) return b.floatTarget;
    return false;
  };
  engine::IsfCompileJob job;
  job.identity = record->fileName;
  job.secondIdentity = record->fileName;
  job.vertexName = isfVertexNameOf(*record);
  job.vertexSource = pendingSources_.vertexSource;
  job.fragmentSource = pendingSources_.fragmentSource;
  job.workbench = workbench;
  job.noResult = silent;
  for (std::size_t p = 0; p < doc.passes.size(); ++p) {
    const isf::Pass& pass = doc.passes[p];
    if (!pass.target.empty()) job.passFormats.push_back(bufferFloat(pass.target) ? GL_RGBA32F : GL_RGBA8);
    else if (p + 1 == doc.passes.size()) job.passFormats.push_back(GL_RGBA8);
  }
  for (const isf::TextureBinding& b : pendingBindings_) {
    std::int32_t format = GL_RGBA8;
    if (b.kind == isf::AudioBinding || b.kind == isf::AudioFFTBinding) format = GL_R32F;
    else if (b.kind == isf::Buffer && doc.buffers[std::size_t(b.index)].floatTarget) format = GL_RGBA32F;
    job.samplerFormats.emplace_back(b.name, format);
  }
  ticket_ = compiler_->request(std::move(job));
  ready_ = false;
  return true;
}

void IsfHost::loadFailed(const std::string& text, bool report) {
  failed_ = true;
  error_ = text;
  if (report && !silent && compiler_ && shader_)
    compiler_->postResult(engine::IsfCompileResult::of(shader_->fileName, text, false, workbench));
}

void IsfHost::reloadFailed(const std::string& text, bool report) {
  if (report && !silent && compiler_ && pendingShader_)
    compiler_->postResult(engine::IsfCompileResult::of(pendingShader_->fileName, text, false, workbench));
  failed_ = true;
  error_ = text;
  pendingShader_.reset();
  pendingSources_ = {};
  pendingBindings_.clear();
  pendingBufferSizes_.reset();
  std::string line = text;
  while (!line.empty() && line.back() == '\n') line.pop_back();
  std::replace(line.begin(), line.end(), '\n', ' ');
  std::cerr << "IsfHost: reload failed, keeping the last good program \xE2\x80\x94 " << line << std::endl;
}

bool IsfHost::load(int width, int height) {
  width_ = std::max(1, width);
  height_ = std::max(1, height);
  failed_ = false;
  error_.clear();
  if (!shader_) {
    error_ = "no shader";
    failed_ = true;
    return false;
  }
  if (!compiler_ || compiler_->failed()) {
    loadFailed(kIsfNoCompiler, true);
    return false;
  }
  if (std::string text = validate(*shader_); !text.empty()) {
    loadFailed(text, true);
    return false;
  }
  return requestCompile(shader_);
}

bool IsfHost::reload(std::shared_ptr<const IsfInfo> record) {
  if (!record) return false;
  if (compiler_) compiler_->cancel(ticket_);
  ticket_ = 0;
  ready_ = false;
  failed_ = false;
  error_.clear();
  pendingShader_ = record;
  if (!compiler_ || compiler_->failed()) {
    reloadFailed(kIsfNoCompiler, true);
    return false;
  }
  if (std::string text = validate(*record); !text.empty()) {
    reloadFailed(text, true);
    return false;
  }
  return requestCompile(std::move(record));
}

bool IsfHost::pollCompile() {
  if (ticket_ == 0 || ready_) return ready_;
  if (!compiler_ || !compiler_->take(ticket_, result_)) return ready_;
  ticket_ = 0;
  if (result_.ok) {
    ready_ = true;
    return true;
  }
  if (program_) {
    reloadFailed(result_.log, false);
  } else {
    pendingShader_.reset();
    failed_ = true;
    error_ = result_.log;
  }
  return false;
}

void IsfHost::buildProgram() {
  if (!ready_ || !pendingShader_) return;
  ready_ = false;
  GLuint program = 0;
  if (!result_.binary.empty()) {
    program = glCreateProgram();
    glProgramBinary(program, result_.binaryFormat, result_.binary.data(), GLsizei(result_.binary.size()));
    GLint linked = 0;
    glGetProgramiv(program, GL_LINK_STATUS, &linked);
    if (linked != GL_TRUE) {
      glDeleteProgram(program);
      program = 0;
    }
  }
  std::string raw;
  gl::StageLogs stages;
  if (!program)
    program = gl::compileProgram(pendingSources_.vertexSource, pendingSources_.fragmentSource, raw, false, &stages);
  result_.binary.clear();
  if (!program) {
    const bool userVertex = pendingShader_->document && !pendingShader_->document->vertexSource.empty();
    std::string text = engine::formatShaderLog(raw, stages, !compiler_ || compiler_->sourceNumbersHonoured(),
                                               userVertex, pendingShader_->fileName, pendingShader_->stem + ".vs");
    if (text.empty()) text = "the engine could not link the shader";
    if (program_) {
      reloadFailed(text, true);
    } else {
      pendingShader_.reset();
      loadFailed(text, true);
    }
    return;
  }
  if (program_) {
    glDeleteProgram(program_);
    program_ = program;
    adopt(pendingShader_);
  } else {
    program_ = program;
    if (pendingShader_ != shader_) adopt(pendingShader_);
  }
  releaseImages();
  releaseTargets();
  bindings_ = std::move(pendingBindings_);
  bufferSizes_ = pendingBufferSizes_ ? std::move(pendingBufferSizes_) : std::vector<isf::BufferSize>{};
  pendingBindings_.clear();
  pendingBufferSizes_.reset();
  pendingSources_ = {};
  pendingShader_.reset();
  failed_ = false;
  error_.clear();
  if (!quadArray_) gl::makeQuad(quadArray_, quadBuffer_);
  if (!clearTexture_) clearTexture_ = gl::makeClearTexture();
  lookupUniforms();
  imageSlots_.assign(bindings_.size(), {});
  refreshImages();
  if (!ensureOutput()) {
    failed_ = true;
    error_ = "could not allocate the shader's output";
  }
}

void IsfHost::lookupUniforms() {
  for (std::size_t i = 0; i < kIsfStandardNames.size(); ++i)
    standardLocations_[i] = glGetUniformLocation(program_, kIsfStandardNames[i]);
  valueLocations_.clear();
  if (state_)
    for (const isf::UniformValue& u : state_->uniforms)
      valueLocations_.push_back(glGetUniformLocation(program_, u.name.c_str()));
  glUseProgram(program_);
  for (const isf::TextureBinding& b : bindings_) {
    const GLint location = glGetUniformLocation(program_, b.name.c_str());
    if (location >= 0) glUniform1i(location, b.unit);
  }
  glUseProgram(0);
}

IsfHost::Target IsfHost::makeTarget(int width, int height, bool floats) {
  Target t;
  glGenTextures(1, &t.texture);
  glBindTexture(GL_TEXTURE_2D, t.texture);
  glTexImage2D(GL_TEXTURE_2D, 0, floats ? GL_RGBA32F : GL_RGBA8, width, height, 0, GL_RGBA,
               floats ? GL_FLOAT : GL_UNSIGNED_BYTE, nullptr);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
  glBindTexture(GL_TEXTURE_2D, 0);
  glGenFramebuffers(1, &t.framebuffer);
  glBindFramebuffer(GL_FRAMEBUFFER, t.framebuffer);
  glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, t.texture, 0);
  t.complete = glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
  glBindFramebuffer(GL_FRAMEBUFFER, 0);
  return t;
}

bool IsfHost::ensureOutput() {
  const int divisor = isf::renderScaleDivisor(state_ ? state_->renderScale : 0);
  const int reducedW = (width_ + divisor - 1) / divisor, reducedH = (height_ + divisor - 1) / divisor;
  if (outputTexture_ == 0) {
    const Target t = makeTarget(width_, height_, false);
    outputFramebuffer_ = t.framebuffer;
    outputTexture_ = t.texture;
    if (!t.complete) return false;
  }
  if (divisor == scale_) {
    if (divisor == 1) {
      scaledWidth_ = width_;
      scaledHeight_ = height_;
      return true;
    }
    if (scaledTexture_) {
      scaledWidth_ = reducedW;
      scaledHeight_ = reducedH;
      return true;
    }
  }
  deleteIsfFramebuffer(scaledFramebuffer_);
  deleteIsfTexture(scaledTexture_);
  scale_ = divisor;
  if (divisor == 1) {
    scaledWidth_ = width_;
    scaledHeight_ = height_;
    return true;
  }
  const Target t = makeTarget(reducedW, reducedH, false);
  scaledFramebuffer_ = t.framebuffer;
  scaledTexture_ = t.texture;
  if (!t.complete) return false;
  scaledWidth_ = reducedW;
  scaledHeight_ = reducedH;
  return true;
}

void IsfHost::releaseBuffers() {
  for (BufferTarget& b : buffers_)
    for (int k = 0; k < 2; ++k) {
      deleteIsfFramebuffer(b.framebuffers[std::size_t(k)]);
      deleteIsfTexture(b.textures[std::size_t(k)]);
    }
  buffers_.clear();
}

void IsfHost::releaseTargets() {
  deleteIsfFramebuffer(outputFramebuffer_);
  deleteIsfTexture(outputTexture_);
  deleteIsfFramebuffer(scaledFramebuffer_);
  deleteIsfTexture(scaledTexture_);
  scale_ = 1;
  releaseBuffers();
}

bool IsfHost::ensureBuffers() {
  if (!shader_ || !shader_->document || shader_->document->buffers.empty() || !bufferSizes_) return true;
  const isf::Document& doc = *shader_->document;
  state_->sizeVariables(scaledWidth_, scaledHeight_, sizeVariables_);
  isf::evaluateBufferSizes(*bufferSizes_, sizeVariables_, evaluatedSizes_);
  if (buffers_.size() != doc.buffers.size()) {
    releaseBuffers();
    buffers_.resize(doc.buffers.size());
  }
  for (std::size_t i = 0; i < buffers_.size(); ++i) {
    BufferTarget& b = buffers_[i];
    const auto size = i < evaluatedSizes_.size() ? evaluatedSizes_[i] : std::pair<std::int32_t, std::int32_t>{1, 1};
    if (b.textures[0] != 0 && b.width == size.first && b.height == size.second) continue;
    for (int k = 0; k < 2; ++k) {
      deleteIsfFramebuffer(b.framebuffers[std::size_t(k)]);
      deleteIsfTexture(b.textures[std::size_t(k)]);
    }
    b.width = size.first;
    b.height = size.second;
    b.persistent = doc.buffers[i].persistent;
    b.floatTarget = doc.buffers[i].floatTarget;
    b.current = 0;
    for (int k = 0; k < (b.persistent ? 2 : 1); ++k) {
      const Target t = makeTarget(b.width, b.height, b.floatTarget);
      b.textures[std::size_t(k)] = t.texture;
      b.framebuffers[std::size_t(k)] = t.framebuffer;
      if (!t.complete) {
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
        return false;
      }
      glBindFramebuffer(GL_FRAMEBUFFER, t.framebuffer);
      glClearColor(0.f, 0.f, 0.f, 0.f);
      glClear(GL_COLOR_BUFFER_BIT);
    }
  }
  glBindFramebuffer(GL_FRAMEBUFFER, 0);
  return true;
}

void IsfHost::refreshImages() {
  if (!images_ || !shader_ || !shader_->document || !state_) return;
  const isf::Document& doc = *shader_->document;
  if (imageSlots_.size() != bindings_.size()) imageSlots_.resize(bindings_.size());
  std::string folder;
  bool folderKnown = false;
  for (std::size_t i = 0; i < bindings_.size(); ++i) {
    const isf::TextureBinding& b = bindings_[i];
    std::string path;
    if (b.kind == isf::ImageBinding) path = state_->imagePath(doc.inputs[std::size_t(b.index)].name);
    else if (b.kind == isf::Imported) path = doc.imported[std::size_t(b.index)].path;
    else continue;
    auto& [key, slotPath] = imageSlots_[i];
    if (path == slotPath && !(key.empty() && !path.empty())) continue;
    if (!folderKnown) {
      folder = std::filesystem::path(shader_->path).parent_path().string();
      folderKnown = true;
    }
    std::string newKey = images_->acquire(path, folder);
    if (!key.empty()) images_->release(key);
    key = std::move(newKey);
    slotPath = std::move(path);
  }
}

void IsfHost::releaseImages() {
  if (images_)
    for (auto& [key, path] : imageSlots_)
      if (!key.empty()) images_->release(key);
  imageSlots_.clear();
}

unsigned IsfHost::textureFor(const isf::TextureBinding& b, std::span<const unsigned> inputs, int written) {
  switch (b.kind) {
    case isf::InputImage:
      return !inputs.empty() && inputs[0] != 0 ? inputs[0] : clearTexture_;
    case isf::ImageBinding:
    case isf::Imported: {
      const std::size_t i = std::size_t(&b - bindings_.data());
      if (!images_ || i >= imageSlots_.size() || imageSlots_[i].first.empty()) return clearTexture_;
      const unsigned t = images_->texture(imageSlots_[i].first).texture;
      return t ? t : clearTexture_;
    }
    case isf::Buffer: {
      if (b.index < 0 || std::size_t(b.index) >= buffers_.size()) return clearTexture_;
      const BufferTarget& buffer = buffers_[std::size_t(b.index)];
      if (b.index != written || buffer.persistent) {
        const unsigned t = buffer.textures[std::size_t(buffer.current)];
        return t ? t : clearTexture_;
      }
      return clearTexture_;
    }
    case isf::AudioBinding:
    case isf::AudioFFTBinding: {
      if (!audio_) return clearTexture_;
      const auto& in = shader_->document->inputs;
      const int max = b.index >= 0 && std::size_t(b.index) < in.size() ? in[std::size_t(b.index)].audioMax : 0;
      // The waveform block holds 2048 samples; a spectrum may be resampled to any width.
      const bool fft = b.kind == isf::AudioFFTBinding;
      const int width = max > 0 ? (fft ? max : std::min(max, 2048)) : (fft ? 256 : 512);
      const unsigned t = audio_->texture(fft ? 1 : 0, width);
      return t ? t : clearTexture_;
    }
    default:
      return clearTexture_;
  }
}

bool IsfHost::render(std::span<const unsigned> inputs, unsigned& out) {
  if (!program_ || !outputTexture_ || !state_ || !shader_ || !shader_->document) return false;
  const isf::Document& doc = *shader_->document;
  if (isf::renderScaleDivisor(state_->renderScale) != scale_) {
    releaseBuffers();
    if (!ensureOutput()) return false;
  }
  const bool reset = state_->updateUniforms(float(scaledWidth_), float(scaledHeight_));
  if (!ensureBuffers()) return false;
  if (reset) {
    glClearColor(0.f, 0.f, 0.f, 0.f);
    for (BufferTarget& b : buffers_) {
      if (!b.persistent) continue;
      for (unsigned fb : b.framebuffers) {
        if (!fb) continue;
        glBindFramebuffer(GL_FRAMEBUFFER, fb);
        glClear(GL_COLOR_BUFFER_BIT);
      }
    }
  }
  refreshImages();
  if (startTime_ < 0) {
    startTime_ = time_;
    lastTime_ = 0;
  }
  const double now = std::max(0.0, time_ - startTime_);
  const double delta = frameIndex_ == 0 ? 0.0 : std::max(0.0, now - lastTime_);
  const bool scaling = scale_ > 1 && scaledFramebuffer_ != 0;

  glDisable(GL_BLEND);
  glClearColor(0.f, 0.f, 0.f, 0.f);
  glUseProgram(program_);
  if (standardLocations_[kIsfTime] != -1) glUniform1f(standardLocations_[kIsfTime], float(now));
  if (standardLocations_[kIsfTimeDelta] != -1) glUniform1f(standardLocations_[kIsfTimeDelta], float(delta));
  if (standardLocations_[kIsfFrameIndex] != -1) glUniform1i(standardLocations_[kIsfFrameIndex], GLint(frameIndex_));
  if (standardLocations_[kIsfDate] != -1) {
    const std::array<float, 4> date = isf::dateValue();
    glUniform4fv(standardLocations_[kIsfDate], 1, date.data());
  }
  for (std::size_t i = 0; i < state_->uniforms.size() && i < valueLocations_.size(); ++i) {
    const GLint location = valueLocations_[i];
    if (location == -1) continue;
    const isf::UniformValue& u = state_->uniforms[i];
    switch (u.valueType) {
      case 0: glUniform1f(location, u.floats[0]); break;
      case 1:
      case 2: glUniform1i(location, u.integer); break;
      case 3: glUniform2fv(location, 1, u.floats.data()); break;
      case 4: glUniform4fv(location, 1, u.floats.data()); break;
      default: break;
    }
  }
  glBindVertexArray(quadArray_);
  int lastBuffer = -1;
  for (std::size_t p = 0; p < doc.passes.size(); ++p) {
    const isf::Pass& pass = doc.passes[p];
    const bool last = p + 1 == doc.passes.size();
    int e = -1;
    if (!pass.target.empty())
      for (std::size_t i = 0; i < doc.buffers.size(); ++i)
        if (doc.buffers[i].target == pass.target) {
          e = int(i);
          break;
        }
    if (e < 0 && !last) continue;
    int w = scaledWidth_, h = scaledHeight_, k = 0;
    unsigned framebuffer = scaling ? scaledFramebuffer_ : outputFramebuffer_;
    const bool toBuffer = e >= 0 && std::size_t(e) < buffers_.size();
    if (toBuffer) {
      BufferTarget& b = buffers_[std::size_t(e)];
      k = b.persistent ? 1 - b.current : b.current;
      w = b.width;
      h = b.height;
      framebuffer = b.framebuffers[std::size_t(k)];
    }
    if (framebuffer == 0) {
      if (last) break;
      continue;
    }
    glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
    glViewport(0, 0, w, h);
    glClear(GL_COLOR_BUFFER_BIT);
    if (standardLocations_[kIsfPassIndex] != -1) glUniform1i(standardLocations_[kIsfPassIndex], GLint(p));
    if (standardLocations_[kIsfRenderSize] != -1) glUniform2f(standardLocations_[kIsfRenderSize], float(w), float(h));
    for (const isf::TextureBinding& b : bindings_) {
      glActiveTexture(GLenum(GL_TEXTURE0 + b.unit));
      glBindTexture(GL_TEXTURE_2D, textureFor(b, inputs, toBuffer ? e : -1));
    }
    glDrawArrays(GL_TRIANGLES, 0, 6);
    if (toBuffer) buffers_[std::size_t(e)].current = k;
    if (last) lastBuffer = toBuffer ? e : -1;
  }
  glBindVertexArray(0);
  for (const isf::TextureBinding& b : bindings_) {
    glActiveTexture(GLenum(GL_TEXTURE0 + b.unit));
    glBindTexture(GL_TEXTURE_2D, 0);
  }
  glActiveTexture(GL_TEXTURE0);
  glUseProgram(0);
  if (lastBuffer >= 0) {
    const BufferTarget& b = buffers_[std::size_t(lastBuffer)];
    glBindFramebuffer(GL_READ_FRAMEBUFFER, b.framebuffers[std::size_t(b.current)]);
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, outputFramebuffer_);
    glBlitFramebuffer(0, 0, b.width, b.height, 0, 0, width_, height_, GL_COLOR_BUFFER_BIT, GL_LINEAR);
  } else if (scaling) {
    glBindFramebuffer(GL_READ_FRAMEBUFFER, scaledFramebuffer_);
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, outputFramebuffer_);
    glBlitFramebuffer(0, 0, scaledWidth_, scaledHeight_, 0, 0, width_, height_, GL_COLOR_BUFFER_BIT, GL_LINEAR);
  }
  glBindFramebuffer(GL_FRAMEBUFFER, 0);
  ++frameIndex_;
  lastTime_ = now;
  out = outputTexture_;
  return true;
}

bool IsfHost::setParameter(int index, float value) {
  if (index < 0 || std::size_t(index) >= parameters_.size()) return false;
  parameters_[std::size_t(index)].value = value;
  if (state_) state_->setValue(index, value);
  return true;
}

bool IsfHost::setText(int index, const std::string& text) {
  if (index < 0 || std::size_t(index) >= parameters_.size()) return false;
  parameters_[std::size_t(index)].text = text;
  if (state_) state_->setText(index, text);
  return true;
}

bool IsfHost::resize(int width, int height) {
  width_ = std::max(1, width);
  height_ = std::max(1, height);
  if (!program_) return true;
  releaseTargets();
  return ensureOutput();
}

void IsfHost::unload() {
  if (compiler_) compiler_->cancel(ticket_);
  ticket_ = 0;
  ready_ = false;
  pendingShader_.reset();
  pendingBufferSizes_.reset();
  if (program_) glDeleteProgram(program_);
  program_ = 0;
  releaseImages();
  releaseTargets();
  if (quadArray_) glDeleteVertexArrays(1, &quadArray_);
  if (quadBuffer_) glDeleteBuffers(1, &quadBuffer_);
  quadArray_ = quadBuffer_ = 0;
  deleteIsfTexture(clearTexture_);
  frameIndex_ = 0;
  startTime_ = -1.0;
}

}  // namespace ovrak::hosts
