#include "DxvTestEncoder.h"

#include <stb/stb_dxt.h>

#include <algorithm>
#include <cstring>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

namespace ovrak::test {

namespace {

void putU32(std::vector<std::uint8_t>& out, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) out.push_back(std::uint8_t(v >> (8 * i)));
}
std::uint32_t wordAt(const std::vector<std::uint8_t>& b, std::size_t w) {
  std::uint32_t v;
  std::memcpy(&v, &b[4 * w], 4);
  return v;
}

// Two-bit opcodes packed into 32-bit words placed where the decoder reads them.
struct OpWriter {
  std::vector<std::uint8_t> out;
  std::size_t wordAt = 0;
  int used = 16;
  void op(int code) {
    if (used == 16) {
      wordAt = out.size();
      putU32(out, 0);
      used = 0;
    }
    std::uint32_t w;
    std::memcpy(&w, &out[wordAt], 4);
    w |= std::uint32_t(code) << (2 * used++);
    std::memcpy(&out[wordAt], &w, 4);
  }
};

std::vector<std::uint8_t> codeDxt1(const std::vector<std::uint8_t>& tex) {
  const std::size_t n = tex.size() / 4;
  OpWriter w;
  w.out.insert(w.out.end(), tex.begin(), tex.begin() + 8);
  for (std::size_t pos = 2; pos + 2 <= n; pos += 2) {
    const std::uint32_t a = wordAt(tex, pos), b = wordAt(tex, pos + 1);
    if (a == wordAt(tex, pos - 2) && b == wordAt(tex, pos - 1)) {
      w.op(1);
      continue;
    }
    bool found = false;
    for (std::size_t k = 0; k <= 255 && 2 * k + 4 <= pos; ++k) {
      const std::size_t d = 2 * k + 4;
      if (wordAt(tex, pos - d) == a && wordAt(tex, pos + 1 - d) == b) {
        w.op(2);
        w.out.push_back(std::uint8_t(k));
        found = true;
        break;
      }
    }
    if (found) continue;
    w.op(0);
    for (const std::uint32_t v : {a, b}) {
      w.op(0);
      putU32(w.out, v);
    }
  }
  return w.out;
}

std::vector<std::uint8_t> codeDxt5(const std::vector<std::uint8_t>& tex) {
  const std::size_t n = tex.size() / 4;
  OpWriter w;
  w.out.insert(w.out.end(), tex.begin(), tex.begin() + 16);
  auto sameAsBack = [&](std::size_t at, std::size_t d) {
    return wordAt(tex, at) == wordAt(tex, at - d) && wordAt(tex, at + 1) == wordAt(tex, at + 1 - d);
  };
  for (std::size_t pos = 4; pos + 2 <= n;) {
    // Whole blocks equal to the one before: one long copy.
    std::size_t same = 0;
    while (pos + 4 * (same + 1) <= n && same < 256 && sameAsBack(pos + 4 * same, 4) && sameAsBack(pos + 4 * same + 2, 4))
      ++same;
    if (same >= 2) {
      w.op(0);
      w.out.push_back(std::uint8_t(same - 1));
      pos += 4 * same;
      continue;
    }
    if (sameAsBack(pos, 4)) {
      w.op(1);
      w.out.push_back(0);
    } else {
      w.op(3);
      putU32(w.out, wordAt(tex, pos));
      putU32(w.out, wordAt(tex, pos + 1));
    }
    if (sameAsBack(pos + 2, 4)) {
      w.op(1);
    } else {
      w.op(0);
      for (std::size_t p = pos + 2; p < pos + 4; ++p) {
        w.op(0);
        putU32(w.out, wordAt(tex, p));
      }
    }
    pos += 4;
  }
  return w.out;
}

std::vector<std::uint8_t> codeLzf(const std::vector<std::uint8_t>& tex) {
  std::vector<std::uint8_t> out;
  std::size_t i = 0;
  std::vector<std::uint8_t> literal;
  auto flush = [&] {
    for (std::size_t at = 0; at < literal.size(); at += 32) {
      const std::size_t len = std::min<std::size_t>(32, literal.size() - at);
      out.push_back(std::uint8_t(len - 1));
      out.insert(out.end(), literal.begin() + std::ptrdiff_t(at), literal.begin() + std::ptrdiff_t(at + len));
    }
    literal.clear();
  };
  while (i < tex.size()) {
    std::size_t run = 0;
    if (i > 0)
      while (i + run < tex.size() && run < 264 && tex[i + run] == tex[i - 1]) ++run;
    if (run >= 3) {
      flush();
      const std::size_t len = run;
      if (len - 2 < 7) {
        out.push_back(std::uint8_t((len - 2) << 5));
      } else {
        out.push_back(std::uint8_t(7 << 5));
        out.push_back(std::uint8_t(len - 9));
      }
      out.push_back(0);  // distance 1
      i += len;
    } else {
      literal.push_back(tex[i++]);
    }
  }
  flush();
  out.push_back(0);  // the reader stops with two bytes left
  out.push_back(0);
  return out;
}

void codeCgoSection(std::vector<std::uint8_t>& out, const std::vector<std::uint8_t>& plane, int lanes) {
  const std::size_t stride = 8 * std::size_t(lanes);
  std::vector<std::uint8_t> data(plane.begin(), plane.begin() + std::ptrdiff_t(stride));
  auto ops = std::vector<std::vector<std::uint8_t>>(std::size_t(lanes));
  for (std::size_t group = stride; group + stride <= plane.size(); group += stride)
    for (int l = 0; l < lanes; ++l) {
      const std::size_t at = group + 8 * std::size_t(l);
      if (std::equal(plane.begin() + std::ptrdiff_t(at), plane.begin() + std::ptrdiff_t(at + 8),
                     plane.begin() + std::ptrdiff_t(at - stride))) {
        ops[std::size_t(l)].push_back(1);
      } else {
        ops[std::size_t(l)].push_back(3);
        data.insert(data.end(), plane.begin() + std::ptrdiff_t(at), plane.begin() + std::ptrdiff_t(at + 8));
      }
    }
  putU32(out, std::uint32_t(4 + 4 * lanes + data.size()));
  for (const auto& o : ops) putU32(out, std::uint32_t(o.size()));
  out.insert(out.end(), data.begin(), data.end());
  for (const auto& o : ops) {
    const bool fill = !o.empty() && std::all_of(o.begin(), o.end(), [&](std::uint8_t v) { return v == o[0]; });
    if (fill) {
      out.push_back(1);
      out.push_back(o[0]);
    } else {
      out.push_back(0);
      out.insert(out.end(), o.begin(), o.end());
    }
  }
}

}  // namespace

