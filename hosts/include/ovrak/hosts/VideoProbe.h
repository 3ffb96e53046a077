#pragma once
// Tells what a clip file holds without decoding a picture, and the
// process-wide switch that allows hardware video decoding.
#include <functional>
#include <optional>
#include <string>

#include "ovrak/VideoClipInfo.h"

struct AVFormatContext;
struct AVCodecContext;

namespace ovrak::video {

// The facts of stream `index` of an opened container; `decoder` (optional)
// is a codec context configured from that stream. Defaults for bad input.
ClipInfo clipInfoFromStream(const AVFormatContext* format, int index, const AVCodecContext* decoder);

// The layout of a decoded picture of FFmpeg pixel format `avPixelFormat`.
PictureLayout layoutOfPixelFormat(int avPixelFormat);

bool hwDecodeEnabled();
void setHwDecodeEnabled(bool enabled);

}  // namespace ovrak::video

namespace ovrak::videoprobe {

using VideoProber = std::function<std::optional<video::ClipInfo>(const std::string& path)>;
// Captures nothing: copies may be called on any thread at once.
VideoProber makeVideoProber();

}  // namespace ovrak::videoprobe
