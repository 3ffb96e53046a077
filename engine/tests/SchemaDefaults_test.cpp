// Default values of listed properties found through any list index.
#include <gtest/gtest.h>

#include "BridgeFixture.h"
#include "ovrak/engine/SchemaDefaults.h"

namespace ovrak {
namespace {

TEST(SchemaDefaults, IndexKeysAreDigitsOnly) {
  for (const char* yes : {"0", "17", "007"}) EXPECT_TRUE(isIndexKey(keys::intern(yes))) << yes;
  for (const char* no : {"-1", "1a", "opacity", ""}) EXPECT_FALSE(isIndexKey(keys::intern(no))) << no;
}

TEST(SchemaDefaults, MissingIndicesFallBackToSiblingsInOrder) {
  StateTree t;
  bridgetest::setF(t, "compositor/decks/0/layers/0/opacity", 0.75f);
  bridgetest::setF(t, "compositor/decks/3/name", 1.f);  // deck 3 without layers
  bridgetest::setF(t, "compositor/decks/5/layers/2/opacity", 0.5f);
  t.ensureProp(paths::parse("compositor/decks/0/masks"), PropType::Bool).fval = 1.f;
  bridgetest::setT(t, "compositor/decks/0/title", "Deck");
  bridgetest::setF(t, "project/fps", 60.f);
  const struct {
    const char* path;
    std::optional<float> expected;
  } cases[] = {
      {"compositor/decks/3/layers/9/opacity", 0.75f},   // deck 3 lacks it: decks 0 then 5 in order
      {"compositor/decks/5/layers/2/opacity", 0.5f},    // the exact index first
      {"compositor/decks/5/layers/7/opacity", 0.5f},    // exact deck, sibling layer
      {"compositor/decks/7/masks", 1.f},                // a bool default as its value
      {"compositor/decks/0/title", std::nullopt},       // text gives none
      {"compositor/decks/0/opacity", std::nullopt},     // the property key never matches leniently
      {"project/rate", std::nullopt},
      {"settings/fps", std::nullopt},                   // a name is never replaced
  };
  for (const auto& c : cases) {
    const Path p = paths::parse(c.path);
    EXPECT_EQ(schemaDefaultAt(t.root, p), c.expected) << c.path;
  }
  EXPECT_EQ(schemaDefaultAt(t.root, PathView{}), std::nullopt);
}

}  // namespace
}  // namespace ovrak
