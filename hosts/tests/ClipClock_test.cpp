// The clip transport: free running, direction changes, in and out points,
// seeks, cues, beat sync and the clip parameters.
#include "ovrak/hosts/ClipClock.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

using namespace ovrak::hosts;

namespace {

constexpr double kFrameDt = 1.0 / 30.0;

ClipClock clockOf(std::int64_t frames, ClipSettings s = {}) {
  ClipClock c;
  c.apply(s);
  c.setClip(frames, 30, 1);
  return c;
}

std::vector<std::int64_t> frames(ClipClock& c, int n, double dt = kFrameDt, double beat = NAN) {
  std::vector<std::int64_t> out;
  for (int i = 0; i < n; ++i) out.push_back(c.advance(dt, beat).frame);
  return out;
}

}  // namespace

TEST(ClipClock, DirectionsAndLoopModesVisitTheFramesInOrder) {
  struct Case {
    ClipDirection dir;
    ClipLoop loop;
    std::vector<std::int64_t> want;
  };
  const Case cases[] = {
      {ClipDirection::Forward, ClipLoop::Loop, {0, 1, 2, 3, 0, 1}},
      {ClipDirection::Backward, ClipLoop::Loop, {3, 2, 1, 0, 3, 2}},
      {ClipDirection::PingPong, ClipLoop::Loop, {0, 1, 2, 3, 3, 2, 1, 0, 0, 1}},
      {ClipDirection::Forward, ClipLoop::HoldLastFrame, {0, 1, 2, 3, 3, 3}},
      {ClipDirection::Backward, ClipLoop::Once, {3, 2, 1, 0, 0, 0}},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(int(k.dir) * 10 + int(k.loop));
    ClipSettings s;
    s.direction = k.dir;
    s.loop = k.loop;
    ClipClock c = clockOf(4, s);
    // A hair more than one frame per tick so rounding never stalls a step.
    EXPECT_EQ(frames(c, int(k.want.size()), kFrameDt * 1.0000001), k.want);
  }
}

TEST(ClipClock, OnceEndsBlankAndHoldKeepsTheLastFrame) {
  ClipSettings s;
  s.loop = ClipLoop::Once;
  ClipClock once = clockOf(3, s);
  frames(once, 3);
  const ClipTick end = once.advance(kFrameDt, NAN);
  EXPECT_TRUE(end.finished);
  EXPECT_TRUE(end.blank);
  s.loop = ClipLoop::HoldLastFrame;
  ClipClock hold = clockOf(3, s);
  frames(hold, 3);
  const ClipTick held = hold.advance(kFrameDt, NAN);
  EXPECT_TRUE(held.finished);
  EXPECT_FALSE(held.blank);
  EXPECT_EQ(held.frame, 2);
}

TEST(ClipClock, SwappedInAndOutPlayTheSameRange) {
  ClipSettings a, b;
  a.in = 0.25;
  a.out = 0.75;
  b.in = 0.75;
  b.out = 0.25;
  ClipClock ca = clockOf(8, a), cb = clockOf(8, b);
  EXPECT_EQ(frames(ca, 6), frames(cb, 6));
  ClipClock cc = clockOf(8, a);
  EXPECT_EQ(frames(cc, 5, kFrameDt * 1.0000001), (std::vector<std::int64_t>{2, 3, 4, 5, 2}));
}

TEST(ClipClock, ReversingOnAWholeFrameShowsTheSameFrameFirst) {
  ClipClock c = clockOf(10);
  frames(c, 4);  // 0 1 2 3, position now 3
  ClipSettings s = c.settings();
  s.direction = ClipDirection::Backward;
  c.apply(s);
  EXPECT_EQ(c.advance(0, NAN).frame, 3);
  EXPECT_EQ(frames(c, 2), (std::vector<std::int64_t>{2, 1}));
}

TEST(ClipClock, SeeksLandInsideTheRange) {
  ClipClock c = clockOf(10);
  c.advance(0, NAN);
  c.seek(1.0);
  EXPECT_EQ(c.advance(0, NAN).frame, 9);
  ClipSettings s = c.settings();
  s.direction = ClipDirection::Backward;
  c.apply(s);
  c.seek(0.0);
  EXPECT_EQ(c.advance(0, NAN).frame, 0);
  c.seek(0.5);
  EXPECT_EQ(c.advance(kFrameDt, NAN).frame, 4);  // a seek is not moved by the step that follows it
}