dxv::DxvFrame dxvBlocksOf(dxv::DxvKind kind, const std::uint8_t* rgba, int width, int height) {
  dxv::DxvFrame f;
  dxv::layoutFrame(kind, width, height, f);
  auto pixel = [&](int x, int y) { return rgba + (std::size_t(std::min(y, height - 1)) * width + std::min(x, width - 1)) * 4; };
  for (std::size_t pi = 0; pi < f.planes.size(); ++pi) {
    dxv::DxvPlane& p = f.planes[pi];
    const int bb = dxv::blockBytes(p.format);
    const int scale = pi == 1 ? 2 : 1;
    for (int by = 0; by < p.height / 4; ++by)
      for (int bx = 0; bx < p.width / 4; ++bx) {
        std::uint8_t block[64], one[16], two[32];
        for (int i = 0; i < 16; ++i) {
          const std::uint8_t* s = pixel((bx * 4 + i % 4) * scale, (by * 4 + i / 4) * scale);
          std::memcpy(block + 4 * i, s, 4);
          const int r = s[0], g = s[1], b = s[2];
          const int y = (r + 2 * g + b + 2) / 4;
          const int co = std::clamp((r - b) / 2 + 128, 0, 255), cg = std::clamp((2 * g - r - b) / 4 + 128, 0, 255);
          one[i] = std::uint8_t(y);
          two[2 * i] = std::uint8_t(pi == 1 ? co : y);
          two[2 * i + 1] = std::uint8_t(pi == 1 ? cg : s[3]);
        }
        std::uint8_t* dst = p.bytes.data() + (std::size_t(by) * (p.width / 4) + bx) * std::size_t(bb);
        switch (p.format) {
          case dxv::BlockFormat::Bc1: stb_compress_dxt_block(dst, block, 0, STB_DXT_HIGHQUAL); break;
          case dxv::BlockFormat::Bc3: stb_compress_dxt_block(dst, block, 1, STB_DXT_HIGHQUAL); break;
          case dxv::BlockFormat::Bc4: stb_compress_bc4_block(dst, one); break;
          case dxv::BlockFormat::Bc5: stb_compress_bc5_block(dst, two); break;
        }
      }
  }
  return f;
}

