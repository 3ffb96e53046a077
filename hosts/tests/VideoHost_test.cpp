// Clips made by ffmpeg played through the video host on a real GL context:
// pixels against ffmpeg's own RGBA of the same frame, every transport mode
// landing on the frame asked for, and broken or replaced files.
#include "VideoHost.h"

#include <GL/glew.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <thread>

#include "ClipFiles.h"
#include "GlTestContext.h"
#include "ovrak/hosts/VideoProbe.h"

using namespace ovrak;
using namespace ovrak::hosts;
using test::kClipH;
using test::kClipW;

namespace {

std::shared_ptr<const ClipEntry> entryOf(const std::string& path) {
  auto e = std::make_shared<ClipEntry>();
  e->path = path;
  e->fileName = std::filesystem::path(path).filename().string();
  e->name = std::filesystem::path(path).stem().string();
  return e;
}

void waitBriefly() { std::this_thread::sleep_for(std::chrono::milliseconds(2)); }

// Drives one host the way the engine does, one render per call.
struct HostDriver {
  VideoHost host;
  double time = 1.0;
  unsigned out = 0;

  bool open(const std::string& path, int w = kClipW, int h = kClipH) {
    host.setClip(entryOf(path));
    if (!host.load(w, h)) return false;
    for (int i = 0; i < 5000 && !host.isLoaded() && !host.hasFailed(); ++i) {
      if (host.pollLoad()) host.finishLoad();
      if (!host.isLoaded()) waitBriefly();
    }
    return host.isLoaded();
  }
  void set(int index, float value) { host.setParameter(index, value); }
  bool render() {
    host.setTime(time);
    return host.render({}, out);
  }
  // Renders at the present time until the clock's frame is on screen exactly.
  bool settle() {
    for (int i = 0; i < 5000; ++i) {
      render();
      ClipClock probe = host.clock();
      const std::int64_t want = probe.advance(0, NAN).frame;  // a dt of 0 only reads the frame
      if (host.presentedFrame() == want && number() == want) return true;
      waitBriefly();
    }
    return false;
  }
  // One frame forward in time, then wait for it.
  bool step(double frames = 1.0000001) {
    time += frames / 30.0;
    render();
    return settle();
  }
  std::vector<std::uint8_t> picture() const {
    const auto bottomUp = test::readTexture(out);
    std::vector<std::uint8_t> top(bottomUp.size());
    int w = 0, h = 0;
    test::textureSize(out, w, h);
    const std::size_t row = std::size_t(w) * 4;
    for (int y = 0; y < h; ++y) std::copy_n(&bottomUp[std::size_t(h - 1 - y) * row], row, &top[std::size_t(y) * row]);
    return top;
  }
  int number() const {
    if (!out) return -1;
    return test::clipFrameNumberOf(picture().data(), kClipW);
  }
};

struct VideoHostTest : testing::Test {
  void SetUp() override {
    OVRAK_REQUIRE_GL();
    video::setHwDecodeEnabled(true);
  }
  test::ClipFolder folder;
};

struct FormatCase {
  const char* name;
  const char* file;
  const char* args;
};

}  // namespace

