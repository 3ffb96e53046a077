#include <gtest/gtest.h>

#include "ovrak/GeneratorResolver.h"

namespace ovrak {
namespace {

TEST(SourceKindTest, ClassifiesIdsByTheirEnding) {
  struct Row {
    const char* id;
    SourceKind kind;
  };
  const Row rows[] = {
      {"ovrak:router", SourceKind::Router},
      {"ovrak:router-fx", SourceKind::Router},
      {"ovrak:router-f", SourceKind::Plugin},
      {"ovrak:router-fxx", SourceKind::Plugin},
      {"scene.tox", SourceKind::Component},
      {"scene.TOX", SourceKind::Plugin},  // case-sensitive, and no clip extension
      {"wave.fs", SourceKind::Shader},
      {"/clips/clip.MOV", SourceKind::Clip},
      {"C:\\clips\\a.webm", SourceKind::Clip},
      {"/clips/dir.mov/clip", SourceKind::Plugin},  // the dot is in a folder name
      {"Blur.so", SourceKind::Plugin},
      {"", SourceKind::Plugin},
  };
  for (const Row& r : rows) EXPECT_EQ(sourceKindOf(r.id), r.kind) << r.id;
}

// The summary's rate falls back to 30 unless both terms of the probe's rate are at least 1.
TEST(SourceKindTest, ClipSummaryRate) {
  struct Row {
    int num, den;
    double fps;
  };
  const Row rows[] = {{30000, 1001, 30000.0 / 1001}, {25, 1, 25.0}, {0, 1, 30.0}, {25, 0, 30.0}, {-1, -1, 30.0}};
  for (const Row& r : rows) {
    ClipEntry e;
    e.info = video::ClipInfo{};
    e.info->width = 64;
    e.info->codec = "h264";
    e.info->frameRateNum = r.num;
    e.info->frameRateDen = r.den;
    const video::ClipSummary s = video::summarizeClip(e);
    EXPECT_TRUE(s.known);
    EXPECT_EQ(s.width, 64);
    EXPECT_EQ(s.codec, "h264");
    EXPECT_DOUBLE_EQ(s.framesPerSecond, r.fps) << r.num << "/" << r.den;
  }
  const video::ClipSummary none = video::summarizeClip(ClipEntry{});
  EXPECT_FALSE(none.known);
  EXPECT_EQ(none.framesPerSecond, 0.0);
}

}  // namespace
}  // namespace ovrak
