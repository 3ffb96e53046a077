#include "ovrak/hosts/VideoProbe.h"

#include <atomic>
#include <cmath>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/pixdesc.h>
}

namespace ovrak::video {

namespace {

std::atomic<bool> hwDecodeFlag{true};

bool isHardwarePixelFormat(AVPixelFormat f) {
  switch (f) {
    case AV_PIX_FMT_VAAPI:
    case AV_PIX_FMT_DXVA2_VLD:
    case AV_PIX_FMT_D3D11VA_VLD:
    case AV_PIX_FMT_CUDA:
    case AV_PIX_FMT_VIDEOTOOLBOX:
    case AV_PIX_FMT_D3D11:
    case AV_PIX_FMT_VULKAN:
      return true;
    default:
      return false;
  }
}

}  // namespace

bool hwDecodeEnabled() { return hwDecodeFlag.load(std::memory_order_relaxed); }
void setHwDecodeEnabled(bool enabled) { hwDecodeFlag.store(enabled, std::memory_order_relaxed); }

PictureLayout layoutOfPixelFormat(int format) {
  const auto f = AVPixelFormat(format);
  if (f == AV_PIX_FMT_NONE || isHardwarePixelFormat(f)) return PictureLayout::None;
  if (f == AV_PIX_FMT_YUV420P || f == AV_PIX_FMT_YUVJ420P || f == AV_PIX_FMT_YUVA420P) return PictureLayout::Planar;
  if (f == AV_PIX_FMT_NV12) return PictureLayout::Nv12;
  return PictureLayout::Rgba;
}

ClipInfo clipInfoFromStream(const AVFormatContext* format, int index, const AVCodecContext* decoder) {
  ClipInfo info;
  if (!format || index < 0 || unsigned(index) >= format->nb_streams) return info;
  const AVStream* stream = format->streams[index];
  const AVCodecParameters* par = stream->codecpar;
  info.width = decoder ? decoder->width : par->width;
  info.height = decoder ? decoder->height : par->height;

  if (stream->avg_frame_rate.num > 0 && stream->avg_frame_rate.den > 0) {
    info.frameRateNum = stream->avg_frame_rate.num;
    info.frameRateDen = stream->avg_frame_rate.den;
  } else if (stream->r_frame_rate.num > 0 && stream->r_frame_rate.den > 0) {
    info.frameRateNum = stream->r_frame_rate.num;
    info.frameRateDen = stream->r_frame_rate.den;
  }
  const double fps = (info.frameRateNum >= 1 && info.frameRateDen >= 1)
                         ? double(info.frameRateNum) / double(info.frameRateDen)
                         : 30.0;
  if (stream->duration > 0 && stream->time_base.den > 0)
    info.durationSeconds = double(stream->time_base.num) / double(stream->time_base.den) * double(stream->duration);
  else if (format->duration > 0)
    info.durationSeconds = double(format->duration) / 1000000.0;
  if (stream->nb_frames > 0)
    info.frameCount = stream->nb_frames;
  else if (info.durationSeconds > 0)
    info.frameCount = std::llround(info.durationSeconds * fps);

  const AVCodecID id = decoder ? decoder->codec_id : par->codec_id;
  const AVCodecDescriptor* desc = avcodec_descriptor_get(id);
  info.codec = desc ? desc->name : "";
  switch (id) {
    case AV_CODEC_ID_MJPEG:
    case AV_CODEC_ID_RAWVIDEO:
    case AV_CODEC_ID_PNG:
    case AV_CODEC_ID_DNXHD:
    case AV_CODEC_ID_PRORES:
    case AV_CODEC_ID_HAP:
    case AV_CODEC_ID_DXV:
      info.allIntra = true;
      break;
    default:
      info.allIntra = desc && (desc->props & AV_CODEC_PROP_INTRA_ONLY);
  }

  int pixFmt = par->format;
  if (decoder && decoder->pix_fmt != AV_PIX_FMT_NONE) pixFmt = decoder->pix_fmt;
  info.pictureLayout = id == AV_CODEC_ID_DXV ? PictureLayout::DxvBlocks : layoutOfPixelFormat(pixFmt);
  const AVPixFmtDescriptor* pd = av_pix_fmt_desc_get(AVPixelFormat(pixFmt));
  info.hasAlpha = pd && (pd->flags & AV_PIX_FMT_FLAG_ALPHA);

  const AVColorSpace space = decoder ? decoder->colorspace : par->color_space;
  const AVColorRange range = decoder ? decoder->color_range : par->color_range;
  if (pd && (pd->flags & AV_PIX_FMT_FLAG_RGB)) {
    info.colorMatrix = ColorMatrix::Rgb;
  } else {
    switch (space) {
      case AVCOL_SPC_RGB: info.colorMatrix = ColorMatrix::Rgb; break;
      case AVCOL_SPC_BT709:
      case AVCOL_SPC_BT2020_NCL:
      case AVCOL_SPC_BT2020_CL: info.colorMatrix = ColorMatrix::Bt709; break;
      case AVCOL_SPC_FCC:
      case AVCOL_SPC_BT470BG:
      case AVCOL_SPC_SMPTE170M:
      case AVCOL_SPC_SMPTE240M: info.colorMatrix = ColorMatrix::Bt601; break;
      case AVCOL_SPC_YCGCO: info.colorMatrix = ColorMatrix::YCgCo; break;
      default: info.colorMatrix = info.height >= 720 ? ColorMatrix::Bt709 : ColorMatrix::Bt601;
    }
  }
  const bool jpegFormat = pixFmt == AV_PIX_FMT_YUVJ420P || pixFmt == AV_PIX_FMT_YUVJ422P || pixFmt == AV_PIX_FMT_YUVJ444P;
  const bool noMatrix = info.colorMatrix == ColorMatrix::Rgb || info.colorMatrix == ColorMatrix::YCgCo;
  info.fullRange = (range == AVCOL_RANGE_JPEG || jpegFormat || (noMatrix && range != AVCOL_RANGE_MPEG)) ? 1 : 0;
  for (unsigned i = 0; i < format->nb_streams; ++i)
    if (format->streams[i]->codecpar->codec_type == AVMEDIA_TYPE_AUDIO) info.hasAudio = true;
  return info;
}

}  // namespace ovrak::video

namespace ovrak::videoprobe {

VideoProber makeVideoProber() {
  return [](const std::string& path) -> std::optional<video::ClipInfo> {
    AVDictionary* options = nullptr;
    av_dict_set(&options, "probesize", "1048576", 0);
    av_dict_set(&options, "analyzeduration", "500000", 0);
    AVFormatContext* format = nullptr;
    const int opened = avformat_open_input(&format, path.c_str(), nullptr, &options);
    av_dict_free(&options);
    if (opened < 0) return std::nullopt;
    format->probesize = 1048576;
    format->max_analyze_duration = 500000;
    if (avformat_find_stream_info(format, nullptr) < 0) {
      avformat_close_input(&format);
      return std::nullopt;
    }
    const int best = av_find_best_stream(format, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
    if (best < 0) {
      avformat_close_input(&format);
      return std::nullopt;
    }
    video::ClipInfo info = video::clipInfoFromStream(format, best, nullptr);
    avformat_close_input(&format);
    return info;
  };
}

}  // namespace ovrak::videoprobe
