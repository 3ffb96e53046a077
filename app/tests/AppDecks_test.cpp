// Deck commands end to end: the application and the real engine on an
// offscreen context, commands sent over a real patch API socket, output 0's
// pixels read back, and every host the engine makes counted: moves and swaps
// never load a generator again.
#include <GL/glew.h>
#include <gtest/gtest.h>

#include <cmath>

#include "AppRoad.h"
#include "ovrak/Events.h"
#include "ovrak/schema/DeckQueries.h"

namespace ovrak::test {
namespace {

constexpr int kDecksW = 48;
constexpr int kDecksH = 27;

std::string decksLayer(int layer) { return "compositor/decks/0/layers/" + std::to_string(layer); }

class AppDecksTest : public AppRoadTest {
 protected:
  std::string plugin(int layer) {
    return readText(app->tree(), paths::parse(decksLayer(layer) + "/content/plugin"));
  }
};

}  // namespace

TEST_F(AppDecksTest, SwapsAndLayerMovesOverThePatchApiNeverReloadAGenerator) {
  set("compositor/decks/0/width", float(kDecksW));
  set("compositor/decks/0/height", float(kDecksH));
  for (int l = 0; l < 2; ++l) {
    set(decksLayer(l) + "/opacity", 1.f);
    set(decksLayer(l) + "/blendMode", 0.f);
    set(decksLayer(l) + "/content/opacity", 1.f);
  }
  setText(decksLayer(0) + "/content/plugin", "solid-green.so");
  setText(decksLayer(1) + "/content/plugin", "solid-red.so");
  set(decksLayer(1) + "/opacity", 0.5f);
  set("project/crossfadeSec", 0.f);
  set("outputs/0/live", 1.f);
  set("outputs/0/deck", 0.f);
  set("outputs/0/routing", 0.f);
  set("outputs/0/resMode", 0.f);

  // Red at half opacity over green.
  ASSERT_GT(framesUntil({127.5f, 127.5f, 0.f, 255.f}, 30), 0) << centre().r;
  ASSERT_EQ(hostLoads, 2);
  LoopbackClient c(port);
  ASSERT_TRUE(c.connected());

  // The contents change places; the layers' opacities stay: green at half over red.
  EXPECT_EQ(ask(c, "fire compositor/commands/contentSwap contentSwapA=0 contentSwapB=1"), "ok");
  EXPECT_EQ(plugin(0), "solid-red.so");
  EXPECT_GT(framesUntil({127.5f, 127.5f, 0.f, 255.f}, 10), 0);
  for (int i = 0; i < 3; ++i) frame();
  EXPECT_EQ((*app->slotMirrors)[0].generatorId, "solid-red.so");

  // Whole layers move: the half-opaque green goes under the opaque red.
  EXPECT_EQ(ask(c, "fire compositor/commands/layerShift layerDeck=0 layerSlot=0 layerTo=1"), "ok");
  EXPECT_EQ(plugin(1), "solid-red.so");
  EXPECT_GT(framesUntil({255.f, 0.f, 0.f, 255.f}, 10), 0) << centre().r << "," << centre().g;

  EXPECT_EQ(ask(c, "fire compositor/commands/layerAdd layerDeck=0"), "ok");
  for (int i = 0; i < 3; ++i) frame();
  EXPECT_EQ(schema::deckLayerCount(app->tree(), 0), 4);

  // Removing the bottom layer moves the red layer down into slot 0.
  EXPECT_EQ(ask(c, "fire compositor/commands/layerRemove layerDeck=0 layerSlot=0"), "ok");
  EXPECT_EQ(plugin(0), "solid-red.so");
  EXPECT_EQ(schema::deckLayerCount(app->tree(), 0), 3);
  EXPECT_GT(framesUntil({255.f, 0.f, 0.f, 255.f}, 10), 0);
  for (int i = 0; i < 3; ++i) frame();
  EXPECT_EQ((*app->slotMirrors)[0].generatorId, "solid-red.so");
  EXPECT_EQ(hostLoads, 2);
}

TEST_F(AppDecksTest, EffectLoadAndMoveOverThePatchApiNeverReloadTheEffect) {
  set("compositor/decks/0/width", float(kDecksW));
  set("compositor/decks/0/height", float(kDecksH));
  set(decksLayer(0) + "/opacity", 1.f);
  set(decksLayer(0) + "/blendMode", 0.f);
  set(decksLayer(0) + "/content/opacity", 1.f);
  setText(decksLayer(0) + "/content/plugin", "solid-green.so");
  set("project/crossfadeSec", 0.f);
  set("outputs/0/live", 1.f);
  set("outputs/0/deck", 0.f);
  set("outputs/0/routing", 0.f);
  set("outputs/0/resMode", 0.f);
  ASSERT_GT(framesUntil({0.f, 255.f, 0.f, 255.f}, 30), 0);
  ASSERT_EQ(hostLoads, 1);
  LoopbackClient c(port);
  ASSERT_TRUE(c.connected());

  // Nothing announced it as an effect yet: refused, nothing changes.
  EXPECT_EQ(ask(c, "fire effects/commands/effectLoad effectStack=0 effectPlugin=solid-red.so"), "ok");
  EXPECT_EQ(readText(app->tree(), paths::parse("effects/result")),
            "\u201csolid-red.so\u201d is not a generator this machine knows");
  const Property* count = app->tree().findProp(paths::parse(decksLayer(0) + "/content/effects/count"));
  EXPECT_TRUE(!count || count->fval == 0.f);

  // Announced as an effect, the solid red plug-in paints over the content.
  GeneratorAppeared announced;
  announced.item.name = "solid-red.so";
  announced.item.role = 2;
  app->bus.emit(announced);
  EXPECT_EQ(ask(c, "fire effects/commands/effectLoad effectStack=0 effectPlugin=solid-red.so"), "ok");
  EXPECT_EQ(readText(app->tree(), paths::parse(decksLayer(0) + "/content/effects/slots/0/plugin")), "solid-red.so");
  EXPECT_GT(framesUntil({255.f, 0.f, 0.f, 255.f}, 20), 0) << centre().r << "," << centre().g;
  EXPECT_EQ(hostLoads, 2);

  // Moved from the content's stack to the whole layer's: the same instance goes on.
  EXPECT_EQ(ask(c, "fire effects/commands/effectMove effectStack=0 effectToStack=2 effectToPos=0"), "ok");
  EXPECT_EQ(readText(app->tree(), paths::parse(decksLayer(0) + "/effects/slots/0/plugin")), "solid-red.so");
  EXPECT_EQ(readText(app->tree(), paths::parse("effects/result")),
            "moved 1 effect to Deck 1 \u00b7 Layer 1 \u00b7 Layer");
  for (int i = 0; i < 5; ++i) frame();
  EXPECT_TRUE(near(centre(), {255.f, 0.f, 0.f, 255.f})) << centre().r << "," << centre().g;
  EXPECT_EQ(hostLoads, 2);
}


TEST_F(AppDecksTest, SlotCopyPasteAndSoloOverThePatchApi) {
  set("compositor/decks/0/width", float(kDecksW));
  set("compositor/decks/0/height", float(kDecksH));
  for (int l = 0; l < 2; ++l) {
    set(decksLayer(l) + "/opacity", 1.f);
    set(decksLayer(l) + "/blendMode", 0.f);
    set(decksLayer(l) + "/content/opacity", 1.f);
  }
  setText(decksLayer(0) + "/content/plugin", "solid-green.so");
  setText(decksLayer(1) + "/content/plugin", "solid-red.so");
  set(decksLayer(1) + "/opacity", 0.5f);
  set("project/crossfadeSec", 0.f);
  set("outputs/0/live", 1.f);
  set("outputs/0/deck", 0.f);
  set("outputs/0/routing", 0.f);
  set("outputs/0/resMode", 0.f);
  ASSERT_GT(framesUntil({127.5f, 127.5f, 0.f, 255.f}, 30), 0);
  LoopbackClient c(port);
  ASSERT_TRUE(c.connected());

  // Layer 1's content copied onto layer 2's: green over green.
  EXPECT_EQ(ask(c, "fire compositor/commands/slotCopy clipSlot=0"), "ok");
  EXPECT_EQ(readText(app->tree(), paths::parse("clipboard/label")), "Solid Green");
  EXPECT_EQ(ask(c, "fire compositor/commands/slotPaste clipSlot=2"), "ok");
  EXPECT_EQ(plugin(1), "solid-green.so");
  EXPECT_GT(framesUntil({0.f, 255.f, 0.f, 255.f}, 20), 0) << centre().r << "," << centre().g;

  // A mask copy does not paste onto a content slot: nothing changes.
  EXPECT_EQ(ask(c, "fire compositor/commands/slotCopy clipSlot=1"), "ok");
  EXPECT_EQ(ask(c, "fire compositor/commands/slotPaste clipSlot=2"), "ok");
  EXPECT_EQ(plugin(1), "solid-green.so");

  // The solo singles out layer 1, playing red in its content in place of its own generator.
  EXPECT_EQ(ask(c, "fire compositor/commands/deckSolo soloDeck=0 soloLayer=0 soloPlugin=solid-red.so"), "ok");
  for (int i = 0; i < 2; ++i) frame();
  EXPECT_EQ(readFloat(app->tree(), paths::parse("compositor/solo/active"), -1.f), 1.f);
  EXPECT_GT(framesUntil({255.f, 0.f, 0.f, 255.f}, 30), 0) << centre().r << "," << centre().g;
  EXPECT_EQ(ask(c, "fire compositor/commands/deckSolo soloDeck=-1"), "ok");
  EXPECT_GT(framesUntil({0.f, 255.f, 0.f, 255.f}, 30), 0) << centre().r << "," << centre().g;
  EXPECT_EQ(plugin(0), "solid-green.so");
}

}  // namespace ovrak::test
