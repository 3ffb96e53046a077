// The tempo step and the transport requests.
#include <gtest/gtest.h>

#include "BridgeFixture.h"
#include "ovrak/engine/EngineBridge.h"
#include "ovrak/engine/EngineLinks.h"

namespace ovrak::engine {
namespace {

using bridgetest::setF;

struct TempoFixture : ::testing::Test {
  TempoFixture() : bridge(std::make_unique<EngineBridge>(nullptr, nullptr, nullptr, &clock)) {
    bridgetest::fillProject(tree, 1, 1);
  }
  void frame(float dt = 0.5f, float throttle = 1.f) { bridge->tickEntities(tree, dt, throttle); }
  void request(const char* key, float v) { setF(tree, std::string("tempo/transport/") + key, v); }

  TempoClock clock;
  std::unique_ptr<EngineBridge> bridge;
  StateTree tree;
};

TEST_F(TempoFixture, RequestsFireOnEveryChangeButNotOnTheFirstFrame) {
  request("playReq", 1.f);
  request("locateBeats", 16.f);
  frame();
  frame();  // the requests present from the start do not fire
  EXPECT_FALSE(bridge->beatFollower.running());

  request("playReq", 2.f);
  frame();  // the working tree that carries it is built now
  frame();  // and read by the next frame's step
  EXPECT_TRUE(bridge->beatFollower.running());
  const double before = bridge->beatFollower.position();
  frame();
  EXPECT_NEAR(bridge->beatFollower.position() - before, 1.0, 1e-9);  // 0.5 s at 120 bpm

  request("locateReq", 1.f);
  frame();
  frame();
  EXPECT_NEAR(bridge->beatFollower.position(), 16.0 + 1.0, 1e-9);  // located, then one frame on

  request("stopReq", 5.f);
  frame();
  frame();
  EXPECT_FALSE(bridge->beatFollower.running());
  EXPECT_FALSE(bridge->tempoSnapshot.throttledBeatsOn);
  EXPECT_EQ(bridge->tempoSnapshot.frames, 9u);
}

TEST_F(TempoFixture, SourceReadsRoundedAndTheThrottleSlowsTheFollower) {
  struct Case {
    float raw;
    int source;
  };
  for (const Case& c : {Case{1.6f, 2}, Case{2.6f, 0}, Case{-1.f, 0}, Case{0.4f, 0}, Case{1.f, 0}}) {
    setF(tree, "tempo/source", c.raw);
    frame();
    EXPECT_EQ(clock.source, c.source) << c.raw;
  }
  setF(tree, "tempo/source", 0.f);
  request("playReq", 7.f);
  frame();
  frame();
  ASSERT_TRUE(bridge->beatFollower.running());
  const double p0 = bridge->beatFollower.position();
  const double c0 = clock.beats;
  frame(0.5f, 0.5f);
  EXPECT_NEAR(bridge->beatFollower.position() - p0, 0.5 * (clock.beats - c0), 1e-9);

  // A clock jump of 10 beats moves the follower by at most 4 x throttle.
  clock.beats += 10.0;
  const double p1 = bridge->beatFollower.position();
  frame(0.f, 0.5f);
  EXPECT_NEAR(bridge->beatFollower.position() - p1, 2.0, 1e-9);
  EXPECT_FLOAT_EQ(bridge->tempoSnapshot.throttle, 0.5f);
}

TEST_F(TempoFixture, TheMidiClockIgnoresTheTransport) {
  setF(tree, "tempo/source", 2.f);
  request("playReq", 1.f);
  frame();
  request("playReq", 2.f);
  frame();
  frame();
  EXPECT_EQ(bridge->beatFollower.mode(), 1);
  EXPECT_FALSE(bridge->beatFollower.running());
  EXPECT_TRUE(bridge->tempoSnapshot.clockLost);
  EXPECT_FALSE(bridge->tempoSnapshot.clockAlive);
}

TEST_F(TempoFixture, TempoIsClampedAndScaled) {
  setF(tree, "tempo/bpm", 5000.f);
  frame();
  EXPECT_FLOAT_EQ(clock.bpm, 999.f);
  setF(tree, "tempo/bpm", 100.f);
  setF(tree, "tempo/scale", 0.5f);
  frame();
  EXPECT_FLOAT_EQ(clock.currentBpm, 50.f);
  EXPECT_DOUBLE_EQ(bridge->tempoSnapshot.bpm, 50.0);
}

}  // namespace
}  // namespace ovrak::engine
