#include "ovrak/schema/DeckState.h"

#include <gtest/gtest.h>

#include "ovrak/StateTree.h"

namespace ovrak::schema {
namespace {

void setF(StateTree& t, std::string_view path, float v) {
  const Path p = paths::parse(path);
  t.ensureProp(p, PropType::Float);
  t.setFloat(p, v);
}

void addLayer(StateTree& t, int deck, int layer, bool preview = false) {
  const std::string base = "compositor/decks/" + std::to_string(deck) + (preview ? "/preview" : "") + "/layers/";
  t.ensureNode(paths::parse(base + std::to_string(layer)));
}

TEST(DeckState, DecksOutOfRangeGiveTheDefaults) {
  StateTree t;
  for (int d : {8, -1}) {
    EXPECT_FALSE(isDeckLive(t, d));
    EXPECT_EQ(deckMode(t, d), 0);
    EXPECT_TRUE(deckHasMasks(t, d));
    EXPECT_FALSE(hasPreviewSide(t, d));
    const LayerOrder o = layerOrder(t, d, 0);
    EXPECT_EQ(o.count, 0);
    EXPECT_TRUE(o.packed);
    EXPECT_EQ(o.order[15], 15);
  }
  const LayerOrder side2 = layerOrder(t, 0, 2);
  EXPECT_FALSE(side2.packed);
  EXPECT_EQ(side2.order[15], 0);
}

TEST(DeckState, LayerOrderListsOccupiedSlotsFirst) {
  StateTree t;
  setF(t, "compositor/decks/1/live", 1.f);
  for (int l : {0, 1, 3}) addLayer(t, 1, l);
  LayerOrder o = mainLayerOrder(t, 1);
  EXPECT_EQ(o.count, 3);
  EXPECT_FALSE(o.packed);
  EXPECT_EQ(o.order[2], 3);
  EXPECT_EQ(o.order[3], 2);
  EXPECT_TRUE(o.occupied[3]);
  setF(t, "compositor/decks/1/live", 0.4f);
  EXPECT_FALSE(deckHasLayers(t, 1));
  EXPECT_EQ(mainLayerOrder(t, 1).count, 0);
}

TEST(DeckState, ModeMasksAndContentDeck) {
  StateTree t;
  setF(t, "compositor/decks/0/live", 1.f);
  addLayer(t, 0, 0);
  setF(t, "compositor/decks/0/mode", 1.6f);
  EXPECT_EQ(deckMode(t, 0), 2);
  EXPECT_FALSE(deckHasMasks(t, 0));
  setF(t, "compositor/decks/0/mode", 3.f);
  EXPECT_EQ(deckMode(t, 0), 0);
  setF(t, "compositor/decks/0/masks", 0.f);
  EXPECT_FALSE(deckHasMasks(t, 0));
  setF(t, "compositor/decks/0/layers/0/content/deck", 6.6f);
  EXPECT_EQ(layerContentDeck(t, 0), 7);
  setF(t, "compositor/decks/0/layers/0/content/deck", 8.f);
  EXPECT_EQ(layerContentDeck(t, 0), -1);
  EXPECT_EQ(layerContentDeck(t, 256), -1);
}

TEST(DeckState, SoloNeedsAnOccupiedOnAirLayer) {
  StateTree t;
  setF(t, "compositor/decks/2/live", 1.f);
  addLayer(t, 2, 4);
  setF(t, "compositor/solo/active", 1.f);
  setF(t, "compositor/solo/deck", 2.f);
  setF(t, "compositor/solo/layer", 5.f);
  EXPECT_FALSE(soloState(t).active);
  setF(t, "compositor/solo/layer", 4.f);
  const SoloState s = soloState(t);
  EXPECT_TRUE(s.active);
  EXPECT_EQ(s.slot, 36);
  EXPECT_EQ(s.generatorSlot, 72);
  ASSERT_NE(s.plugin, nullptr);
  EXPECT_TRUE(s.plugin->empty());
}

TEST(DeckState, OutputsReadTheirDeckSizeAndLiveness) {
  StateTree t;
  EXPECT_TRUE(isOutputLive(t, 0));
  EXPECT_FALSE(isOutputLive(t, 3));
  setF(t, "outputs/1/deckOverride", -1.f);
  setF(t, "outputs/1/deck", 12.f);
  EXPECT_EQ(outputDeck(t, 1), 7);
  setF(t, "outputs/1/deckOverride", 2.f);
  EXPECT_EQ(outputDeck(t, 1), 2);
  setF(t, "outputs/2/deck", -3.f);
  EXPECT_EQ(outputDeck(t, 2), 0);
  EXPECT_FALSE(outputFollowsDeck(t, 2));  // no routing
  setF(t, "outputs/2/routing", 0.f);
  EXPECT_TRUE(outputFollowsDeck(t, 2));
  setF(t, "outputs/2/resMode", 1.f);
  EXPECT_FALSE(outputFollowsDeck(t, 2));
  setF(t, "outputs/2/width", 640.4f);
  EXPECT_EQ(outputOwnSize(t, 2).width, 1920);  // no height
  setF(t, "outputs/2/height", 480.f);
  EXPECT_EQ(outputOwnSize(t, 2).width, 640);
  EXPECT_EQ(outputOwnSize(t, 2).height, 480);
}

}  // namespace
}  // namespace ovrak::schema

#include "ovrak/KeyCatalog.h"
#include "ovrak/schema/BridgePaths.h"

namespace ovrak::schema {
namespace {

TEST(BridgePaths, ListedKeysAreCachedOthersParked) {
  const Path& a = deckKeyPath(3, keys::name());
  EXPECT_EQ(&a, &deckKeyPath(3, keys::name()));
  EXPECT_EQ(paths::toText(a), "compositor/decks/3/name");
  EXPECT_EQ(paths::toText(deckKeyPath(8, keys::name())), "compositor/decks/8/name");
  EXPECT_EQ(paths::toText(swapOpKeyPath(2, Seg(keys::intern("layerB")))), "engine/swapOps/2/layerB");
  EXPECT_EQ(paths::toText(slotEffectKeyPath(255, 3, keys::amount())), "compositor/decks/7/preview/layers/15/fx/3/amount");
  EXPECT_EQ(paths::toText(masterEffectKeyPath(1, 0, keys::effect())), "compositor/decks/1/master/fx/0/effect");
  EXPECT_EQ(paths::toText(flowItemKeyPath(9, keys::mode())), "flow/9/mode");
  // Two on-demand lookups on one thread: the first reference now names the second path.
  const Path& first = deckKeyPath(9, keys::name());
  deckKeyPath(10, keys::name());
  EXPECT_EQ(paths::toText(first), "compositor/decks/10/name");
}

}  // namespace
}  // namespace ovrak::schema
