// The workbench's centre-pixel read-back. Engine thread.
#include "ovrak/engine/PixelProbe.h"

#include <GL/glew.h>

#include <cstring>

#include "Readback.h"

namespace ovrak::engine {

void PixelProbe::sample(unsigned texture, int width, int height, double now) {
  if (pending) {
    if (++waitFrames < 2) return;
    const readback::FenceState state = readback::pollFence(fence);
    if (state == readback::FenceState::Waiting) return;
    readback::deleteFence(fence);
    if (state == readback::FenceState::Signalled) {
      glBindBuffer(GL_PIXEL_PACK_BUFFER, pixelBuffer);
      const void* data = glMapBufferRange(GL_PIXEL_PACK_BUFFER, 0, 4, GL_MAP_READ_BIT);
      if (data) {
        std::memcpy(rgba.data(), data, 4);
        valid = true;
        glUnmapBuffer(GL_PIXEL_PACK_BUFFER);
      }
      glBindBuffer(GL_PIXEL_PACK_BUFFER, 0);
    }
    pending = false;
    return;
  }
  // A clock that went backwards allows a read at once.
  if (hasTime && now >= lastTime && now - lastTime < kInterval) return;
  if (texture == 0 || width <= 0 || height <= 0) return;
  if (framebuffer == 0) glGenFramebuffers(1, &framebuffer);
  if (pixelBuffer == 0) {
    glGenBuffers(1, &pixelBuffer);
    glBindBuffer(GL_PIXEL_PACK_BUFFER, pixelBuffer);
    glBufferData(GL_PIXEL_PACK_BUFFER, 4, nullptr, GL_STREAM_READ);
    glBindBuffer(GL_PIXEL_PACK_BUFFER, 0);
  }
  fence = readback::readTextureInto(texture, framebuffer, pixelBuffer, width / 2, height / 2, 1, 1);
  if (!fence) return;
  lastTime = now;
  pending = true;
  hasTime = true;
  waitFrames = 0;
}

bool PixelProbe::result(std::array<std::uint8_t, 4>& out) const {
  if (valid) out = rgba;
  return valid;
}

void PixelProbe::release() {
  readback::deleteFence(fence);
  if (pixelBuffer) glDeleteBuffers(1, &pixelBuffer);
  if (framebuffer) glDeleteFramebuffers(1, &framebuffer);
  pixelBuffer = framebuffer = 0;
  valid = pending = hasTime = false;
  waitFrames = 0;
  lastTime = 0.0;
}

}  // namespace ovrak::engine
