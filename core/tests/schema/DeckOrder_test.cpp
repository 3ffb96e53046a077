#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ovrak/schema/DeckOrder.h"

namespace ovrak::schema {
namespace {

DeckSet setOf(std::initializer_list<int> decks) {
  DeckSet s{};
  for (int d : decks) s[static_cast<std::size_t>(d)] = true;
  return s;
}

std::string orderText(const DeckOrder& o) {
  std::string s;
  for (int i = 0; i < o.count; ++i) s += std::to_string(o.order[static_cast<std::size_t>(i)]);
  return s;
}

TEST(DeckOrder, DependenciesFirstWithCyclesAndMissingDecks) {
  struct Case {
    const char* what;
    DeckSet present;
    DeckDeps deps;
    std::string order;
  };
  const std::vector<Case> cases = {
      {"no dependencies", setOf({0, 2, 5}), {}, "025"},
      {"0 uses 3", setOf({0, 3}), {1u << 3}, "30"},
      {"1 and 2 use each other", setOf({1, 2}), {0, 1u << 2, 1u << 1}, "21"},
      {"4 uses itself", setOf({4}), {0, 0, 0, 0, 1u << 4}, "4"},
      {"6 uses absent 7", setOf({6}), {0, 0, 0, 0, 0, 0, 1u << 7}, "6"},
      {"bits above 7 ignored", setOf({0}), {0xFFFFFF00u}, "0"},
  };
  for (const auto& c : cases) {
    const DeckOrder o = deckOrder(c.present, c.deps);
    EXPECT_EQ(orderText(o), c.order) << c.what;
    for (int i = o.count; i < 8; ++i) EXPECT_EQ(o.order[static_cast<std::size_t>(i)], 0) << c.what;
  }
  EXPECT_EQ(deckOrder(setOf({1, 2}), {0, 1u << 2, 1u << 1}).cycles[2], 1u << 1);
  EXPECT_EQ(deckOrder(setOf({4}), {0, 0, 0, 0, 1u << 4}).cycles[4], 1u << 4);
  EXPECT_EQ(deckOrder(setOf({6}), {0, 0, 0, 0, 0, 0, 1u << 7}).missing[6], 1u << 7);
  EXPECT_EQ(deckOrder(setOf({0}), {0xFFFFFF00u}).missing[0], 0u);
}

TEST(DeckOrder, CloseNeedsThroughAllowedDecksOnly) {
  const DeckDeps deps{1u << 1, 1u << 2};
  DeckSet needed = setOf({0});
  EXPECT_TRUE(closeDeckNeeds(needed, deps, setOf({0, 1, 2, 3})));
  EXPECT_EQ(needed, setOf({0, 1, 2}));
  needed = setOf({0});
  EXPECT_FALSE(closeDeckNeeds(needed, deps, setOf({0, 2})));
  EXPECT_EQ(needed, setOf({0}));
}

}  // namespace
}  // namespace ovrak::schema
