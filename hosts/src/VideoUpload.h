#pragma once
// Turns one decoded frame into the pixels of a clip host's output: planes go
// to GL textures through two alternating pixel-unpack buffers (DXV blocks as
// compressed textures) and a convert program draws them as RGBA, fitted into
// the output. Engine thread, GL context current.
#include <cstdint>
#include <vector>

#include "VideoDecoder.h"
#include "ovrak/hosts/ClipClock.h"

namespace ovrak::hosts {

class VideoUpload {
 public:
  VideoUpload() = default;
  ~VideoUpload() { release(); }
  VideoUpload(const VideoUpload&) = delete;
  VideoUpload& operator=(const VideoUpload&) = delete;

  // False when nothing was uploaded (the last picture stays).
  bool upload(const VideoFrame& frame);
  void draw(unsigned framebuffer, int width, int height, FitMode fit);
  void release();
  bool hasPicture() const { return planeCount_ > 0; }

 private:
  bool ensureProgram();
  void ensureTextures(const VideoFrame& frame);
  bool uploadBlocks(const VideoFrame& frame);
  // What the draw needs of the frame just uploaded.
  void adoptFrame(const VideoFrame& frame, int dxvKind, float blockScaleX, float blockScaleY);
  // Gives the next unpack buffer fresh storage of `bytes` and binds it.
  void beginStaging(std::size_t bytes);
  // The decoder's own planes as the unpack buffers' storage, where the driver
  // can take client memory; false when this frame must be staged.
  bool uploadPinned(const VideoFrame& frame);
  // Each plane's sub-image from its buffer and offset, then the picture members.
  void fillPlanes(const VideoFrame& frame, const unsigned* buffers, const std::uintptr_t* offsets,
                  const int* rowLength);
  // Lets go of what the unpack slot still holds once the driver is done with it.
  void settleSlot(int slot);

  unsigned program_ = 0, vertexArray_ = 0, vertexBuffer_ = 0;
  int uShape_ = -1, uAlpha_ = -1, uMatrix_ = -1, uOffset_ = -1, uFit_ = -1, uDxv_ = -1, uBlockScale_ = -1;
  unsigned blank_ = 0;
  unsigned textures_[4] = {};
  int texWidth_[4] = {}, texHeight_[4] = {}, texFormat_[4] = {};
  int planeCount_ = 0;
  unsigned unpack_[2] = {};
  std::size_t unpackSize_[2] = {};
  int unpackIndex_ = 1;
  std::vector<std::uint8_t> scratch_;
  // Per slot: a reference on the frame whose memory it reads, the fence of that
  // read and one buffer per plane.
  AVFrame* held_[2] = {};
  void* fence_[2] = {};
  unsigned pinned_[2][4] = {};
  bool pinnedRefused_ = false;
  video::PictureLayout layout_ = video::PictureLayout::Rgba;
  video::ColorMatrix matrix_ = video::ColorMatrix::Bt709;
  int fullRange_ = 0;
  bool hasAlpha_ = false;
  int width_ = 0, height_ = 0;
  int dxvKind_ = -1;
  float blockScaleX_ = 1.f, blockScaleY_ = 1.f;
};

}  // namespace ovrak::hosts
