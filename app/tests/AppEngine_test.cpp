// The application and the real engine together on an offscreen context: the
// application's tree names a solid-colour plug-in on two layers of deck 0, the
// application publishes, the engine renders, and output 0 shows the blend; an
// opacity edit reaches the picture within the next frames.
#include <GL/glew.h>
#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "AppRoad.h"

namespace ovrak::test {
namespace {

constexpr int kW = 48;
constexpr int kH = 27;

// Opaque red at opacity o over opaque green, normal blend, eight-bit steps.
Rgba redOverGreen(float o) { return {std::round(255.f * o), std::round(255.f * (1.f - o)), 0.f, 255.f}; }

std::string layerPath(int layer) { return "compositor/decks/0/layers/" + std::to_string(layer); }

using AppEngineTest = AppRoadTest;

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
