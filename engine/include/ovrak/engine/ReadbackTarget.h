#pragma once
// One scaled read-back at a time: a texture blitted into a w x h RGBA8
// capture target, read into a pixel-pack buffer behind a fence and polled
// without waiting. Engine thread, with its context current.
#include <cstdint>
#include <memory>
#include <vector>

namespace ovrak::engine {

class ReadbackTarget {
 public:
  enum class Poll { Waiting, Read, Failed };

  // Keeps the objects while the size holds, else makes them anew; false (and
  // nothing kept) when the capture target cannot be made.
  bool ensure(int w, int h);
  // Blits srcW x srcH of `texture` scaled into the w x h target and queues
  // the read; false when the texture cannot be read through a framebuffer.
  bool start(unsigned texture, int srcW, int srcH, int w, int h);
  // On Read `out` is a new w x h picture, top row first (nothing is made
  // while waiting); the fence goes with any answer but Waiting.
  Poll poll(int w, int h, std::shared_ptr<std::vector<std::uint8_t>>& out);
  // Every GL object goes.
  void release();

 private:
  unsigned captureFramebuffer_ = 0;
  unsigned captureTexture_ = 0;
  unsigned readFramebuffer_ = 0;
  unsigned packBuffer_ = 0;
  int allocWidth_ = 0, allocHeight_ = 0;
  void* fence_ = nullptr;
};

}  // namespace ovrak::engine
