#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "ovrak/led/Geometry.h"
#include "ovrak/led/Rig.h"
#include "ovrak/led/RigJson.h"

namespace {

using zorp::led::ChannelRole;

TEST(LedLayout, TextAndParseTable) {
  struct Case {
    const char* text;
    bool ok;
    const char* back;  // null: same text
  };
  const Case cases[] = {
      {"RGB", true, nullptr},          {"GRB", true, nullptr},        {"RG[B:16]", true, nullptr},
      {"RGB[WW]", true, nullptr},      {"[R:16le][G:16le][B:16le]", true, nullptr},
      {"x", true, nullptr},            {"[R]GB", true, "RGB"},        {"", true, nullptr},
      {"rgb", false, nullptr},         {"[R:12]", false, nullptr},    {"[Amber]", false, nullptr},
      {"[R", false, nullptr},          {"R G", false, nullptr},       {"[Dim]BGR", true, nullptr},
  };
  for (const Case& c : cases) {
    const auto parsed = zorp::led::parseChannelLayout(c.text);
    ASSERT_EQ(parsed.has_value(), c.ok) << c.text;
    if (!parsed) continue;
    EXPECT_EQ(zorp::led::channelLayoutText(*parsed), c.back ? c.back : c.text) << c.text;
  }
  const auto x = zorp::led::parseChannelLayout("x");
  EXPECT_EQ((*x)[0].role, ChannelRole::Pad);
  const auto wide = zorp::led::parseChannelLayout("[B:16le]R");
  EXPECT_EQ(zorp::led::channelBytes(*wide), 3);
  EXPECT_EQ((*wide)[0].byteOrder, 1);
}

TEST(LedProfile, DisplayAndPortUniverses) {
  zorp::led::Profile p;
  p.universeOffset = 1;
  p.oneBasedDisplay = true;
  EXPECT_EQ(p.displayUniverse(1), 1);
  zorp::led::Profile q;
  q.ignoresNetSubnet = true;
  EXPECT_EQ(q.displayUniverse(17), 1);
  q.oneBasedDisplay = true;
  EXPECT_EQ(q.displayUniverse(17), 2);

  zorp::led::Profile two;
  two.universesPerPort = 2;
  zorp::led::Controller c;
  c.ports.resize(3);
  c.ports[0].universe = 10;
  EXPECT_EQ(c.portUniverse(two, 1), 12);
  EXPECT_EQ(c.portUniverse(two, 2), 14);
  zorp::led::Controller automatic;
  automatic.ports.resize(4);
  EXPECT_EQ(automatic.portUniverse(two, 3), 6);
  automatic.ports[3].protocol = zorp::led::kProtocolSacn;
  EXPECT_EQ(automatic.portUniverse(two, 3), 7);
}

TEST(LedRigJson, RefusedDocumentsGiveTheirSentence) {
  struct Case {
    const char* text;
    const char* message;
  };
  const Case cases[] = {
      {"[1]", "a rig file is a JSON object"},
      {"{}", "not a rig file: no formatVersion"},
      {R"({"formatVersion": 2})", "rig formatVersion 2 (written by another Ovrak)"},
      {R"({"formatVersion": 1, "fixtures": {}})", "rig.fixtures: not an array"},
      {R"({"formatVersion": 1, "models": 3})", "rig.models: not an array"},
      {R"({"formatVersion": 1, "controllers": "x"})", "rig.controllers: not an array"},
  };
  for (const Case& c : cases) {
    zorp::led::Messages messages;
    EXPECT_FALSE(zorp::led::readRig(nlohmann::json::parse(c.text), messages)) << c.text;
    ASSERT_EQ(messages.size(), 1u) << c.text;
    EXPECT_EQ(messages[0], c.message);
  }
  zorp::led::Messages messages;
  const auto unnamed = zorp::led::readRig(nlohmann::json::parse(R"({"formatVersion": 1})"), messages);
  ASSERT_TRUE(unnamed);
  EXPECT_EQ(unnamed->name, "rig");
}

TEST(LedRigJson, RoundTripKeepsEveryMemberAndExtras) {
  const char* text = R"({
    "formatVersion": 1, "name": "stage", "limitW": 300, "temporal": {"smoothSec": 0.2, "dither": true},
    "future": {"a": 1},
    "correction": {"gamma": [2.2, 2.2, 2.2, 1.8], "level": 0.5},
    "pixelTypes": [{"name": "wide", "layout": "[R:16][G:16][B:16le]", "header": "xx",
                    "white": {"mode": "min-subtract", "factor": 0.5}, "power": {"mAPerChannel": [12, 12, 12]}}],
    "models": [{"name": "bar", "kind": "path", "count": 10, "path": [[[0, 0], [1, 0]]], "pixelType": "wide"}],
    "fixtures": [{"id": 3, "name": "left", "model": "bar", "source": {"universe": 4}, "enabled": false,
                  "flags": [{"from": 2, "to": 4, "kind": "dead"}],
                  "typeRanges": [{"range": [0, 2], "pixelType": "WS2811"}]},
                 {"id": 4, "inlineModel": {"name": "", "kind": "grid", "grid": {"w": 3, "h": 2}}}],
    "controllers": [{"id": 1, "name": "node", "profile": "pixlite", "ip": "10.0.0.5", "merge": {"mode": "htp"},
                     "overrides": {"splitPixels": true},
                     "ports": [{"protocol": 1, "universe": 5, "header": [1, 2], "footer": [255]}, {}]}],
    "chains": [{"controller": 1, "port": 0, "ranges": [[3, 0, -1], [4, 1]], "nodeNulls": 2, "reverse": true,
                "padding": {"blankAt": [1, 3], "gapBefore": 1}}],
    "groups": [{"name": "all", "members": [[3], [4, 0, 2]], "correction": {"hue": 30}}]
  })";
  zorp::led::Messages messages;
  const auto rig = zorp::led::readRig(nlohmann::json::parse(text), messages);
  ASSERT_TRUE(rig);
  EXPECT_TRUE(messages.empty()) << messages.front();
  EXPECT_EQ(rig->fixtures[0].extra, R"({"source":{"universe":4}})");
  EXPECT_EQ(rig->controllers[0].extra, R"({"merge":{"mode":"htp"}})");
  EXPECT_EQ(rig->chains[0].extra, R"({"nodeNulls":2})");
  EXPECT_EQ(rig->groups[0].members[0].to, -1);
  EXPECT_EQ(rig->pixelTypes[0].layout[2].byteOrder, 1);
  EXPECT_EQ(zorp::led::modelPixelCount(rig->fixtures[1].inlineModel), 6);

  const nlohmann::json written = zorp::led::writeRig(*rig);
  EXPECT_EQ(written["fixtures"][0]["source"]["universe"], 4);
  EXPECT_EQ(written["future"]["a"], 1);
  const auto again = zorp::led::readRig(written, messages);
  ASSERT_TRUE(again);
  EXPECT_EQ(*again, *rig);
  EXPECT_EQ(zorp::led::writeRig(*again), written);
}

