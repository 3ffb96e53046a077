// Card extras: the LED look that follows the deck led/cardDeck names, captured,
// applied and faded, and the small JSON operations cards use with them.
#include <gtest/gtest.h>

#include <string>

#include "ovrak/Binds.h"
#include "ovrak/StateTree.h"
#include "ovrak/cards/Extras.h"

namespace ovrak::cards {
namespace {

using Json = nlohmann::json;

// The LED logic's look keys as it declares them.
struct ExtrasTest : ::testing::Test {
  StateTree tree;
  void SetUp() override {
    tree.ensureProp(paths::parse("led/cardDeck"), PropType::Int);
    for (int i = 0; i < 32; ++i) {
      const std::string slot = "led/look/" + std::to_string(i) + "/";
      tree.ensureProp(paths::parse(slot + "group"), PropType::Text);
      for (const char* key : {"level", "r", "g", "b", "w"}) tree.ensureProp(paths::parse(slot + key), PropType::Float);
      tree.ensureProp(paths::parse(slot + "colorMode"), PropType::Option);
    }
  }
  void follow(int deck) { tree.setFloat(paths::parse("led/cardDeck"), float(deck)); }
  void slot(int i, const std::string& group, float level) {
    const std::string at = "led/look/" + std::to_string(i) + "/";
    tree.setText(paths::parse(at + "group"), group);
    tree.setFloat(paths::parse(at + "level"), level);
  }
  std::string group(int i) const { return tree.findProp(paths::parse("led/look/" + std::to_string(i) + "/group"))->sval; }
  float level(int i) const { return tree.findProp(paths::parse("led/look/" + std::to_string(i) + "/level"))->fval; }
  float value(const char* path) const { return tree.findProp(paths::parse(path))->fval; }
};

TEST_F(ExtrasTest, NoDeckFollowedCapturesNothingAndDropsTheMember) {
  follow(-1);
  slot(0, "wall", 0.5f);
  EXPECT_FALSE(extrasFollowDeck(tree, 0));
  EXPECT_EQ(captureExtras(tree, 0), Json::object());
  const Json content = withExtras(Json{{"layers", 1}, {"extras", {{"led", Json::object()}}}}, captureExtras(tree, 0));
  EXPECT_FALSE(content.contains("extras"));
}

TEST_F(ExtrasTest, AnEmptyGroupStillClearsEveryLookSlot) {
  follow(2);
  const Json captured = captureExtras(tree, 2);  // no group set, no led/master
  EXPECT_EQ(captured, (Json{{"led", Json::object()}}));
  slot(4, "roof", 0.7f);
  EXPECT_TRUE(applyExtras(tree, 2, captured));
  EXPECT_EQ(group(4), "");
  EXPECT_FLOAT_EQ(level(4), 0.7f);
  // Without a "led" member, or for a deck not followed: nothing.
  slot(4, "roof", 0.7f);
  EXPECT_FALSE(applyExtras(tree, 2, Json{{"other", Json::object()}}));
  EXPECT_FALSE(applyExtras(tree, 1, captured));
  EXPECT_EQ(group(4), "roof");
}

TEST_F(ExtrasTest, CaptureThenApplyRoundTrips) {
  follow(1);
  tree.ensureProp(paths::parse("led/master"), PropType::Float);
  tree.setFloat(paths::parse("led/master"), 0.8f);
  slot(3, "wall", 0.25f);
  const Json captured = captureExtras(tree, 1);
  const Json& led = captured["led"];
  EXPECT_TRUE(led.contains("led/master"));
  EXPECT_EQ(led["led/look/3/group"]["sval"], "wall");
  EXPECT_FALSE(led.contains("led/look/0/level"));  // slots without a group stay out
  EXPECT_FALSE(led["led/look/3/level"].contains("max"));

  tree.setFloat(paths::parse("led/master"), 0.1f);
  slot(3, "other", 0.9f);
  slot(5, "floor", 0.6f);
  EXPECT_TRUE(applyExtras(tree, 1, captured));
  EXPECT_FLOAT_EQ(value("led/master"), 0.8f);
  EXPECT_EQ(group(3), "wall");
  EXPECT_FLOAT_EQ(level(3), 0.25f);
  EXPECT_EQ(group(5), "");
  EXPECT_FLOAT_EQ(level(5), 0.6f);
}

TEST_F(ExtrasTest, ApplyingKeepsTheControllerBindings) {
  const Path level3 = paths::parse("led/look/3/level");
  const PathId midi = PathId::of(paths::parse("midi/cc/7"));
  const PathId value = PathId::of(paths::parse("signals/lfo"));
  Property* p = tree.findProp(level3);
  p->binds[static_cast<std::size_t>(BindClass::Midi)] = midi;
  Property carried = *p;
  carried.binds[static_cast<std::size_t>(BindClass::Midi)] = PathId();
  carried.binds[static_cast<std::size_t>(BindClass::Value)] = value;
  carried.fval = 0.4f;
  applyPropJson(tree, level3, extrasPropJson(carried));
  p = tree.findProp(level3);
  EXPECT_EQ(p->binds[static_cast<std::size_t>(BindClass::Midi)], midi);
  EXPECT_EQ(p->binds[static_cast<std::size_t>(BindClass::Value)], value);
  EXPECT_FLOAT_EQ(p->fval, 0.4f);
}

TEST_F(ExtrasTest, FadingFollowsMatchingGroupsAndClampsThePosition) {
  follow(0);
  slot(1, "wall", 0.f);
  slot(3, "roof", 0.f);
  const Json from = captureExtras(tree, 0);
  slot(1, "wall", 1.f);
  slot(3, "floor", 1.f);  // another group: slot 3 does not fade
  const Json card = captureExtras(tree, 0);
  slot(1, "wall", 0.f);
  slot(3, "roof", 0.f);
  const ExtrasBlend blend = beginExtrasBlend(tree, 0, 9, card);
  ASSERT_TRUE(blend.active);
  EXPECT_EQ(blend.from, from);
  EXPECT_EQ(blend.cardId, 9);
  struct Step {
    float position;
    float expected;
  };
  for (const Step s : {Step{0.5f, 0.5f}, Step{1.5f, 1.f}, Step{-0.2f, 0.f}}) {
    fadeExtras(tree, blend, s.position);
    EXPECT_FLOAT_EQ(level(1), s.expected) << s.position;
    EXPECT_FLOAT_EQ(level(3), 0.f) << s.position;
    EXPECT_EQ(group(3), "roof");  // texts never fade
  }
  ExtrasBlend idle = blend;
  idle.active = false;
  fadeExtras(tree, idle, 1.f);
  EXPECT_FLOAT_EQ(level(1), 0.f);
}

TEST(ExtrasJsonTest, SmallOperations) {
  for (const char* text : {"[1]", "null", "{\"a\":", "", "7"}) EXPECT_EQ(parseOrNull(text), Json::object()) << text;
  EXPECT_EQ(parseOrNull("{\"a\":1}"), (Json{{"a", 1}}));
  const std::string deep = "{\"a\":" + std::string(100000, '[') + std::string(100000, ']') + "}";
  EXPECT_EQ(parseOrNull(deep), Json::object());
  EXPECT_EQ(extrasText(Json::object()), "");
  EXPECT_EQ(extrasText(Json::array()), "");
  EXPECT_EQ(extrasText(Json{{"led", Json::object()}}), "{\"led\":{}}");
  EXPECT_EQ(parentPrefix("led/look/3/level"), "led/look/3/");
  EXPECT_EQ(parentPrefix("master"), "");
  EXPECT_EQ(extrasOf(Json{{"extras", 3}}), Json::object());
  EXPECT_EQ(extrasOf(Json{{"extras", {{"led", 1}}}}), (Json{{"led", 1}}));
  EXPECT_EQ(withExtras(Json::array(), Json{{"led", 1}}), Json::array());
  EXPECT_EQ(withExtras(Json::object(), Json{{"led", 1}}), (Json{{"extras", {{"led", 1}}}}));
  const Json a{{"x/group", {{"type", "text"}, {"sval", "w"}}}, {"x/y/group", {{"type", "text"}, {"sval", "1"}}}};
  const Json b{{"x/group", {{"type", "text"}, {"sval", "w"}}}, {"x/y/group", {{"type", "text"}, {"sval", "2"}}}};
  EXPECT_TRUE(textsMatchUnder(a, b, "x/"));   // deeper texts do not count
  EXPECT_FALSE(textsMatchUnder(a, b, "x/y/"));
  EXPECT_FALSE(textsMatchUnder(a, Json::object(), "x/"));
  EXPECT_TRUE(textsMatchUnder(Json::object(), Json::object(), ""));
}

}  // namespace
}  // namespace ovrak::cards