std::vector<std::uint8_t> dxvPacket(const dxv::DxvFrame& frame, DxvCoding coding) {
  std::vector<std::uint8_t> payload;
  const auto& plane0 = frame.planes[0].bytes;
  if (coding == DxvCoding::Raw) {
    payload = plane0;
  } else if (coding == DxvCoding::Lzf) {
    payload = codeLzf(plane0);
  } else if (frame.kind == dxv::DxvKind::Dxt1) {
    payload = codeDxt1(plane0);
  } else if (frame.kind == dxv::DxvKind::Dxt5) {
    payload = codeDxt5(plane0);
  } else {
    codeCgoSection(payload, plane0, frame.kind == dxv::DxvKind::YCoCg ? 1 : 2);
    codeCgoSection(payload, frame.planes[1].bytes, 2);
  }
  std::vector<std::uint8_t> packet;
  if (coding == DxvCoding::Lzf) {
    const std::uint32_t size = std::uint32_t(payload.size());
    packet = {std::uint8_t(size), std::uint8_t(size >> 8), std::uint8_t(size >> 16),
              std::uint8_t(frame.kind == dxv::DxvKind::Dxt5 ? 0x40 : 0x20)};
  } else {
    const char* tag = dxv::kindTag(frame.kind);
    packet.assign(tag, tag + 4);
    packet.push_back(4);  // version
    packet.push_back(0);
    packet.push_back(coding == DxvCoding::Raw ? 1 : 0);
    packet.push_back(0);
    putU32(packet, std::uint32_t(payload.size()));
  }
  packet.insert(packet.end(), payload.begin(), payload.end());
  return packet;
}

bool writeDxvClip(const std::string& path, int width, int height, const std::vector<std::vector<std::uint8_t>>& packets) {
  AVFormatContext* fmt = nullptr;
  if (avformat_alloc_output_context2(&fmt, nullptr, "mov", path.c_str()) < 0) return false;
  AVStream* st = avformat_new_stream(fmt, nullptr);
  bool ok = st != nullptr;
  if (ok) {
    st->codecpar->codec_type = AVMEDIA_TYPE_VIDEO;
    st->codecpar->codec_id = AV_CODEC_ID_DXV;
    st->codecpar->codec_tag = MKTAG('D', 'X', 'D', '3');
    st->codecpar->width = width;
    st->codecpar->height = height;
    st->time_base = {1, 30};
    ok = avio_open(&fmt->pb, path.c_str(), AVIO_FLAG_WRITE) >= 0 && avformat_write_header(fmt, nullptr) >= 0;
  }
  for (std::size_t i = 0; ok && i < packets.size(); ++i) {
    AVPacket* pkt = av_packet_alloc();
    ok = av_new_packet(pkt, int(packets[i].size())) >= 0;
    if (ok) {
      std::memcpy(pkt->data, packets[i].data(), packets[i].size());
      pkt->stream_index = 0;
      pkt->flags |= AV_PKT_FLAG_KEY;
      pkt->pts = pkt->dts = av_rescale_q(std::int64_t(i), {1, 30}, st->time_base);
      pkt->duration = av_rescale_q(1, {1, 30}, st->time_base);
      ok = av_interleaved_write_frame(fmt, pkt) >= 0;
    }
    av_packet_free(&pkt);
  }
  if (ok) ok = av_write_trailer(fmt) >= 0;
  if (fmt->pb) avio_closep(&fmt->pb);
  avformat_free_context(fmt);
  return ok;
}

}  // namespace ovrak::test
