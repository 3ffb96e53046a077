// What leaves an engine frame, on a real context: outputs fitted to their own
// size, the interface's surface pictures, the look capture, the LED samples
// and the statistics' plan figures, all from solid generators on deck 0.
#include <GL/glew.h>
#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "BridgeFixture.h"
#include "RoadSupport.h"
#include "ovrak/engine/LedExchange.h"

using namespace ovrak;
using namespace ovrak::engine;
using bridgetest::setF;
using bridgetest::setT;
using test::expectNear;
using test::redOverBlue;
using test::Rgba;
using test::texelOf;

namespace {

constexpr int kOutW = 64;
constexpr int kOutH = 36;

float halfToFloat(std::uint16_t h) {
  const int e = (h >> 10) & 31, m = h & 1023;
  const float v = e == 0 ? std::ldexp(float(m), -24) : std::ldexp(float(m | 1024), e - 25);
  return (h & 0x8000) ? -v : v;
}

struct FrameOutputsTest : ::testing::Test, test::RoadEngine {
  void SetUp() override {
    OVRAK_REQUIRE_GL();
    for (const char* name : {"Red.dll", "Blue.dll"}) addPlugin(name);
    makeEngine([](const PluginInfo& p) -> std::unique_ptr<GeneratorHost> {
      if (p.fileName == "Red.dll") return std::make_unique<test::SolidHost>(std::array<float, 4>{1, 0, 0, 1});
      return std::make_unique<test::SolidHost>(std::array<float, 4>{0, 0, 1, 1});
    });
    outputSlots[0] = &out0;
    outputSlots[1] = &out1;
    engine->outputs = &outputSlots;
    engine->lookCapture.slot = &look;
    ASSERT_TRUE(startEngine());
    engine->renderer().setDeckSize(0, kOutW, kOutH);

    bridgetest::fillProject(tree, 1, 2);
    setF(tree, "compositor/decks/0/width", float(kOutW));
    setF(tree, "compositor/decks/0/height", float(kOutH));
    setT(tree, bridgetest::layerText(0, 0) + "/content/plugin", "Blue.dll");
    setT(tree, bridgetest::layerText(0, 1) + "/content/plugin", "Red.dll");
    setF(tree, bridgetest::layerText(0, 1) + "/opacity", 0.5f);
    setF(tree, "outputs/1/deck", 0.f);
    setF(tree, "project/crossfadeSec", 0.f);  // the generators cut in rather than fading in
  }
  void TearDown() override { finishEngine(); }
  void run(int frames) {
    engine->postSnapshot(StateTree(tree));
    for (int i = 0; i < frames; ++i) stepEngine(now += 0.01, row);
  }

  test::KeepingOutput out0, out1;
  mcp::LookSlot look;
  StateTree tree;
  double now = 1.0;
  float row[20] = {};
};

}  // namespace

TEST_F(FrameOutputsTest, OutputsWithTheirOwnSizeAreLetterboxed) {
  struct Case {
    int output, width, height;
    int emptyX, emptyY;  // a pixel outside the fitted picture
  };
  // 64 x 36 into 64 x 64: bars above and below; into 128 x 36: bars left and right.
  for (const Case c : {Case{0, 64, 64, 32, 3}, Case{1, 64, 64, 32, 60}, Case{0, 128, 36, 5, 18},
                       Case{1, 128, 36, 122, 18}}) {
    SCOPED_TRACE(::testing::Message() << "output " << c.output << " at " << c.width << " x " << c.height);
    const std::string out = "outputs/" + std::to_string(c.output);
    setF(tree, out + "/resMode", 1.f);
    setF(tree, out + "/width", float(c.width));
    setF(tree, out + "/height", float(c.height));
    run(3);
    const SizedPicture got = (c.output == 0 ? out0 : out1).last;
    ASSERT_NE(got.texture, 0u);
    EXPECT_NE(got.texture, engine->framePictures().deckOutput[0]);
    EXPECT_EQ(got.width, c.width);
    EXPECT_EQ(got.height, c.height);
    expectNear(texelOf(got.texture, c.width / 2, c.height / 2), redOverBlue(0.5f), "centre");
    expectNear(texelOf(got.texture, c.emptyX, c.emptyY), {0, 0, 0, 0}, "bar");
    setF(tree, out + "/resMode", 0.f);
  }
  // Following the deck's size again: the deck's own picture goes out unchanged.
  run(2);
  EXPECT_EQ(out0.last.texture, engine->framePictures().deckOutput[0]);
  EXPECT_EQ(out0.last.width, kOutW);
}

