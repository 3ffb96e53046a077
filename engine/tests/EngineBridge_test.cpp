#include "ovrak/engine/EngineBridge.h"

#include <gtest/gtest.h>

#include "TestHosts.h"

#include "BridgeFixture.h"
#include "ovrak/KeyCatalog.h"
#include "ovrak/SchemaPaths.h"

namespace ovrak::engine {
namespace {

using bridgetest::fillProject;
using bridgetest::makeBridge;
using bridgetest::setF;
using bridgetest::setT;

// A host that is loaded from the start.
class LoadedHost : public test::TestHost {};

std::unique_ptr<Source> loadedSource() {
  auto s = std::make_unique<Source>();
  s->play(GeneratorKind::Plugin, std::make_unique<LoadedHost>());
  return s;
}

TEST(EngineBridge, FreshBridgeHoldsTheConstructionPlan) {
  auto b = makeBridge();
  const CompositorPlan& p = b->plan();
  for (int d = 0; d < 8; ++d) {
    EXPECT_EQ(p.deckLive[d], d == 0);
    EXPECT_TRUE(p.deckMasks[d]);
    for (int l = 0; l < 16; ++l) EXPECT_EQ(p.layerPresent[d * 16 + l], l < 3);
    EXPECT_FALSE(p.layerPresent[128 + d * 16]);
    EXPECT_EQ(b->lastPreviewCard[d], -2);
  }
  EXPECT_EQ(p.layerCount[15], 3);
  EXPECT_TRUE(p.outputLive[0]);
  EXPECT_FALSE(p.outputLive[1]);
  EXPECT_EQ(p.outputRouting[7], 1);
  EXPECT_FLOAT_EQ(p.slotOpacity[511], 1.f);
  EXPECT_FLOAT_EQ(p.fxCharacter[255][3], 0.5f);
  EXPECT_FLOAT_EQ(p.layerPalette[0].spread, 1.f);
  EXPECT_EQ(p.layerPalette[0].palette0, nullptr);
  EXPECT_EQ(p.routeFx[63].target, -1);
  EXPECT_EQ(std::uint8_t(p.routeFx[63].rackSlot), 255);
  EXPECT_EQ(p.selection.span, 1);
  EXPECT_EQ(p.soloDeck, -1);
  EXPECT_EQ(p.mapping[7].output, -1);
  EXPECT_FLOAT_EQ(p.mapping[7].cursorX, 0.5f);
  EXPECT_TRUE(p.mapping[0].slices[255].enabled);
  EXPECT_EQ(p.mapping[0].slices[255].fit, 2);
  EXPECT_FLOAT_EQ(p.mapping[0].slices[0].inMasks[5].rectW, 1.f);
}

TEST(EngineBridge, RecordsOutsideTheirRangeAreStaticAndEmpty) {
  auto b = makeBridge();
  b->slotRecordMut(3).id = "x";
  EXPECT_EQ(b->slotRecord(3).id, "x");
  EXPECT_EQ(&b->slotRecord(512), &b->slotRecord(-1));
  EXPECT_TRUE(b->slotRecord(512).id.empty());
  const EngineBridge::EffectRecord& none = b->effectRecord(17);
  EXPECT_EQ(&none, &b->effectRecord(18));  // no record was inserted
  EXPECT_FLOAT_EQ(b->effectRecordFor(17).mix, 1.f);
  EXPECT_NE(&b->effectRecord(17), &none);
}

TEST(EngineBridge, EffectActivityFollowsBypassMixAndRouters) {
  auto b = makeBridge();
  StateTree t;
  b->plan();
  // Without any occupied effect slot nothing is touched.
  b->collectEffectActivity(t);
  EXPECT_EQ(b->plan().effectMask[0], 0);

  // Rack of target 0 (deck 0 layer 0 content): slots 0..3.
  const auto key = [](int e, const char* k) { return paths::toText(schema::effectSlotKeyPath(e / 8, e % 8, Seg(keys::intern(k)))); };
  setF(t, key(1, "mix"), 1.7f);  // stored as 1
  setF(t, key(2, "bypass"), 0.5f);
  setF(t, key(3, "mix"), 0.f);
  for (int e = 0; e < 4; ++e) b->setEffectSource(e, loadedSource());
  CompositorPlan& plan = const_cast<CompositorPlan&>(b->plan());
  plan.effectMask.fill(0);
  b->collectEffectActivity(t);
  EXPECT_EQ(plan.effectMask[0], 0b0011);  // 0: mix missing counts 1; 1: mix clamped; 2 bypassed; 3 mix 0
  EXPECT_FLOAT_EQ(b->effectRecord(1).mix, 1.f);
  EXPECT_FLOAT_EQ(b->effectRecord(3).mix, 0.f);

  // Router effects: the 65th of a frame is not listed.
  plan.routeFxCount = 0;
  for (int e = 8; e < 8 + 65; ++e) {
    b->setEffectSource(e, loadedSource());
    b->effectRecordFor(e).id = "ovrak:router-fx";
    setT(t, key(e, "paramsFor"), "ovrak:router-fx");
    setT(t, paths::toText(schema::effectSlotKeyPath(e / 8, e % 8, keys::params())) + "/Source", "deck:3");
  }
  b->collectEffectActivity(t);
  EXPECT_EQ(plan.routeFxCount, 64);
  EXPECT_EQ(plan.routeFx[0].target, 1);
  EXPECT_EQ(plan.routeFx[0].rackSlot, 0);
  EXPECT_EQ(plan.routeFx[0].source.kind, 1);
  EXPECT_EQ(plan.routeFx[0].source.deck, 3);
}

TEST(EngineBridge, PreviewEffectsMarkTheirDeckBusyForGood) {
  auto b = makeBridge();
  b->setEffectSource(8 * (3 * (128 + 2 * 16) + 0), loadedSource());  // deck 2 preview layer 0 content
  b->setEffectSource(8 * (768 + 8 + 5), loadedSource());             // deck 5 preview master
  b->setEffectSource(8 * (768 + 1), loadedSource());                 // deck 1 on-air master
  b->markPreviewEffectDecks();
  EXPECT_TRUE(b->previewBusy[2]);
  EXPECT_TRUE(b->previewBusy[5]);
  EXPECT_FALSE(b->previewBusy[1]);
  b->setEffectSource(8 * (3 * (128 + 2 * 16) + 0), nullptr);
  b->markPreviewEffectDecks();
  EXPECT_TRUE(b->previewBusy[2]);
}

TEST(EngineBridge, TickReadsDeckFactsFromThePublishedTree) {
  auto b = makeBridge();
  StateTree t;
  fillProject(t, 2, 4);
  setF(t, bridgetest::layerText(2, 0) + "/opacity", 1.f);  // layers node of a deck that is not live
  b->tickEntities(t, 0.016f, 1.f);
  EXPECT_TRUE(b->deckLive[0]);
  EXPECT_EQ(b->layerCounts[0][1], 4);
  EXPECT_FALSE(b->deckLive[2]);
  EXPECT_EQ(b->layerCounts[0][2], 0);
  EXPECT_FALSE(b->occupancy[0][2][0]);
  EXPECT_FLOAT_EQ(b->frameDelta, 0.016f);
}

TEST(EngineBridge, PreviewScanSharesTwinsAndFlagsCardChanges) {
  auto b = makeBridge();
  StateTree t;
  fillProject(t, 1, 2);
  const std::string prev = bridgetest::deckText(0) + "/preview/layers/0";
  setT(t, prev + "/content/plugin", "Gradient");
  setF(t, prev + "/content/shared", 0.4f);
  setF(t, bridgetest::deckText(0) + "/cards/previewId", 4.f);
  b->tickEntities(t, 0.016f, 1.f);
  EXPECT_TRUE(b->hasPreview[0]);
  EXPECT_FALSE(b->shared[0]);
  EXPECT_TRUE(b->slotRecord(256).noFade);
  b->slotRecordMut(256).noFade = false;

  setF(t, prev + "/content/shared", 0.5f);
  b->tickEntities(t, 0.016f, 1.f);
  EXPECT_TRUE(b->shared[0]);
  EXPECT_FALSE(b->slotRecord(256).noFade);  // the same card: nothing flagged again
  EXPECT_TRUE(b->plan().slotMirrored[256]);

  setF(t, bridgetest::deckText(0) + "/cards/previewId", 5.f);
  b->tickEntities(t, 0.016f, 1.f);
  EXPECT_TRUE(b->slotRecord(256).noFade);
  EXPECT_TRUE(b->slotRecord(256 + 31).noFade);
}

TEST(EngineBridge, SameEffectPluginsComparesRacksInOrder) {
  StateTree t;
  const auto plug = [&](int target, int i, const char* name) {
    setT(t, paths::toText(schema::effectSlotsPath(target)) + "/" + std::to_string(i) + "/plugin", name);
  };
  setF(t, paths::toText(schema::effectCountPath(0)), 3.f);
  setF(t, paths::toText(schema::effectCountPath(3)), 3.f);
  for (int i = 0; i < 3; ++i) plug(0, i, i == 0 ? "A" : i == 1 ? "B" : "C");
  plug(3, 0, "A");
  plug(3, 1, "C");
  plug(3, 2, "B");
  EXPECT_FALSE(EngineBridge::sameEffectPlugins(t, 0, 3));
  plug(3, 1, "B");
  plug(3, 2, "C");
  EXPECT_TRUE(EngineBridge::sameEffectPlugins(t, 0, 3));
  EXPECT_TRUE(EngineBridge::sameEffectPlugins(t, 6, 9));  // both empty
  setF(t, paths::toText(schema::effectCountPath(6)), 12.f);
  setF(t, paths::toText(schema::effectCountPath(9)), 8.f);
  EXPECT_TRUE(EngineBridge::sameEffectPlugins(t, 6, 9));  // 12 counts as 8; no plug-ins on either side
}

TEST(EngineBridge, WatchedViewsJoinDeckWindows) {
  StateTree t;
  setF(t, "ui/watched/deckWindows", 2.f);
  setF(t, "ui/watched/decks", 1.f);
  setF(t, "ui/watched/outputs", 257.f);
  setF(t, "ui/watched/selection", 0.5f);
  const WatchedViews v = EngineBridge::readWatched(t);
  EXPECT_EQ(v.decks, 3u);
  EXPECT_EQ(v.previews, 2u);
  EXPECT_EQ(v.deckWindows, 2u);
  EXPECT_EQ(v.outputs, 1u);
  EXPECT_TRUE(v.selection);
  EXPECT_FALSE(v.workbench);
}

}  // namespace
}  // namespace ovrak::engine

