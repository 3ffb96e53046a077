#include "Readback.h"

#include <GL/glew.h>

#include <cstring>

#include "ovrak/engine/ReadbackTarget.h"

namespace ovrak::engine::readback {

bool createTarget(int w, int h, unsigned& texture, unsigned& framebuffer) {
  glGenTextures(1, &texture);
  glBindTexture(GL_TEXTURE_2D, texture);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, w, h, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
  glBindTexture(GL_TEXTURE_2D, 0);
  glGenFramebuffers(1, &framebuffer);
  glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
  glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, texture, 0);
  const bool complete = glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
  glBindFramebuffer(GL_FRAMEBUFFER, 0);
  if (!complete) {
    glDeleteFramebuffers(1, &framebuffer);
    glDeleteTextures(1, &texture);
    framebuffer = texture = 0;
  }
  return complete;
}

bool blit(unsigned texture, int srcW, int srcH, unsigned readFramebuffer, unsigned drawFramebuffer, int x0, int y0,
          int x1, int y1) {
  glBindFramebuffer(GL_READ_FRAMEBUFFER, readFramebuffer);
  glFramebufferTexture2D(GL_READ_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, texture, 0);
  glBindFramebuffer(GL_DRAW_FRAMEBUFFER, drawFramebuffer);
  const bool complete = glCheckFramebufferStatus(GL_READ_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
  if (complete) glBlitFramebuffer(0, 0, srcW, srcH, x0, y0, x1, y1, GL_COLOR_BUFFER_BIT, GL_LINEAR);
  glFramebufferTexture2D(GL_READ_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, 0, 0);
  glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
  glBindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
  return complete;
}

void* readInto(unsigned framebuffer, unsigned packBuffer, int w, int h) {
  glBindFramebuffer(GL_READ_FRAMEBUFFER, framebuffer);
  glReadBuffer(GL_COLOR_ATTACHMENT0);
  glBindBuffer(GL_PIXEL_PACK_BUFFER, packBuffer);
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glReadPixels(0, 0, w, h, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
  glPixelStorei(GL_PACK_ALIGNMENT, 4);
  glBindBuffer(GL_PIXEL_PACK_BUFFER, 0);
  glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
  return glFenceSync(GL_SYNC_GPU_COMMANDS_COMPLETE, 0);
}

void* readTextureInto(unsigned texture, unsigned framebuffer, unsigned packBuffer, int x, int y, int w, int h) {
  glBindFramebuffer(GL_READ_FRAMEBUFFER, framebuffer);
  glFramebufferTexture2D(GL_READ_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, texture, 0);
  void* fence = nullptr;
  if (glCheckFramebufferStatus(GL_READ_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE) {
    glReadBuffer(GL_COLOR_ATTACHMENT0);
    glBindBuffer(GL_PIXEL_PACK_BUFFER, packBuffer);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(x, y, w, h, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    glPixelStorei(GL_PACK_ALIGNMENT, 4);
    glBindBuffer(GL_PIXEL_PACK_BUFFER, 0);
    fence = glFenceSync(GL_SYNC_GPU_COMMANDS_COMPLETE, 0);
  }
  glFramebufferTexture2D(GL_READ_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, 0, 0);
  glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
  return fence;
}

FenceState pollFence(void* fence) {
  if (!fence) return FenceState::Failed;
  const GLenum r = glClientWaitSync(static_cast<GLsync>(fence), GL_SYNC_FLUSH_COMMANDS_BIT, 0);
  if (r == GL_TIMEOUT_EXPIRED) return FenceState::Waiting;
  if (r == GL_ALREADY_SIGNALED || r == GL_CONDITION_SATISFIED) return FenceState::Signalled;
  return FenceState::Failed;
}

void deleteFence(void*& fence) {
  if (fence) glDeleteSync(static_cast<GLsync>(fence));
  fence = nullptr;
}

bool copyFlipped(unsigned packBuffer, int w, int h, std::vector<std::uint8_t>& out) {
  const std::size_t row = std::size_t(w) * 4;
  glBindBuffer(GL_PIXEL_PACK_BUFFER, packBuffer);
  const auto* data =
      static_cast<const std::uint8_t*>(glMapBufferRange(GL_PIXEL_PACK_BUFFER, 0, GLsizeiptr(row * std::size_t(h)), GL_MAP_READ_BIT));
  if (data) {
    out.resize(row * std::size_t(h));
    for (int y = 0; y < h; ++y) std::memcpy(&out[std::size_t(y) * row], data + std::size_t(h - 1 - y) * row, row);
    glUnmapBuffer(GL_PIXEL_PACK_BUFFER);
  }
  glBindBuffer(GL_PIXEL_PACK_BUFFER, 0);
  return data != nullptr;
}

}  // namespace ovrak::engine::readback

namespace ovrak::engine {

bool ReadbackTarget::ensure(int w, int h) {
  if (captureFramebuffer_ && allocWidth_ == w && allocHeight_ == h) return true;
  release();
  if (!readback::createTarget(w, h, captureTexture_, captureFramebuffer_)) {
    release();
    return false;
  }
  glGenFramebuffers(1, &readFramebuffer_);
  glGenBuffers(1, &packBuffer_);
  glBindBuffer(GL_PIXEL_PACK_BUFFER, packBuffer_);
  glBufferData(GL_PIXEL_PACK_BUFFER, GLsizeiptr(w) * h * 4, nullptr, GL_STREAM_READ);
  glBindBuffer(GL_PIXEL_PACK_BUFFER, 0);
  allocWidth_ = w;
  allocHeight_ = h;
  return true;
}

bool ReadbackTarget::start(unsigned texture, int srcW, int srcH, int w, int h) {
  if (!readback::blit(texture, srcW, srcH, readFramebuffer_, captureFramebuffer_, 0, 0, w, h)) return false;
  fence_ = readback::readInto(captureFramebuffer_, packBuffer_, w, h);
  return true;
}

ReadbackTarget::Poll ReadbackTarget::poll(int w, int h, std::shared_ptr<std::vector<std::uint8_t>>& out) {
  const readback::FenceState state = readback::pollFence(fence_);
  if (state == readback::FenceState::Waiting) return Poll::Waiting;
  bool read = false;
  if (state == readback::FenceState::Signalled) {
    auto pixels = std::make_shared<std::vector<std::uint8_t>>();
    read = readback::copyFlipped(packBuffer_, w, h, *pixels);
    if (read) out = std::move(pixels);
  }
  readback::deleteFence(fence_);
  return read ? Poll::Read : Poll::Failed;
}

void ReadbackTarget::release() {
  readback::deleteFence(fence_);
  if (captureFramebuffer_) glDeleteFramebuffers(1, &captureFramebuffer_);
  if (readFramebuffer_) glDeleteFramebuffers(1, &readFramebuffer_);
  if (captureTexture_) glDeleteTextures(1, &captureTexture_);
  if (packBuffer_) glDeleteBuffers(1, &packBuffer_);
  captureFramebuffer_ = readFramebuffer_ = captureTexture_ = packBuffer_ = 0;
  allocWidth_ = allocHeight_ = 0;
}

}  // namespace ovrak::engine