TEST_F(FrameOutputsTest, SurfacesHoldTheFramePicturesBySlot) {
  run(3);
  const FramePictures& f = engine->framePictures();
  const FrameSurfaces& s = engine->frameSurfaces();
  ASSERT_NE(f.deckOutput[0], 0u);
  struct Case {
    int slot;
    unsigned texture;
  };
  for (const Case c : {Case{0, out0.last.texture}, Case{18, f.deckOutput[0]}, Case{34, f.layerOutput[0]},
                       Case{35, f.layerOutput[1]}, Case{290, f.drawn[0]}, Case{292, f.drawn[2]},
                       Case{291, 0u}, Case{19, 0u}, Case{802, 0u}}) {
    SCOPED_TRACE(c.slot);
    EXPECT_EQ(s.surfaces[std::size_t(c.slot)].texture, c.texture);
  }
  EXPECT_NE(s.surfaces[290].texture, 0u);
  EXPECT_EQ(s.surfaces[18].width, kOutW);
  EXPECT_EQ(s.surfaces[18].height, kOutH);
  EXPECT_EQ(s.surfaces[290].width, kOutW);
  EXPECT_EQ(s.watchedEffectSurface, -1);
  // Output 1 is live but nobody watches it: its surface stays empty.
  EXPECT_EQ(s.surfaces[11].texture, 0u);
  expectNear(texelOf(s.surfaces[18].texture, kOutW / 2, kOutH / 2), redOverBlue(0.5f), "deck surface");
}

TEST_F(FrameOutputsTest, TheLookCaptureReadsItsTargetScaledToItsEdge) {
  struct Case {
    int kind, index, maxEdge;
    int selectionKind;  // -1: leave the selection as it is
    int code, width, height;
    Rgba want;
  };
  const Rgba blend = redOverBlue(0.5f), blue = {0, 0, 255, 255};
  const Case cases[] = {
      {3, 0, 32, -1, LookCaptureResult::kPicture, 32, 18, blend},     // deck 0, scaled down
      {2, 0, 768, -1, LookCaptureResult::kPicture, 64, 36, blend},    // the master at its size
      {2, 1, 16, -1, LookCaptureResult::kPicture, 16, 9, blend},      // output 1, resolved for the capture
      {0, 0, 768, 3, LookCaptureResult::kPicture, 64, 36, blend},     // selection: deck side 0 is the master
      {0, 0, 768, 0, LookCaptureResult::kPicture, 64, 36, blue},      // selection: generator slot 0
      {2, 3, 768, -1, LookCaptureResult::kUnavailable, 0, 0, {}},     // output 3 is not live
      {4, 0, 768, -1, LookCaptureResult::kUnavailable, 0, 0, {}},     // deck 0 has no preview side
  };
  run(3);  // both generators playing
  std::uint64_t id = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "kind " << c.kind << " index " << c.index << " selection " << c.selectionKind);
    if (c.selectionKind >= 0) {
      setF(tree, "ui/selectionKind", float(c.selectionKind));
      setF(tree, "ui/selectionIndex", 0.f);
      run(1);
    }
    {
      std::lock_guard<std::mutex> lock(look.mutex);
      look.request = mcp::LookRequest{++id, c.kind, c.index, c.maxEdge, 1.5f};
      look.state = mcp::LookSlot::kRequested;
    }
    for (int i = 0; i < 30; ++i) {
      run(1);
      std::lock_guard<std::mutex> lock(look.mutex);
      if (look.state == mcp::LookSlot::kAnswered) break;
    }
    std::lock_guard<std::mutex> lock(look.mutex);
    ASSERT_EQ(look.state, mcp::LookSlot::kAnswered);
    const LookCaptureResult& r = look.result;
    EXPECT_EQ(r.code, c.code);
    if (c.code != LookCaptureResult::kPicture) {
      look.state = mcp::LookSlot::kIdle;
      continue;
    }
    EXPECT_EQ(r.width, c.width);
    EXPECT_EQ(r.height, c.height);
    EXPECT_EQ(r.sourceWidth, kOutW);
    ASSERT_TRUE(r.pixels);
    ASSERT_EQ(r.pixels->size(), std::size_t(c.width * c.height * 4));
    const std::uint8_t* px = r.pixels->data() + 4 * ((c.height / 2) * c.width + c.width / 2);
    expectNear(test::rgbaOf(px), c.want, "centre");
    look.state = mcp::LookSlot::kIdle;
  }
}

