// The prober on clips made by ffmpeg: facts without decoding, nothing for
// what holds no video.
#include "ovrak/hosts/VideoProbe.h"

#include <gtest/gtest.h>

#include "ClipFiles.h"

using namespace ovrak;
using video::ColorMatrix;
using video::PictureLayout;

TEST(VideoProbe, FactsOfClipsMadeByFfmpeg) {
  test::ClipFolder folder;
  const auto probe = videoprobe::makeVideoProber();
  struct Case {
    const char* file;
    const char* args;
    const char* codec;
    PictureLayout layout;
    bool allIntra, alpha, audio;
    ColorMatrix matrix;
    int fullRange;
  };
  const Case cases[] = {
      {"a.mp4", "-c:v libx264 -pix_fmt yuv420p", "h264", PictureLayout::Planar, false, false, false, ColorMatrix::Bt601, 0},
      {"b.mp4", "-c:v libx264 -pix_fmt yuv420p -colorspace bt709", "h264", PictureLayout::Planar, false, false, false,
       ColorMatrix::Bt709, 0},
      {"c.avi", "-c:v mjpeg -pix_fmt yuvj420p", "mjpeg", PictureLayout::Planar, true, false, false, ColorMatrix::Bt601, 1},
      {"d.mov", "-c:v png -pix_fmt rgba", "png", PictureLayout::Rgba, true, true, false, ColorMatrix::Rgb, 1},
      {"e.mov", "-c:v hap", "hap", PictureLayout::Rgba, true, false, false, ColorMatrix::Rgb, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    const std::string path = folder.file(c.file);
    std::string log;
    ASSERT_TRUE(test::makeClip(path, 6, c.args, &log)) << log;
    const auto info = probe(path);
    ASSERT_TRUE(info.has_value());
    EXPECT_EQ(info->width, test::kClipW);
    EXPECT_EQ(info->height, test::kClipH);
    EXPECT_EQ(info->frameRateNum / std::max(info->frameRateDen, 1), 30);
    EXPECT_EQ(info->frameCount, 6);
    EXPECT_EQ(info->codec, c.codec);
    EXPECT_EQ(info->pictureLayout, c.layout);
    EXPECT_EQ(info->allIntra, c.allIntra);
    EXPECT_EQ(info->hasAlpha, c.alpha);
    EXPECT_EQ(info->colorMatrix, c.matrix);
    EXPECT_EQ(info->fullRange, c.fullRange);
    EXPECT_FALSE(info->hasAudio);
    EXPECT_FALSE(info->hardwareDecoded);
  }
}

TEST(VideoProbe, AudioMakesNoClipButCountsBesideVideo) {
  test::ClipFolder folder;
  const auto probe = videoprobe::makeVideoProber();
  const std::string audio = folder.file("a.m4a"), both = folder.file("both.mp4");
  ASSERT_EQ(test::runCommand("ffmpeg -nostdin -loglevel error -y -f lavfi -i sine=d=0.2 '" + audio + "'"), 0);
  ASSERT_EQ(test::runCommand("ffmpeg -nostdin -loglevel error -y -f lavfi -i testsrc=s=64x36:d=0.2 -f lavfi -i "
                             "sine=d=0.2 -c:v libx264 -shortest '" + both + "'"),
            0);
  EXPECT_FALSE(probe(audio).has_value());
  EXPECT_FALSE(probe(folder.file("missing.mp4")).has_value());
  const auto info = probe(both);
  ASSERT_TRUE(info.has_value());
  EXPECT_TRUE(info->hasAudio);
  EXPECT_EQ(video::clipInfoFromStream(nullptr, 0, nullptr).pictureLayout, PictureLayout::Rgba);
}

TEST(VideoProbe, HardwareDecodingFlagStartsOnAndSwitches) {
  EXPECT_TRUE(video::hwDecodeEnabled());
  video::setHwDecodeEnabled(false);
  EXPECT_FALSE(video::hwDecodeEnabled());
  video::setHwDecodeEnabled(true);
}