namespace ovrak::engine {
namespace {

TEST(EngineBridge, APreviewSideThatComesBackFlagsItsSlotsOnce) {
  auto b = bridgetest::makeBridge();
  StateTree t;
  bridgetest::fillProject(t, 1, 1);
  const Path previewPath = paths::parse(bridgetest::deckText(0) + "/preview");
  t.ensureNode(previewPath);
  b->tickEntities(t, 0.016f, 1.f);
  EXPECT_EQ(b->lastPreviewCard[0], -1);
  b->slotRecordMut(256).noFade = false;
  b->tickEntities(t, 0.016f, 1.f);
  EXPECT_FALSE(b->slotRecord(256).noFade);

  t.root.removeKey(previewPath);
  t.touch(paths::parse(bridgetest::deckText(0)));
  b->tickEntities(t, 0.016f, 1.f);
  EXPECT_FALSE(b->hasPreview[0]);
  EXPECT_EQ(b->lastPreviewCard[0], -2);
  EXPECT_FALSE(b->slotRecord(256).noFade);

  t.ensureNode(previewPath);  // back, with card id -1
  b->tickEntities(t, 0.016f, 1.f);
  EXPECT_TRUE(b->slotRecord(256).noFade);
  EXPECT_TRUE(b->slotRecord(287).noFade);
}

}  // namespace
}  // namespace ovrak::engine
