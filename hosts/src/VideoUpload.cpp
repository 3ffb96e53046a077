#include "VideoUpload.h"

#include <GL/glew.h>

extern "C" {
#include <libavutil/frame.h>
}

#include <cstdlib>
#include <cstring>
#include <iostream>
#include <string>

namespace ovrak::hosts {

namespace {

const char* const kUploadVertex = R"(#version 410 core
layout(location = 0) in vec2 aPos;
layout(location = 1) in vec2 aUv;
out vec2 vUv;
void main() {
  vUv = aUv;
  gl_Position = vec4(aPos, 0.0, 1.0);
}
)";

const char* const kUploadFragment = R"(#version 410 core
in vec2 vUv;
out vec4 fragColor;
uniform sampler2D uP0;
uniform sampler2D uP1;
uniform sampler2D uP2;
uniform sampler2D uP3;
uniform int uShape;
uniform int uAlpha;
uniform mat3 uMatrix;
uniform vec3 uOffset;
uniform vec4 uFit;
uniform int uDxv;
uniform vec2 uBlockScale;
void main() {
  vec2 uv = (vUv - uFit.zw) / uFit.xy;
  if (uv.x < 0.0 || uv.x > 1.0 || uv.y < 0.0 || uv.y > 1.0) {
    fragColor = vec4(0.0);
    return;
  }
  uv.y = 1.0 - uv.y;
  if (uShape == 0) {
    vec4 c = texture(uP0, uv);
    fragColor = vec4(c.rgb, uAlpha != 0 ? c.a : 1.0);
  } else if (uShape == 3) {
    vec2 b = uv * uBlockScale;
    if (uDxv == 0) {
      fragColor = vec4(texture(uP0, b).rgb, 1.0);
    } else if (uDxv == 1) {
      vec4 c = texture(uP0, b);
      fragColor = vec4(c.a > 0.0 ? min(c.rgb / c.a, vec3(1.0)) : vec3(0.0), c.a);
    } else {
      vec2 ya = texture(uP0, b).rg;
      vec2 cc = texture(uP1, b).rg - vec2(128.0 / 255.0);
      float t = ya.x - cc.y;
      vec3 rgb = clamp(vec3(t + cc.x, ya.x + cc.y, t - cc.x), 0.0, 1.0);
      fragColor = vec4(rgb, uDxv == 3 ? ya.y : 1.0);
    }
  } else {
    float y = texture(uP0, uv).r;
    vec2 c = uShape == 2 ? texture(uP1, uv).rg : vec2(texture(uP1, uv).r, texture(uP2, uv).r);
    vec3 rgb = clamp(uMatrix * (vec3(y, c) - uOffset), 0.0, 1.0);
    fragColor = vec4(rgb, uAlpha != 0 ? texture(uP3, uv).r : 1.0);
  }
}
)";

unsigned compileUploadStage(GLenum kind, const char* source, std::string& log) {
  const GLuint shader = glCreateShader(kind);
  glShaderSource(shader, 1, &source, nullptr);
  glCompileShader(shader);
  GLint ok = 0;
  glGetShaderiv(shader, GL_COMPILE_STATUS, &ok);
  if (!ok) {
    char text[2048] = {};
    glGetShaderInfoLog(shader, sizeof text, nullptr, text);
    log += text;
    glDeleteShader(shader);
    return 0;
  }
  return shader;
}

bool blocksDirect() {
  static const bool direct = [] {
    const char* v = std::getenv("OVRAK_VIDEO_BLOCKS_DIRECT");
    return v && *v && *v != '0';
  }();
  return direct;
}

int bytesPerTexel(int internalFormat) {
  switch (internalFormat) {
    case GL_RGBA8: return 4;
    case GL_RG8: return 2;
    default: return 1;
  }
}

GLenum pixelFormatOf(int internalFormat) {
  switch (internalFormat) {
    case GL_RGBA8: return GL_RGBA;
    case GL_RG8: return GL_RG;
    default: return GL_RED;
  }
}


int internalFormatOf(const VideoFrame& frame, int plane) {
  switch (frame.layout) {
    case video::PictureLayout::Nv12: return plane == 0 ? GL_R8 : GL_RG8;
    case video::PictureLayout::Rgba: return GL_RGBA8;
    case video::PictureLayout::DxvBlocks: return frame.blockFormat[plane];
    default: return GL_R8;
  }
}

}  // namespace

