// Our DXV decoder: plane layouts, every coding round-tripped from the test
// writer, refusals with their sentences, and whole clips against libavcodec's
// dxv decoder on a real GL context.
#include "DxvDecoder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "ClipFiles.h"
#include "DxvTestEncoder.h"

using namespace ovrak;
using dxv::BlockFormat;
using dxv::DxvKind;

namespace {

std::vector<std::uint8_t> rgbaPattern(int n, int w, int h) {
  std::vector<std::uint8_t> px(std::size_t(w) * h * 4);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      std::uint8_t* p = &px[(std::size_t(y) * w + x) * 4];
      // Flat areas (repeated blocks) beside gradients (literal blocks).
      const bool flat = x < w / 2;
      p[0] = std::uint8_t(flat ? 40 + 10 * n : (x * 4 + n * 7) & 255);
      p[1] = std::uint8_t(flat ? 120 : (y * 6) & 255);
      p[2] = std::uint8_t(flat ? 200 : ((x + y) * 3) & 255);
      p[3] = std::uint8_t(flat ? 255 : 128 + (x & 63));
    }
  return px;
}

dxv::DecodeResult decodePacket(const std::vector<std::uint8_t>& p, int w, int h, dxv::DxvFrame& out) {
  return dxv::decode(p.data(), p.size(), w, h, out);
}

}  // namespace

TEST(DxvDecoder, PlaneLayoutsFollowTheKindAndCodedSize) {
  dxv::DxvFrame f;
  dxv::layoutFrame(DxvKind::Dxt1, 1920, 1080, f);
  ASSERT_EQ(f.planes.size(), 1u);
  EXPECT_EQ(f.planes[0].format, BlockFormat::Bc1);
  EXPECT_EQ(f.planes[0].bytes.size(), 1036800u);
  dxv::layoutFrame(DxvKind::Dxt1, 1918, 1078, f);
  EXPECT_EQ(f.planes[0].width, 1920);
  EXPECT_EQ(f.planes[0].height, 1080);
  dxv::layoutFrame(DxvKind::YCoCg, 1280, 714, f);
  ASSERT_EQ(f.planes.size(), 2u);
  EXPECT_EQ(f.codedHeight, 720);
  EXPECT_EQ(f.planes[0].format, BlockFormat::Bc4);
  EXPECT_EQ(f.planes[1].format, BlockFormat::Bc5);
  EXPECT_EQ(f.planes[1].width, 640);
  EXPECT_EQ(f.planes[1].height, 360);
  dxv::layoutFrame(DxvKind::YCoCgAlpha, 64, 36, f);
  EXPECT_EQ(f.planes[0].format, BlockFormat::Bc5);
  EXPECT_EQ(f.planes[0].height, 40);
}

TEST(DxvDecoder, EveryCodingGivesBackTheBlocksItWasMadeOf) {
  struct Case {
    DxvKind kind;
    test::DxvCoding coding;
  };
  const Case cases[] = {{DxvKind::Dxt1, test::DxvCoding::Raw},   {DxvKind::Dxt5, test::DxvCoding::Raw},
                        {DxvKind::Dxt1, test::DxvCoding::Lzf},   {DxvKind::Dxt5, test::DxvCoding::Lzf},
                        {DxvKind::Dxt1, test::DxvCoding::Coded}, {DxvKind::Dxt5, test::DxvCoding::Coded},
                        {DxvKind::YCoCg, test::DxvCoding::Coded}, {DxvKind::YCoCgAlpha, test::DxvCoding::Coded}};
  for (const int w : {64, 100}) {
    const int h = w == 64 ? 36 : 70;
    const auto px = rgbaPattern(1, w, h);
    for (const Case& c : cases) {
      SCOPED_TRACE(int(c.kind) * 10 + int(c.coding));
      const dxv::DxvFrame made = test::dxvBlocksOf(c.kind, px.data(), w, h);
      const auto packet = test::dxvPacket(made, c.coding);
      dxv::DxvFrame got;
      const auto r = decodePacket(packet, w, h, got);
      ASSERT_TRUE(r.ok) << r.text;
      ASSERT_EQ(got.planes.size(), made.planes.size());
      for (std::size_t i = 0; i < made.planes.size(); ++i) EXPECT_EQ(got.planes[i].bytes, made.planes[i].bytes) << i;
    }
  }
}

