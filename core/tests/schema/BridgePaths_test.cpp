#include <gtest/gtest.h>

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