TEST(ClipClock, EmptyClipTicksFrameZero) {
  ClipClock c = clockOf(0);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(c.advance(1.0, 4.0 * i).frame, 0);
  EXPECT_EQ(c.playhead(), 0.0);
}

TEST(ClipClock, StepKindsFollowTheFrameMovement) {
  ClipClock c = clockOf(100);
  EXPECT_EQ(c.advance(0, NAN).step, StepKind::Jump);
  EXPECT_EQ(c.advance(0, NAN).step, StepKind::Same);
  EXPECT_EQ(c.advance(kFrameDt * 3, NAN).step, StepKind::Step);
  EXPECT_EQ(c.advance(kFrameDt * 20, NAN).step, StepKind::Jump);
}

TEST(ClipClock, BeatSyncPassesTheRangeOncePerPeriodAndKeepsPhaseOnChanges) {
  ClipSettings s;
  s.beatSync = BeatSync::Bar1;
  ClipClock c = clockOf(40, s);
  EXPECT_EQ(c.advance(0, 0.0).frame, 0);
  EXPECT_EQ(c.advance(0, 1.0).frame, 10);
  EXPECT_EQ(c.advance(0, 2.0).frame, 20);
  EXPECT_EQ(c.advance(0, 4.0).frame, 0);
  EXPECT_EQ(c.advance(0, 5.0).frame, 10);
  // Half speed continues from frame 10 instead of jumping.
  s.speed = 0.5;
  c.apply(s);
  EXPECT_EQ(c.advance(0, 5.0).frame, 10);
  EXPECT_EQ(c.advance(0, 7.0).frame, 20);
  // Pause holds the phase.
  s.direction = ClipDirection::Pause;
  c.apply(s);
  EXPECT_EQ(c.advance(0, 11.0).frame, 20);
}

TEST(ClipParameters, ListAndCuePositionRules) {
  const auto params = clipParameters();
  ASSERT_EQ(params.size(), 9u);
  EXPECT_EQ(params[1].name, "ovrak.direction");
  EXPECT_EQ(params[7].options->at(1), "½ bar");
  EXPECT_EQ(params[8].max, 2.f);
  EXPECT_EQ(params[6].type, 1);
  EXPECT_EQ(params[0].group, "Ovrak");

  ClipClock c = clockOf(10);
  ClipControls k;
  frames(c, 5);  // 0 1 2 3 4
  // The first position value never moves the clip.
  applyClipParameter(kClipPosition, 0.0f, c, k);
  EXPECT_EQ(c.advance(0, NAN).frame, 4);
  applyClipParameter(kClipPosition, 0.5f, c, k);
  EXPECT_EQ(c.advance(0, NAN).frame, 5);
  applyClipParameter(kClipPosition, 0.2f, c, k);
  EXPECT_EQ(c.advance(0, NAN).frame, 2);
  frames(c, 3);
  // A cue restarts once on its rising edge.
  applyClipParameter(kClipCue, 1.f, c, k);
  EXPECT_EQ(c.advance(kFrameDt, NAN).frame, 0);
  EXPECT_EQ(c.advance(kFrameDt * 1.0000001, NAN).frame, 1);
  applyClipParameter(kClipCue, 1.f, c, k);
  EXPECT_EQ(c.advance(kFrameDt * 1.0000001, NAN).frame, 2);
  // Speed 0 holds.
  applyClipParameter(kClipSpeed, 0.f, c, k);
  EXPECT_EQ(c.advance(1.0, NAN).frame, 2);
  EXPECT_FALSE(applyClipParameter(9, 1.f, c, k));
  EXPECT_EQ(nearestIndex(NAN, 4), 0);
  EXPECT_EQ(nearestIndex(7.4, 4), 3);
  applyClipParameter(kClipFit, 1.6f, c, k);
  EXPECT_EQ(k.fit, FitMode::Stretch);
}