TEST(DxvDecoder, InconsistentPacketsAreRefusedWithTheirSentence) {
  const auto px = rgbaPattern(0, 64, 36);
  const dxv::DxvFrame dxt1 = test::dxvBlocksOf(DxvKind::Dxt1, px.data(), 64, 36);
  const auto raw = test::dxvPacket(dxt1, test::DxvCoding::Raw);
  auto header = [](const char* tag, bool rawFlag, std::vector<std::uint8_t> payload) {
    std::vector<std::uint8_t> p(tag, tag + 4);
    const std::uint32_t n = std::uint32_t(payload.size());
    for (const std::uint8_t b : {std::uint8_t(4), std::uint8_t(0), std::uint8_t(rawFlag), std::uint8_t(0),
                                 std::uint8_t(n), std::uint8_t(n >> 8), std::uint8_t(n >> 16), std::uint8_t(n >> 24)})
      p.push_back(b);
    p.insert(p.end(), payload.begin(), payload.end());
    return p;
  };
  std::vector<std::uint8_t> shortRaw = raw;
  shortRaw.resize(raw.size() - 8);
  shortRaw[8] = std::uint8_t(shortRaw.size() - 12);
  shortRaw[9] = std::uint8_t((shortRaw.size() - 12) >> 8);
  // Words 0 and 1, then one opcode word asking for a copy 4 words back at position 2.
  std::vector<std::uint8_t> farCopy(8, 0x11);
  for (const std::uint8_t b : {2, 0, 0, 0, 0}) farCopy.push_back(b);
  // YCoCg, plane 0: opcode offset 8, one lane of one opcode 4 (index 9 names an empty slot).
  std::vector<std::uint8_t> cgo = {22, 0, 0, 0, 1, 0, 0, 0};
  for (int i = 0; i < 8; ++i) cgo.push_back(std::uint8_t(i));
  for (const std::uint8_t b : {9, 1, 2, 3, 4, 5}) cgo.push_back(b);
  cgo.push_back(0);  // raw opcodes
  cgo.push_back(4);

  struct Case {
    const char* what;
    std::vector<std::uint8_t> packet;
    int w, h;
    const char* sentence;
  };
  const Case cases[] = {
      {"size", raw, 0, 36, "the frame size is out of range"},
      {"tiny", {1, 2, 3}, 64, 36, "the packet is too short for a header"},
      {"dxv3 header", {'1', 'T', 'X', 'D', 4, 0}, 64, 36, "the packet is too short for a DXV3 header"},
      {"raw ycocg", header("6GCY", true, std::vector<std::uint8_t>(64, 0)), 64, 36,
       "a raw YCoCg payload (layout unknown)"},
      {"unknown", {4, 0, 0, 0x01, 1, 2, 3, 4}, 64, 36,
       "an unknown DXV header (neither a DXV3 tag nor a DXT1 / DXT5 type)"},
      {"size disagrees", header("1TXD", true, std::vector<std::uint8_t>(10, 0)).size() ? [&] {
         auto p = header("1TXD", true, std::vector<std::uint8_t>(10, 0));
         p.push_back(0);
         return p;
       }() : raw, 64, 36, "the payload size disagrees with the packet"},
      {"short raw", shortRaw, 64, 36, "the packet ends inside its payload"},
      {"far copy", header("1TXD", false, farCopy), 64, 36, "a back-reference reaches before the texture"},
      {"lzf far", {4, 0, 0, 0x20, 0x20, 0x05, 0, 0}, 64, 36, "an LZF back-reference reaches before the texture"},
      {"empty slot", header("6GCY", false, cgo), 8, 4, "a cgo opcode names an empty table slot"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    dxv::DxvFrame f;
    const auto r = decodePacket(c.packet, c.w, c.h, f);
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.text, c.sentence);
  }
}

