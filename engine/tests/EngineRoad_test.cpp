// The engine's road end to end on a real context: solid generators on deck 0's
// layers, the real bridge reading a published tree, frames stepped one by one,
// the deck output and output 0 read back and compared with the blend.
#include <GL/glew.h>
#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "BridgeFixture.h"
#include "AllocationCounter.h"
#include "RoadSupport.h"

using namespace ovrak;
using namespace ovrak::engine;
using bridgetest::setF;
using bridgetest::setT;
using test::centreOf;
using test::expectNear;
using test::redOverBlue;
using test::Rgba;

namespace {

constexpr int kRoadW = 64;
constexpr int kRoadH = 36;

std::array<float, 4> colourOf(const std::string& id) {
  if (id == "Red.dll") return {1.f, 0.f, 0.f, 1.f};
  if (id == "Blue.dll") return {0.f, 0.f, 1.f, 1.f};
  return {0.f, 1.f, 0.f, 1.f};
}

struct EngineRoadTest : ::testing::Test, test::RoadEngine {
  void SetUp() override {
    OVRAK_REQUIRE_GL();
    for (const char* name : {"Red.dll", "Blue.dll"}) addPlugin(name);
    makeEngine([](const PluginInfo& p) -> std::unique_ptr<GeneratorHost> {
      return std::make_unique<test::SolidHost>(colourOf(p.fileName));
    });
    outputSlots[0] = &output0;
    engine->outputs = &outputSlots;
    ASSERT_TRUE(startEngine());
  }
  void TearDown() override { finishEngine(); }

  // The application's tree, edited in place (its version rises with every
  // edit) and posted as a copy: deck 0 live at 64 x 36 with two layers, blue
  // at the bottom, red over it.
  void fill() {
    if (filled) return;
    filled = true;
    bridgetest::fillProject(app, 1, 2);
    setF(app, "compositor/decks/0/width", float(kRoadW));
    setF(app, "compositor/decks/0/height", float(kRoadH));
    setT(app, bridgetest::layerText(0, 0) + "/content/plugin", "Blue.dll");
    setT(app, bridgetest::layerText(0, 1) + "/content/plugin", "Red.dll");
  }
  void post(float redOpacity, float redBlend = 0.f) {
    fill();
    setF(app, bridgetest::layerText(0, 1) + "/opacity", redOpacity);
    setF(app, bridgetest::layerText(0, 1) + "/blendMode", redBlend);
    engine->postSnapshot(StateTree(app));
  }
  void step() { stepEngine(now += 0.01, row); }
  void playLayers() {
    // The tree's deck size reaches the renderer through the bridge's deck size sync; set it
    // here as well so that the first frame already renders at it.
    engine->renderer().setDeckSize(0, kRoadW, kRoadH);
    ASSERT_EQ(engine->bridge().playSlot(0, "Blue.dll"), 1);
    ASSERT_EQ(engine->bridge().playSlot(2, "Red.dll"), 1);
  }

  test::KeepingOutput output0;
  StateTree app;
  bool filled = false;
  double now = 1.0;
  float row[20] = {};
};

}  // namespace

TEST_F(EngineRoadTest, DeckOutputAndMasterShowTheBlendAndFollowTheTree) {
  playLayers();
  for (const float opacity : {0.5f, 1.f, 0.25f, 0.f}) {
    SCOPED_TRACE(opacity);
    post(opacity);
    for (int i = 0; i < 3; ++i) step();
    const RenderPlan& plan = engine->renderPlan();
    EXPECT_TRUE(plan.programNeeded[0]);
    EXPECT_EQ(plan.execState[0], std::int32_t(ExecState::Live));
    // A layer at opacity 0 is not rendered at all.
    EXPECT_EQ(plan.renderOnAir[2], opacity != 0.f);

    const unsigned deck = engine->framePictures().deckOutput[0];
    ASSERT_NE(deck, 0u);
    EXPECT_FLOAT_EQ(engine->bridge().plan().layerOpacity[1], opacity);
    expectNear(centreOf(deck, kRoadW, kRoadH), redOverBlue(opacity), "deck output");
    ASSERT_NE(output0.last.texture, 0u);
    EXPECT_EQ(output0.last.width, kRoadW);
    EXPECT_EQ(output0.last.height, kRoadH);
    EXPECT_NE(output0.fence, nullptr);
    expectNear(centreOf(output0.last.texture, kRoadW, kRoadH), redOverBlue(opacity), "output 0");
  }
}

TEST_F(EngineRoadTest, BlendModesReachTheDeckOutput) {
  playLayers();
  struct Case {
    float mode;
    Rgba want;
  };
  // Red over blue: Over, Multiply (black), Screen and Add (magenta).
  for (const Case c : {Case{0.f, {255, 0, 0, 255}}, Case{2.f, {0, 0, 0, 255}}, Case{6.f, {255, 0, 255, 255}},
                       Case{8.f, {255, 0, 255, 255}}}) {
    SCOPED_TRACE(c.mode);
    post(1.f, c.mode);
    for (int i = 0; i < 2; ++i) step();
    expectNear(centreOf(engine->framePictures().deckOutput[0], kRoadW, kRoadH), c.want, "deck output");
  }
}

TEST_F(EngineRoadTest, NothingConsumedRendersNothing) {
  playLayers();
  auto* blue = static_cast<test::SolidHost*>(engine->slotPairs()[0].onAirSource().host());
  fill();
  setF(app, "ui/selectionKind", 3.f);  // the selection's deck renders even when nobody watches it
  setF(app, "ui/selectionIndex", 5.f);
  setF(app, "outputs/0/live", 0.f);
  setF(app, "outputs/1/live", 0.f);
  output0.isLive = false;
  post(1.f);
  step();
  step();
  EXPECT_EQ(blue->renders, 0);
  EXPECT_EQ(engine->renderPlan().idleReason[0], std::int32_t(IdleReason::DeckNotConsumed));
  EXPECT_EQ(engine->framePictures().deckOutput[0], 0u);
  EXPECT_EQ(output0.publishes, 0);
}