TEST_F(VideoHostTest, PixelsMatchFfmpegAcrossFormatsMatricesAndRanges) {
  const FormatCase cases[] = {
      {"H.264 untagged (BT.601)", "h264.mp4", "-c:v libx264 -pix_fmt yuv420p -g 4 -crf 18"},
      {"H.264 BT.601", "h264-601.mp4",
       "-c:v libx264 -pix_fmt yuv420p -crf 18 -colorspace smpte170m -color_primaries smpte170m -color_trc smpte170m"},
      {"H.264 BT.709", "h264-709.mp4",
       "-c:v libx264 -pix_fmt yuv420p -crf 18 -colorspace bt709 -color_primaries bt709 -color_trc bt709"},
      {"H.264 BT.709 full range", "h264-709-full.mp4",
       "-vf scale=out_color_matrix=bt709:out_range=full -c:v libx264 -pix_fmt yuv420p -crf 18 -colorspace bt709 "
       "-color_range pc"},
      {"VP9 with alpha", "vp9a.webm", "-c:v libvpx-vp9 -pix_fmt yuva420p -crf 20 -b:v 0"},
      {"ProRes 4:2:2", "prores.mov", "-c:v prores_ks -profile:v 2"},
      {"MJPEG full range", "mjpeg.avi", "-c:v mjpeg -pix_fmt yuvj420p -q:v 2"},
      {"HAP", "hap.mov", "-c:v hap -format hap"},
      {"HAP Q", "hapq.mov", "-c:v hap -format hap_q"},
  };
  // Points inside the flat areas of the pattern: both digit halves and the four colours.
  const int points[][2] = {{16, 10}, {48, 10}, {8, 30}, {24, 30}, {40, 30}, {56, 30}};
  for (const FormatCase& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = folder.file(c.file);
    std::string log;
    ASSERT_TRUE(test::makeClip(path, 8, c.args, &log)) << log;
    const auto reference = test::referenceFrames(path);
    ASSERT_EQ(reference.size(), 8u);
    HostDriver d;
    d.set(kClipDirection, 3.f);  // Pause
    ASSERT_TRUE(d.open(path)) << d.host.errorText();
    d.set(kClipPosition, 0.f);
    d.set(kClipPosition, 5.5f / 8.f);  // frame 5
    ASSERT_TRUE(d.settle());
    ASSERT_EQ(d.host.presentedFrame(), 5);
    const auto got = d.picture();
    for (const auto& p : points) {
      const std::size_t at = (std::size_t(p[1]) * kClipW + p[0]) * 4;
      for (int ch = 0; ch < 4; ++ch)
        EXPECT_NEAR(got[at + ch], reference[5][at + ch], 2) << "x " << p[0] << " y " << p[1] << " channel " << ch;
    }
  }
}

TEST_F(VideoHostTest, EveryTransportModeLandsOnTheFrameAskedForInALongGopClip) {
  // One key frame for 90 frames: every seek and reverse step must decode its way there.
  const std::string path = folder.file("longgop.mp4");
  std::string log;
  ASSERT_TRUE(test::makeClip(path, 90, "-c:v libx264 -pix_fmt yuv420p -crf 18 -g 300 -keyint_min 300 -sc_threshold 0 -bf 2", &log)) << log;
  HostDriver d;
  ASSERT_TRUE(d.open(path)) << d.host.errorText();
  ASSERT_TRUE(d.settle());
  EXPECT_EQ(d.number(), 0);
  for (int i = 1; i <= 5; ++i) {
    ASSERT_TRUE(d.step());
    EXPECT_EQ(d.number(), i);
  }
  // Seeks: near, far (more than 60 frames after the key frame) and back.
  d.set(kClipPosition, 0.f);
  for (const int target : {40, 85, 12, 70}) {
    SCOPED_TRACE(target);
    d.set(kClipPosition, (float(target) + 0.5f) / 90.f);
    ASSERT_TRUE(d.settle());
    EXPECT_EQ(d.number(), target);
    ASSERT_TRUE(d.step());
    EXPECT_EQ(d.number(), target + 1);
  }
  // Backward from 71 through the cache and across its refills.
  d.set(kClipDirection, 1.f);
  ASSERT_TRUE(d.settle());
  for (int i = 0; i < 30; ++i) {
    ASSERT_TRUE(d.step());
    ASSERT_EQ(d.number(), d.host.presentedFrame());
  }
  EXPECT_LT(d.host.presentedFrame(), 45);
  // Ping-pong, started forward, turns at the end and comes back.
  d.set(kClipDirection, 0.f);
  d.set(kClipDirection, 2.f);
  d.set(kClipPosition, 86.5f / 90.f);
  ASSERT_TRUE(d.settle());
  std::vector<int> seen;
  for (int i = 0; i < 8; ++i) {
    ASSERT_TRUE(d.step());
    seen.push_back(d.number());
  }
  EXPECT_EQ(seen, (std::vector<int>{87, 88, 89, 89, 88, 87, 86, 85}));
  // A cue goes back to the in point.
  d.set(kClipDirection, 0.f);
  d.set(kClipCue, 1.f);
  ASSERT_TRUE(d.settle());
  EXPECT_EQ(d.number(), 0);
}

