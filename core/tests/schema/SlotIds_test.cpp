#include <gtest/gtest.h>

#include <climits>
#include <string>

#include "ovrak/KeyCatalog.h"
#include "ovrak/schema/SlotIds.h"

using namespace ovrak;
using namespace ovrak::schema;

static_assert(targetKind(770) == 3 && targetDeck(770) == 2 && targetBank(780) == 1);
static_assert(targetGeneratorSlot(4) == 3 && targetGeneratorSlot(5) == -1 && targetGeneratorSlot(768) == -1);
static_assert(targetDeckIndex(3 * 165) == 10 && targetBank(3 * 165) == 1 && targetDeck(3 * 165) == 2);

TEST(SlotIds, TargetFunctionsInvertTheNumbering) {
  for (int bank = 0; bank < 2; ++bank)
    for (int d = 0; d < 8; ++d) {
      for (int l = 0; l < 16; ++l)
        for (int kind = 0; kind < 3; ++kind) {
          const int s = bank * 128 + d * 16 + l, t = 3 * s + kind;
          ASSERT_EQ(targetBank(t), bank);
          ASSERT_EQ(targetDeck(t), d);
          ASSERT_EQ(targetDeckIndex(t), bank * 8 + d);
          ASSERT_EQ(targetKind(t), kind);
          ASSERT_EQ(targetGeneratorSlot(t), kind == 2 ? -1 : 2 * s + kind);
        }
      const int t = 768 + bank * 8 + d;
      EXPECT_EQ(targetBank(t), bank);
      EXPECT_EQ(targetDeck(t), d);
      EXPECT_EQ(targetKind(t), 3);
    }
  // Extremes stay defined (no overflow).
  EXPECT_EQ(targetKind(INT_MAX), 3);
  EXPECT_EQ(targetDeckIndex(INT_MAX), INT_MAX - 768);
  EXPECT_LE(targetGeneratorSlot(INT_MIN), 0);
}

TEST(SlotIds, IndexKeys) {
  EXPECT_EQ(indexOfIndexKey(keys::index(7), 8), 7);
  EXPECT_EQ(indexOfIndexKey(keys::index(8), 8), -1);
  EXPECT_EQ(indexOfIndexKey(keys::index(0), 0), -1);
  EXPECT_EQ(indexOfIndexKey(keys::index(0), -5), -1);
  EXPECT_EQ(indexOfIndexKey(keys::intern("07"), 100), -1);
  EXPECT_EQ(indexOfIndexKey(keys::intern("-1"), 100), -1);
  EXPECT_EQ(indexOfIndexKey(keys::intern("1x"), 100), -1);
  EXPECT_EQ(indexOfIndexKey(keys::index(99), 100), 99);
  EXPECT_EQ(indexOfIndexKey(keys::index(100), 100), -1);
  EXPECT_EQ(indexOfIndexKey(keys::intern("2000000000"), INT_MAX), 2000000000);
  EXPECT_EQ(indexOfIndexKey(keys::intern("2147483647"), INT_MAX), -1);
  EXPECT_EQ(indexOfIndexKey(keys::intern("99999999999"), INT_MAX), -1);
  EXPECT_EQ(indexOfIndexKey(keys::compositor().key, INT_MAX), -1);
}

TEST(SlotIds, SlotPathParsers) {
  struct Row {
    const char* path;
    bool ok;
    int slot;
    std::size_t next;
  };
  const Row rows[] = {
      {"compositor/decks/2/layers/5", true, 37, 5},
      {"compositor/decks/2/preview/layers/5", true, 165, 6},
      {"compositor/decks/7/preview/layers/15/content/params/x", true, 255, 6},
      {"compositor/decks/0/layers/0/anything", true, 0, 5},
      {"compositor/decks/8/layers/0", false, 0, 0},
      {"compositor/decks/2/layers/16", false, 0, 0},
      {"compositor/decks/2/preview", false, 0, 0},
      {"compositor/decks/2/preview/layers", false, 0, 0},
      {"compositor/decks/2/preview/preview/layers/1", false, 0, 0},
      {"compositor/decks/02/layers/1", false, 0, 0},
      {"compositor/decks/-1/layers/1", false, 0, 0},
      {"compositor/decks/2/layers", false, 0, 0},
      {"compositor/decks/2/master/5/x", false, 0, 0},
      {"compositor/deck/2/layers/5", false, 0, 0},
      {"decks/2/layers/5/x", false, 0, 0},
      {"", false, 0, 0},
  };
  for (const Row& r : rows) {
    int slot = -7;
    std::size_t next = 99;
    EXPECT_EQ(parseSlotPath(paths::parse(r.path), slot, next), r.ok) << r.path;
    EXPECT_EQ(slot, r.ok ? r.slot : -7) << r.path;
    EXPECT_EQ(next, r.ok ? r.next : 99u) << r.path;
  }
}