bool VideoUpload::ensureProgram() {
  if (program_) return true;
  std::string log;
  const GLuint vs = compileUploadStage(GL_VERTEX_SHADER, kUploadVertex, log);
  const GLuint fs = compileUploadStage(GL_FRAGMENT_SHADER, kUploadFragment, log);
  GLuint program = 0;
  if (vs && fs) {
    program = glCreateProgram();
    glAttachShader(program, vs);
    glAttachShader(program, fs);
    glLinkProgram(program);
    GLint ok = 0;
    glGetProgramiv(program, GL_LINK_STATUS, &ok);
    if (!ok) {
      char text[2048] = {};
      glGetProgramInfoLog(program, sizeof text, nullptr, text);
      log += text;
      glDeleteProgram(program);
      program = 0;
    }
  }
  if (vs) glDeleteShader(vs);
  if (fs) glDeleteShader(fs);
  if (!program) {
    std::cerr << "VideoUpload: the convert program failed: " << log << std::endl;
    return false;
  }
  program_ = program;
  static const float quad[] = {-1, -1, 0, 0, 1, -1, 1, 0, 1, 1, 1, 1, -1, -1, 0, 0, 1, 1, 1, 1, -1, 1, 0, 1};
  glGenVertexArrays(1, &vertexArray_);
  glGenBuffers(1, &vertexBuffer_);
  glBindVertexArray(vertexArray_);
  glBindBuffer(GL_ARRAY_BUFFER, vertexBuffer_);
  glBufferData(GL_ARRAY_BUFFER, sizeof quad, quad, GL_STATIC_DRAW);
  glEnableVertexAttribArray(0);
  glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, 4 * sizeof(float), nullptr);
  glEnableVertexAttribArray(1);
  glVertexAttribPointer(1, 2, GL_FLOAT, GL_FALSE, 4 * sizeof(float), reinterpret_cast<void*>(2 * sizeof(float)));
  glBindVertexArray(0);
  glBindBuffer(GL_ARRAY_BUFFER, 0);
  uShape_ = glGetUniformLocation(program_, "uShape");
  uAlpha_ = glGetUniformLocation(program_, "uAlpha");
  uMatrix_ = glGetUniformLocation(program_, "uMatrix");
  uOffset_ = glGetUniformLocation(program_, "uOffset");
  uFit_ = glGetUniformLocation(program_, "uFit");
  uDxv_ = glGetUniformLocation(program_, "uDxv");
  uBlockScale_ = glGetUniformLocation(program_, "uBlockScale");
  const std::uint8_t zero[4] = {0, 0, 0, 0};
  glGenTextures(1, &blank_);
  glBindTexture(GL_TEXTURE_2D, blank_);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 1, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE, zero);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
  glBindTexture(GL_TEXTURE_2D, 0);
  glUseProgram(program_);
  for (int i = 0; i < 4; ++i) {
    const std::string sampler = "uP" + std::to_string(i);
    glUniform1i(glGetUniformLocation(program_, sampler.c_str()), i);
  }
  glUseProgram(0);
  return true;
}

void VideoUpload::ensureTextures(const VideoFrame& frame) {
  for (int i = 0; i < frame.planeCount; ++i) {
    const int format = internalFormatOf(frame, i);
    const int w = frame.planeWidth[i], h = frame.planeHeight[i];
    if (textures_[i] && texWidth_[i] == w && texHeight_[i] == h && texFormat_[i] == format) continue;
    if (textures_[i]) glDeleteTextures(1, &textures_[i]);
    glGenTextures(1, &textures_[i]);
    glBindTexture(GL_TEXTURE_2D, textures_[i]);
    glTexStorage2D(GL_TEXTURE_2D, 1, GLenum(format), w, h);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    texWidth_[i] = w;
    texHeight_[i] = h;
    texFormat_[i] = format;
  }
  glBindTexture(GL_TEXTURE_2D, 0);
}

void VideoUpload::beginStaging(std::size_t bytes) {
  if (!unpack_[0]) glGenBuffers(2, unpack_);
  unpackIndex_ ^= 1;
  glBindBuffer(GL_PIXEL_UNPACK_BUFFER, unpack_[unpackIndex_]);
  // New storage only when the size changes: re-specifying it every frame costs
  // a fresh allocation per frame on software drivers (17 ms at 1080p on
  // llvmpipe), and alternating two buffers already keeps the copy in flight
  // apart from the one being written.
  if (unpackSize_[unpackIndex_] == bytes) return;
  glBufferData(GL_PIXEL_UNPACK_BUFFER, GLsizeiptr(bytes), nullptr, GL_STREAM_DRAW);
  unpackSize_[unpackIndex_] = bytes;
}