// Numbers past the int range (a fuzzer's find: a float there would not
// convert) read as the nearest int instead.
TEST(LedRigJson, NumbersPastTheIntRangeAreHeldToIt) {
  const char* text = R"({"formatVersion": 1,
    "fixtures": [{"id": 3, "typeRanges": [{"range": [7.7e28, -1e300]}, {"range": [1.5, 2]}]}],
    "chains": [{"controller": 1, "padding": {"blankAt": [99999999999, 2]}}]})";
  zorp::led::Messages messages;
  const auto rig = zorp::led::readRig(nlohmann::json::parse(text), messages);
  ASSERT_TRUE(rig);
  ASSERT_EQ(rig->fixtures.at(0).typeRanges.size(), 2u);
  EXPECT_EQ(rig->fixtures[0].typeRanges[0].from, 2147483647);
  EXPECT_EQ(rig->fixtures[0].typeRanges[0].to, -2147483647 - 1);
  EXPECT_EQ(rig->fixtures[0].typeRanges[1].from, 2);
  EXPECT_EQ(rig->chains.at(0).padding.blankAt, (std::vector<std::int32_t>{2147483647, 2}));
}

TEST(LedRigJson, OverridesMergeOverTheProfile) {
  const zorp::led::Library library = zorp::led::Library::builtin();
  const zorp::led::Profile& pixlite = *library.findProfile("pixlite");
  const auto merged = zorp::led::applyProfileOverrides(pixlite, R"({"splitPixels": true, "name": "other"})");
  EXPECT_TRUE(merged.splitPixels);
  EXPECT_EQ(merged.name, "pixlite");
  std::string error;
  EXPECT_EQ(zorp::led::applyProfileOverrides(pixlite, "{broken", &error), pixlite);
  EXPECT_EQ(error.rfind("unreadable overrides: ", 0), 0u) << error;
  EXPECT_EQ(zorp::led::applyProfileOverrides(pixlite, "[1]"), pixlite);
}

TEST(LedGeometry, PathSpacingAndWiringExamples) {
  zorp::led::Model m;
  m.path.push_back({{0, 0}, {0, 0}, {1, 0}, {1, 0}});
  m.spacing = 0.3;
  auto px = zorp::led::modelPixels(m).positions;
  ASSERT_EQ(px.size(), 3u);
  EXPECT_NEAR(px[0].x, 0.2, 1e-9);
  EXPECT_NEAR(px[2].x, 0.8, 1e-9);
  m.inset = 0;
  px = zorp::led::modelPixels(m).positions;
  ASSERT_EQ(px.size(), 4u);
  EXPECT_NEAR(px[0].x, 0.05, 1e-9);
  m.inset = -1;
  m.spacing = 1.0 / 60;
  px = zorp::led::modelPixels(m).positions;
  ASSERT_EQ(px.size(), 60u);
  EXPECT_NEAR(px[0].x, 1.0 / 120, 1e-9);

  struct Case {
    std::uint8_t corner;
    bool rowsFirst, serpentine;
    std::vector<std::int32_t> order;
  };
  const Case cases[] = {{0, true, true, {0, 1, 2, 5, 4, 3}},
                        {3, true, false, {5, 4, 3, 2, 1, 0}},
                        {0, false, true, {0, 3, 4, 1, 2, 5}},
                        {2, true, false, {3, 4, 5, 0, 1, 2}}};
  for (const Case& c : cases)
    EXPECT_EQ(zorp::led::wiringOrder(3, 2, {c.corner, c.rowsFirst, c.serpentine, false}), c.order);
}

}  // namespace