TEST(SlotIds, SlotPartParser) {
  struct Row {
    const char* path;
    bool ok;
    int gen;
    std::size_t next;
  };
  const Row rows[] = {
      {"compositor/decks/0/layers/1/mask/params/speed", true, 3, 6},
      {"compositor/decks/0/layers/1/content", true, 2, 6},
      {"compositor/decks/1/preview/layers/0/mask/effectsX", true, 2 * 144 + 1, 7},
      {"compositor/decks/0/layers/1/mask/effects/slots", false, 0, 0},
      {"compositor/decks/0/layers/1/content/effects", false, 0, 0},
      {"compositor/decks/0/layers/1", false, 0, 0},
      {"compositor/decks/0/layers/1/effects", false, 0, 0},
      {"compositor/decks/0/layers/1/opacity", false, 0, 0},
  };
  for (const Row& r : rows) {
    int gen = -7;
    std::size_t next = 99;
    EXPECT_EQ(matchSlotPart(paths::parse(r.path), gen, next), r.ok) << r.path;
    EXPECT_EQ(gen, r.ok ? r.gen : -7) << r.path;
    EXPECT_EQ(next, r.ok ? r.next : 99u) << r.path;
  }
}

TEST(SlotIds, ParamValuePaths) {
  struct Row {
    const char* path;
    bool ok;
    int gen;
    const char* param;
  };
  const Row rows[] = {
      {"compositor/decks/0/layers/1/content/params/Color Mix", true, 2, "Color Mix"},
      {"compositor/decks/7/preview/layers/15/mask/params/speed", true, 511, "speed"},
      {"compositor/decks/0/layers/1/content/params", false, 0, ""},
      {"compositor/decks/0/layers/1/content/params/speed/x", false, 0, ""},
      {"compositor/decks/0/layers/1/effects/params/speed", false, 0, ""},
      {"compositor/decks/0/layers/1/content/paramsFor/speed", false, 0, ""},
      {"compositor/decks/8/layers/1/content/params/speed", false, 0, ""},
      {"workbench/params/speed", false, 0, ""},
  };
  for (const Row& r : rows) {
    int gen = -7;
    KeyId param = 0;
    EXPECT_EQ(parseParamValuePath(paths::parse(r.path), gen, param), r.ok) << r.path;
    EXPECT_EQ(gen, r.ok ? r.gen : -7) << r.path;
    if (r.ok) {
      EXPECT_EQ(keys::nameOf(param), r.param) << r.path;
    }
  }
}

TEST(SlotIds, MacroParsers) {
  struct Row {
    const char* path;
    bool ok;
    int gen, macro;
  };
  const Row rows[] = {
      {"compositor/decks/0/layers/1/content/macros/7/value", true, 2, 7},
      {"compositor/decks/3/preview/layers/2/mask/macros/0/value", true, 2 * (128 + 48 + 2) + 1, 0},
      {"compositor/decks/0/layers/1/content/macros/7/value/x", false, 0, 0},
      {"compositor/decks/0/layers/1/content/macros/8/value", false, 0, 0},
      {"compositor/decks/0/layers/1/content/macros/7", false, 0, 0},
      {"compositor/decks/0/layers/1/content/macro/7/value", false, 0, 0},
      {"compositor/decks/0/layers/1/effects/macros/7/value", false, 0, 0},
      {"compositor/decks/0/layers/1/content/macros/7/name", false, 0, 0},
  };
  for (const Row& r : rows) {
    int gen = -7, macro = -7;
    EXPECT_EQ(parseMacroValuePath(paths::parse(r.path), gen, macro), r.ok) << r.path;
    EXPECT_EQ(gen, r.ok ? r.gen : -7) << r.path;
    EXPECT_EQ(macro, r.ok ? r.macro : -7) << r.path;
  }
  int gen = -7, macro = -7;
  EXPECT_TRUE(parseGeneratorMacroPath(paths::parse("compositor/decks/0/layers/1/content/macros/7/name"),
                                      keys::name(), gen, macro));
  EXPECT_EQ(gen, 2);
  EXPECT_EQ(macro, 7);
  EXPECT_FALSE(parseGeneratorMacroPath(paths::parse("compositor/decks/0/layers/1/content/macros/7/value"),
                                       keys::name(), gen, macro));

  for (auto [path, ok, want] : {std::tuple{"macros/sel/3/value", true, 3}, {"macros/sel/0/value", true, 0},
                                {"macros/sel/8/value", false, 0}, {"macros/sel/3", false, 0},
                                {"macros/sel/3/value/x", false, 0}, {"macros/sel/03/value", false, 0},
                                {"macro/sel/3/value", false, 0}, {"macros/x/3/value", false, 0}}) {
    int m = -7;
    EXPECT_EQ(parseMacroPath(paths::parse(path), m), ok) << path;
    EXPECT_EQ(m, ok ? want : -7) << path;
  }
}