TEST_F(EngineRoadTest, RouteTapsHoldTheFrameForTheNextOne) {
  playLayers();
  post(1.f);
  step();
  RouteTaps& taps = engine->routeTaps();
  const unsigned deck = engine->framePictures().deckOutput[0];
  EXPECT_EQ(taps.tap(routeTapIndex(RouteSource{1, 0, 0, 0})).texture, deck);
  EXPECT_EQ(taps.tap(routeTapIndex(RouteSource{3, 0, 1, 0})).texture, engine->framePictures().layerOutput[1]);
  EXPECT_EQ(taps.tap(routeTapIndex(RouteSource{4, 0, 0, 0})).texture, output0.last.texture);

  // What a router sees in the next frame: found while the generation holds.
  taps.beginFrame(engine->renderer().releasedTargets());
  RouteTapResult found = taps.lookup(RouteSource{1, 0, 0, 0});
  EXPECT_EQ(found.state, 0);
  EXPECT_EQ(found.texture, deck);
  EXPECT_EQ(found.width, kRoadW);
  EXPECT_EQ(taps.lookup(RouteSource{2, 0, 0, 0}).state, 2);  // no preview picture
  EXPECT_EQ(taps.lookup(RouteSource{0, 0, 0, 0}).state, 1);
  EXPECT_EQ(taps.lookups(), 2u);
  EXPECT_EQ(taps.misses(), 1u);
}

TEST(RouteTaps, LookupsTellMissingFromStale) {
  RouteTaps taps;
  taps.beginFrame(7);
  taps.stamp(7);
  taps.publish(RouteTapKey{3, 2, 5, 0}, 42, 64, 36);
  taps.publish(RouteTapKey{4, 0, 0, 3}, 43, 64, 0);  // no height: stored without texture
  taps.publish(RouteTapKey{3, 8, 0, 0}, 44, 64, 36);  // no such tap
  EXPECT_EQ(taps.tap(16 + 16 * 2 + 5).texture, 42u);
  EXPECT_EQ(taps.tap(147).texture, 0u);

  taps.beginFrame(7);
  EXPECT_EQ(taps.lookup(RouteSource{3, 2, 5, 0}).state, 0);
  EXPECT_EQ(taps.lookup(RouteSource{4, 0, 0, 3}).state, 2);
  taps.beginFrame(8);  // two frames on, and under another generation
  EXPECT_EQ(taps.lookup(RouteSource{3, 2, 5, 0}).state, 2);

  taps.beginFrame(8);
  taps.stamp(8);
  taps.publish(RouteTapKey{1, 4, 0, 0}, 50, 10, 10);
  taps.beginFrame(9);  // a render target was released since it was written
  EXPECT_EQ(taps.lookup(RouteSource{1, 4, 0, 0}).state, 3);
  EXPECT_EQ(taps.misses(), 1u);

  EXPECT_EQ(routeTapIndex(RouteSource{2, 7, 0, 0}), 15);
  EXPECT_EQ(routeTapIndex(RouteSource{4, 0, 0, 7}), 151);
  EXPECT_EQ(routeTapIndex(RouteSource{3, 0, 16, 0}), -1);
}

TEST(RouteTaps, PublishCopyCopiesDeckPicturesOnly) {
  OVRAK_REQUIRE_GL();
  ASSERT_TRUE(test::makeContextCurrent());
  const unsigned char texel[4] = {10, 200, 30, 255};
  GLuint source = 0;
  glGenTextures(1, &source);
  glBindTexture(GL_TEXTURE_2D, source);
  std::vector<unsigned char> pixels(8 * 4 * 4);
  for (std::size_t i = 0; i < pixels.size(); ++i) pixels[i] = texel[i % 4];
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 8, 4, 0, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
  glBindTexture(GL_TEXTURE_2D, 0);

  RouteTaps taps;
  taps.beginFrame(1);
  taps.publishCopy(RouteTapKey{1, 2, 0, 0}, source, 8, 4);
  const unsigned copy = taps.tap(2).texture;
  EXPECT_NE(copy, 0u);
  EXPECT_NE(copy, source);
  EXPECT_EQ(taps.copies(), 1u);
  const Rgba got = centreOf(copy, 8, 4);
  expectNear(got, {10, 200, 30, 255}, "copy");
  taps.publishCopy(RouteTapKey{3, 2, 0, 0}, source, 8, 4);  // a layer is never copied
  EXPECT_EQ(taps.tap(16 + 32).texture, source);
  EXPECT_EQ(taps.copies(), 1u);
  taps.release();
  EXPECT_EQ(taps.tap(2).texture, 0u);
  glDeleteTextures(1, &source);
}

TEST_F(EngineRoadTest, WarmRenderingFramesAllocateNothing) {
  playLayers();
  post(0.5f);
  // Past the bridge's first 30 frames, in which its readouts are published once.
  for (int i = 0; i < 40; ++i) step();
  engine->takeStats();
  const std::uint64_t before = test::threadAllocations();
  for (int i = 0; i < 20; ++i) step();
  EXPECT_EQ(test::threadAllocations() - before, 0u);
  expectNear(centreOf(engine->framePictures().deckOutput[0], kRoadW, kRoadH), redOverBlue(0.5f), "deck output");
}
