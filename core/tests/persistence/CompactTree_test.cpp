#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include <nlohmann/json.hpp>

#include "ovrak/ListSchemas.h"
#include "ovrak/StateTree.h"
#include "ovrak/persistence/CompactTree.h"
#include "TestPaths.h"

namespace ovrak {
namespace {

using ovrak::testing::P;

void initItem(StateNode& item) { item.ensureProp(keys::intern("gain"), PropType::Float); }

TEST(CompactTreeTest, NumbersValuesAndQuotes) {
  const std::pair<float, const char*> numbers[] = {
      {3.f, "3"}, {0.1f, "0.1"}, {1234567.5f, "1.23457e+06"}, {1e15f, "1e+15"}, {-2.f, "-2"}, {-0.5f, "-0.5"},
  };
  for (const auto& [v, text] : numbers) EXPECT_EQ(jsonNumber(v), text) << v;
  EXPECT_EQ(jsonNumber(std::numeric_limits<float>::quiet_NaN()), "null");
  EXPECT_EQ(jsonNumber(std::numeric_limits<float>::infinity()), "null");
  EXPECT_EQ(plainNumber(std::numeric_limits<float>::infinity()), "inf");
  EXPECT_EQ(plainNumber(3.f), "3");

  EXPECT_EQ(jsonQuote("a\tb\"c\x01/\\\n\r\b\x7f\xC3\xA9"), "\"a\\tb\\\"c\\u0001/\\\\\\n\\r\\u0008\x7f\xC3\xA9\"");

  Property opt(PropType::Option);
  opt.optionNames = std::make_shared<std::vector<std::string>>(std::vector<std::string>{"a", "b", "c"});
  const std::pair<float, const char*> options[] = {
      {1.6f, "\"c\""}, {2.5f, "2.5"}, {-1.f, "-1"}, {0.f, "\"a\""}, {std::nanf(""), "null"}, {-0.4f, "\"a\""},
  };
  for (const auto& [v, text] : options) {
    opt.fval = v;
    EXPECT_EQ(propValueJson(opt), text) << v;
  }
  Property b(PropType::Bool);
  b.fval = 0.5f;
  EXPECT_EQ(propValueJson(b), "true");
  b.fval = 0.49f;
  EXPECT_EQ(propValueJson(b), "false");
}

TEST(CompactTreeTest, PropertyRecords) {
  Property plain(PropType::Float);
  plain.fval = 0.25f;
  EXPECT_EQ(compactPropJson(plain), R"({"t":"float","v":0.25})");

  Property text(PropType::Text);
  text.sval = "hi";
  text.minValue = 5;  // never written for text
  EXPECT_EQ(compactPropJson(text), R"({"t":"text","v":"hi"})");

  Property full(PropType::Option);
  full.fval = 1;
  full.minValue = std::nanf("");
  full.maxValue = 2;
  full.optionNames = std::make_shared<std::vector<std::string>>(std::vector<std::string>{"x", "y", "z"});
  full.scale = 1;
  full.visible = false;
  full.bindable = false;
  full.signal = true;
  full.readout = true;
  full.transient = true;
  full.binds[0] = PathId::fromText("a/b");
  full.binds[5] = PathId::fromText("c");
  const std::string rec = compactPropJson(full);
  EXPECT_EQ(rec,
            R"({"t":"option","v":"y","min":null,"max":2,"opts":["x","y","z"],"scale":"log","visible":false,)"
            R"("bindable":false,"signal":true,"readout":true,"binds":{"Value":"a/b","Hard":"c"}})");
}

TEST(CompactTreeTest, NodesListsAndDepth) {
  StateTree tree;
  tree.ensureProp(P("deck/a"), PropType::Float);
  tree.ensureProp(P("deck/b"), PropType::Text);
  tree.ensureNode(P("deck/x"));
  tree.ensureNode(P("deck/y"));
  tree.ensureNode(P("deck/z"));
  const std::string zero = compactTreeJsonAt(tree, P("deck"), 0);
  const StateNode* deck = tree.findNode(P("deck"));
  EXPECT_EQ(zero, "{\"t\":\"node\",\"ver\":" + std::to_string(deck->version) + ",\"n\":5}");
  EXPECT_EQ(compactTreeJsonAt(tree, P("nothing"), 1), "");

  tree.declareList(P("layers"), 8, initItem, true);
  ListRef(tree, P("layers")).grow(3);
  const StateNode* layers = tree.findNode(P("layers"));
  ASSERT_NE(layers, nullptr);
  const std::string atZero = compactTreeJsonAt(tree, P("layers"), 0);
  EXPECT_NE(atZero.find("\"n\":" + std::to_string(layers->props.size() + layers->children.size())),
            std::string::npos);
  EXPECT_GE(layers->children.size(), 3u);

  const std::string one = compactTreeJsonAt(tree, {}, 2);
  const nlohmann::json doc = nlohmann::json::parse(one);
  const nlohmann::json& l = doc["c"]["layers"];
  EXPECT_EQ(l["t"], "node");
  EXPECT_TRUE(l["c"].contains("count"));
  EXPECT_FALSE(l["c"].contains("0"));
  ASSERT_TRUE(l["c"].contains("<i>"));
  EXPECT_EQ(l["c"]["<i>"]["n"], 1);
  EXPECT_EQ(doc["c"]["deck"]["c"]["x"]["n"], 0);
  EXPECT_EQ(one.find(' '), std::string::npos);
  // Entries keep the node's order: properties first, then children.
  const std::string deckText = compactTreeJsonAt(tree, P("deck"), 1);
  EXPECT_LT(deckText.find("\"a\""), deckText.find("\"b\""));
  EXPECT_LT(deckText.find("\"b\""), deckText.find("\"x\""));
}

}  // namespace
}  // namespace ovrak
