// Clip playback costs, each against the plainest program doing the same work
// in the same run:
// - VideoDecoder frames per second on 1080p H.264 and HAP clips, driven frame
//   by frame as a host drives it, against `ffmpeg -benchmark -threads 0 -i
//   clip -f null -` on the same clip (both let the codec pick its threads),
//   the two run back to back in every iteration; the ratio is their median.
// - Our DXV decoder against libavcodec's dxv on the same 1080p packets (both
//   on one thread).
// - VideoUpload of a 1080p 4:2:0 frame into an RGBA output (staging buffers
//   and the convert draw) against one bare glTexSubImage2D of the same bytes;
//   glFinish ends every frame on both sides. VideoUploadPlanes is the same
//   without the convert draw. The frame's planes live in a libavutil frame, as
//   decoded ones do, so a driver that takes client memory reads them in place.
#include <GL/glew.h>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <unistd.h>
#include <filesystem>
#include <memory>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "DxvTestEncoder.h"
#include "GlTestContext.h"
#include "VideoDecoder.h"
#include "VideoUpload.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/log.h>
}

namespace {

using ovrak::hosts::FrameRequest;
using ovrak::hosts::StepKind;
using ovrak::hosts::VideoDecoder;

constexpr int kFrames = 120;

std::string runText(const std::string& command) {
  std::string out;
  if (FILE* p = ::popen((command + " 2>&1").c_str(), "r")) {
    char buf[4096];
    std::size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
    ::pclose(p);
  }
  return out;
}

// The run's clips, removed when the run ends.
const std::filesystem::path& benchFolder() {
  static const struct Folder {
    std::filesystem::path path =
        std::filesystem::temp_directory_path() / ("ovrak-video-bench-" + std::to_string(::getpid()));
    Folder() { std::filesystem::create_directories(path); }
    ~Folder() {
      std::error_code ignored;
      std::filesystem::remove_all(path, ignored);
    }
  } folder;
  return folder.path;
}

// A 1080p clip of kFrames moving frames; made once per run.
std::string clipOf(const std::string& name, const std::string& codecArgs) {
  const std::string path = (benchFolder() / name).string();
  if (!std::filesystem::exists(path))
    runText("ffmpeg -nostdin -loglevel error -y -f lavfi -i testsrc2=s=1920x1080:r=30 -frames:v " +
            std::to_string(kFrames) + " " + codecArgs + " '" + path + "'");
  return path;
}

// Seconds for VideoDecoder to hand over every frame of `path`, driven frame by
// frame as a host drives it, timed from the open (as ffmpeg's rtime starts
// after its inputs are open); negative with `error` set on failure.
double decoderSeconds(const std::string& path, std::string& error) {
  VideoDecoder decoder(path, false);
  while (decoder.status().openedGeneration < 1) {
    if (decoder.status().failedGeneration) {
      error = decoder.status().error;
      return -1;
    }
    std::this_thread::sleep_for(std::chrono::microseconds(100));
  }
  const auto t0 = std::chrono::steady_clock::now();
  std::int64_t last = -1;
  for (std::int64_t i = 0; i < kFrames; ++i) {
    const FrameRequest r{i, i == 0 ? StepKind::Jump : StepKind::Step, 1, 1, last, last};
    for (;;) {
      decoder.setRequest(r);
      if (auto f = decoder.take(r)) {
        last = f->number();
        decoder.recycle(std::move(f));
        break;
      }
      if (decoder.status().failedGeneration) {
        error = decoder.status().error;
        return -1;
      }
      std::this_thread::sleep_for(std::chrono::microseconds(50));
    }
  }
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

// ffmpeg's own decoding time (rtime) of every frame of `path`; negative when it printed none.
double ffmpegSeconds(const std::string& path) {
  const std::string out = runText("ffmpeg -nostdin -hide_banner -benchmark -threads 0 -i '" + path + "' -f null -");
  std::smatch m;
  static const std::regex rtime("rtime=([0-9.]+)s");
  return std::regex_search(out, m, rtime) ? std::stod(m[1].str()) : -1;
}

double medianOf(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  const std::size_t n = v.size();
  return n == 0 ? 0 : n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

// Each iteration decodes the clip once with ffmpeg and once with VideoDecoder,
// back to back, so both see the same load; the iteration's time is ours.
// `ratio` is the median over iterations of our frames/s over ffmpeg's.
// Both leave the thread count to libavcodec (threads 0), which picks the same
// number for the same clip on the same machine.
void decoderAgainstFfmpeg(benchmark::State& state, const std::string& path) {
  std::vector<double> ours, theirs, ratios;
  for (auto _ : state) {
    const double ff = ffmpegSeconds(path);
    if (ff <= 0) {
      state.SkipWithError("no rtime in ffmpeg's output");
      return;
    }
    std::string error;
    const double us = decoderSeconds(path, error);
    if (us <= 0) {
      state.SkipWithError(error.c_str());
      return;
    }
    state.SetIterationTime(us);
    ours.push_back(kFrames / us);
    theirs.push_back(kFrames / ff);
    ratios.push_back(ff / us);
  }
  state.counters["fps"] = medianOf(ours);
  state.counters["ffmpeg_fps"] = medianOf(theirs);
  state.counters["ratio"] = medianOf(ratios);
}

const char* const kH264Args = "-c:v libx264 -pix_fmt yuv420p -preset fast -g 30";
const char* const kHapArgs = "-c:v hap -format hap";
void BM_VideoDecoderVsFfmpeg_H264_1080p(benchmark::State& s) { decoderAgainstFfmpeg(s, clipOf("h264.mp4", kH264Args)); }
void BM_VideoDecoderVsFfmpeg_Hap_1080p(benchmark::State& s) { decoderAgainstFfmpeg(s, clipOf("hap.mov", kHapArgs)); }
BENCHMARK(BM_VideoDecoderVsFfmpeg_H264_1080p)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(11);
BENCHMARK(BM_VideoDecoderVsFfmpeg_Hap_1080p)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(11);

// --- DXV ---

std::vector<std::uint8_t> dxvPacket1080p(ovrak::dxv::DxvKind kind) {
  constexpr int w = 1920, h = 1088;  // whole 16 x 16 areas, as libavcodec pads
  std::vector<std::uint8_t> px(std::size_t(w) * h * 4);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      std::uint8_t* p = &px[(std::size_t(y) * w + x) * 4];
      const bool flat = ((x / 64) + (y / 64)) % 3 == 0;  // a third flat, the rest detailed
      p[0] = std::uint8_t(flat ? 90 : (x * 7 + y) & 255);
      p[1] = std::uint8_t(flat ? 30 : (y * 5) & 255);
      p[2] = std::uint8_t(flat ? 200 : (x ^ y) & 255);
      p[3] = 255;
    }
  return ovrak::test::dxvPacket(ovrak::test::dxvBlocksOf(kind, px.data(), w, h), ovrak::test::DxvCoding::Coded);
}

void BM_OurDxv(benchmark::State& state) {
  const auto kind = ovrak::dxv::DxvKind(state.range(0));
  const auto packet = dxvPacket1080p(kind);
  ovrak::dxv::DxvFrame frame;
  for (auto _ : state) {
    const auto r = ovrak::dxv::decode(packet.data(), packet.size(), 1920, 1088, frame);
    if (!r.ok) state.SkipWithError(r.text.c_str());
    benchmark::DoNotOptimize(frame.planes[0].bytes.data());
  }
  state.SetItemsProcessed(state.iterations());
}

void BM_LibavcodecDxv(benchmark::State& state) {
  const auto kind = ovrak::dxv::DxvKind(state.range(0));
  const auto packet = dxvPacket1080p(kind);
  av_log_set_level(AV_LOG_QUIET);
  const AVCodec* codec = avcodec_find_decoder(AV_CODEC_ID_DXV);
  AVCodecContext* c = avcodec_alloc_context3(codec);
  c->width = 1920;
  c->height = 1088;
  c->thread_count = 1;
  avcodec_open2(c, codec, nullptr);
  AVPacket* pkt = av_packet_alloc();
  av_new_packet(pkt, int(packet.size()));
  std::memcpy(pkt->data, packet.data(), packet.size());
  AVFrame* pic = av_frame_alloc();
  for (auto _ : state) {
    if (avcodec_send_packet(c, pkt) < 0 || avcodec_receive_frame(c, pic) < 0) {
      state.SkipWithError("libavcodec refused the packet");
      break;
    }
    av_frame_unref(pic);
  }
  state.SetItemsProcessed(state.iterations());
  av_frame_free(&pic);
  av_packet_free(&pkt);
  avcodec_free_context(&c);
}
BENCHMARK(BM_OurDxv)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_LibavcodecDxv)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMicrosecond);

