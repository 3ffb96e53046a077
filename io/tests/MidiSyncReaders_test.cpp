#include "ovrak/protocols/MidiSyncReaders.h"

#include <gtest/gtest.h>

#include <initializer_list>

#include "ovrak/protocols/Timecode.h"

namespace {

using ovrak::protocols::MidiClockReader;
using ovrak::protocols::TimecodeReader;

template <typename Reader>
void syncFeed(Reader& r, std::initializer_list<int> bytes, double time = 0.0) {
  for (int b : bytes) r.feed(static_cast<std::uint8_t>(b), time);
}

TEST(MidiClockReader, StartThenTwentyFiveClocksIsOneBeat) {
  MidiClockReader r;
  r.feed(0xFA, 0.0);
  auto start = r.take();
  ASSERT_TRUE(start);
  EXPECT_EQ(start->beats, 0.0);
  EXPECT_TRUE(start->running);
  EXPECT_EQ(start->sequence, 1u);
  for (int i = 1; i <= 25; ++i) r.feed(0xF8, i / 48.0);
  const auto reading = r.take();
  ASSERT_TRUE(reading);
  EXPECT_DOUBLE_EQ(reading->beats, 1.0);
  EXPECT_EQ(reading->sequence, 26u);
  EXPECT_FALSE(r.take());
}

TEST(MidiClockReader, SongPositionSurvivesRealTimeBytes) {
  MidiClockReader r;
  syncFeed(r, {0xF2, 0xF8, 0x08, 0xFE, 0xF9, 0x00});
  const auto reading = r.take();
  ASSERT_TRUE(reading);
  EXPECT_DOUBLE_EQ(reading->beats, 2.0);
  EXPECT_FALSE(reading->running);
  // Another status byte abandons a song position in progress.
  syncFeed(r, {0xF2, 0x10, 0x90, 0x00});
  EXPECT_FALSE(r.take());
}

TEST(MidiClockReader, StopAndContinueSkipTheFirstClock) {
  MidiClockReader r;
  syncFeed(r, {0xFA, 0xF8, 0xF8, 0xF8, 0xFC, 0xF8});
  EXPECT_DOUBLE_EQ(r.take()->beats, 2.0 / 24.0);
  syncFeed(r, {0xFB, 0xF8, 0xF8});
  const auto reading = r.take();
  EXPECT_DOUBLE_EQ(reading->beats, 3.0 / 24.0);
  EXPECT_TRUE(reading->running);
}

TEST(TempoEstimator, SteadyTicksGiveTheirTempo) {
  MidiClockReader r;
  for (int i = 0; i < 100; ++i) r.feed(0xF8, 10.0 + i / 48.0);
  EXPECT_NEAR(r.take()->bpm, 120.0, 1e-6);
  EXPECT_NEAR(r.estimator().jitterMs, 0.0, 1e-6);
}

TEST(TempoEstimator, PauseRestartsTheWindowWithoutSmoothing) {
  ovrak::protocols::TempoEstimator t;
  double time = 1.0;
  for (int i = 0; i < 60; ++i) t.tick(time += 1.0 / 48.0);
  ASSERT_NEAR(t.bpm, 120.0, 1e-6);
  t.tick(time += 0.7);
  EXPECT_NEAR(t.bpm, 120.0, 1e-6);  // a lone tick changes nothing
  t.tick(time += 1.0 / 24.0);
  EXPECT_NEAR(t.bpm, 60.0, 1e-6);
}

TEST(TempoEstimator, SmallJumpInsideTheNoiseBandMovesSlowly) {
  ovrak::protocols::TempoEstimator t;
  double time = 0.0;
  // Alternating early/late ticks around 120 bpm make a wide noise band.
  for (int i = 0; i < 30; ++i) t.tick(time += 1.0 / 48.0 + (i % 2 ? 0.002 : -0.002));
  const double before = t.bpm;
  t.tick(time += 1.0 / 47.0);
  EXPECT_LT(std::abs(t.bpm - before), 1.0);
  EXPECT_GT(t.jitterMs, 0.5);
}

int syncQuarterFrame(int piece, const ovrak::Timecode& tc, int rateBits) {
  const int values[8] = {tc.frames & 15,  tc.frames >> 4,  tc.seconds & 15, tc.seconds >> 4,
                         tc.minutes & 15, tc.minutes >> 4, tc.hours & 15,   (tc.hours >> 4) | (rateBits << 1)};
  return piece << 4 | values[piece];
}

TEST(TimecodeReader, ForwardQuarterFramesGiveOneReadingPerEightPieces) {
  TimecodeReader r;
  const ovrak::Timecode tc{1, 2, 3, 4};
  for (int p = 0; p < 8; ++p) {
    syncFeed(r, {0xF1, syncQuarterFrame(p, tc, 1)}, 5.0 + p);
    if (p < 7) {
      EXPECT_FALSE(r.take());
    }
  }
  const auto reading = r.take();
  ASSERT_TRUE(reading);
  EXPECT_EQ(reading->frames, tc.toFrames(1));
  EXPECT_EQ(reading->rate, 1);
  EXPECT_EQ(reading->direction, 1);
  EXPECT_EQ(reading->time, 5.0);
  EXPECT_FALSE(reading->fullFrame);
}

TEST(TimecodeReader, BackwardQuarterFramesAreTimedByPieceSeven) {
  TimecodeReader r;
  const ovrak::Timecode tc{0, 10, 0, 0};
  for (int p = 7; p >= 0; --p) syncFeed(r, {0xF1, syncQuarterFrame(p, tc, 2)}, 20.0 - p);
  const auto reading = r.take();
  ASSERT_TRUE(reading);
  EXPECT_EQ(reading->direction, -1);
  EXPECT_EQ(reading->time, 13.0);
  EXPECT_EQ(reading->rate, 2);
  EXPECT_EQ(reading->frames, 17982);
}

TEST(TimecodeReader, FullFrameResetsTheRun) {
  TimecodeReader r;
  const ovrak::Timecode tc{2, 0, 0, 5};
  for (int p = 0; p < 4; ++p) syncFeed(r, {0xF1, syncQuarterFrame(p, tc, 3)});
  syncFeed(r, {0xF0, 0x7F, 0x7F, 0x01, 0x01, (3 << 5) | 2, 0, 0, 5}, 1.0);
  syncFeed(r, {0xF7}, 1.5);
  const auto full = r.take();
  ASSERT_TRUE(full);
  EXPECT_TRUE(full->fullFrame);
  EXPECT_EQ(full->direction, 0);
  EXPECT_EQ(full->rate, 4);
  EXPECT_EQ(full->time, 1.5);
  EXPECT_EQ(full->frames, tc.toFrames(4));
  for (int p = 4; p < 8; ++p) syncFeed(r, {0xF1, syncQuarterFrame(p, tc, 3)});
  EXPECT_FALSE(r.take());  // the run starts again after the full frame
  for (int p = 0; p < 8; ++p) syncFeed(r, {0xF1, syncQuarterFrame(p, tc, 3)});
  EXPECT_TRUE(r.take());
}

TEST(TimecodeReader, SysExOfAnotherLengthIsNeverAFullFrame) {
  TimecodeReader r;
  syncFeed(r, {0xF0, 0x7F, 0x7F, 0x01, 0x01, 0x01, 0, 0, 5, 0, 0xF7});
  syncFeed(r, {0xF0, 0x7F, 0x7F, 0x01, 0x01, 0x01, 0, 0, 0xF7});
  syncFeed(r, {0xF0, 0x7F, 0x7F, 0x01, 0x01, 0x01, 0, 0, 5, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xF7});
  EXPECT_FALSE(r.take());
  // Real-time bytes inside do not count; an invalid label is dropped.
  syncFeed(r, {0xF0, 0x7F, 0x7F, 0xF8, 0x01, 0x01, 0x01, 0, 0, 0xFE, 5, 0xF7});
  EXPECT_TRUE(r.take());
  syncFeed(r, {0xF0, 0x7F, 0x7F, 0x01, 0x01, 0x18, 0, 0, 5, 0xF7});
  EXPECT_FALSE(r.take());
  EXPECT_EQ(r.count(), 1u);
}

}  // namespace