TEST_F(VideoHostTest, AFarJumpShowsTheKeyFrameAtOnceAndBackwardPlayStepsThroughItsCache) {
  const std::string path = folder.file("far.mp4");
  std::string log;
  ASSERT_TRUE(test::makeClip(path, 130, "-c:v libx264 -pix_fmt yuv420p -g 300 -keyint_min 300 -sc_threshold 0", &log))
      << log;
  HostDriver d;
  ASSERT_TRUE(d.open(path)) << d.host.errorText();
  ASSERT_TRUE(d.settle());
  // Decoded past it first, so reaching it takes a seek.
  d.set(kClipPosition, 0.f);
  d.set(kClipPosition, 125.5f / 130.f);
  ASSERT_TRUE(d.settle());
  ASSERT_EQ(d.number(), 125);
  // 100 frames after the only key frame: its picture stands in first.
  d.set(kClipPosition, 100.5f / 130.f);
  for (int i = 0; i < 5000 && d.host.presentedFrame() != 100; ++i) {
    d.render();
    waitBriefly();
  }
  ASSERT_EQ(d.host.presentedFrame(), 100);
  EXPECT_EQ(d.number(), 0);
  // The frames after it show exactly when they are first presented.
  for (const int want : {101, 102}) {
    d.time += 1.0000001 / 30.0;
    for (int i = 0; i < 5000 && d.host.presentedFrame() != want; ++i) {
      d.render();
      waitBriefly();
    }
    ASSERT_EQ(d.host.presentedFrame(), want);
    EXPECT_EQ(d.number(), want);
  }
  // Backward: one seek fills the cache from the key frame, the steps come from it.
  ASSERT_TRUE(d.settle());
  d.set(kClipDirection, 1.f);
  ASSERT_TRUE(d.settle());
  const std::int64_t seeksBefore = d.host.decoder()->seeks.load();
  for (int i = 0; i < 30; ++i) {
    ASSERT_TRUE(d.step());
    ASSERT_EQ(d.number(), d.host.presentedFrame());
  }
  EXPECT_LE(d.host.presentedFrame(), 72);
  EXPECT_LE(d.host.decoder()->seeks.load() - seeksBefore, 2);
}

TEST_F(VideoHostTest, AnRgb0ClipDrawsOpaqueWhateverItsPaddingHolds) {
  // Raw RGB0 frames whose fourth byte is 0, as some decoders leave it.
  const std::string raw = folder.file("frames.rgb0");
  {
    std::ofstream f(raw, std::ios::binary);
    for (int n = 0; n < 3; ++n) {
      const std::vector<std::uint8_t> rgb = test::clipFramePattern(n);
      for (std::size_t i = 0; i < rgb.size(); i += 3) f << rgb[i] << rgb[i + 1] << rgb[i + 2] << '\0';
    }
  }
  const std::string path = folder.file("rgb0.nut");
  ASSERT_EQ(test::runCommand("ffmpeg -nostdin -loglevel error -y -f rawvideo -pix_fmt rgb0 -s " + std::to_string(kClipW) +
                             "x" + std::to_string(kClipH) + " -r 30 -i '" + raw + "' -c:v rawvideo '" + path + "'"),
            0);
  HostDriver d;
  ASSERT_TRUE(d.open(path)) << d.host.errorText();
  ASSERT_TRUE(d.settle());
  EXPECT_EQ(d.number(), 0);
  const std::vector<std::uint8_t> px = d.picture();
  for (std::size_t i = 3; i < px.size(); i += 4) ASSERT_EQ(px[i], 255) << "texel " << i / 4;
}