void VideoUpload::settleSlot(int slot) {
  if (fence_[slot]) {
    const GLsync sync = static_cast<GLsync>(fence_[slot]);
    glClientWaitSync(sync, GL_SYNC_FLUSH_COMMANDS_BIT, GLuint64(1000000000));
    glDeleteSync(sync);
    fence_[slot] = nullptr;
  }
  if (held_[slot]) av_frame_unref(held_[slot]);
}

bool VideoUpload::uploadPinned(const VideoFrame& frame) {
  if (pinnedRefused_ || !GLEW_AMD_pinned_memory || !frame.decoded) return false;
  for (int i = 0; i < frame.planeCount; ++i) {
    const int p = bytesPerTexel(texFormat_[i]);
    if (frame.planes[i] != frame.decoded->data[i] || frame.pitch[i] % p != 0 || frame.pitch[i] < p * frame.planeWidth[i])
      return false;
  }
  // The slot read two uploads ago is free again once the driver has finished that read.
  unpackIndex_ ^= 1;
  const int slot = unpackIndex_;
  settleSlot(slot);
  if (!held_[slot]) held_[slot] = av_frame_alloc();
  if (!held_[slot] || av_frame_ref(held_[slot], frame.decoded.get()) < 0) return false;
  if (!pinned_[slot][0]) glGenBuffers(4, pinned_[slot]);
  constexpr std::uintptr_t kPage = 4096;
  std::uintptr_t offsets[4] = {};
  for (int i = 0; i < frame.planeCount; ++i) {
    // Client memory is taken in whole pages; the plane starts at an offset into them.
    const auto start = reinterpret_cast<std::uintptr_t>(frame.planes[i]);
    const std::uintptr_t first = start & ~(kPage - 1);
    const std::uintptr_t end = start + std::uintptr_t(frame.pitch[i]) * std::uintptr_t(frame.planeHeight[i]);
    const std::uintptr_t span = ((end - first) + kPage - 1) & ~(kPage - 1);
    glBindBuffer(GL_EXTERNAL_VIRTUAL_MEMORY_BUFFER_AMD, pinned_[slot][i]);
    glBufferData(GL_EXTERNAL_VIRTUAL_MEMORY_BUFFER_AMD, GLsizeiptr(span), reinterpret_cast<const void*>(first),
                 GL_STREAM_DRAW);
    offsets[i] = start - first;
  }
  glBindBuffer(GL_EXTERNAL_VIRTUAL_MEMORY_BUFFER_AMD, 0);
  if (glGetError() != GL_NO_ERROR) {
    // This driver cannot take this memory: stage every frame from now on.
    pinnedRefused_ = true;
    av_frame_unref(held_[slot]);
    return false;
  }
  int rowLength[4] = {};
  for (int i = 0; i < frame.planeCount; ++i) {
    const int p = bytesPerTexel(texFormat_[i]);
    rowLength[i] = frame.pitch[i] != p * frame.planeWidth[i] ? frame.pitch[i] / p : 0;
  }
  fillPlanes(frame, pinned_[slot], offsets, rowLength);
  fence_[slot] = glFenceSync(GL_SYNC_GPU_COMMANDS_COMPLETE, 0);
  return true;
}

void VideoUpload::fillPlanes(const VideoFrame& frame, const unsigned* buffers, const std::uintptr_t* offsets,
                             const int* rowLength) {
  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  for (int i = 0; i < frame.planeCount; ++i) {
    glBindBuffer(GL_PIXEL_UNPACK_BUFFER, buffers[i]);
    glPixelStorei(GL_UNPACK_ROW_LENGTH, rowLength[i]);
    glBindTexture(GL_TEXTURE_2D, textures_[i]);
    glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, frame.planeWidth[i], frame.planeHeight[i], pixelFormatOf(texFormat_[i]),
                    GL_UNSIGNED_BYTE, reinterpret_cast<const void*>(offsets[i]));
  }
  glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
  glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
  glBindTexture(GL_TEXTURE_2D, 0);
  glBindBuffer(GL_PIXEL_UNPACK_BUFFER, 0);
  adoptFrame(frame, -1, 1.f, 1.f);
}