TEST(DxvDecoder, CopiesFromTwoWordsBackAndLeavesLzfTailZero) {
  // Opcode 1 at position 2 copies words 0 and 1.
  std::vector<std::uint8_t> p = {'1', 'T', 'X', 'D', 4, 0, 0, 0, 12, 0, 0, 0, 1, 2, 3, 4, 5, 6, 7, 8};
  for (const std::uint8_t b : {0x55, 0x55, 0x55, 0x55}) p.push_back(b);  // every opcode 1
  dxv::DxvFrame f;
  ASSERT_TRUE(decodePacket(p, 16, 4, f).ok);
  for (std::size_t i = 0; i < f.planes[0].bytes.size(); ++i) EXPECT_EQ(f.planes[0].bytes[i], (i % 8) + 1);
  // An old-style LZF payload of one literal and two bytes over: the rest is zero.
  const std::vector<std::uint8_t> lzf = {4, 0, 0, 0x20, 0, 9, 0, 0};
  ASSERT_TRUE(decodePacket(lzf, 16, 4, f).ok);
  EXPECT_EQ(f.planes[0].bytes[0], 9);
  for (std::size_t i = 1; i < f.planes[0].bytes.size(); ++i) EXPECT_EQ(f.planes[0].bytes[i], 0);
}

TEST(DxvDecoder, AnOpcodeTableMayHoldAtMost256Symbols) {
  // A YCoCg packet of 8 x 4 whose one lane's opcodes are entropy-coded: the
  // frequency table is written LSB first after the two selector bits, each
  // value as wide as the format's halving rule says at that point.
  auto packetOf = [](const std::vector<std::uint32_t>& frequencies) {
    std::vector<std::uint8_t> bits;  // one bit per entry
    auto put = [&](std::uint32_t v, int width) {
      for (int b = 0; b < width; ++b) bits.push_back(std::uint8_t((v >> b) & 1));
    };
    put(2, 2);
    std::uint32_t remaining = 1024, half = 512;
    int width = 10;
    for (const std::uint32_t f : frequencies) {
      put(f, width);
      remaining -= std::min(f, remaining);
      if (remaining < half) {
        half >>= 1;
        --width;
      }
    }
    std::vector<std::uint8_t> opcodes((bits.size() + 7) / 8 + 16, 0);  // zeros after: an empty bitstream
    for (std::size_t b = 0; b < bits.size(); ++b) opcodes[b / 8] |= std::uint8_t(bits[b] << (b % 8));
    // Opcode offset 16, one lane of one opcode, one block of data.
    std::vector<std::uint8_t> section = {16, 0, 0, 0, 1, 0, 0, 0, 1, 2, 3, 4, 5, 6, 7, 8};
    section.insert(section.end(), opcodes.begin(), opcodes.end());
    std::vector<std::uint8_t> p = {'6', 'G', 'C', 'Y', 4, 0, 0, 0};
    const std::uint32_t n = std::uint32_t(section.size());
    for (int k = 0; k < 4; ++k) p.push_back(std::uint8_t(n >> (8 * k)));
    p.insert(p.end(), section.begin(), section.end());
    return p;
  };
  struct Case {
    const char* what;
    std::vector<std::uint32_t> frequencies;
    const char* sentence;  // the table read, the empty bitstream is what stops the decode
  };
  std::vector<std::uint32_t> short4(256, 4);
  short4.back() = 0;  // 1020 after 256 symbols: a 257th is needed
  short4.push_back(4);
  const Case cases[] = {
      {"256 symbols", std::vector<std::uint32_t>(256, 4), "an opcode bitstream overruns the packet"},
      {"257 symbols", short4, "an opcode table has more than 256 symbols"},
      {"two symbols", {512, 512}, "an opcode bitstream overruns the packet"},
      {"overrun", {1000, 100}, "an opcode table's frequencies overrun"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    dxv::DxvFrame f;
    const auto r = decodePacket(packetOf(c.frequencies), 8, 4, f);
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.text, c.sentence);
  }
}


// --- whole clips on a GL context, against libavcodec's dxv decoder ---

#include <chrono>
#include <thread>

#include "GlTestContext.h"
#include "VideoHost.h"

