#include <gtest/gtest.h>

#include "ovrak/KeyCatalog.h"
#include "ovrak/schema/EngineFilter.h"

using namespace ovrak;

TEST(EngineFilter, ListsInOrderEachKeyOnce) {
  const KeyId debug = keys::debug().key, cards = keys::cards().key, effects = keys::effects().key;
  const EngineTreeFilter f = schema::engineTreeFilter({debug, cards, debug}, {effects, cards});
  EXPECT_EQ(f.hiddenKeys, (std::vector<KeyId>{keys::intern("presets"), keys::intern("settings"), keys::intern("engines")}));
  EXPECT_EQ(f.commandsOnlyKeys, (std::vector<KeyId>{debug, cards, keys::intern("history"), effects}));
  EXPECT_TRUE(f.hidden(keys::intern("settings")));
  EXPECT_TRUE(f.commandsOnly(keys::intern("history")));
  EXPECT_FALSE(f.hidden(keys::intern("compositor")));

  const EngineTreeFilter empty = schema::engineTreeFilter({}, {});
  EXPECT_EQ(empty.commandsOnlyKeys, std::vector<KeyId>{keys::intern("history")});
}
