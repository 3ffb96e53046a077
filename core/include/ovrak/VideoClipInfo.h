#pragma once
// The facts of one clip: filled by the prober without decoding, and by the
// video decoder from its opened decoder, so host and library agree.
#include <cstdint>
#include <string>

namespace ovrak::video {

// How a decoded picture is stored in memory.
enum class PictureLayout : std::int32_t { Planar = 0, Nv12 = 1, Rgba = 2, DxvBlocks = 3, None = 4 };

enum class ColorMatrix : std::int32_t { Bt601 = 0, Bt709 = 1, Rgb = 2, YCgCo = 3 };

struct ClipInfo {
  std::int32_t width = 0;
  std::int32_t height = 0;
  std::int32_t frameRateNum = 0;
  std::int32_t frameRateDen = 0;
  std::int64_t frameCount = 0;
  double durationSeconds = 0.0;
  std::string codec;
  PictureLayout pictureLayout = PictureLayout::Rgba;
  bool hasAlpha = false;
  bool allIntra = false;  // every frame is a key frame
  ColorMatrix colorMatrix = ColorMatrix::Bt709;
  std::int32_t fullRange = 0;  // 1 full, 0 limited
  bool hasAudio = false;
  bool hardwareDecoded = false;  // only the decoder's own copy sets it
};

// What the content library shows of a clip.
struct ClipSummary {
  bool known = false;  // the entry has probe facts
  std::int32_t width = 0;
  std::int32_t height = 0;
  double durationSeconds = 0.0;
  double framesPerSecond = 0.0;
  std::string codec;
  bool allIntra = false;
  bool hasAlpha = false;
};

}  // namespace ovrak::video
