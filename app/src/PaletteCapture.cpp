#include "ovrak/app/PaletteCapture.h"

#include <GL/glew.h>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace ovrak {

PaletteCapture::Size PaletteCapture::fit(int width, int height) {
  const int longer = std::max(width, height);
  if (longer <= kMaxSide) return {width, height};
  auto scaled = [longer](int side) {
    const long v = std::lround(double(side) * kMaxSide / longer);  // halves away from zero
    return int(std::clamp<long>(v, 1, kMaxSide));
  };
  return {scaled(width), scaled(height)};
}

bool PaletteCapture::ensureTarget(int width, int height) {
  if (drawFramebuffer_ == 0) glGenFramebuffers(1, &drawFramebuffer_);
  if (readFramebuffer_ == 0) glGenFramebuffers(1, &readFramebuffer_);
  if (pixelBuffer_ == 0) glGenBuffers(1, &pixelBuffer_);
  if (texture_ == 0 || textureWidth_ != width || textureHeight_ != height) {
    if (texture_ == 0) glGenTextures(1, &texture_);
    glBindTexture(GL_TEXTURE_2D, texture_);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, width, height, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glBindTexture(GL_TEXTURE_2D, 0);
    textureWidth_ = width;
    textureHeight_ = height;
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, drawFramebuffer_);
    glFramebufferTexture2D(GL_DRAW_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, texture_, 0);
  }
  glBindFramebuffer(GL_DRAW_FRAMEBUFFER, drawFramebuffer_);
  return glCheckFramebufferStatus(GL_DRAW_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
}

bool PaletteCapture::capture(unsigned texture, int width, int height) {
  if (!destination_ || !armed || inFlight_ || texture == 0 || width <= 0 || height <= 0) return false;
  const Size size = fit(width, height);
  GLint previousDraw = 0, previousRead = 0;
  glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &previousDraw);
  glGetIntegerv(GL_READ_FRAMEBUFFER_BINDING, &previousRead);
  const bool ready = ensureTarget(size.width, size.height);
  glBindFramebuffer(GL_READ_FRAMEBUFFER, readFramebuffer_);
  glFramebufferTexture2D(GL_READ_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, texture, 0);
  const bool readable = glCheckFramebufferStatus(GL_READ_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
  if (ready && readable) {
    glBlitFramebuffer(0, 0, width, height, 0, 0, size.width, size.height, GL_COLOR_BUFFER_BIT, GL_LINEAR);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, drawFramebuffer_);
    glBindBuffer(GL_PIXEL_PACK_BUFFER, pixelBuffer_);
    glBufferData(GL_PIXEL_PACK_BUFFER, GLsizeiptr(size.width) * size.height * 4, nullptr, GL_STREAM_READ);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, size.width, size.height, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    glBindBuffer(GL_PIXEL_PACK_BUFFER, 0);
    fence_ = glFenceSync(GL_SYNC_GPU_COMMANDS_COMPLETE, 0);
    inFlight_ = true;
    width_ = size.width;
    height_ = size.height;
  }
  glBindFramebuffer(GL_READ_FRAMEBUFFER, readFramebuffer_);
  glFramebufferTexture2D(GL_READ_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, 0, 0);
  glBindFramebuffer(GL_DRAW_FRAMEBUFFER, GLuint(previousDraw));
  glBindFramebuffer(GL_READ_FRAMEBUFFER, GLuint(previousRead));
  return inFlight_;
}

bool PaletteCapture::collect(std::uint64_t stamp) {
  if (!inFlight_ || !fence_) return false;
  const GLenum state = glClientWaitSync(static_cast<GLsync>(fence_), 0, 0);
  if (state != GL_ALREADY_SIGNALED && state != GL_CONDITION_SATISFIED) return false;
  glDeleteSync(static_cast<GLsync>(fence_));
  fence_ = nullptr;
  inFlight_ = false;
  armed = false;
  const std::size_t bytes = std::size_t(width_) * std::size_t(height_) * 4;
  auto pixels = std::make_shared<std::vector<std::uint8_t>>(bytes);
  glBindBuffer(GL_PIXEL_PACK_BUFFER, pixelBuffer_);
  if (const void* mapped = glMapBufferRange(GL_PIXEL_PACK_BUFFER, 0, GLsizeiptr(bytes), GL_MAP_READ_BIT)) {
    std::memcpy(pixels->data(), mapped, bytes);
    glUnmapBuffer(GL_PIXEL_PACK_BUFFER);
  }
  glBindBuffer(GL_PIXEL_PACK_BUFFER, 0);
  std::lock_guard<std::mutex> lock(destination_->mutex);
  destination_->generation += 1;
  destination_->stamp = stamp;
  destination_->target = targetText;
  destination_->width = width_;
  destination_->height = height_;
  destination_->pixels = std::move(pixels);
  return true;
}

void PaletteCapture::release() {
  if (fence_) glDeleteSync(static_cast<GLsync>(fence_));
  fence_ = nullptr;
  inFlight_ = false;
  if (pixelBuffer_) glDeleteBuffers(1, &pixelBuffer_);
  if (texture_) glDeleteTextures(1, &texture_);
  for (unsigned* f : {&readFramebuffer_, &drawFramebuffer_})
    if (*f) glDeleteFramebuffers(1, f);
  pixelBuffer_ = texture_ = readFramebuffer_ = drawFramebuffer_ = 0;
  textureWidth_ = textureHeight_ = 0;
}

}  // namespace ovrak
