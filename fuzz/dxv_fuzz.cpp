// Feeds arbitrary packets to our DXV decoder: it must refuse with a sentence
// or fill its planes, never read or write outside them. Wherever both it and
// libavcodec's dxv decoder accept a packet, the pictures must agree.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <utility>

#include "DxvDecoder.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/log.h>
}

namespace {

struct Rgb {
  int r, g, b;
};

Rgb fromRgb565(unsigned c) {
  return {int((c >> 11) & 31) * 255 / 31, int((c >> 5) & 63) * 255 / 63, int(c & 31) * 255 / 31};
}

// Colour of texel i of a DXT1 block, or of a DXT5 block's colour half.
Rgb colourTexel(const std::uint8_t* b, int i, bool fourColours) {
  const unsigned c0 = b[0] | b[1] << 8, c1 = b[2] | b[3] << 8;
  const Rgb a = fromRgb565(c0), z = fromRgb565(c1);
  const unsigned bits = std::uint32_t(b[4]) | std::uint32_t(b[5]) << 8 | std::uint32_t(b[6]) << 16 |
                        std::uint32_t(b[7]) << 24;
  const unsigned code = (bits >> (2 * i)) & 3;
  if (fourColours || c0 > c1) {
    switch (code) {
      case 0: return a;
      case 1: return z;
      case 2: return {(2 * a.r + z.r) / 3, (2 * a.g + z.g) / 3, (2 * a.b + z.b) / 3};
      default: return {(a.r + 2 * z.r) / 3, (a.g + 2 * z.g) / 3, (a.b + 2 * z.b) / 3};
    }
  }
  switch (code) {
    case 0: return a;
    case 1: return z;
    case 2: return {(a.r + z.r) / 2, (a.g + z.g) / 2, (a.b + z.b) / 2};
    default: return {0, 0, 0};
  }
}

// Value of texel i of an RGTC1 / DXT5-alpha block; -1 for the six-value mode,
// whose two fixed ends libavcodec's texture code places differently.
int rgtcTexel(const std::uint8_t* b, int i) {
  if (b[0] <= b[1]) return -1;
  const int a0 = b[0], a1 = b[1];
  std::uint64_t bits = 0;
  for (int k = 0; k < 6; ++k) bits |= std::uint64_t(b[2 + k]) << (8 * k);
  const int code = int((bits >> (3 * i)) & 7);
  if (code == 0) return a0;
  if (code == 1) return a1;
  if (a0 > a1) return ((8 - code) * a0 + (code - 1) * a1) / 7;
  if (code == 6) return 0;
  if (code == 7) return 255;
  return ((6 - code) * a0 + (code - 1) * a1) / 5;
}

// One libavcodec decoder per picture size, kept for the whole run.
struct DecoderContexts {
  std::map<std::pair<int, int>, AVCodecContext*> bySize;
  ~DecoderContexts() {
    for (auto& [size, c] : bySize) avcodec_free_context(&c);
  }
};

AVCodecContext* contextFor(int w, int h) {
  static DecoderContexts contexts;
  auto& c = contexts.bySize[{w, h}];
  if (!c) {
    av_log_set_level(AV_LOG_QUIET);
    const AVCodec* codec = avcodec_find_decoder(AV_CODEC_ID_DXV);
    c = avcodec_alloc_context3(codec);
    c->width = w;
    c->height = h;
    c->thread_count = 1;
    if (avcodec_open2(c, codec, nullptr) < 0) std::abort();
  }
  return c;
}

// Bytes an LZF payload produces; libavcodec leaves the texture beyond them unset.
std::size_t lzfLength(const std::uint8_t* p, std::size_t n) {
  std::size_t at = 0, out = 0;
  while (n - at > 2) {
    const unsigned c = p[at++];
    if (c < 32) {
      at += c + 1;
      out += c + 1;
      if (at > n) return 0;
    } else {
      std::size_t len = (c >> 5) + 2;
      if (len == 9) len = std::size_t(p[at++]) + 9;
      ++at;
      out += len;
    }
  }
  return out;
}

bool near(int a, int b, int tolerance) { return b < 0 || std::abs(a - b) <= tolerance; }

void compareWithLibavcodec(const std::uint8_t* data, std::size_t size, int w, int h, const ovrak::dxv::DxvFrame& f) {
  AVCodecContext* c = contextFor(w, h);
  AVPacket* pkt = av_packet_alloc();
  AVFrame* pic = av_frame_alloc();
  if (av_new_packet(pkt, int(size)) < 0) std::abort();
  std::memcpy(pkt->data, data, size);
  const bool theirs = avcodec_send_packet(c, pkt) >= 0 && avcodec_receive_frame(c, pic) >= 0;
  if (theirs) {
    using ovrak::dxv::DxvKind;
    bool lzf = size >= 4 && !(data[3] & 0x80);
    for (int k = 0; k < 4; ++k)
      if (std::memcmp(data, ovrak::dxv::kindTag(DxvKind(k)), 4) == 0) lzf = false;
    const std::size_t produced = lzf ? lzfLength(data + 4, size - 4) : SIZE_MAX;
    // Debian's libavcodec 59 reads the DXT5 coder's first-pair back-reference
    // as 8 + s words where newer FFmpeg, and we, read 8 + 4s: only acceptance
    // is compared for those packets.
    const bool dxt5Coded = std::memcmp(data, "5TXD", 4) == 0 && size >= 12 && data[6] == 0;
    if (dxt5Coded) {
      av_frame_free(&pic);
      av_packet_free(&pkt);
      return;
    }
    const auto& p0 = f.planes[0];
    const int blocksPerRow = p0.width / 4;
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) {
        const int i = (y % 4) * 4 + x % 4;
        const std::size_t block = std::size_t(y / 4) * blocksPerRow + std::size_t(x / 4);
        if (f.kind == DxvKind::Dxt1 || f.kind == DxvKind::Dxt5) {
          if (pic->format != AV_PIX_FMT_RGBA) std::abort();
          const std::uint8_t* px = pic->data[0] + std::ptrdiff_t(y) * pic->linesize[0] + 4 * x;
          const std::uint8_t* b = p0.bytes.data() + block * (f.kind == DxvKind::Dxt1 ? 8 : 16);
          // A short LZF stream leaves libavcodec's texture tail unset.
          if ((block + 1) * (f.kind == DxvKind::Dxt1 ? 8 : 16) > produced) continue;
          const int alpha = f.kind == DxvKind::Dxt1 ? 255 : rgtcTexel(b, i);
          if (alpha < 0) continue;
          if (f.kind == DxvKind::Dxt5 && alpha != 255) {
            if (!near(px[3], alpha, 1)) {
              std::fprintf(stderr, "texel %d,%d: our alpha %d, libavcodec %d\n", x, y, alpha, px[3]);
              std::abort();
            }
            continue;  // premultiplied colour: libavcodec divides it out
          }
          const Rgb rgb = colourTexel(f.kind == DxvKind::Dxt1 ? b : b + 8, i, f.kind != DxvKind::Dxt1);
          const bool black = f.kind == DxvKind::Dxt1 && px[3] == 0;  // the transparent fourth colour
          if (!black && (!near(px[0], rgb.r, 3) || !near(px[1], rgb.g, 3) || !near(px[2], rgb.b, 3))) {
            std::fprintf(stderr, "texel %d,%d: ours %d %d %d, libavcodec %d %d %d %d\n", x, y, rgb.r, rgb.g, rgb.b, px[0],
                         px[1], px[2], px[3]);
            std::abort();
          }
        } else {
          // Luma from plane 0 (its first channel); chroma planes are half size.
          const int bb = ovrak::dxv::blockBytes(p0.format);
          const int y0 = rgtcTexel(p0.bytes.data() + block * std::size_t(bb), i);
          if (!near(pic->data[0][std::ptrdiff_t(y) * pic->linesize[0] + x], y0, 1)) std::abort();
          if (f.kind == DxvKind::YCoCgAlpha) {
            const int a = rgtcTexel(p0.bytes.data() + block * 16 + 8, i);
            if (!near(pic->data[3][std::ptrdiff_t(y) * pic->linesize[3] + x], a, 1)) std::abort();
          }
          if (x < w / 2 && y < h / 2) {
            const auto& p1 = f.planes[1];
            const std::size_t cb = std::size_t(y / 4) * std::size_t(p1.width / 4) + std::size_t(x / 4);
            const int co = rgtcTexel(p1.bytes.data() + cb * 16, i), cg = rgtcTexel(p1.bytes.data() + cb * 16 + 8, i);
            if (!near(pic->data[2][std::ptrdiff_t(y) * pic->linesize[2] + x], co, 1)) std::abort();
            if (!near(pic->data[1][std::ptrdiff_t(y) * pic->linesize[1] + x], cg, 1)) std::abort();
          }
        }
      }
  }
  av_frame_free(&pic);
  av_packet_free(&pkt);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 2) return 0;
  // Sizes where both decoders pad the texture alike (whole 16 x 16 areas).
  const int w = 16 * (1 + data[0] % 8), h = 16 * (1 + data[1] % 4);
  const std::uint8_t* packet = data + 2;
  const std::size_t packetSize = size - 2;
  static ovrak::dxv::DxvFrame frame;  // reused, as the video decoder does
  const auto result = ovrak::dxv::decode(packet, packetSize, w, h, frame);
  if (!result.ok) {
    if (result.text.empty()) std::abort();
    return 0;
  }
  for (const auto& p : frame.planes) {
    const std::size_t want = std::size_t(p.width / 4) * std::size_t(p.height / 4) * std::size_t(ovrak::dxv::blockBytes(p.format));
    if (p.bytes.size() != want) std::abort();
  }
  compareWithLibavcodec(packet, packetSize, w, h, frame);
  return 0;
}