TEST_F(VideoHostTest, PlaysInSoftwareWhenNoHardwareDeviceExists) {
  const std::string path = folder.file("sw.mp4");
  ASSERT_TRUE(test::makeClip(path, 4, "-c:v libx264 -pix_fmt yuv420p"));
  for (const bool hw : {true, false}) {
    video::setHwDecodeEnabled(hw);
    HostDriver d;
    ASSERT_TRUE(d.open(path));
    ASSERT_TRUE(d.settle());
    EXPECT_EQ(d.host.hardwareDecoding(), 0);
  }
}

TEST_F(VideoHostTest, SwitchingHardwareDecodingReopensAtTheSamePlayhead) {
  const std::string path = folder.file("switch.mp4");
  ASSERT_TRUE(test::makeClip(path, 30, "-c:v libx264 -pix_fmt yuv420p -g 10"));
  HostDriver d;
  d.set(kClipDirection, 3.f);
  ASSERT_TRUE(d.open(path));
  d.set(kClipPosition, 0.f);
  d.set(kClipPosition, 20.5f / 30.f);
  ASSERT_TRUE(d.settle());
  video::setHwDecodeEnabled(false);
  d.render();  // requests the reopen
  for (int i = 0; i < 5000 && d.host.isLoading(); ++i) {
    d.render();
    waitBriefly();
  }
  ASSERT_TRUE(d.settle());
  EXPECT_EQ(d.number(), 20);
  EXPECT_FALSE(d.host.hasFailed());
}

