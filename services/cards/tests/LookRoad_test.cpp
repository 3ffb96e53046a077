// A look's round trip in pixels: deck 0's look, captured to text and loaded
// into deck 1, shows the same picture at output 0 on the real engine.
#include <GL/glew.h>
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "BridgeFixture.h"
#include "RoadSupport.h"
#include "ovrak/SchemaPaths.h"
#include "ovrak/cards/Looks.h"
#include "ovrak/schema/DeckDeclare.h"

namespace ovrak::cards {
namespace {

constexpr int kLookRoadW = 32;
constexpr int kLookRoadH = 18;

std::unique_ptr<engine::GeneratorHost> lookRoadHost(const PluginInfo& p) {
  if (p.fileName == "Red.dll") return std::make_unique<test::SolidHost>(std::array<float, 4>{1.f, 0.f, 0.f, 1.f});
  if (p.fileName == "Blue.dll") return std::make_unique<test::SolidHost>(std::array<float, 4>{0.f, 0.f, 1.f, 1.f});
  return std::make_unique<test::SolidHost>(std::array<float, 4>{0.f, 1.f, 0.f, 1.f});
}

struct LookRoadTest : ::testing::Test, test::RoadEngine {
  void SetUp() override {
    OVRAK_REQUIRE_GL();
    for (const char* name : {"Red.dll", "Blue.dll", "Green.dll"}) addPlugin(name, 1);
    makeEngine(lookRoadHost);
    outputSlots[0] = &output0;
    engine->outputs = &outputSlots;
    ASSERT_TRUE(startEngine());
    schema::declareCompositor(app);
    for (int d = 0; d < 2; ++d) {
      schema::declareDeck(app, d, 3);
      const std::string deck = bridgetest::deckText(d);
      bridgetest::setF(app, deck + "/live", 1.f);
      bridgetest::setF(app, deck + "/width", float(kLookRoadW));
      bridgetest::setF(app, deck + "/height", float(kLookRoadH));
      engine->renderer().setDeckSize(d, kLookRoadW, kLookRoadH);
    }
    bridgetest::setF(app, "project/crossfadeSec", 0.f);
    bridgetest::setF(app, "outputs/0/live", 1.f);
    bridgetest::setF(app, "outputs/0/routing", 0.f);
    bridgetest::setF(app, "outputs/0/resMode", 0.f);
  }
  void TearDown() override { finishEngine(); }

  // Output 0 shows deck d once every generator has loaded.
  test::Rgba outputOf(int deck) {
    bridgetest::setF(app, "outputs/0/deck", float(deck));
    engine->postSnapshot(StateTree(app));
    for (int i = 0; i < 12; ++i) stepEngine(now += 0.01, row);
    return test::centreOf(output0.last.texture, output0.last.width, output0.last.height);
  }

  test::KeepingOutput output0;
  StateTree app;
  double now = 1.0;
  float row[20] = {};
};

TEST_F(LookRoadTest, ALookLoadedIntoAnotherDeckShowsTheSamePixels) {
  // Deck 0: blue under red at 0.4; deck 1 plays green alone.
  bridgetest::setT(app, bridgetest::layerText(0, 0) + "/content/plugin", "Blue.dll");
  bridgetest::setT(app, bridgetest::layerText(0, 1) + "/content/plugin", "Red.dll");
  bridgetest::setF(app, bridgetest::layerText(0, 1) + "/opacity", 0.4f);
  bridgetest::setT(app, bridgetest::layerText(1, 0) + "/content/plugin", "Green.dll");
  const test::Rgba deck0 = outputOf(0);
  test::expectNear(deck0, test::redOverBlue(0.4f), "deck 0 at output 0");
  test::expectNear(outputOf(1), {0.f, 255.f, 0.f, 255.f}, "deck 1 before the load");

  const std::string text = contentText(captureContent(app, 0, 0));
  ASSERT_TRUE(loadContent(app, 1, parseContent(text), 0, -1));
  test::expectNear(outputOf(1), deck0, "deck 1 after the load");
}

}  // namespace
}  // namespace ovrak::cards
