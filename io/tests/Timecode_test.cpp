#include "ovrak/protocols/Timecode.h"

#include <gtest/gtest.h>

extern "C" {
#include <libavutil/rational.h>
#include <libavutil/timecode.h>
}

namespace {

struct TcFramesCase {
  ovrak::Timecode tc;
  std::uint8_t rate;
  std::int64_t frames;
};

TEST(Timecode, ToFramesCountsDropFrameLabels) {
  const TcFramesCase cases[] = {
      {{0, 1, 0, 2}, 2, 1800},     {{0, 1, 0, 0}, 2, 1800},  // a skipped label is the minute's first frame
      {{0, 1, 0, 1}, 2, 1800},     {{0, 10, 0, 0}, 2, 17982}, {{1, 0, 0, 0}, 0, 86400},
      {{0, 0, 1, 24}, 1, 49},      {{23, 59, 59, 29}, 4, 2591999},
  };
  for (const auto& c : cases) EXPECT_EQ(c.tc.toFrames(c.rate), c.frames) << ovrak::timecode::format(c.tc, c.rate);
}

TEST(Timecode, FromFramesWrapsTheDay) {
  EXPECT_EQ(ovrak::timecode::fromFrames(1800, 2), (ovrak::Timecode{0, 1, 0, 2}));
  EXPECT_EQ(ovrak::timecode::fromFrames(-1, 1), (ovrak::Timecode{23, 59, 59, 24}));
  EXPECT_EQ(ovrak::timecode::fromFrames(2589408, 2), (ovrak::Timecode{0, 0, 0, 0}));
  EXPECT_EQ(ovrak::timecode::fromFrames(2073600 + 25, 0), (ovrak::Timecode{0, 0, 1, 1}));
}

// Every frame of a day at each rate: FFmpeg writes the same label, and the
// label counts back to the same frame.
TEST(Timecode, LabelsMatchFfmpegOverAWholeDay) {
  struct Rate {
    std::uint8_t code;
    AVRational fps;
    int flags;
  };
  const Rate rates[] = {{0, {24, 1}, 0},
                        {1, {25, 1}, 0},
                        {2, {30000, 1001}, AV_TIMECODE_FLAG_DROPFRAME},
                        {3, {30000, 1001}, 0},
                        {4, {30, 1}, 0}};
  for (const Rate& r : rates) {
    AVTimecode av{};
    ASSERT_EQ(av_timecode_init(&av, r.fps, r.flags, 0, nullptr), 0);
    const std::int64_t day = r.code == 2 ? 2589408 : std::int64_t{ovrak::timecode::nominalRate(r.code)} * 86400;
    char expected[AV_TIMECODE_STR_SIZE];
    int mismatches = 0;
    for (std::int64_t f = 0; f < day && mismatches < 5; ++f) {
      av_timecode_make_string(&av, expected, static_cast<int>(f));
      const ovrak::Timecode tc = ovrak::timecode::fromFrames(f, r.code);
      const std::string ours = ovrak::timecode::format(tc, r.code);
      if (ours != expected || tc.toFrames(r.code) != f || !tc.isValid(r.code)) {
        ++mismatches;
        ADD_FAILURE() << "rate " << int(r.code) << " frame " << f << ": " << ours << " vs " << expected;
      }
    }
  }
}

TEST(Timecode, FormatAndSeconds) {
  const ovrak::Timecode tc{1, 2, 3, 4};
  EXPECT_EQ(ovrak::timecode::format(tc, 2), "01:02:03;04");
  EXPECT_EQ(ovrak::timecode::format(tc, 0), "01:02:03:04");
  EXPECT_EQ(ovrak::timecode::secondsToFrames(1.0, 2), 29);
  EXPECT_EQ(ovrak::timecode::secondsToFrames(1.0, 4), 30);
  EXPECT_DOUBLE_EQ(ovrak::timecode::framesToSeconds(50, 1), 2.0);
}

TEST(Timecode, ValidityRejectsSkippedAndOutOfRangeLabels) {
  EXPECT_FALSE((ovrak::Timecode{0, 1, 0, 0}).isValid(2));
  EXPECT_TRUE((ovrak::Timecode{0, 1, 0, 0}).isValid(3));
  EXPECT_TRUE((ovrak::Timecode{0, 10, 0, 0}).isValid(2));
  EXPECT_FALSE((ovrak::Timecode{0, 0, 0, 25}).isValid(1));
  EXPECT_FALSE((ovrak::Timecode{24, 0, 0, 0}).isValid(4));
}

TEST(Timecode, ParseTable) {
  struct Case {
    const char* text;
    bool ok;
    ovrak::Timecode tc;
    bool drop;
  };
  const Case cases[] = {
      {"1:2:3:4", true, {1, 2, 3, 4}, false},   {"01:02:03;04", true, {1, 2, 3, 4}, true},
      {"00:00:00:99", true, {0, 0, 0, 99}, false}, {"001:00:00:00", false, {}, false},
      {"24:00:00:00", false, {}, false},        {"00:60:00:00", false, {}, false},
      {"00:00:60:00", false, {}, false},        {"00:00:00", false, {}, false},
      {"00:00:00:", false, {}, false},          {"", false, {}, false},
      {":00:00:00", false, {}, false},          {"00:00:00:00:00", false, {}, false},
      {"00:00 :00:00", false, {}, false},       {"00;00:00:00", true, {0, 0, 0, 0}, false},
  };
  for (const Case& c : cases) {
    bool drop = !c.drop;
    const auto tc = ovrak::timecode::parse(c.text, &drop);
    ASSERT_EQ(tc.has_value(), c.ok) << c.text;
    if (!c.ok) continue;
    EXPECT_EQ(*tc, c.tc) << c.text;
    EXPECT_EQ(drop, c.drop) << c.text;
  }
}

}  // namespace
