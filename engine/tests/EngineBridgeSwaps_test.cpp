// Swap operations move generators, effects and their records with the
// content, without loading anything again.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>

#include "TestHosts.h"

#include <memory>
#include <vector>

#include "BridgeFixture.h"
#include "ovrak/KeyCatalog.h"
#include "ovrak/SchemaPaths.h"
#include "ovrak/engine/EngineBridge.h"
#include "ovrak/engine/Renderer.h"

namespace ovrak::engine {
namespace {

using bridgetest::fillProject;
using bridgetest::setF;
using bridgetest::setT;

int gHostLoads = 0;

class CountingHost : public test::TestHost {
 public:
  explicit CountingHost(int tag) : tag(tag) { ++gHostLoads; }
  int tag;
};

int tagOf(const Source& s) {
  const auto* h = dynamic_cast<const CountingHost*>(s.host());
  return h ? h->tag : -1;
}

struct SwapFixture : ::testing::Test {
  SwapFixture()
      : pairs(std::make_unique<std::array<SlotPair, 512>>()),
        renderer(std::make_unique<Renderer>()),
        bridge(std::make_unique<EngineBridge>(pairs->data(), renderer.get(), nullptr, nullptr)) {
    fillProject(tree, 8, 4);
    gHostLoads = 0;
  }

  // The record and the tree name the same generator, as the application keeps them.
  void load(int slot, int tag, std::string id = {}) {
    if (id.empty()) id = "gen" + std::to_string(tag);
    (*pairs)[std::size_t(slot)].onAirSource().play(GeneratorKind::Plugin, std::make_unique<CountingHost>(tag));
    bridge->slotRecordMut(slot).id = id;
    bridgetest::setT(tree, pluginText(slot), id);
  }
  static std::string pluginText(int slot) { return paths::toText(schema::generatorPluginPath(slot)); }
  std::string nameIn(int slot) const {
    const Property* p = tree.findProp(schema::generatorPluginPath(slot));
    return p ? p->sval : std::string();
  }
  void exchangeNames(int g, int h) {
    const std::string a = nameIn(g), b = nameIn(h);
    if (a == b) return;
    bridgetest::setT(tree, pluginText(g), b);
    bridgetest::setT(tree, pluginText(h), a);
  }
  // What the application does to its tree along with the operation: the
  // generator names move with their slots.
  void moveNames(int kind, int a, int b, int deck) {
    switch (kind) {
      case 0:
        if (a == b || a < 0 || b < 0 || a > 255 || b > 255) break;
        for (int j = 0; j < 2; ++j) exchangeNames(2 * a + j, 2 * b + j);
        break;
      case 1:
        for (int i = 0; i < 16; ++i)
          for (int j = 0; j < 2; ++j) {
            const int g = 2 * (16 * deck + i) + j;
            if (!bridge->shared[std::size_t(g)]) exchangeNames(g, g + 256);
          }
        break;
      case 2:
        if (a / 16 != b / 16) break;
        for (int p = a; p != b; p += b > a ? 1 : -1) moveNames(0, p, p + (b > a ? 1 : -1), -1);
        break;
      case 5:
        if (!bridge->shared[std::size_t(2 * (16 * deck + a))])
          exchangeNames(2 * (16 * deck + a), 2 * (16 * deck + a) + 256);
        break;
      default:
        break;
    }
  }
  void loadEffect(int e, int tag, std::string id = {}) {
    if (id.empty()) id = "fx" + std::to_string(tag);
    auto s = std::make_unique<Source>();
    s->play(GeneratorKind::Plugin, std::make_unique<CountingHost>(tag));
    bridge->setEffectSource(e, std::move(s));
    bridge->effectRecordFor(e).id = id;
    rackNames[std::size_t(e)] = id;
    touched.insert(e / 8);
  }
  int slotTag(int slot) const { return tagOf((*pairs)[std::size_t(slot)].onAirSource()); }
  int effectTag(int e) const {
    const Source* s = bridge->effectSource(e);
    return s ? tagOf(*s) : -1;
  }
  CountingHost* slotHost(int slot) { return dynamic_cast<CountingHost*>((*pairs)[std::size_t(slot)].onAirSource().host()); }