// --- upload ---

struct UploadFixture {
  std::vector<std::uint8_t> bytes;  // Y, then U, then V
  ovrak::hosts::VideoFrame frame;
  unsigned output = 0, framebuffer = 0, bare = 0;
  bool ready = false;
};

UploadFixture& uploadFixture() {
  static UploadFixture f = [] {
    UploadFixture u;
    std::string why;
    if (!ovrak::test::glContextReady(&why)) return u;
    constexpr int w = 1920, h = 1080;
    u.bytes.resize(std::size_t(w) * h * 3 / 2);
    for (std::size_t i = 0; i < u.bytes.size(); ++i) u.bytes[i] = std::uint8_t(i * 7);
    auto& fr = u.frame;
    fr.layout = ovrak::video::PictureLayout::Planar;
    fr.width = w;
    fr.height = h;
    fr.planeCount = 3;
    // The planes live in a decoded frame of libavutil's, as the decoder hands them over.
    fr.decoded = std::shared_ptr<AVFrame>(av_frame_alloc(), [](AVFrame* a) { av_frame_free(&a); });
    fr.decoded->format = AV_PIX_FMT_YUV420P;
    fr.decoded->width = w;
    fr.decoded->height = h;
    if (av_frame_get_buffer(fr.decoded.get(), 0) < 0) return u;
    const int widths[3] = {w, w / 2, w / 2}, heights[3] = {h, h / 2, h / 2};
    std::size_t offset = 0;
    for (int i = 0; i < 3; ++i) {
      for (int y = 0; y < heights[i]; ++y)
        std::memcpy(fr.decoded->data[i] + std::ptrdiff_t(y) * fr.decoded->linesize[i],
                    u.bytes.data() + offset + std::size_t(y) * widths[i], std::size_t(widths[i]));
      fr.planes[i] = fr.decoded->data[i];
      fr.pitch[i] = fr.decoded->linesize[i];
      fr.planeWidth[i] = widths[i];
      fr.planeHeight[i] = heights[i];
      offset += std::size_t(widths[i]) * heights[i];
    }
    glGenTextures(1, &u.output);
    glBindTexture(GL_TEXTURE_2D, u.output);
    glTexStorage2D(GL_TEXTURE_2D, 1, GL_RGBA8, w, h);
    glGenFramebuffers(1, &u.framebuffer);
    glBindFramebuffer(GL_FRAMEBUFFER, u.framebuffer);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, u.output, 0);
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    // The same bytes as one R8 texture, 1080 + 540 rows.
    glGenTextures(1, &u.bare);
    glBindTexture(GL_TEXTURE_2D, u.bare);
    glTexStorage2D(GL_TEXTURE_2D, 1, GL_R8, w, h * 3 / 2);
    glBindTexture(GL_TEXTURE_2D, 0);
    u.ready = true;
    return u;
  }();
  return f;
}

