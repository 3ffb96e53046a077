#pragma once
// The GL steps the picture captures share: a scaled blit of a texture into a
// capture framebuffer, a read into a pixel-pack buffer, and a zero-timeout
// fence poll. Engine thread, with its context current.
#include <cstdint>
#include <vector>

namespace ovrak::engine::readback {

// An RGBA8 texture of w x h with linear filtering, attached to a new
// framebuffer. False (and nothing left behind) when the framebuffer is incomplete.
bool createTarget(int w, int h, unsigned& texture, unsigned& framebuffer);
// Blits level 0 of `texture` (srcW x srcH) into (x0, y0)-(x1, y1) of the draw
// framebuffer through `readFramebuffer`; false when that is incomplete.
bool blit(unsigned texture, int srcW, int srcH, unsigned readFramebuffer, unsigned drawFramebuffer, int x0, int y0,
          int x1, int y1);
// Reads w x h RGBA bytes of the framebuffer into the pixel-pack buffer and
// returns a fence behind the read.
void* readInto(unsigned framebuffer, unsigned packBuffer, int w, int h);

enum class FenceState { Waiting, Signalled, Failed };
// Never waits: a zero-timeout poll that flushes the commands.
FenceState pollFence(void* fence);
void deleteFence(void*& fence);
// Maps w x h x 4 bytes of the buffer and copies them with the rows reversed
// (the first output row is the top of the picture); false when mapping fails.
bool copyFlipped(unsigned packBuffer, int w, int h, std::vector<std::uint8_t>& out);

}  // namespace ovrak::engine::readback

namespace ovrak::engine::readback {

// Reads the w x h RGBA bytes at (x, y) of `texture` into the pixel-pack buffer
// through `framebuffer` and returns a fence behind the read; null when the
// framebuffer is incomplete (nothing is read).
void* readTextureInto(unsigned texture, unsigned framebuffer, unsigned packBuffer, int x, int y, int w, int h);

}  // namespace ovrak::engine::readback