bool VideoUpload::upload(const VideoFrame& frame) {
  if (frame.planeCount < 1 || frame.width < 1 || frame.height < 1 || frame.layout == video::PictureLayout::None)
    return false;
  if (frame.layout == video::PictureLayout::DxvBlocks) return uploadBlocks(frame);
  if (frame.planeCount > 4 || !ensureProgram()) return false;
  ensureTextures(frame);
  if (uploadPinned(frame)) return true;
  std::uintptr_t offsets[4] = {};
  std::size_t total = 0;
  bool whole[4] = {};
  int rowLength[4] = {};
  for (int i = 0; i < frame.planeCount; ++i) {
    const int p = bytesPerTexel(texFormat_[i]);
    const int w = frame.planeWidth[i], h = frame.planeHeight[i];
    whole[i] = frame.pitch[i] % p == 0 && frame.pitch[i] >= p * w;
    // Row length 0 for tight rows: some drivers take a slow path for any other value.
    rowLength[i] = (whole[i] && frame.pitch[i] != p * w) ? frame.pitch[i] / p : 0;
    offsets[i] = total;
    total += whole[i] ? std::size_t(frame.pitch[i]) * h : std::size_t(w) * p * h;
  }
  beginStaging(total);
  for (int i = 0; i < frame.planeCount; ++i) {
    const int p = bytesPerTexel(texFormat_[i]);
    const int w = frame.planeWidth[i], h = frame.planeHeight[i];
    if (whole[i]) {
      glBufferSubData(GL_PIXEL_UNPACK_BUFFER, GLintptr(offsets[i]), GLsizeiptr(std::size_t(frame.pitch[i]) * h),
                      frame.planes[i]);
    } else {
      const std::size_t row = std::size_t(w) * p;
      scratch_.resize(row * h);
      for (int y = 0; y < h; ++y)
        std::memcpy(scratch_.data() + row * y, frame.planes[i] + std::ptrdiff_t(frame.pitch[i]) * y, row);
      glBufferSubData(GL_PIXEL_UNPACK_BUFFER, GLintptr(offsets[i]), GLsizeiptr(scratch_.size()), scratch_.data());
    }
  }
  const unsigned buffers[4] = {unpack_[unpackIndex_], unpack_[unpackIndex_], unpack_[unpackIndex_],
                               unpack_[unpackIndex_]};
  fillPlanes(frame, buffers, offsets, rowLength);
  return true;
}

bool VideoUpload::uploadBlocks(const VideoFrame& frame) {
  if (frame.planeCount > 2 || frame.dxvKind < 0 || frame.planeWidth[0] < 1 || frame.planeHeight[0] < 1) return false;
  if (!ensureProgram()) return false;
  ensureTextures(frame);
  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
  auto planeBytes = [&](int i) { return std::size_t(frame.planeHeight[i] / 4) * std::size_t(frame.pitch[i]); };
  if (blocksDirect()) {
    for (int i = 0; i < frame.planeCount; ++i) {
      glBindTexture(GL_TEXTURE_2D, textures_[i]);
      glCompressedTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, frame.planeWidth[i], frame.planeHeight[i],
                                GLenum(frame.blockFormat[i]), GLsizei(planeBytes(i)), frame.planes[i]);
    }
  } else {
    std::size_t total = 0;
    for (int i = 0; i < frame.planeCount; ++i) total += planeBytes(i);
    beginStaging(total);
    std::size_t offset = 0;
    for (int i = 0; i < frame.planeCount; ++i) {
      glBufferSubData(GL_PIXEL_UNPACK_BUFFER, GLintptr(offset), GLsizeiptr(planeBytes(i)), frame.planes[i]);
      glBindTexture(GL_TEXTURE_2D, textures_[i]);
      glCompressedTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, frame.planeWidth[i], frame.planeHeight[i],
                                GLenum(frame.blockFormat[i]), GLsizei(planeBytes(i)),
                                reinterpret_cast<const void*>(offset));
      offset += planeBytes(i);
    }
    glBindBuffer(GL_PIXEL_UNPACK_BUFFER, 0);
  }
  glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
  glBindTexture(GL_TEXTURE_2D, 0);
  adoptFrame(frame, frame.dxvKind, float(frame.width) / float(frame.planeWidth[0]),
             float(frame.height) / float(frame.planeHeight[0]));
  return true;
}

void VideoUpload::adoptFrame(const VideoFrame& frame, int dxvKind, float blockScaleX, float blockScaleY) {
  layout_ = frame.layout;
  matrix_ = frame.matrix;
  fullRange_ = frame.fullRange;
  hasAlpha_ = frame.hasAlpha;
  width_ = frame.width;
  height_ = frame.height;
  planeCount_ = frame.planeCount;
  dxvKind_ = dxvKind;
  blockScaleX_ = blockScaleX;
  blockScaleY_ = blockScaleY;
}

