// The application and the real engine together on an offscreen context: the
// application's tree names a solid-colour plug-in on two layers of deck 0, the
// application publishes, the engine renders, and output 0 shows the blend; an
// opacity edit reaches the picture within the next frames.
#include <GL/glew.h>
#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "AppFixture.h"
#include "RoadSupport.h"

namespace ovrak::test {
namespace {

constexpr int kW = 48;
constexpr int kH = 27;

// Opaque red at opacity o over opaque green, normal blend, eight-bit steps.
Rgba redOverGreen(float o) { return {std::round(255.f * o), std::round(255.f * (1.f - o)), 0.f, 255.f}; }

std::string layerPath(int layer) { return "compositor/decks/0/layers/" + std::to_string(layer); }

class AppEngineTest : public AppFixture, public RoadEngine {
 protected:
  void SetUp() override {
    AppFixture::SetUp();
    OVRAK_REQUIRE_GL();
    for (const char* name : {"solid-red.so", "solid-green.so"}) addPlugin(name);
    makeEngine([](const PluginInfo& p) -> std::unique_ptr<engine::GeneratorHost> {
      const bool red = p.fileName == "solid-red.so";
      return std::make_unique<SolidHost>(std::array<float, 4>{red ? 1.f : 0.f, red ? 0.f : 1.f, 0.f, 1.f});
    });
    outputSlots[0] = &output0;
    engine->outputs = &outputSlots;
    ASSERT_TRUE(startEngine());

    // Wired as the program wires them, with the real engine as the application's peer.
    ApplicationWiring w;
    w.generators = &resolver;
    w.entities = &entities;
    w.engine = engine.get();
    w.bridge = &bridge;
    w.waker = &waker;
    ApplicationOptions options;
    options.firstRunSeed = false;
    app = std::make_unique<Application>(w, options);
    ASSERT_TRUE(app->boot(now));
  }
  void TearDown() override {
    app.reset();
    if (engine) {
      finishEngine();
      engine.reset();
      releaseContext();  // later tests make their own contexts current on this thread
    }
    AppFixture::TearDown();
  }

  void set(const std::string& path, float v) {
    app->tree().ensureProp(paths::parse(path), PropType::Float);
    app->tree().setFloat(paths::parse(path), v);
  }
  void setText(const std::string& path, const std::string& text) {
    app->tree().ensureProp(paths::parse(path), PropType::Text);
    app->tree().setText(paths::parse(path), text);
  }

  // One application step and one engine step, as their two workers would take turns.
  void frame() {
    step();
    stepEngine(now, engineRow);
  }
  // Frames until output 0 shows `want`, at most `limit`; the frames it took, or -1.
  int framesUntil(Rgba want, int limit) {
    for (int i = 1; i <= limit; ++i) {
      frame();
      if (output0.last.texture != 0 && near(centreOf(output0.last.texture, output0.last.width, output0.last.height), want)) return i;
    }
    return -1;
  }

  KeepingOutput output0;
  float engineRow[20] = {};
};

}  // namespace

TEST_F(AppEngineTest, OutputZeroShowsTheTreesLayersAndFollowsOpacityEdits) {
  // Deck 0 small, green beneath red at half opacity; output 0 follows the deck's size.
  set("compositor/decks/0/live", 1.f);
  set("compositor/decks/0/width", float(kW));
  set("compositor/decks/0/height", float(kH));
  for (int l = 0; l < 2; ++l) {
    set(layerPath(l) + "/opacity", 1.f);
    set(layerPath(l) + "/blendMode", 0.f);
    set(layerPath(l) + "/content/opacity", 1.f);
  }
  setText(layerPath(0) + "/content/plugin", "solid-green.so");
  setText(layerPath(1) + "/content/plugin", "solid-red.so");
  set(layerPath(1) + "/opacity", 0.5f);
  set("project/crossfadeSec", 0.f);  // the generators cut in rather than fading in over a second
  set("outputs/0/live", 1.f);
  set("outputs/0/deck", 0.f);
  set("outputs/0/routing", 0.f);
  set("outputs/0/resMode", 0.f);

  ASSERT_GT(framesUntil(redOverGreen(0.5f), 30), 0)
      << "output 0 never showed the blend; last centre " << centreOf(output0.last.texture, output0.last.width, output0.last.height).r;
  EXPECT_EQ(output0.last.width, kW);
  EXPECT_EQ(output0.last.height, kH);
  EXPECT_EQ(engine->framePictures().master.texture, output0.last.texture);
  // The deck service mirrors what the engine really loaded, slot by slot, once
  // the application has taken the engine's reports of that frame.
  frame();
  EXPECT_EQ((*app->slotMirrors)[0].generatorId, "solid-green.so");
  EXPECT_EQ((*app->slotMirrors)[2].generatorId, "solid-red.so");
  EXPECT_TRUE((*app->slotMirrors)[2].active);
  EXPECT_TRUE((*app->slotMirrors)[4].generatorId.empty());

  // The interface's edits go through the application's inbox like any user's.
  for (const float opacity : {0.25f, 1.f, 0.f}) {
    SCOPED_TRACE(opacity);
    postEdit(setFloat(layerPath(1) + "/opacity", opacity));
    EXPECT_GT(framesUntil(redOverGreen(opacity), 4), 0);
  }
}

}  // namespace ovrak::test
