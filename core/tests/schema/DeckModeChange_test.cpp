#include <gtest/gtest.h>

#include <bit>
#include <string>

#include "GridFixture.h"
#include "ovrak/schema/CardTransition.h"
#include "ovrak/schema/DeckModeChange.h"
#include "ovrak/schema/TakeTiming.h"

namespace ovrak::schema {
namespace {

using namespace gridfix;

void card(StateTree& t, int d, int index, float id, const std::string& state) {
  const std::string c = addCard(t, d, index, id);
  if (!state.empty()) setStr(t, c + "/state", state);
}

TEST(DeckModeChange, FixedSentences) {
  const auto say = [](int from, int to) { return describeDeckModeChange({from, to, 0, 0, 0}); };
  EXPECT_EQ(say(2, 2), "");
  EXPECT_EQ(say(2, 0), "Nothing is lost: every column becomes a card with a copy of the rows' settings.");
  EXPECT_EQ(say(2, 1),
            "Nothing is converted. A Routing deck shows one picked layer at a time; a column taken there comes in "
            "with its layers at their default settings.");
  EXPECT_EQ(say(1, 0),
            "Nothing is converted. A Layers deck composites every layer: the pick and the deck inputs are kept, "
            "unused.");
  EXPECT_EQ(say(0, 1),
            "Nothing is converted. A Routing deck shows one picked layer at a time: the layers' opacity, blend "
            "modes, Onto below and masks are kept, unused.");
  EXPECT_EQ(say(1, 2), "Nothing is converted. The pick and the deck inputs are kept, unused.");
  EXPECT_EQ(say(0, 2), "Nothing is lost: the cards become columns of their contents.");
  EXPECT_EQ(describeDeckModeChange({1, 2, 1, 2, 0}),
            "Nothing is converted. 2 masks on air are cleared; 1 other card's layer settings and masks are not "
            "used, and go when the card is next captured; the pick and the deck inputs are kept, unused.");
  EXPECT_EQ(describeDeckModeChange({0, 2, 2, 1, 3}),
            "2 other cards lose their layer settings, palettes, layer effects, FX racks, master and masks; 1 mask "
            "on air is cleared; 3 rows are added.");
  EXPECT_EQ(describeDeckModeChange({0, 2, 0, 0, 1}), "1 row is added.");
  EXPECT_EQ(joinPhrases({"abc", "def"}), "Abc; def");
  EXPECT_EQ(joinPhrases({}), "");
  EXPECT_EQ(countPhrase(1, "x", "ys"), "1 x");
}

TEST(DeckModeChange, PlanCountsCardsMasksAndRows) {
  StateTree t;
  liveDeck(t, 3, {0, 1}, 0.f);
  addNode(t, "compositor/decks/3/preview/layers/0");
  addNode(t, "compositor/decks/3/preview/layers/1");
  addNode(t, "compositor/decks/3/preview/layers/2");
  setStr(t, "compositor/decks/3/layers/1/mask/plugin", "M");
  setStr(t, "compositor/decks/3/layers/0/mask/plugin", "");
  setNum(t, "compositor/decks/3/cards/onAirId", 1.f);
  setNum(t, "compositor/decks/3/cards/previewId", 2.f);
  const std::string four = R"({"layers":{"children":[{"name":"0"},{"name":"3"}]}})";
  card(t, 3, 0, 1.f, four);                                              // on air: never counts
  card(t, 3, 1, 2.f, "");                                                // preview card without state
  card(t, 3, 2, 5.f, four);                                              // counts, needs 4 rows
  card(t, 3, 3, 6.f, R"({"blank":true})");                               // blank
  card(t, 3, 4, 7.f, "{oops");                                           // not JSON
  card(t, 3, 5, 8.f, R"({"grid":true,"layers":{"children":[{"name":"5"}]}})");  // raises rows only
  card(t, 3, 6, 9.f, R"({"layers":{"children":[{"name":"x"}]}})");      // no indexed layer
  const std::uint64_t packed = cardsForGrid(t, 3);
  EXPECT_EQ(packed & 0xffffffffu, 2u);
  EXPECT_EQ(packed >> 32, 6u);
  const DeckModeChange p = planDeckModeChange(t, 3, 2);
  EXPECT_EQ(p.from, 0);
  EXPECT_EQ(p.masksOnAir, 1);
  EXPECT_EQ(p.otherCards, 2);
  EXPECT_EQ(p.rowsAdded, 4);
  for (int to : {0, 1}) {
    const DeckModeChange q = planDeckModeChange(t, 3, to);
    EXPECT_EQ(q.otherCards + q.masksOnAir + q.rowsAdded, 0);
  }
  setNum(t, "compositor/decks/3/mode", 1.f);
  const DeckModeChange r = planDeckModeChange(t, 3, 2);
  EXPECT_EQ(r.from, 1);
  EXPECT_EQ(r.rowsAdded, 0);
  EXPECT_EQ(r.otherCards, 2);

  StateTree none;
  const DeckModeChange n = planDeckModeChange(none, 3, 2);
  EXPECT_EQ(describeDeckModeChange(n), "Nothing is lost: the cards become columns of their contents.");
}

TEST(DeckModeChange, MissingIdsMatchAMissingOnAirId) {
  StateTree t;
  liveDeck(t, 0, {0}, 0.f);
  card(t, 0, 0, -1.f, R"({"layers":{"children":[{"name":"0"}]}})");
  EXPECT_EQ(cardsForGrid(t, 0) & 0xffffffffu, 0u);
  setNum(t, "compositor/decks/0/cards/onAirId", 3.f);
  EXPECT_EQ(cardsForGrid(t, 0) & 0xffffffffu, 1u);
}

std::pair<int, float> unpack(std::uint64_t v) {
  return {static_cast<int>(v & 0xffffffffu), std::bit_cast<float>(static_cast<std::uint32_t>(v >> 32))};
}

TEST(TakeTiming, PicksInOrderAndClamps) {
  EXPECT_EQ(unpack(pickTakeTiming({}, {}, {}, 1, 1.f, -1.f)), (std::pair<int, float>{1, 1.f}));
  EXPECT_EQ(unpack(pickTakeTiming({1, -1.f}, {2, 3.f}, {}, 1, 1.f, -1.f)), (std::pair<int, float>{0, 3.f}));
  EXPECT_EQ(unpack(pickTakeTiming({0, 0.f}, {2, 3.f}, {}, 0, 1.f, -1.f)), (std::pair<int, float>{1, 0.f}));
  EXPECT_EQ(unpack(pickTakeTiming({}, {}, {2, 25.f}, 0, 1.f, -1.f)), (std::pair<int, float>{1, 10.f}));
  EXPECT_EQ(unpack(pickTakeTiming({}, {}, {}, 1, 2.f, 0.f)), (std::pair<int, float>{1, 0.f}));
  EXPECT_EQ(unpack(pickTakeTiming({}, {}, {}, 0, 2.f, 30.f)), (std::pair<int, float>{0, 10.f}));
}

TEST(TakeTiming, RowTimingFromTheTree) {
  StateTree t;
  EXPECT_EQ(unpack(rowTakeTiming(t, 8, 0)), (std::pair<int, float>{1, 1.f}));
  EXPECT_EQ(unpack(rowTakeTiming(t, 0, 16)), (std::pair<int, float>{1, 1.f}));
  EXPECT_EQ(unpack(rowTakeTiming(t, 2, 3)), (std::pair<int, float>{1, 1.f}));
  setNum(t, "compositor/decks/2/cardTransition", 0.f);
  setNum(t, "compositor/decks/2/cardFadeSec", 2.f);
  EXPECT_EQ(unpack(rowTakeTiming(t, 2, 3)), (std::pair<int, float>{0, 2.f}));
  addCard(t, 2, 0, 4.f);
  const std::string c = addCard(t, 2, 1, 5.f);
  setNum(t, c + "/transition", 2.f);
  setNum(t, c + "/fadeSec", 3.f);
  setNum(t, "compositor/decks/2/cards/rows/3/columnLevel", 5.f);
  EXPECT_EQ(unpack(rowTakeTiming(t, 2, 3)), (std::pair<int, float>{1, 3.f}));
  setNum(t, "compositor/decks/2/preview/layers/3/content/transition", 1.f);
  setNum(t, "compositor/decks/2/preview/layers/3/content/fadeSec", 0.f);
  EXPECT_EQ(unpack(rowTakeTiming(t, 2, 3)), (std::pair<int, float>{0, 0.f}));
  setNum(t, "compositor/decks/2/cards/rows/3/overrideSec", 30.f);
  EXPECT_EQ(unpack(rowTakeTiming(t, 2, 3)), (std::pair<int, float>{0, 10.f}));
  // Without the card (columnLevel -1) the row's own layer is the fallback.
  StateTree u;
  setNum(u, "compositor/decks/1/cards/rows/0/columnLevel", -1.f);
  const std::string d = addCard(u, 1, 0, -1.f);
  setNum(u, d + "/transition", 1.f);
  setNum(u, "compositor/decks/1/layers/0/transition", 2.f);
  setNum(u, "compositor/decks/1/layers/0/fadeSec", 4.f);
  EXPECT_EQ(unpack(rowTakeTiming(u, 1, 0)), (std::pair<int, float>{1, 4.f}));
}

}  // namespace
}  // namespace ovrak::schema
