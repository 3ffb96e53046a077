#pragma once
// Reads back the centre pixel of a picture without stalling the engine: the
// pixel goes into a pixel-pack buffer behind a fence that is polled with a
// zero time-out, and is collected at the earliest two calls later. Engine
// thread, with its context current.
#include <array>
#include <cstdint>

namespace ovrak::engine {

struct PixelProbe {
  static constexpr double kInterval = 0.1;  // seconds between issued reads

  bool pending = false;
  bool hasTime = false;
  std::int32_t waitFrames = 0;
  double lastTime = 0.0;
  unsigned pixelBuffer = 0;
  void* fence = nullptr;
  unsigned framebuffer = 0;
  bool valid = false;
  std::array<std::uint8_t, 4> rgba{};

  // Collects a finished read, or issues a new one of the texture's centre
  // (at most one per 0.1 s of `now`, seconds).
  void sample(unsigned texture, int width, int height, double now);
  // The last pixel read (red, green, blue, alpha); false before any read completed.
  bool result(std::array<std::uint8_t, 4>& out) const;
  void release();
};

}  // namespace ovrak::engine