void VideoUpload::draw(unsigned framebuffer, int width, int height, FitMode fit) {
  if (planeCount_ <= 0 || !program_) return;
  float sx = 1.f, sy = 1.f;
  if (fit != FitMode::Stretch && width_ >= 1 && height_ >= 1 && width >= 1 && height >= 1) {
    const float a = float(width_) / float(height_), o = float(width) / float(height);
    if ((fit == FitMode::Fit && a > o) || (fit == FitMode::Fill && a <= o)) {
      sy = o / a;
    } else {
      sx = a / o;
    }
  }
  glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
  glViewport(0, 0, width, height);
  glDisable(GL_BLEND);
  glClearColor(0, 0, 0, 0);
  glClear(GL_COLOR_BUFFER_BIT);
  glUseProgram(program_);
  const int shape = layout_ == video::PictureLayout::Rgba        ? 0
                    : layout_ == video::PictureLayout::Nv12      ? 2
                    : layout_ == video::PictureLayout::DxvBlocks ? 3
                                                                 : 1;
  glUniform1i(uShape_, shape);
  glUniform1i(uDxv_, dxvKind_);
  glUniform2f(uBlockScale_, blockScaleX_, blockScaleY_);
  glUniform1i(uAlpha_, ((shape == 1 && planeCount_ >= 4) || shape == 0) && hasAlpha_ ? 1 : 0);
  glUniform4f(uFit_, sx, sy, (1.f - sx) / 2.f, (1.f - sy) / 2.f);
  float m[9];
  float offset[3];
  if (matrix_ == video::ColorMatrix::YCgCo) {
    const float c[9] = {1, 1, 1, -1, 1, -1, 1, 0, -1};
    std::memcpy(m, c, sizeof m);
    offset[0] = 0.f;
    offset[1] = offset[2] = 128.f / 255.f;
  } else {
    const double kr = matrix_ == video::ColorMatrix::Bt601 ? 0.299 : 0.2126;
    const double kb = matrix_ == video::ColorMatrix::Bt601 ? 0.114 : 0.0722;
    const double kg = 1 - kr - kb;
    const double ls = fullRange_ ? 1.0 : 255.0 / 219.0, cs = fullRange_ ? 1.0 : 255.0 / 224.0;
    const double c[9] = {ls, ls, ls, 0, -2 * kb * (1 - kb) / kg * cs, 2 * (1 - kb) * cs,
                         2 * (1 - kr) * cs, -2 * kr * (1 - kr) / kg * cs, 0};
    for (int i = 0; i < 9; ++i) m[i] = float(c[i]);
    offset[0] = fullRange_ ? 0.f : 16.f / 255.f;
    offset[1] = offset[2] = 128.f / 255.f;
  }
  glUniformMatrix3fv(uMatrix_, 1, GL_FALSE, m);
  glUniform3fv(uOffset_, 1, offset);
  for (int i = 0; i < 4; ++i) {
    glActiveTexture(GLenum(GL_TEXTURE0 + i));
    const unsigned t = (i < planeCount_ && textures_[i]) ? textures_[i] : textures_[0] ? textures_[0] : blank_;
    glBindTexture(GL_TEXTURE_2D, t);
  }
  glBindVertexArray(vertexArray_);
  glDrawArrays(GL_TRIANGLES, 0, 6);
  glBindVertexArray(0);
  for (int i = 3; i >= 0; --i) {
    glActiveTexture(GLenum(GL_TEXTURE0 + i));
    glBindTexture(GL_TEXTURE_2D, 0);
  }
  glUseProgram(0);
  glBindFramebuffer(GL_FRAMEBUFFER, 0);
}

void VideoUpload::release() {
  if (program_) glDeleteProgram(program_);
  if (vertexArray_) glDeleteVertexArrays(1, &vertexArray_);
  if (vertexBuffer_) glDeleteBuffers(1, &vertexBuffer_);
  if (blank_) glDeleteTextures(1, &blank_);
  for (unsigned& t : textures_)
    if (t) glDeleteTextures(1, &t);
  if (unpack_[0]) glDeleteBuffers(2, unpack_);
  for (int slot = 0; slot < 2; ++slot) {
    settleSlot(slot);
    av_frame_free(&held_[slot]);
    if (pinned_[slot][0]) glDeleteBuffers(4, pinned_[slot]);
    for (unsigned& b : pinned_[slot]) b = 0;
  }
  program_ = vertexArray_ = vertexBuffer_ = blank_ = 0;
  for (int i = 0; i < 4; ++i) {
    textures_[i] = 0;
    texWidth_[i] = texHeight_[i] = texFormat_[i] = 0;
  }
  unpack_[0] = unpack_[1] = 0;
  unpackSize_[0] = unpackSize_[1] = 0;
  planeCount_ = 0;
}

}  // namespace ovrak::hosts
