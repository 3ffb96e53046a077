#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "ovrak/Keys.h"
#include "ovrak/StateTree.h"
#include "ovrak/engine/LedExchange.h"
#include "ovrak/led/LedEnginePart.h"
#include "ovrak/led/LedLogic.h"

namespace {

using ovrak::paths::parse;

TEST(LedEnginePart, HalfFloatsConvertExactly) {
  struct Case {
    std::uint16_t half;
    float want;
  };
  const Case cases[] = {{0x0000, 0.f},         {0x3C00, 1.f},          {0xC000, -2.f},
                        {0x3800, 0.5f},        {0x7BFF, 65504.f},      {0x0001, std::ldexp(1.f, -24)},
                        {0x03FF, std::ldexp(1023.f, -24)},              {0x0400, std::ldexp(1.f, -14)},
                        {0x7C00, std::numeric_limits<float>::infinity()}, {0x3555, 0.25f * (1.f + 341.f / 1024.f)}};
  for (const Case& c : cases) EXPECT_EQ(ovrak::LedEnginePart::halfToFloat(c.half), c.want) << std::hex << c.half;
  EXPECT_TRUE(std::isnan(ovrak::LedEnginePart::halfToFloat(0x7E00)));
  EXPECT_TRUE(std::signbit(ovrak::LedEnginePart::halfToFloat(0x8000)));
}

TEST(LedEnginePart, SettingsTapsAndSamplesCrossTheHub) {
  ovrak::StateTree tree;
  ovrak::schema::declareLed(tree);
  ovrak::LedHub hub;
  ovrak::engine::LedExchange exchange;
  ovrak::LedEnginePart part(&hub);
  struct Case {
    float mode;
    int want;
  };
  for (const Case c : {Case{3, 2}, Case{-1, 0}, Case{1.5f, 2}, Case{0.4f, 0}}) {
    tree.findProp(parse("led/mode"))->fval = c.mode;
    part.step(tree);
    bool fresh = false, written = false;
    EXPECT_EQ(hub.readOutputSettings(fresh, written).mode, c.want) << c.mode;
    EXPECT_TRUE(fresh);
  }
  tree.findProp(parse("led/look/3/colorMode"))->fval = 1;
  tree.findProp(parse("led/master"))->fval = 0.25f;
  part.step(tree);
  bool fresh = false, written = false;
  const auto s = hub.readOutputSettings(fresh, written);
  EXPECT_EQ(s.master, 0.25f);
  EXPECT_EQ(s.look[3].colourMode, 1);
  EXPECT_EQ(s.look[3].level, 1.f);

  part.setExchange(&exchange);
  auto list = std::make_shared<ovrak::LedTapList>();
  list->identity = 7;
  list->taps.resize(3);
  hub.taps.put(list);
  part.step(tree);  // mode Off: taps handed over, sampling off
  std::shared_ptr<const ovrak::LedTapList> taken;
  ASSERT_TRUE(exchange.takeTaps(taken));
  EXPECT_EQ(taken, list);
  EXPECT_FALSE(exchange.active.load());
  tree.findProp(parse("led/mode"))->fval = 2;
  ovrak::engine::LedSampleResult result;
  result.listIdentity = 7;
  result.tapCount = 3;
  result.values = {0x3C00, 0x3800, 0, 0x3C00, 0x3800, 0x3C00, 0, 0x3C00};  // two quadruples for three taps
  exchange.putResult(result);
  exchange.dropped = 5;
  part.step(tree);
  EXPECT_TRUE(exchange.active.load());
  const auto frame = hub.sampled.take();
  ASSERT_TRUE(frame);
  EXPECT_EQ(frame->planSerial, 7u);
  EXPECT_EQ(frame->pixelCount, 2);
  EXPECT_EQ(frame->samples, (std::vector<float>{1.f, 0.5f, 0.5f, 1.f, 0.f, 0.f, 1.f, 1.f}));
  EXPECT_EQ(hub.droppedSampleFrames.load(), 5u);
}

TEST(LedEnginePart, FramesHandedBackAreRefilledWithOnlyTheNewestSamples) {
  ovrak::StateTree tree;
  ovrak::schema::declareLed(tree);
  tree.findProp(parse("led/mode"))->fval = 2;
  ovrak::LedHub hub;
  ovrak::engine::LedExchange exchange;
  ovrak::LedEnginePart part(&hub);
  part.setExchange(&exchange);
  // The worker hands back a bigger frame of stale samples from an older plan.
  ovrak::LedSampledFrame stale;
  stale.planSerial = 1;
  stale.pixelCount = 4;
  stale.samples.assign(16, 9.f);
  hub.sampledBack.put(std::move(stale));
  ovrak::engine::LedSampleResult sampler;
  for (std::uint16_t serial : {2, 3}) {  // two read-backs before the worker takes one
    sampler.listIdentity = serial;
    sampler.tapCount = 1;
    sampler.values = {0x3C00, 0, 0x3800, 0x3C00};
    exchange.swapResult(sampler);
    part.step(tree);
  }
  const auto frame = hub.sampled.take();
  ASSERT_TRUE(frame);
  EXPECT_EQ(frame->planSerial, 3u);
  EXPECT_EQ(frame->pixelCount, 1);
  EXPECT_EQ(frame->samples, (std::vector<float>{1.f, 0.f, 0.5f, 1.f}));
  EXPECT_FALSE(hub.sampled.take());
}

TEST(LedHubMailbox, LatestValueWins) {
  ovrak::LedHub::Mailbox<int> box;
  EXPECT_FALSE(box.take());
  EXPECT_FALSE(box.put(1));
  EXPECT_EQ(box.put(2), 1) << "the displaced value comes back to the putter";
  EXPECT_EQ(box.take(), 2);
  EXPECT_FALSE(box.take());
}

}  // namespace