TEST_F(VideoHostTest, BrokenClipsGiveTheirSentenceAndNeverCrash) {
  const std::string good = folder.file("good.mp4");
  ASSERT_TRUE(test::makeClip(good, 30, "-c:v libx264 -pix_fmt yuv420p -g 5 -movflags +faststart"));
  const auto bytes = [&] {
    std::ifstream f(good, std::ios::binary);
    return std::vector<char>(std::istreambuf_iterator<char>(f), {});
  }();
  auto write = [&](const std::string& name, const std::vector<char>& data) {
    std::ofstream f(folder.file(name), std::ios::binary);
    f.write(data.data(), std::streamsize(data.size()));
    return folder.file(name);
  };
  const std::string audio = folder.file("audio.m4a");
  ASSERT_EQ(test::runCommand("ffmpeg -nostdin -loglevel error -y -f lavfi -i sine=d=0.2 -c:a aac '" + audio + "'"), 0);
  std::vector<char> flipped = bytes;
  for (std::size_t i = flipped.size() / 3; i < flipped.size(); i += 7) flipped[i] = char(~flipped[i]);
  const std::string missing = folder.file("missing.mp4");
  const std::string junk = write("junk.mp4", std::vector<char>(3000, 'x'));
  // Its index at the end, cut off with the second half.
  const std::string tail = folder.file("tail.mp4");
  ASSERT_TRUE(test::makeClip(tail, 30, "-c:v libx264 -pix_fmt yuv420p -g 5"));
  std::filesystem::resize_file(tail, std::filesystem::file_size(tail) / 2);
  // An AV1 clip (IVF) whose frame headers and tiles are inverted, its
  // sequence header intact: the stream opens and no picture decodes.
  const std::string av1 = folder.file("av1.ivf");
  ASSERT_TRUE(test::makeClip(av1, 10, "-c:v libaom-av1 -cpu-used 8"));
  {
    std::fstream f(av1, std::ios::binary | std::ios::in | std::ios::out);
    std::vector<std::uint8_t> ivf((std::istreambuf_iterator<char>(f)), {});
    std::size_t at = std::size_t(ivf[6]) | std::size_t(ivf[7]) << 8;  // past the file header
    while (at + 12 <= ivf.size()) {
      const std::size_t end = std::min(ivf.size(), at + 12 + (std::size_t(ivf[at]) | std::size_t(ivf[at + 1]) << 8 |
                                                              std::size_t(ivf[at + 2]) << 16));
      for (at += 12; at < end;) {  // the frame's units
        const int type = (ivf[at] >> 3) & 15;
        const bool sized = ivf[at] & 2;
        at += 1 + ((ivf[at] >> 2) & 1);
        std::size_t size = 0;
        for (int shift = 0; sized && at < end; shift += 7) {
          size |= std::size_t(ivf[at] & 127) << shift;
          if (!(ivf[at++] & 128)) break;
        }
        if (!sized) size = end - at;
        if (type == 3 || type == 4 || type == 6)  // frame header, tile group, frame
          for (std::size_t i = at; i < std::min(end, at + size); ++i) ivf[i] = std::uint8_t(~ivf[i]);
        at += size;
      }
    }
    f.seekp(0);
    f.write(reinterpret_cast<const char*>(ivf.data()), std::streamsize(ivf.size()));
  }
  const std::string av1Note = " (this build decodes AV1 in hardware only, and this GPU has no AV1 decoder)";

  struct Case {
    std::string path;
    std::string sentence;  // empty: may play what it can, must not crash
    std::string ending;    // set: the sentence begins with `sentence` and ends with this
  };
  const Case cases[] = {
      {missing, "file not found: " + missing, ""},
      {audio, "no video stream in " + audio, ""},
      {junk, "cannot open " + junk + ": Invalid data found when processing input", ""},
      {tail, "cannot open " + tail + ": Invalid data found when processing input", ""},
      {av1, "cannot decode the av1 stream in " + av1, av1Note},
      {write("truncated.mp4", std::vector<char>(bytes.begin(), bytes.begin() + std::ptrdiff_t(bytes.size() / 2))), "",
       ""},
      {write("flipped.mp4", flipped), "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    HostDriver d;
    const bool opened = d.open(c.path);
    if (!c.ending.empty()) {
      // The clip opens; its first frame never comes.
      for (int i = 0; i < 5000 && !d.host.hasFailed(); ++i) {
        d.render();
        waitBriefly();
      }
      EXPECT_TRUE(d.host.hasFailed());
      const std::string& text = d.host.errorText();
      EXPECT_EQ(text.rfind(c.sentence, 0), 0u) << text;
      EXPECT_TRUE(text.size() >= c.ending.size() && text.compare(text.size() - c.ending.size(), c.ending.size(), c.ending) == 0)
          << text;
    } else if (!c.sentence.empty()) {
      EXPECT_FALSE(opened);
      EXPECT_TRUE(d.host.hasFailed());
      EXPECT_EQ(d.host.errorText(), c.sentence);
      EXPECT_FALSE(d.render());
    } else {
      // Whatever opens keeps rendering through all it can read.
      for (int i = 0; opened && i < 60; ++i) {
        d.time += 1.0 / 30.0;
        EXPECT_TRUE(d.render());
        waitBriefly();
      }
    }
  }
}

TEST_F(VideoHostTest, AClipReplacedWhilePlayingReloadsAndABrokenReplacementKeepsTheOld) {
  const std::string path = folder.file("replaced.mp4");
  ASSERT_TRUE(test::makeClip(path, 10, "-c:v libx264 -pix_fmt yuv420p"));
  HostDriver d;
  ASSERT_TRUE(d.open(path));
  ASSERT_TRUE(d.settle());
  EXPECT_EQ(d.host.clock().frameCount(), 10);
  auto bump = [&] {
    std::filesystem::last_write_time(path, std::filesystem::last_write_time(path) + std::chrono::seconds(5));
  };
  // A new clip of 20 frames in its place.
  const std::string other = folder.file("other.mp4");
  ASSERT_TRUE(test::makeClip(other, 20, "-c:v libx264 -pix_fmt yuv420p"));
  std::filesystem::rename(other, path);
  bump();
  for (int i = 0; i < 5000 && d.host.clock().frameCount() != 20; ++i) {
    d.render();
    waitBriefly();
  }
  EXPECT_EQ(d.host.clock().frameCount(), 20);
  EXPECT_FALSE(d.host.hasFailed());
  // Garbage in its place: the failure is reported and the old picture stays.
  { std::ofstream(path, std::ios::binary) << std::string(4000, 'z'); }
  bump();
  for (int i = 0; i < 5000 && !d.host.hasFailed(); ++i) {
    d.render();
    waitBriefly();
  }
  EXPECT_TRUE(d.host.hasFailed());
  EXPECT_EQ(d.host.errorText().rfind("cannot open " + path, 0), 0u) << d.host.errorText();
  EXPECT_TRUE(d.host.isLoaded());
  EXPECT_TRUE(d.render());
  EXPECT_GE(d.number(), 0);
}

TEST_F(VideoHostTest, FitModesPlaceThePictureInAnOutputOfAnotherShape) {
  const std::string path = folder.file("fit.mp4");
  ASSERT_TRUE(test::makeClip(path, 2, "-c:v libx264 -pix_fmt yuv420p"));
  HostDriver d;
  d.set(kClipDirection, 3.f);
  ASSERT_TRUE(d.open(path, 36, 36));
  d.render();
  auto alphaAt = [&](int x, int y) {
    const auto px = test::readTexture(d.out);
    return px[(std::size_t(y) * 36 + x) * 4 + 3];
  };
  // Fit: 64 x 36 in 36 x 36 leaves transparent bars above and below.
  EXPECT_EQ(alphaAt(18, 1), 0);
  EXPECT_EQ(alphaAt(18, 18), 255);
  d.set(kClipFit, 1.f);  // Fill
  d.render();
  EXPECT_EQ(alphaAt(18, 1), 255);
  d.set(kClipFit, 2.f);  // Stretch
  EXPECT_TRUE(d.host.resize(16, 16));
  d.render();
  int w = 0, h = 0;
  test::textureSize(d.out, w, h);
  EXPECT_EQ(w, 16);
  EXPECT_EQ(test::readTexture(d.out)[3], 255);
}

TEST_F(VideoHostTest, ReopeningAdoptsOnlyTheNewestAndLeavesAnUnchangedFileAlone) {
  const std::string a = folder.file("a.mp4"), b = folder.file("b.mp4"), c = folder.file("c.mp4");
  ASSERT_TRUE(test::makeClip(a, 6, "-c:v libx264 -pix_fmt yuv420p"));
  ASSERT_TRUE(test::makeClip(b, 12, "-c:v libx264 -pix_fmt yuv420p"));
  ASSERT_TRUE(test::makeClip(c, 18, "-c:v libx264 -pix_fmt yuv420p"));
  HostDriver d;
  ASSERT_TRUE(d.open(a));
  ASSERT_TRUE(d.settle());
  // Two reloads in a row: only the second is ever adopted.
  ASSERT_TRUE(d.host.reopen(entryOf(b)));
  ASSERT_TRUE(d.host.reopen(entryOf(c)));
  std::vector<std::int64_t> counts;
  for (int i = 0; i < 5000 && d.host.clock().frameCount() != 18; ++i) {
    d.render();
    if (counts.empty() || counts.back() != d.host.clock().frameCount()) counts.push_back(d.host.clock().frameCount());
    waitBriefly();
  }
  EXPECT_EQ(counts, (std::vector<std::int64_t>{6, 18}));
  EXPECT_EQ(d.host.identifier(), "video:" + c);
  // The same file with the stamp the decoder read: nothing reopens, nothing is logged.
  struct stat st {};
  ASSERT_EQ(::stat(c.c_str(), &st), 0);
  auto same = std::make_shared<ClipEntry>(*entryOf(c));
  same->modified = std::int64_t(st.st_mtime);
  testing::internal::CaptureStdout();
  ASSERT_TRUE(d.host.reopen(same));
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
  EXPECT_FALSE(d.host.isLoading());
}