namespace {

// libavcodec pads DXV textures to whole 16 x 16 areas, our decoder to the
// block rows the picture needs: compare on pictures where the two agree.
constexpr int kDxvClipW = 64, kDxvClipH = 32;

// The outputs of one paused host moved to each of `frames` in turn (rows
// bottom first, of a 4-frame clip); a frame it never showed gives an empty picture.
std::vector<std::vector<std::uint8_t>> dxvHostPictures(const std::string& path, bool viaLibavcodec,
                                                       const std::vector<int>& frames, bool* failed) {
  if (viaLibavcodec)
    ::setenv("OVRAK_VIDEO_FORCE_FFMPEG_DXV", "1", 1);
  else
    ::unsetenv("OVRAK_VIDEO_FORCE_FFMPEG_DXV");
  hosts::VideoHost host;
  ::unsetenv("OVRAK_VIDEO_FORCE_FFMPEG_DXV");
  auto e = std::make_shared<ClipEntry>();
  e->path = path;
  host.setClip(e);
  host.setParameter(hosts::kClipDirection, 3.f);
  std::vector<std::vector<std::uint8_t>> pictures(frames.size());
  if (!host.load(kDxvClipW, kDxvClipH)) return pictures;
  unsigned out = 0;
  for (std::size_t k = 0; k < frames.size(); ++k) {
    const int frame = frames[k];
    bool positioned = false;
    for (int i = 0; i < 5000; ++i) {
      if (!host.isLoaded()) {
        if (host.hasFailed()) break;
        if (host.pollLoad()) host.finishLoad();
      } else {
        if (!positioned) {
          host.setParameter(hosts::kClipPosition, 0.f);
          host.setParameter(hosts::kClipPosition, (float(frame) + 0.5f) / 4.f);
          positioned = true;
        }
        host.render({}, out);
        if (host.presentedFrame() == frame) break;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    if (host.presentedFrame() == frame) pictures[k] = test::readTexture(out);
  }
  *failed = host.hasFailed();
  return pictures;
}

std::vector<std::uint8_t> dxvHostPicture(const std::string& path, bool viaLibavcodec, int frame, bool* failed) {
  return dxvHostPictures(path, viaLibavcodec, {frame}, failed)[0];
}

}  // namespace

TEST(DxvClip, OurBlocksShowWhatLibavcodecDecodes) {
  OVRAK_REQUIRE_GL();
  struct Case {
    const char* name;
    DxvKind kind;
    test::DxvCoding coding;
    bool libavcodecReads;  // Debian's libavcodec reads a raw DXV3 payload at another size
  };
  const Case cases[] = {{"DXT1 coded", DxvKind::Dxt1, test::DxvCoding::Coded, true},
                        {"DXT1 LZF", DxvKind::Dxt1, test::DxvCoding::Lzf, true},
                        {"DXT1 raw", DxvKind::Dxt1, test::DxvCoding::Raw, false},
                        {"DXT5 LZF", DxvKind::Dxt5, test::DxvCoding::Lzf, true},
                        {"DXT5 coded", DxvKind::Dxt5, test::DxvCoding::Coded, true},
                        {"YCoCg coded", DxvKind::YCoCg, test::DxvCoding::Coded, true},
                        {"YCoCg alpha coded", DxvKind::YCoCgAlpha, test::DxvCoding::Coded, true}};
  test::ClipFolder folder;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::vector<std::uint8_t>> packets;
    for (int n = 0; n < 4; ++n) {
      const auto px = rgbaPattern(n, kDxvClipW, kDxvClipH);
      packets.push_back(test::dxvPacket(test::dxvBlocksOf(c.kind, px.data(), kDxvClipW, kDxvClipH), c.coding));
    }
    const std::string path = folder.file(std::string("clip") + std::to_string(int(c.kind)) + std::to_string(int(c.coding)) + ".mov");
    ASSERT_TRUE(test::writeDxvClip(path, kDxvClipW, kDxvClipH, packets));
    bool failedOurs = false, failedTheirs = false;
    const auto ours = dxvHostPicture(path, false, 2, &failedOurs);
    const auto theirs = dxvHostPicture(path, true, 2, &failedTheirs);
    ASSERT_FALSE(ours.empty());
    EXPECT_FALSE(failedOurs);
    if (!c.libavcodecReads) continue;
    ASSERT_FALSE(theirs.empty());
    int worst = 0, compared = 0;
    for (std::size_t i = 0; i < ours.size(); i += 4) {
      // DXT5 blocks hold premultiplied colour, which libavcodec leaves as it is: compare opaque texels.
      if (c.kind == DxvKind::Dxt5 && theirs[i + 3] != 255) continue;
      for (int ch = 0; ch < 4; ++ch) worst = std::max(worst, std::abs(int(ours[i + ch]) - int(theirs[i + ch])));
      ++compared;
    }
    EXPECT_GT(compared, 100);
    EXPECT_LE(worst, 2);
  }
}

TEST(DxvClip, APacketOurDecoderRefusesHandsTheRestOfTheClipToLibavcodec) {
  OVRAK_REQUIRE_GL();
  // DXT5, frame 2 red throughout. Its third step copies a pair with opcode 2
  // and s = 4: libavcodec reads 8 + s words back (word 0), we read 8 + 4s,
  // which reaches before the texture.
  std::vector<std::uint8_t> red = {'5', 'T', 'X', 'D', 4, 0, 0, 0, 0, 0, 0, 0};
  const std::vector<std::uint8_t> block = {255, 255, 0, 0, 0, 0, 0, 0, 0x00, 0xF8, 0x00, 0xF8, 0, 0, 0, 0};
  red.insert(red.end(), block.begin(), block.end());
  for (const std::uint8_t b : {0x77, 0x06, 0x00, 0x00}) red.push_back(b);  // opcodes 3 1 3 1 2 1 0
  for (int k = 0; k < 2; ++k) red.insert(red.end(), block.begin(), block.begin() + 8);  // literal alpha halves
  for (const std::uint8_t b : {4, 0, 123}) red.push_back(b);  // s, then the rest as 124 block copies
  red[8] = std::uint8_t(red.size() - 12);
  {
    dxv::DxvFrame f;
    ASSERT_EQ(decodePacket(red, kDxvClipW, kDxvClipH, f).text, "a back-reference reaches before the texture");
  }
  std::vector<std::vector<std::uint8_t>> packets;
  for (int n = 0; n < 4; ++n) {
    const auto px = rgbaPattern(n, kDxvClipW, kDxvClipH);
    packets.push_back(n == 2 ? red : test::dxvPacket(test::dxvBlocksOf(DxvKind::Dxt5, px.data(), kDxvClipW, kDxvClipH),
                                                     test::DxvCoding::Coded));
  }
  test::ClipFolder folder;
  const std::string path = folder.file("midway.mov");
  ASSERT_TRUE(test::writeDxvClip(path, kDxvClipW, kDxvClipH, packets));

  testing::internal::CaptureStderr();
  bool failedOurs = false, failedTheirs = false;
  const auto ours = dxvHostPictures(path, false, {0, 1, 2, 3}, &failedOurs);
  const std::string log = testing::internal::GetCapturedStderr();
  const auto theirs = dxvHostPictures(path, true, {0, 1, 2, 3}, &failedTheirs);
  EXPECT_FALSE(failedOurs);
  EXPECT_FALSE(failedTheirs);
  const std::string line = "VideoDecoder: ovrak-dxv refused a packet of " + path +
                           " (a back-reference reaches before the texture) — the rest of the clip plays through "
                           "libavcodec's dxv decoder\n";
  EXPECT_NE(log.find(line), std::string::npos) << log;
  EXPECT_EQ(log.find(line), log.rfind(line)) << "logged more than once: " << log;
  for (std::size_t k = 0; k < 4; ++k) {
    SCOPED_TRACE(k);
    ASSERT_FALSE(ours[k].empty());
    ASSERT_EQ(ours[k].size(), theirs[k].size());
    int worst = 0;
    for (std::size_t i = 0; i < ours[k].size(); i += 4) {
      if (theirs[k][i + 3] != 255) continue;  // premultiplied colour: compare opaque texels
      for (int ch = 0; ch < 4; ++ch) worst = std::max(worst, std::abs(int(ours[k][i + ch]) - int(theirs[k][i + ch])));
    }
    EXPECT_LE(worst, 2);
  }
  EXPECT_EQ(ours[2][0], 255);  // red
  EXPECT_EQ(ours[2][1], 0);
  EXPECT_EQ(ours[2][3], 255);
}