  void push(int serial, int kind, int a, int b, int deck) {
    moveNames(kind, a, b, deck);
    moveRackNames(kind, a, b, deck);
    const std::string entry = "engine/swapOps/" + std::to_string(serial % 8);
    setF(tree, entry + "/serial", float(serial));
    setF(tree, entry + "/kind", float(kind));
    setF(tree, entry + "/layerA", float(a));
    setF(tree, entry + "/layerB", float(b));
    setF(tree, entry + "/deck", float(deck));
    setF(tree, "engine/swapOps/head", float(serial));
  }
  // The racks in the tree name the effects; the application moves the names
  // along with each operation it queues.
  void swapRackNames(int a, int b) {
    std::swap(rackNames[std::size_t(a)], rackNames[std::size_t(b)]);
    touched.insert(a / 8);
    touched.insert(b / 8);
  }
  void moveRackNames(int kind, int a, int b, int deck) {
    switch (kind) {
      case 0:
        if (a == b || a < 0 || b < 0 || a > 255 || b > 255) break;
        for (int k = 0; k < 24; ++k) swapRackNames(24 * a + k, 24 * b + k);
        break;
      case 1:
        for (int i = 0; i < 16; ++i) {
          const int t = 16 * deck + i, m = t + 128;
          for (int j = 0; j < 2; ++j)
            if (!bridge->shared[std::size_t(2 * t + j)])
              for (int k = 0; k < 8; ++k) swapRackNames(8 * (3 * t + j) + k, 8 * (3 * m + j) + k);
          for (int k = 0; k < 8; ++k) swapRackNames(24 * t + 16 + k, 24 * m + 16 + k);
        }
        for (int k = 0; k < 8; ++k) swapRackNames(8 * (768 + deck) + k, 8 * (776 + deck) + k);
        break;
      case 2:
        if (a / 16 != b / 16) break;
        for (int p = a; p != b; p += b > a ? 1 : -1) moveRackNames(0, p, p + (b > a ? 1 : -1), -1);
        break;
      case 3:
        for (int p = a; p != b; p += b > a ? 1 : -1) swapRackNames(8 * deck + p, 8 * deck + p + (b > a ? 1 : -1));
        break;
      case 4:
        rackNames[std::size_t(b)] = rackNames[std::size_t(a)];
        rackNames[std::size_t(a)].clear();
        touched.insert(a / 8);
        touched.insert(b / 8);
        break;
      case 5:
        if (!bridge->shared[std::size_t(2 * (16 * deck + a))])
          for (int k = 0; k < 8; ++k) swapRackNames(24 * (16 * deck + a) + k, 24 * (16 * deck + a + 128) + k);
        break;
      default:
        break;
    }
  }
  void writeRacks() {
    for (int target : touched) {
      int count = 0;
      for (int i = 0; i < 8; ++i) {
        const std::string& name = rackNames[std::size_t(8 * target + i)];
        setT(tree, paths::toText(schema::effectSlotKeyPath(target, i, keys::plugin())), name);
        if (!name.empty()) count = i + 1;
      }
      setF(tree, paths::toText(schema::effectCountPath(target)), float(count));
    }
  }
  void tick() {
    writeRacks();
    bridge->tickEntities(tree, 0.016f, 1.f);
  }

