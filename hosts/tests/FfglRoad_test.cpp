// End to end on the real engine: a layer of the tree names a fixture plug-in
// library, the bridge plays it through the installed makers, its parameters
// come from the tree, and its pixels reach output 0; a library that is no
// plug-in leaves the layer in place and the engine running.
#include <GL/glew.h>
#include <gtest/gtest.h>

#include <cmath>

#include "BridgeFixture.h"
#include "FfglFixtures.h"
#include "RoadSupport.h"
#include "ovrak/SchemaPaths.h"
#include "ovrak/hosts/FfglLibrary.h"
#include "ovrak/hosts/Hosts.h"

namespace ovrak::test {
namespace {

using bridgetest::setF;
using bridgetest::setT;

constexpr int kRoadW = 40;
constexpr int kRoadH = 24;

class FfglRoadTest : public testing::Test, public RoadEngine {
 protected:
  void SetUp() override {
    OVRAK_REQUIRE_GL();
    const engine::HostMakers before = engine::hostMakers();
    hosts::installHostMakers();
    const engine::HostMakers installed = engine::hostMakers();
    engine::hostMakers() = before;
    makeEngine(installed.plugin);
    engine::hostMakers().router = installed.router;
    for (const char* stem : {"ffgl_fixture_source", "ffgl_fixture_notplugin"})
      resolver.plugins.push_back(loadPlugin(fixturePlugin(stem)));
    outputSlots[0] = &output0;
    engine->outputs = &outputSlots;
    ASSERT_TRUE(startEngine());
    bridgetest::fillProject(app, 1, 1);
    setF(app, "compositor/decks/0/width", float(kRoadW));
    setF(app, "compositor/decks/0/height", float(kRoadH));
    setF(app, "project/crossfadeSec", 0.f);
    engine->renderer().setDeckSize(0, kRoadW, kRoadH);
  }
  void TearDown() override {
    if (engine) finishEngine();
  }

  void play(const std::string& id) { setT(app, bridgetest::layerText(0, 0) + "/content/plugin", id); }
  void setParam(const std::string& name, float v) {
    setT(app, paths::toText(schema::paramsForPath(0)), "ffgl_fixture_source.so");
    setF(app, paths::toText(schema::generatorParamsPath(0)) + "/" + name, v);
  }
  // Posts the tree, then frames until output 0's centre has `red` in its red
  // channel (the clock and the bar phase drive green and blue); the frames
  // it took, or -1.
  int framesUntilRed(float red, int limit) {
    const KeepingOutput& out = output0;
    engine->postSnapshot(StateTree(app));
    for (int i = 1; i <= limit; ++i) {
      stepEngine(now += 0.01, row);
      if (out.last.texture != 0 && std::abs(centreOf(out.last.texture, out.last.width, out.last.height).r - red) <= 2.f)
        return i;
    }
    return -1;
  }

  KeepingOutput output0;
  StateTree app;
  double now = 1.0;
  float row[20] = {};
};

TEST_F(FfglRoadTest, ALayerNamingAPluginShowsItsPixelsOnOutputZero) {
  play("ffgl_fixture_source.so");
  setParam("Red", 1.f);
  ASSERT_GT(framesUntilRed(255.f, 30), 0) << "output 0 never showed the plug-in's red";
  EXPECT_EQ(output0.last.width, kRoadW);
  EXPECT_EQ(output0.last.height, kRoadH);
  EXPECT_EQ(centreOf(output0.last.texture, kRoadW, kRoadH).a, 255.f);
  const auto* host = engine->slotPairs()[0].onAirSource().host();
  ASSERT_NE(host, nullptr);
  EXPECT_EQ(host->name(), "Fixture Source");

  // A parameter changed in the tree reaches the plug-in and the picture.
  setParam("Red", 0.f);
  EXPECT_GT(framesUntilRed(0.f, 30), 0) << "the Red parameter never reached the picture";
}

TEST_F(FfglRoadTest, ALibraryThatIsNoPluginLeavesTheLayerAndTheEngine) {
  play("ffgl_fixture_notplugin.so");
  testing::internal::CaptureStderr();
  framesUntilRed(-100.f, 5);
  testing::internal::GetCapturedStderr();
  EXPECT_FALSE(engine->slotPairs()[0].onAirSource().isReady());
  // The layer is still there: naming a real plug-in plays it.
  play("ffgl_fixture_source.so");
  setParam("Red", 1.f);
  EXPECT_GT(framesUntilRed(255.f, 40), 0);
}

TEST_F(FfglRoadTest, ARouterOnDeckOneShowsThePluginOfDeckZero) {
  bridgetest::fillProject(app, 2, 1);
  for (const char* deck : {"compositor/decks/0", "compositor/decks/1"}) {
    setF(app, std::string(deck) + "/width", float(kRoadW));
    setF(app, std::string(deck) + "/height", float(kRoadH));
  }
  engine->renderer().setDeckSize(1, kRoadW, kRoadH);
  play("ffgl_fixture_source.so");
  setParam("Red", 1.f);
  // Deck 1's first layer (generator slot 32) routes deck 0's picture.
  setT(app, bridgetest::layerText(1, 0) + "/content/plugin", "ovrak:router");
  setT(app, paths::toText(schema::paramsForPath(32)), "ovrak:router");
  setT(app, paths::toText(schema::generatorParamsPath(32)) + "/Source", "deck:0");
  // Output 0 shows deck 1, so deck 0 is drawn only because the router reads it.
  setF(app, "outputs/0/deck", 1.f);
  ASSERT_GT(framesUntilRed(255.f, 40), 0) << "output 0 never showed deck 0's plug-in through deck 1";
  const auto* router = engine->slotPairs()[32].onAirSource().host();
  ASSERT_NE(router, nullptr);
  EXPECT_EQ(router->name(), "Ovrak Router");
  EXPECT_EQ(router->routeState(), 0);
}

}  // namespace
}  // namespace ovrak::test
