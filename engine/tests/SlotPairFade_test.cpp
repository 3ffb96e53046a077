// The switch-over of a slot pair: waiting for the new picture, the smoothstep
// weights, and the outgoing player cleared when the fade ends.
#include <gtest/gtest.h>

#include <memory>

#include "TestHosts.h"
#include "ovrak/engine/Generators.h"

namespace ovrak::engine {
namespace {

test::TestHost* playOn(Source& s) {
  auto h = std::make_unique<test::TestHost>();
  test::TestHost* raw = h.get();
  s.play(GeneratorKind::Plugin, std::move(h));
  return raw;
}

TEST(SlotPairFade, WeightsFollowASmoothstepScaledByTheStartWeight) {
  struct Row {
    float elapsed;
    float onAir;
    float outgoing;  // with a start weight of 0.8
  };
  const Row rows[] = {{0.f, 0.f, 0.8f}, {0.5f, 0.15625f, 0.84375f * 0.8f}, {1.f, 0.5f, 0.4f}, {2.f, 1.f, 0.f},
                      {3.f, 1.f, 0.f}};
  for (const Row& r : rows) {
    SlotPair p;
    p.fadeState = SlotPair::kFading;
    p.duration = 2.f;
    p.startWeight = 0.8f;
    p.elapsed = r.elapsed;
    EXPECT_FLOAT_EQ(p.onAirWeight(), r.onAir) << r.elapsed;
    EXPECT_FLOAT_EQ(p.outgoingWeight(), r.outgoing) << r.elapsed;
  }
  SlotPair idle;
  EXPECT_FLOAT_EQ(idle.onAirWeight(), 1.f);
  EXPECT_FLOAT_EQ(idle.outgoingWeight(), 0.f);
}

TEST(SlotPairFade, ASwapWaitsForThePictureThenFadesAndClearsTheOldPlayer) {
  SlotPair p;
  test::TestHost* old = playOn(p.onAirSource());
  p.beginSwap(1.f, true);
  EXPECT_EQ(p.fadeState, SlotPair::kWaiting);
  EXPECT_EQ(p.standby().host(), old);
  EXPECT_FLOAT_EQ(p.outgoingWeight(), 1.f);
  EXPECT_FLOAT_EQ(p.onAirWeight(), 0.f);
  playOn(p.onAirSource());
  p.tick(0.5f, false);
  p.tick(0.1f, true);
  EXPECT_EQ(p.fadeState, SlotPair::kFading);
  EXPECT_FLOAT_EQ(p.elapsed, 0.f);
  p.tick(0.5f, true);
  EXPECT_FLOAT_EQ(p.onAirWeight(), 0.5f);
  EXPECT_EQ(old->unloads, 0);
  p.tick(0.5f, true);
  EXPECT_EQ(p.fadeState, SlotPair::kIdle);
  EXPECT_EQ(old->unloads, 1);
  EXPECT_FALSE(p.standby().holdsGenerator());
  EXPECT_TRUE(p.onAirSource().holdsGenerator());
}

TEST(SlotPairFade, AGeneratorThatNeverDeliversIsWaitedForAtMostTwiceTheFade) {
  struct Row {
    float seconds;
    float waitLimit;
  };
  for (const Row& r : {Row{1.f, 2.f}, Row{4.f, 8.f}}) {
    SlotPair p;
    test::TestHost* old = playOn(p.onAirSource());
    p.beginSwap(r.seconds, true);
    float t = 0.f;
    while (p.fadeState == SlotPair::kWaiting && t < 100.f) {
      p.tick(0.25f, false);
      t += 0.25f;
    }
    EXPECT_FLOAT_EQ(t, r.waitLimit) << r.seconds;
    EXPECT_EQ(p.fadeState, SlotPair::kFadingOut);
    p.tick(r.seconds / 2.f, false);
    EXPECT_FLOAT_EQ(p.onAirWeight(), 0.f);  // held at 0 without a picture
    EXPECT_FLOAT_EQ(p.outgoingWeight(), 0.5f);
    p.tick(r.seconds / 2.f, false);
    EXPECT_EQ(p.fadeState, SlotPair::kIdle);
    EXPECT_EQ(old->unloads, 1);
  }
}

TEST(SlotPairFade, CutsFadeInsAndSwapsDuringASwap) {
  // A swap to nothing fades out at once.
  SlotPair out;
  playOn(out.onAirSource());
  out.beginSwap(2.f, false);
  EXPECT_EQ(out.fadeState, SlotPair::kFadingOut);

  // A fade-in starts only from idle; a swap restarts the wait, a fade-in does not.
  SlotPair in;
  in.beginFadeIn(0.f);
  EXPECT_EQ(in.fadeState, SlotPair::kIdle);
  in.beginFadeIn(1.5f);
  EXPECT_EQ(in.fadeState, SlotPair::kWaiting);
  EXPECT_FLOAT_EQ(in.outgoingWeight(), 0.f);
  in.tick(0.f, true);
  in.tick(0.75f, true);
  in.beginFadeIn(3.f);
  EXPECT_EQ(in.fadeState, SlotPair::kFading);
  EXPECT_FLOAT_EQ(in.duration, 1.5f);

  // A swap during a fade: the picture fading in leaves at the weight it reached,
  // the one fading out before is dropped.
  SlotPair p;
  test::TestHost* first = playOn(p.onAirSource());
  p.beginSwap(2.f, true);
  test::TestHost* second = playOn(p.onAirSource());
  p.tick(0.f, true);
  p.tick(1.f, true);  // t = 0.5
  p.beginSwap(2.f, true);
  EXPECT_FLOAT_EQ(p.startWeight, 0.5f);
  EXPECT_EQ(first->unloads, 1);
  EXPECT_EQ(p.standby().host(), second);
  EXPECT_FLOAT_EQ(p.outgoingWeight(), 0.5f);

  // A cut during a fade clears the incoming player and leaves the outgoing one.
  test::TestHost* third = playOn(p.onAirSource());
  p.tick(0.f, true);
  p.beginSwap(0.f, true);
  EXPECT_EQ(p.fadeState, SlotPair::kIdle);
  EXPECT_EQ(third->unloads, 1);
  EXPECT_FALSE(p.onAirSource().holdsGenerator());
  EXPECT_EQ(p.standby().host(), second);
  EXPECT_EQ(second->unloads, 0);
}

}  // namespace
}  // namespace ovrak::engine