  std::unique_ptr<std::array<SlotPair, 512>> pairs;
  std::unique_ptr<Renderer> renderer;
  std::unique_ptr<EngineBridge> bridge;
  StateTree tree;
  std::vector<std::string> rackNames = std::vector<std::string>(kBridgeEffectSlots);
  std::set<int> touched;
};

TEST_F(SwapFixture, LayerSwapMovesGeneratorsEffectsAndRecordsAndResizesAcrossSizes) {
  renderer->setDeckSize(1, 1280, 720);
  setF(tree, bridgetest::deckText(1) + "/width", 1280.f);
  setF(tree, bridgetest::deckText(1) + "/height", 720.f);
  load(0, 1);   // deck 0 layer 0 content
  load(1, 2);   // its mask
  load(34, 3);  // deck 1 layer 1 content
  loadEffect(24 * 0 + 16 + 2, 4);  // deck 0 layer 0 whole-layer rack, position 2
  bridge->slotRecordMut(0).generation = 5.f;
  gHostLoads = 0;
  push(1, 0, 0, 17, -1);
  tick();
  EXPECT_EQ(slotTag(34), 1);
  EXPECT_EQ(slotTag(35), 2);
  EXPECT_EQ(slotTag(0), 3);
  EXPECT_EQ(effectTag(24 * 17 + 16 + 2), 4);
  EXPECT_EQ(effectTag(16 + 2), -1);
  EXPECT_EQ(bridge->slotRecord(34).id, "gen1");
  EXPECT_FLOAT_EQ(bridge->slotRecord(34).generation, 5.f);
  EXPECT_EQ(bridge->effectRecord(24 * 17 + 18).id, "fx4");
  ASSERT_EQ(slotHost(34)->resizes.size(), 1u);
  EXPECT_EQ(slotHost(34)->resizes[0][0], 1280);
  EXPECT_EQ(slotHost(0)->resizes[0][0], 1920);
  ASSERT_EQ(bridge->swapsThisFrame.size(), 1u);
  EXPECT_EQ(bridge->swapsThisFrame[0].b, 17);
  EXPECT_EQ(bridge->appliedSwapSerial, 1u);
  EXPECT_EQ(gHostLoads, 0);

  // Between decks of one size no resize is asked for.
  push(2, 0, 0, 2, -1);  // deck 0 layer 0 <-> layer 2
  tick();
  ASSERT_NE(slotHost(4), nullptr);
  EXPECT_EQ(slotHost(4)->tag, 3);
  EXPECT_EQ(slotHost(4)->resizes.size(), 1u);  // only the one from the first swap
  EXPECT_EQ(gHostLoads, 0);
}

TEST_F(SwapFixture, OperationsRunBySerialAndLostOnesAreNotAwaited) {
  load(0, 10);
  load(2, 11);
  load(4, 12);
  // Serial 7 in entry 7 and serial 8 in entry 0: 7 first, then 8.
  push(7, 0, 0, 1, -1);
  push(8, 0, 1, 2, -1);
  tick();
  EXPECT_EQ(slotTag(0), 11);
  EXPECT_EQ(slotTag(2), 12);
  EXPECT_EQ(slotTag(4), 10);
  EXPECT_EQ(bridge->appliedSwapSerial, 8u);

  // Nine more between two frames: serial 9 is overwritten by 17 and never applied.
  for (int s = 9; s <= 17; ++s) push(s, 7, 0, 0, 0);  // unknown kind: skipped, consumed
  setF(tree, "engine/swapOps/head", 20.f);
  tick();
  EXPECT_EQ(bridge->appliedSwapSerial, 20u);
  EXPECT_EQ(slotTag(0), 11);
}

TEST_F(SwapFixture, LayerMovesStepThroughNeighboursWithinOneSide) {
  for (int l = 0; l < 4; ++l) load(2 * (32 + l), 20 + l);  // deck 2, layers 0..3
  push(1, 2, 35, 32, -1);  // layer 3 to position 0
  tick();
  EXPECT_EQ(slotTag(64), 23);
  EXPECT_EQ(slotTag(66), 20);
  EXPECT_EQ(slotTag(68), 21);
  EXPECT_EQ(slotTag(70), 22);
  EXPECT_EQ(bridge->swapsThisFrame.size(), 3u);

  push(2, 2, 32, 48, -1);   // into another deck
  push(3, 2, 32, 160, -1);  // into the preview bank
  tick();
  EXPECT_EQ(slotTag(64), 23);
  EXPECT_TRUE(bridge->swapsThisFrame.empty());
  EXPECT_EQ(gHostLoads, 4);
}

TEST_F(SwapFixture, BankSwapLeavesSharedSlotsPlaying) {
  const std::string prev = "compositor/decks/3/preview/layers/0";
  bridgetest::setT(tree, bridgetest::layerText(3, 0) + "/content/plugin", "Same");
  bridgetest::setT(tree, prev + "/content/plugin", "Same");
  setF(tree, prev + "/content/shared", 1.f);
  tick();
  ASSERT_TRUE(bridge->shared[96]);
  load(96, 30, "Same");        // deck 3 layer 0 content, shared with its preview twin
  load(97, 31);                // its mask
  // The preview twin plays nothing of its own: it shows the on-air slot.
  load(98 + 256, 33);  // preview layer 1 content
  loadEffect(8 * (768 + 3), 34);
  // A shared content slot has the same rack on both sides; the twin's is not played.
  loadEffect(8 * (3 * 48), 36, "Rack");
  rackNames[std::size_t(8 * (3 * 176))] = "Rack";
  touched.insert(3 * 176);
  tick();
  ASSERT_TRUE(bridge->shared[96]);
  gHostLoads = 0;
  push(1, 1, 0, 0, 3);
  tick();
  EXPECT_EQ(slotTag(96), 30);        // shared: left in place
  EXPECT_EQ(slotTag(96 + 256), -1);
  EXPECT_EQ(slotTag(97 + 256), 31);  // the mask moved
  EXPECT_EQ(slotTag(98), 33);
  EXPECT_EQ(effectTag(8 * (776 + 3)), 34);
  EXPECT_EQ(effectTag(8 * (3 * 48)), 36);  // the shared content's racks stay too
  EXPECT_EQ(effectTag(8 * (3 * 176)), -1);
  EXPECT_TRUE(bridge->previewBusy[3]);
  EXPECT_TRUE(bridge->banksSwapped[3]);
  EXPECT_FALSE(bridge->swapsThisFrame[0].content);
  EXPECT_TRUE(bridge->swapsThisFrame[0].mask);
  EXPECT_EQ(gHostLoads, 0);
}

TEST_F(SwapFixture, RowSwapMovesTheContentOnly) {
  load(2 * (16 * 4 + 2), 40);      // deck 4 row 2 content
  load(2 * (16 * 4 + 2) + 1, 41);  // its mask
  load(2 * (16 * 4 + 2) + 256, 42);
  push(1, 5, 2, 0, 4);
  tick();
  EXPECT_EQ(slotTag(2 * 66), 42);
  EXPECT_EQ(slotTag(2 * 66 + 256), 40);
  EXPECT_EQ(slotTag(2 * 66 + 1), 41);
  ASSERT_EQ(bridge->swapsThisFrame.size(), 1u);
  EXPECT_TRUE(bridge->swapsThisFrame[0].content);
  EXPECT_FALSE(bridge->swapsThisFrame[0].layer);
  EXPECT_TRUE(bridge->previewBusy[4]);
  EXPECT_EQ(gHostLoads, 3);
}

TEST_F(SwapFixture, EffectMovesWithinARackAndToAnotherSlot) {
  for (int i = 0; i < 4; ++i) loadEffect(8 * 5 + i, 50 + i);
  push(1, 3, 0, 3, 5);  // target 5: index 0 to index 3
  tick();
  EXPECT_EQ(effectTag(40), 51);
  EXPECT_EQ(effectTag(41), 52);
  EXPECT_EQ(effectTag(42), 53);
  EXPECT_EQ(effectTag(43), 50);

  std::vector<int> deactivated;
  bridge->onEffectDeactivated = [&](int e) { deactivated.push_back(e); };
  loadEffect(100, 60);
  setF(tree, paths::toText(schema::effectSlotKeyPath(100 / 8, 100 % 8, keys::generation())), 3.f);
  push(2, 4, 43, 100, 0);
  tick();
  EXPECT_EQ(effectTag(100), 50);
  EXPECT_EQ(effectTag(43), -1);
  EXPECT_FALSE(bridge->effectOccupied(43));
  EXPECT_EQ(deactivated, std::vector<int>{100});
  EXPECT_EQ(bridge->effectRecord(100).id, "fx50");
  EXPECT_FLOAT_EQ(bridge->effectRecord(100).generation, 3.f);
  EXPECT_EQ(gHostLoads, 5);
}

TEST_F(SwapFixture, SwapsCarryThePreviousWorkingTreeAlong) {
  setF(tree, bridgetest::layerText(0, 0) + "/content/opacity", 0.25f);
  setF(tree, bridgetest::layerText(0, 0) + "/fx/1/amount", 0.5f);
  setF(tree, bridgetest::layerText(0, 1) + "/content/opacity", 0.75f);
  tick();
  const auto work = [&](const std::string& path) {
    const Property* p = bridge->previousWorkingTree().findProp(paths::parse(path));
    return p ? p->fval : -1.f;
  };
  bridge->swapLayerSlots(0, 1);
  EXPECT_FLOAT_EQ(work(bridgetest::layerText(0, 1) + "/content/opacity"), 0.25f);
  EXPECT_FLOAT_EQ(work(bridgetest::layerText(0, 0) + "/content/opacity"), 0.75f);
  EXPECT_FLOAT_EQ(work(bridgetest::layerText(0, 1) + "/fx/1/amount"), 0.5f);
  // A preview twin that does not exist yet receives a copy on a bank swap.
  bridge->swapBanks(0);
  EXPECT_FLOAT_EQ(work("compositor/decks/0/preview/layers/1/content/opacity"), 0.25f);
}

}  // namespace
}  // namespace ovrak::engine
