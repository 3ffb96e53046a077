#include <gtest/gtest.h>

#include <thread>

#include "ovrak/KeyCatalog.h"
#include "ovrak/engine/EngineEvents.h"

using namespace ovrak;
using namespace ovrak::engine;

TEST(CompositorSlotOf, AddressesAndRefusals) {
  struct Case {
    const char* path;
    bool ok;
    int target;
    int slot;
    const char* key;  // null: no key
    std::uint64_t consumed;
  };
  const Case cases[] = {
      {"compositor/decks/2/layers/5/effects/slots/3/amount", true, 113, 3, "amount", 9},
      {"compositor/decks/2/layers/5/content/effects/slots/0", true, 111, 0, nullptr, 9},
      {"compositor/decks/2/layers/5/mask/effects/count", true, 112, -1, "count", 8},
      {"compositor/decks/2/preview/layers/5/effects", true, 3 * (128 + 37) + 2, -1, nullptr, 7},
      {"compositor/decks/1/preview/master/effects/count", true, 777, -1, "count", 7},
      {"compositor/decks/3/master/effects/slots/7/mix", true, 771, 7, "mix", 8},
      {"compositor/decks/2/layers/5/opacity", false, 0, -1, nullptr, 0},
      {"compositor/decks/2/layers/5/bogus/effects", false, 0, -1, nullptr, 0},
      {"compositor/decks/9/master/effects", false, 0, -1, nullptr, 0},
      {"compositor/decks/3/master/effects/slots/8/mix", false, 0, -1, nullptr, 0},
      {"compositor/decks/3/preview/master", false, 0, -1, nullptr, 0},
      {"outputs/decks/3/master/effects", false, 0, -1, nullptr, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    const CompositorSlot r = compositorSlotOf(paths::parse(c.path));
    EXPECT_EQ(r.ok, c.ok);
    if (!c.ok) continue;
    EXPECT_EQ(r.target, c.target);
    EXPECT_EQ(r.effectIndex, c.slot);
    EXPECT_EQ(r.key, c.key ? keys::intern(c.key) : 0u);
    EXPECT_EQ(r.consumed, c.consumed);
  }
}

TEST(EffectSlotRef, BankAndDeckByKind) {
  struct Case {
    std::int32_t kind, index;
    int bank, deck;
  };
  const Case cases[] = {
      {EffectSlotRef::kGeneratorSlot, 300, 1, 1},
      {EffectSlotRef::kDeckSide, 13, 1, 5},
      {EffectSlotRef::kLayer, 130, 1, 0},
      {EffectSlotRef::kLayerWhole, 47, 0, 2},
      {EffectSlotRef::kEffectSlot, 113 * 8 + 3, 0, 2},
      {EffectSlotRef::kEffectSlot, 777 * 8, 1, 1},
      {EffectSlotRef::kEffectSlot, 3 * (128 + 37) * 8, 1, 2},
      {EffectSlotRef::kWorkbench, 99, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.kind << "/" << c.index);
    EffectSlotRef r{c.kind, c.index, 0};
    EXPECT_EQ(r.bank(), c.bank);
    EXPECT_EQ(r.deck(), c.deck);
  }
}

TEST(EngineEventQueue, KeepsOrderAndEmptiesOnTake) {
  EngineEventQueue q;
  EngineEvent a = makeEngineEvent(kEngineCardFadeDone, 4);
  a.deck = 2;
  EngineEvent b = makeEngineEvent(kEngineRowFadeDone, 5);
  b.deck = 3;
  b.row = 7;
  q.push(a);
  q.push(b);
  EXPECT_EQ(q.count(), 2u);
  std::vector<EngineEvent> taken = q.takeAll();
  ASSERT_EQ(taken.size(), 2u);
  EXPECT_EQ(taken[0].kind, kEngineCardFadeDone);
  EXPECT_EQ(taken[0].slot, -1);
  EXPECT_EQ(taken[0].row, -1);
  EXPECT_EQ(taken[1].row, 7);
  EXPECT_EQ(taken[1].frame, 5);
  EXPECT_TRUE(q.takeAll().empty());
  EXPECT_EQ(q.count(), 0u);
}

TEST(EngineEventQueue, RecordsFromAnotherThreadArriveWholeAndInOrder) {
  EngineEventQueue q;
  std::thread producer([&] {
    for (int i = 0; i < 1000; ++i) {
      EngineEvent e = makeEngineEvent(kEngineValueAdopted, i);
      e.value = float(i);
      q.push(std::move(e));
    }
  });
  std::vector<EngineEvent> all;
  while (all.size() < 1000) {
    for (EngineEvent& e : q.takeAll()) all.push_back(std::move(e));
    if (all.size() < 1000) std::this_thread::yield();
  }
  producer.join();
  for (int i = 0; i < 1000; ++i) ASSERT_EQ(all[std::size_t(i)].frame, i);
}
