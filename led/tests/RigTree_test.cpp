#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "LedRigFixtures.h"
#include "ovrak/Keys.h"
#include "ovrak/StateTree.h"
#include "ovrak/led/RigJson.h"
#include "ovrak/led/RigTree.h"

namespace {

using nlohmann::json;

float rtTestNumber(const ovrak::StateTree& t, const char* path) {
  return ovrak::readFloat(t, ovrak::paths::parse(path), -99.f);
}

TEST(LedRigTree, EmptySubtreeGivesAnEmptyDocument) {
  ovrak::StateTree tree;
  const json doc = led_ent::rigDocFromTree(tree);
  const json want = json::parse(R"({"formatVersion": 1, "name": "", "pixelTypes": [], "models": [], "fixtures": [],
    "controllers": [], "chains": [], "groups": [], "correction": {"space": "srgb"}, "limitW": 0.0,
    "temporal": {"smoothSec": 0.0, "dither": false}})");
  EXPECT_EQ(doc, want);
}

// A rig at the limits: 256 fixtures (100 000 pixels), 32 controllers of 16 ports,
// every list member set, and unknown members on every item that keeps them.
TEST(LedRigTree, RigAtTheLimitsComesBackWhole) {
  zorp::led::Rig rig;
  rig.pixelTypes.push_back(ovrak::test::ledType("Q", "[R:16]GBW"));
  zorp::led::Model grid;
  grid.name = "panel";
  grid.kind = 1;
  grid.grid.w = 8;
  grid.grid.h = 4;
  grid.spacing = 0.03125;
  rig.models.push_back(grid);
  for (int i = 0; i < 256; ++i) {
    auto f = ovrak::test::ledStrip(i + 1, i < 255 ? 390 : 100000 - 255 * 390, i % 2 ? "Q" : "WS2811");
    f.inlineModel.spacing = 0.0625;
    f.footprint = 0.25;
    f.notes = "n" + std::to_string(i);
    f.extra = R"({"source":{"universe":3},"x-future":[1,2]})";
    f.flags.push_back({1, 3, 2});
    f.correction.hasLevel = true;
    f.correction.level = 0.75f;
    rig.fixtures.push_back(f);
  }
  rig.fixtures[3].hasInlineModel = false;
  rig.fixtures[3].inlineModel = {};
  rig.fixtures[3].model = "panel";
  for (int c = 0; c < 32; ++c) {
    auto ctl = ovrak::test::ledController(100 + c, "pixlite", 16, static_cast<std::uint8_t>(c % 3));
    ctl.overrides = R"({"splitPixels":true})";
    ctl.extra = R"({"merge":{"mode":"ltp","ranges":[[1,10,"htp"]],"timeoutSec":2.5},"y":"z"})";
    ctl.delayMs = 25;
    ctl.limitA = 12.5f;
    for (int p = 0; p < 16; ++p) {
      ctl.ports[p].universe = c * 16 + p;
      ctl.ports[p].header = {1, 2};
      ctl.ports[p].limitA = 4;
    }
    rig.controllers.push_back(ctl);
  }
  for (int k = 0; k < 64; ++k) {
    zorp::led::Chain ch;
    ch.controller = 100 + k % 32;
    ch.port = k % 16;
    ch.ranges = {{k + 1, 0, -1}, {k + 65, 2, 7}};
    ch.padding.blankAt = {4};
    ch.reverse = k % 2;
    ch.extra = R"({"nodeNulls":2})";
    rig.chains.push_back(ch);
  }
  for (int g = 0; g < 32; ++g) {
    zorp::led::Group gr;
    gr.name = "g" + std::to_string(g);
    gr.members = {{g + 1, 0, -1}};
    gr.correction.hasHue = true;
    gr.correction.hue = 10.f * g;
    rig.groups.push_back(gr);
  }
  rig.correction.hasGamma = true;
  rig.correction.gamma = {2.5f, 2.5f, 2.5f, 2.5f};
  rig.correction.hasSpace = true;
  rig.limitW = 900;
  rig.temporal = {0.25f, true};
  rig.extra = R"({"future":{"a":1}})";
  rig.name = "";

  ovrak::StateTree tree;
  led_ent::rigToTree(tree, rig);
  EXPECT_EQ(rtTestNumber(tree, "led/fixtures/count"), 256);
  EXPECT_EQ(rtTestNumber(tree, "led/controllers/31/ports/count"), 16);
  EXPECT_EQ(rtTestNumber(tree, "led/correction/gamma"), 2.5f);
  std::vector<std::string> messages;
  const auto back = led_ent::rigFromTree(tree, &messages);
  ASSERT_TRUE(back);
  EXPECT_TRUE(messages.empty());
  EXPECT_EQ(json::diff(zorp::led::writeRig(*back), zorp::led::writeRig(rig)), json::array());
  EXPECT_TRUE(*back == rig) << "a member the document does not show differs";
  // And the document itself: tree -> document -> tree -> document is stable.
  const json doc = led_ent::rigDocFromTree(tree);
  ovrak::StateTree second;
  led_ent::rigDocToTree(second, doc);
  EXPECT_EQ(led_ent::rigDocFromTree(second), doc);
}