void BM_VideoUpload_420_1080p(benchmark::State& state) {
  UploadFixture& f = uploadFixture();
  if (!f.ready) {
    state.SkipWithError("no GL context");
    return;
  }
  ovrak::hosts::VideoUpload upload;
  for (auto _ : state) {
    upload.upload(f.frame);
    upload.draw(f.framebuffer, 1920, 1080, ovrak::hosts::FitMode::Stretch);
    glFinish();
  }
  state.SetItemsProcessed(state.iterations());
}

// The planes into their textures only (staging buffers included), no convert draw.
void BM_VideoUploadPlanes_420_1080p(benchmark::State& state) {
  UploadFixture& f = uploadFixture();
  if (!f.ready) {
    state.SkipWithError("no GL context");
    return;
  }
  ovrak::hosts::VideoUpload upload;
  for (auto _ : state) {
    upload.upload(f.frame);
    glFinish();
  }
  state.SetItemsProcessed(state.iterations());
}

void BM_BareTexSubImage_420_1080p(benchmark::State& state) {
  UploadFixture& f = uploadFixture();
  if (!f.ready) {
    state.SkipWithError("no GL context");
    return;
  }
  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  for (auto _ : state) {
    glBindTexture(GL_TEXTURE_2D, f.bare);
    glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, 1920, 1620, GL_RED, GL_UNSIGNED_BYTE, f.bytes.data());
    glFinish();
  }
  glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
  state.SetItemsProcessed(state.iterations());
}
// The bare upload through one orphaned pixel-unpack buffer, as the upload stages.
void BM_BarePboTexSubImage_420_1080p(benchmark::State& state) {
  UploadFixture& f = uploadFixture();
  if (!f.ready) {
    state.SkipWithError("no GL context");
    return;
  }
  unsigned pbo = 0;
  glGenBuffers(1, &pbo);
  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  for (auto _ : state) {
    glBindBuffer(GL_PIXEL_UNPACK_BUFFER, pbo);
    glBufferData(GL_PIXEL_UNPACK_BUFFER, GLsizeiptr(f.bytes.size()), nullptr, GL_STREAM_DRAW);
    glBufferSubData(GL_PIXEL_UNPACK_BUFFER, 0, GLsizeiptr(f.bytes.size()), f.bytes.data());
    glBindTexture(GL_TEXTURE_2D, f.bare);
    glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, 1920, 1620, GL_RED, GL_UNSIGNED_BYTE, nullptr);
    glBindBuffer(GL_PIXEL_UNPACK_BUFFER, 0);
    glFinish();
  }
  glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
  glDeleteBuffers(1, &pbo);
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_BarePboTexSubImage_420_1080p)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_VideoUpload_420_1080p)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_VideoUploadPlanes_420_1080p)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BareTexSubImage_420_1080p)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
