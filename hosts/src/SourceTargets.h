#pragma once
// The output target a host draws into: an RGBA8 texture, linear filtering,
// clamped at the edges, attached to a framebuffer of its own.
namespace ovrak::hosts {

// False (with `failure` on the error stream) when the framebuffer is not
// complete; both objects are then deleted and the names left 0.
bool makeOutputTarget(unsigned& framebuffer, unsigned& texture, int width, int height, const char* failure);
// Deletes what exists and zeroes the names.
void deleteOutputTarget(unsigned& framebuffer, unsigned& texture);

}  // namespace ovrak::hosts