TEST(LedRigTree, EdgeCasesOfTheTreeForm) {
  const json doc = json::parse(R"({"formatVersion": 1,
    "fixtures": [{"id": 1, "model": "bar", "inlineModel": {"kind": "grid", "count": 5}},
                 {"id": 2, "inlineModel": {"kind": "grid", "count": 5, "grid": {"w": 2}}},
                 {"id": 3, "inlineModel": {"kind": "path", "count": 5}}],
    "controllers": [{"id": 1, "merge": {"mode": "HTP"}, "ports": [{"protocol": "sacn", "universe": 3, "odd": 1}]}],
    "correction": {"level": -0.5, "gamma": [2.2, 2.2, 2.2, 2.0]}})");
  ovrak::StateTree tree;
  led_ent::rigDocToTree(tree, doc);
  const json back = led_ent::rigDocFromTree(tree);
  EXPECT_EQ(back["fixtures"][0]["model"], "bar");
  EXPECT_FALSE(back["fixtures"][0].contains("inlineModel"));
  EXPECT_FALSE(back["fixtures"][1]["inlineModel"].contains("count")) << "a grid loses its count";
  EXPECT_EQ(back["fixtures"][1]["inlineModel"]["grid"]["w"], 2);
  EXPECT_EQ(back["fixtures"][2]["inlineModel"]["count"], 5);
  EXPECT_FALSE(back["controllers"][0].contains("merge"));
  EXPECT_EQ(back["controllers"][0]["ports"][0], json::parse(R"({"protocol": "sacn", "universe": 3, "pad": 0,
    "header": [], "footer": [], "limitA": 0.0})")) << "ports keep no unknown members";
  EXPECT_EQ(rtTestNumber(tree, "led/correction/level"), -0.5f);
  EXPECT_FALSE(back["correction"].contains("level"));
  EXPECT_EQ(back["correction"]["gamma"], json::parse("[2.2, 2.2, 2.2, 2.0]")) << "unequal gammas stay in more";
  EXPECT_EQ(rtTestNumber(tree, "led/correction/gamma"), -1.f);

  json many = json::parse(R"({"formatVersion": 1, "fixtures": []})");
  for (int i = 0; i < 300; ++i) many["fixtures"].push_back({{"id", i}});
  led_ent::rigDocToTree(tree, many);
  EXPECT_EQ(rtTestNumber(tree, "led/fixtures/count"), 256);
  EXPECT_EQ(led_ent::rigDocFromTree(tree)["fixtures"].size(), 256u);
  EXPECT_EQ(tree.findNode(ovrak::paths::parse("led/fixtures/256")), nullptr);
}

TEST(LedRigTree, RangeTextsAndJsonFallbacks) {
  struct Case {
    const char* text;
    bool ok;
    std::vector<zorp::led::PixelRange> want;
    const char* error;
  };
  const Case cases[] = {
      {"", true, {}, ""},
      {"[]", true, {}, ""},
      {"[4]", true, {{4, 0, -1}}, ""},
      {"[[4, 2.9, 7.9]]", true, {{4, 2, 7}}, ""},
      {"[[1], [2, 5]]", true, {{1, 0, -1}, {2, 5, -1}}, ""},
      {"{}", false, {}, "ranges must be a JSON array of [fixtureId, from, to]"},
      {"[[]]", false, {}, "a range is [fixtureId] or [fixtureId, from, to]"},
      {"[\"a\"]", false, {}, "a range is [fixtureId] or [fixtureId, from, to]"},
      {"[[1, 2, 3, 4]]", false, {}, "a range is [fixtureId] or [fixtureId, from, to]"},
      {"[[1], [\"x\"]]", false, {{1, 0, -1}}, "a range is [fixtureId] or [fixtureId, from, to]"},
      {"[1,", false, {}, "ranges must be a JSON array of [fixtureId, from, to]"},
  };
  for (const Case& c : cases) {
    std::vector<zorp::led::PixelRange> out;
    std::string error;
    EXPECT_EQ(zorp::led::parseRanges(c.text, out, error), c.ok) << c.text;
    EXPECT_EQ(out, c.want) << c.text;
    EXPECT_EQ(error, c.error) << c.text;
  }
  EXPECT_EQ(zorp::led::parseJsonOr("5", json::object()), json::object());
  EXPECT_EQ(zorp::led::parseJsonOr("[1]", json::array()), json::parse("[1]"));
  EXPECT_EQ(zorp::led::parseJsonOr("", json::array()), json::array());
}

}  // namespace