TEST_F(FrameOutputsTest, LedTapsSampleTheDeckOutput) {
  auto list = std::make_shared<LedTapList>();
  list->identity = 7;
  LedTapGroup g;
  g.deck = 0;
  g.fit = 2;
  g.rectCx = kOutW / 2.f;
  g.rectCy = kOutH / 2.f;
  g.rectW = kOutW;
  g.rectH = kOutH;
  g.canvasWidth = kOutW;
  g.canvasHeight = kOutH;
  g.opacity = 0.5f;
  list->groups.push_back(g);
  LedTapGroup elsewhere = g;
  elsewhere.deck = 3;  // a deck that renders nothing
  list->groups.push_back(elsewhere);
  for (std::uint32_t group : {0u, 1u}) {
    LedTap t;
    t.x = kOutW / 2.f;
    t.y = kOutH / 2.f;
    t.mode = 1;
    t.group = group;
    list->taps.push_back(t);
  }
  run(3);  // both generators playing
  LedExchange& exchange = engine->bridge().ledExchange;
  exchange.putTaps(list);
  std::optional<LedSampleResult> result;
  for (int i = 0; i < 60 && !result; ++i) {
    exchange.active = true;  // the LED engine part sets it every frame
    run(1);
    result = exchange.takeResult();
  }
  ASSERT_TRUE(result);
  EXPECT_EQ(result->listIdentity, 7u);
  ASSERT_EQ(result->tapCount, 2);
  EXPECT_EQ(exchange.groupsDrawn.load(), 1u);
  const Rgba want = redOverBlue(0.5f);
  const float expected[4] = {0.5f * float(want.r) / 255.f, 0.f, 0.5f * float(want.b) / 255.f, 0.5f};
  for (int c = 0; c < 4; ++c) {
    EXPECT_NEAR(halfToFloat(result->values[std::size_t(c)]), expected[c], 2.f / 255.f) << c;
    EXPECT_EQ(halfToFloat(result->values[std::size_t(4 + c)]), 0.f) << c;
  }
}

TEST_F(FrameOutputsTest, StatisticsCarryTheRenderPlanAndItsFigures) {
  run(3);
  std::optional<EngineFrameStats> stats = engine->takeStats();
  ASSERT_TRUE(stats);
  const RenderPlan& plan = engine->renderPlan();
  EXPECT_EQ(stats->renderPlan.programNeeded, plan.programNeeded);
  EXPECT_EQ(stats->renderPlan.execState, plan.execState);
  EXPECT_EQ(stats->programDecks, 1);
  EXPECT_EQ(stats->contentSlotsRendered[0], 0b11);  // layers 0 and 1 play
  EXPECT_EQ(stats->maskSlotsRendered[0], 0);
  EXPECT_EQ(stats->contentSlotsRendered[1], 0);
  EXPECT_EQ(stats->masterWidth, kOutW);
  EXPECT_EQ(stats->masterHeight, kOutH);
  EXPECT_GE(stats->deckPasses[0], 1);
  for (float ms : stats->masterRackMs) EXPECT_EQ(ms, 0.f);  // no master rack runs
  EXPECT_FALSE(stats->probeValid);
}
