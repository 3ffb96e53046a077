#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ovrak/Keys.h"
#include "ovrak/StateTree.h"
#include "ovrak/schema/DeckDeclare.h"
#include "TestPaths.h"

namespace ovrak::schema {
namespace {

using ovrak::testing::P;
void trigger(StateTree& t, const std::string& path) { t.ensureProp(P(path), PropType::Trigger); }

std::vector<std::string> keysOf(const StateNode* n) {
  std::vector<std::string> out;
  if (!n) return out;
  for (const auto& [k, p] : n->props) out.push_back(keys::nameOf(k));
  for (const auto& [k, c] : n->children) out.push_back(keys::nameOf(k) + "/");
  return out;
}

TEST(StripDeck, KeepsNameLiveTriggersAndCommandNodes) {
  StateTree t;
  t.ensureProp(P("compositor/decks/2/live"), PropType::Bool);
  declareDeck(t, 2, 3);
  declarePick(t, 2, 2);
  t.ensureProp(P("compositor/decks/2/name"), PropType::Text).sval = "Deck 3";
  t.ensureNode(P("compositor/decks/2/order/0"));
  t.ensureNode(P("compositor/decks/2/commands/x"));
  trigger(t, "compositor/decks/2/cards/commands/take");
  trigger(t, "compositor/decks/2/cards/pads/0/go");
  t.ensureNode(P("compositor/decks/2/cards/grid/cells"));
  for (const char* k : {"next", "skip", "hold"}) trigger(t, std::string("compositor/decks/2/cards/rows/3/autopilot/") + k);
  for (const char* k : {"next", "skip", "hold"}) trigger(t, std::string("compositor/decks/2/autopilot/") + k);

  const auto before = t.version;
  stripDeck(t, 2);
  EXPECT_EQ(t.version, before + 1);
  const StateNode* deck = t.findNode(P("compositor/decks/2"));
  EXPECT_EQ(keysOf(deck), std::vector<std::string>({"live", "name", "cards/", "autopilot/", "commands/"}));
  EXPECT_EQ(keysOf(t.findNode(P("compositor/decks/2/cards"))),
            std::vector<std::string>({"rows/", "commands/", "pads/", "grid/"}));
  EXPECT_EQ(keysOf(t.findNode(P("compositor/decks/2/cards/rows"))), std::vector<std::string>({"3/"}));
  EXPECT_EQ(keysOf(t.findNode(P("compositor/decks/2/cards/rows/3/autopilot"))),
            std::vector<std::string>({"next", "skip", "hold"}));
  EXPECT_EQ(keysOf(t.findNode(P("compositor/decks/2/autopilot"))), std::vector<std::string>({"next", "skip", "hold"}));
  EXPECT_NE(t.findNode(P("compositor/decks/2/cards/grid/cells")), nullptr);
  EXPECT_EQ(t.findProp(P("compositor/decks/2/name"))->sval, "Deck 3");
}

TEST(StripDeck, RemovesCardsAndAutopilotWithoutTriggers) {
  StateTree t;
  declareDeck(t, 1, 3);
  stripDeck(t, 1);
  const StateNode* deck = t.findNode(P("compositor/decks/1"));
  ASSERT_NE(deck, nullptr);
  EXPECT_TRUE(deck->children.empty());
  EXPECT_TRUE(deck->props.empty());  // it never had live or name
  const auto before = t.version;
  stripDeck(t, 6);  // no such deck
  EXPECT_EQ(t.version, before);
}

TEST(PruneToTriggers, KeepsOrderOfWhatStays) {
  StateNode n;
  n.ensureProp(keys::intern("b"), PropType::Trigger);
  n.ensureProp(keys::intern("v"), PropType::Float);
  n.ensureProp(keys::intern("a"), PropType::Trigger);
  n.ensureChild(keys::intern("empty")).ensureProp(keys::intern("v"), PropType::Bool);
  n.ensureChild(keys::intern("deep")).ensureChild(keys::intern("x")).ensureProp(keys::intern("t"), PropType::Trigger);
  pruneToTriggers(n);
  EXPECT_EQ(keysOf(&n), std::vector<std::string>({"b", "a", "deep/"}));
}

TEST(RemoveLayer, RemovesOneSlotWithoutStamping) {
  StateTree t;
  for (int l = 0; l < 5; ++l) t.ensureNode(P("compositor/decks/0/preview/layers/" + std::to_string(l)));
  const auto before = t.version;
  removeLayer(t, 0, 2, 1);
  removeLayer(t, 0, 9, 1);
  removeLayer(t, 3, 0, 0);
  EXPECT_EQ(t.version, before);
  EXPECT_EQ(keysOf(t.findNode(P("compositor/decks/0/preview/layers"))),
            std::vector<std::string>({"0/", "1/", "3/", "4/"}));
}

TEST(RemovePreviewSide, TouchesOnlyWhenSomethingWasRemoved) {
  StateTree t;
  declareDeck(t, 0, 1);
  auto before = t.version;
  removePreviewSide(t, 0);
  EXPECT_EQ(t.version, before);
  declarePick(t, 0, 1);
  before = t.version;
  removePreviewSide(t, 0);
  EXPECT_EQ(t.version, before + 1);
  EXPECT_EQ(t.findNode(P("compositor/decks/0/preview")), nullptr);
}

}  // namespace
}  // namespace ovrak::schema
