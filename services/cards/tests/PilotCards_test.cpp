// The identities a look names, the "missing" judgement, and the card table the
// autopilot and the pads read, with its parse cache.
#include <gtest/gtest.h>

#include <limits>
#include <set>
#include <string>
#include <unordered_set>
#include <vector>

#include "ovrak/cards/CardPlugins.h"
#include "ovrak/cards/CardRecord.h"
#include "ovrak/cards/Looks.h"
#include "ovrak/cards/PilotCards.h"

namespace ovrak::cards {
namespace {

CardRecord pilotTestCard(std::int32_t id, std::string state, std::string name = {}) {
  CardRecord c;
  c.id = id;
  c.name = std::move(name);
  c.state = std::move(state);
  return c;
}

nlohmann::json pilotTestProp(const char* name, nlohmann::json fields) {
  fields["name"] = name;
  return fields;
}

// A layer slot entry whose content carries the given props.
nlohmann::json pilotTestLayer(int index, nlohmann::json props) {
  return {{"name", std::to_string(index)},
          {"children", {{{"name", "content"}, {"props", std::move(props)}}}}};
}

std::string pilotTestLook(std::vector<nlohmann::json> layers) {
  return contentText(nlohmann::json{{"layers", {{"children", std::move(layers)}}}});
}

nlohmann::json pilotTestPlugin(const std::string& id) {
  return pilotTestProp("plugin", {{"type", "text"}, {"sval", id}});
}

TEST(PilotCardsTest, IdentitiesAreListedOnceInOrderAndDeckRoutesAreSeen) {
  const nlohmann::json doc = {
      {"a", pilotTestPlugin("z.fs")},
      {"b", {pilotTestPlugin("/c/a.mov"), pilotTestPlugin("z.fs"), pilotTestPlugin("")}},
      {"c", pilotTestProp("plugin", {{"sval", 3}})},
      {"d", pilotTestProp("deck", {{"type", "int"}, {"fval", 2}})}};
  std::vector<std::string> ids;
  bool deck = false;
  generatorKeys(doc, ids, deck);
  EXPECT_EQ(ids, (std::vector<std::string>{"z.fs", "/c/a.mov"}));
  EXPECT_TRUE(deck);

  // Malformed or negative deck props route nothing.
  for (const nlohmann::json& bad : {pilotTestProp("deck", {{"type", "int"}, {"fval", -1}}),
                                    pilotTestProp("deck", {{"type", "float"}, {"fval", 2}}),
                                    pilotTestProp("deck", {{"type", "int"}, {"fval", "2"}}),
                                    pilotTestProp("deck", {{"type", 1}, {"fval", 2}})}) {
    bool routed = false;
    std::vector<std::string> none;
    generatorKeys(nlohmann::json::array({bad}), none, routed);
    EXPECT_FALSE(routed) << bad.dump();
  }
}

TEST(PilotCardsTest, DeepDocumentsAreWalkedWithoutRecursion) {
  constexpr int kDepth = 100000;
  std::string text;
  for (int i = 0; i < kDepth; ++i) text += "{\"a\":[";
  text += "{\"name\":\"plugin\",\"sval\":\"deep\"}";
  for (int i = 0; i < kDepth; ++i) text += "]}";
  const nlohmann::json doc = nlohmann::json::parse(text, nullptr, false);
  ASSERT_FALSE(doc.is_discarded());
  std::vector<std::string> ids;
  bool deck = false;
  generatorKeys(doc, ids, deck);
  EXPECT_EQ(ids, (std::vector<std::string>{"deep"}));
  EXPECT_TRUE(contentInfo(text, false).blank);  // too deep to read as a look
}

TEST(PilotCardsTest, ContentInfoOfTheFixedTextsAndOfLooks) {
  // The fixed texts are blank without a parse; so is what does not read as a look.
  for (const std::string& text : {blankContentText(), schema::gridContentText(), std::string("{not json"),
                                  std::string("[1,2]"), std::string("{\"x\":1}")}) {
    const CardContentInfo info = contentInfo(text, false);
    EXPECT_TRUE(info.blank) << text;
    EXPECT_TRUE(info.identities.empty()) << text;
  }
  // Only a routed deck: not blank.
  const std::string routed =
      pilotTestLook({pilotTestLayer(0, {pilotTestProp("deck", {{"type", "int"}, {"fval", 2}})})});
  EXPECT_FALSE(contentInfo(routed, false).blank);
  // The same identity in two layers, once.
  const std::string twice = pilotTestLook({pilotTestLayer(0, {pilotTestPlugin("p1")}),
                                           pilotTestLayer(1, {pilotTestPlugin("p1")}),
                                           pilotTestLayer(2, {pilotTestPlugin("s.fs")})});
  const CardContentInfo info = contentInfo(twice, true);
  EXPECT_FALSE(info.blank);
  EXPECT_TRUE(info.gridDeck);
  EXPECT_EQ(info.identities, (std::vector<std::string>{"p1", "s.fs"}));
}

TEST(PilotCardsTest, MissingJudgements) {
  const std::unordered_set<std::string> known{"p1", "/c/ok.mov"};
  const std::set<std::string> clips{"/c/gone.mov"};
  const GeneratorAvailability loading{&known, &clips, true};
  const GeneratorAvailability loaded{&known, &clips, false};
  const GeneratorAvailability noKnown{nullptr, &clips, false};
  const GeneratorAvailability nothing{};
  struct Case {
    const GeneratorAvailability* view;
    const char* id;
    bool missing;
  };
  const Case cases[] = {
      {&loaded, "", false},
      {&loading, "/c/gone.mov", true},   // clips are judged while loading too
      {&loaded, "/c/gone.MOV", false},   // the set is exact
      {&loaded, "/c/unknown.mov", false},
      {&nothing, "/c/gone.mov", false},
      {&loading, "p2", false},
      {&noKnown, "p2", false},
      {&loaded, "p2", true},
      {&loaded, "p1", false},
      {&loaded, "x.fs", true},
      {&loaded, "x.FS", true},            // not a shader: a plug-in id, unknown
      {&loaded, "x.tox", true},
      {&loaded, "ovrak:router", false},
      {&loaded, "ovrak:router-fx", false},
  };
  for (const Case& c : cases) EXPECT_EQ(isGeneratorMissing(*c.view, c.id), c.missing) << c.id;
}

struct PilotCardsTableTest : ::testing::Test {
  std::vector<CardRecord> cards;
  ContentInfoCache cache;
  PilotCards table;
};

TEST_F(PilotCardsTableTest, ThreeHundredCardsFillTwoHundredFiftySix) {
  for (int i = 0; i < 300; ++i) cards.push_back(pilotTestCard(i + 1, blankContentText()));
  fillPilotCards(cards, cache, table, nullptr, false);
  EXPECT_EQ(table.count, 256);
  EXPECT_EQ(table.cards[255].id, 256);
  EXPECT_TRUE(table.cards[255].blank);

  PilotCards full = table;
  full.count = 300;
  EXPECT_TRUE(samePilotCards(full, table));  // counts clamp to 256
  full.cards[10].weight = 0.5f;
  EXPECT_FALSE(samePilotCards(full, table));
}

TEST_F(PilotCardsTableTest, EntriesCarryFlagsAndSettingsAndTheRestIsFresh) {
  const std::unordered_set<std::string> known{"p1"};
  const GeneratorAvailability view{&known, nullptr, false};
  CardRecord four = pilotTestCard(4, pilotTestLook({pilotTestLayer(0, {pilotTestPlugin("p1")})}));
  four.exclude = true;
  four.dwell = 3.f;
  four.weight = 2.f;
  four.follow = 7;
  cards = {four, pilotTestCard(5, pilotTestLook({pilotTestLayer(0, {pilotTestPlugin("p9")})})),
           pilotTestCard(6, "")};  // look in the deck, never cached: neither flag
  table.cards[5].id = 99;         // stale entries past the count are reset
  fillPilotCards(cards, cache, table, &view, false);
  ASSERT_EQ(table.count, 3);
  const PilotCard& a = table.cards[0];
  EXPECT_EQ(a.id, 4);
  EXPECT_FALSE(a.blank);
  EXPECT_FALSE(a.missing);
  EXPECT_TRUE(a.exclude);
  EXPECT_EQ(a.dwell, 3.f);
  EXPECT_EQ(a.weight, 2.f);
  EXPECT_EQ(a.follow, 7);
  EXPECT_TRUE(table.cards[1].missing);
  EXPECT_FALSE(table.cards[2].blank);
  EXPECT_FALSE(table.cards[2].missing);
  EXPECT_EQ(table.cards[5].id, -1);
  EXPECT_EQ(table.cards[5].dwell, -1.f);

  // Without a view nothing is missing.
  fillPilotCards(cards, cache, table, nullptr, false);
  EXPECT_FALSE(table.cards[1].missing);

  // A card whose look went back into the deck keeps the flags cached for its id.
  cards[1].state.clear();
  fillPilotCards(cards, cache, table, &view, false);
  EXPECT_TRUE(table.cards[1].missing);
}

TEST_F(PilotCardsTableTest, TheCacheParsesOncePerChangeOfState) {
  cards = {pilotTestCard(1, pilotTestLook({pilotTestLayer(0, {pilotTestPlugin("p1")})}), "one")};
  fillPilotCards(cards, cache, table, nullptr, false);
  ASSERT_EQ(cache.size(), 1u);
  // Poison the entry: while the state is unchanged it is trusted as it is.
  cache[1].identities = {"marker"};
  cards[0].name = "renamed";
  fillPilotCards(cards, cache, table, nullptr, false);
  EXPECT_EQ(cache[1].identities, (std::vector<std::string>{"marker"}));
  EXPECT_EQ(cache[1].stateLength, cards[0].state.size());
  EXPECT_EQ(cache[1].stateHash, stateHashOf(cards[0].state));
  // A change of the Grid flag, then of the state, parses again.
  fillPilotCards(cards, cache, table, nullptr, true);
  EXPECT_EQ(cache[1].identities, (std::vector<std::string>{"p1"}));
  EXPECT_TRUE(cache[1].gridDeck);
  cache[1].identities = {"marker"};
  cards[0].state = blankContentText();
  fillPilotCards(cards, cache, table, nullptr, true);
  EXPECT_TRUE(cache[1].identities.empty());
  EXPECT_TRUE(table.cards[0].blank);
}

TEST(PilotCardsTest, FnvOfKnownTexts) {
  EXPECT_EQ(stateHashOf(""), 14695981039346656037ull);
  EXPECT_EQ(stateHashOf("a"), 0xaf63dc4c8601ec8cull);
  EXPECT_EQ(stateHashOf("foobar"), 0x85944171f73967e8ull);
}

TEST(PilotCardsTest, NansNeverCompareEqual) {
  PilotCards a;
  a.count = 1;
  a.cards[0].dwell = std::numeric_limits<float>::quiet_NaN();
  EXPECT_FALSE(samePilotCards(a, a));
}

}  // namespace
}  // namespace ovrak::cards
