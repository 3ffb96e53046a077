#include <gtest/gtest.h>

#include <cmath>

#include "LedCommandHarness.h"
#include "LedRigFixtures.h"
#include "ovrak/led/Geometry.h"
#include "ovrak/led/Overlap.h"

namespace {

using ovrak::paths::parse;
using ovrak::test::LcSetup;
using ovrak::test::LcStep;
using ovrak::test::lcRunSteps;

void reSet(LcSetup& s, const std::string& path, float v) { s.tree.ensureProp(parse(path), ovrak::PropType::Float).fval = v; }

// Places fixture `id` in a mapping slot's row at (x, y), standalone.
void rePlace(LcSetup& s, int slot, int row, std::int32_t id, float x, float y) {
  const std::string at = "mapping/" + std::to_string(slot) + "/fixtures/";
  const auto* count = s.tree.findProp(parse(at + "count"));
  if (!count || count->fval < static_cast<float>(row + 1)) reSet(s, at + "count", static_cast<float>(row + 1));
  reSet(s, at + std::to_string(row) + "/fixture", static_cast<float>(id));
  reSet(s, at + std::to_string(row) + "/x", x);
  reSet(s, at + std::to_string(row) + "/y", y);
}

// The mapping logic's placement command as the LED commands see it: its arguments and trigger.
zorp::led::Rig reRig(const LcSetup& s) { return *led_ent::rigFromTree(s.tree); }

// Clears every argument a step may have set, so each step names only what it fires with.
void reFresh(LcSetup& s) {
  for (const char* k : {"ledKind", "ledModel", "ledPixelType", "ledName", "ledGeom", "ledRanges", "ledEdits",
                        "ledProfile", "ledIp"})
    s.arg(k, std::string());
  s.arg("ledCount", 60), s.arg("ledSpacing", 1.f / 60.f), s.arg("ledGridW", 8), s.arg("ledGridH", 8);
  s.arg("ledOnto", -1), s.arg("ledPort", 0), s.arg("ledFixture", 0), s.arg("mappingSlot", -1);
}

TEST(LedRigEdits, FixtureAdd) {
  LcSetup s;
  s.fire("ledRigNew");
  zorp::led::Rig start;
  zorp::led::Model bar;
  bar.name = "Bar";
  bar.kind = 0;
  bar.count = 12;
  bar.path = zorp::led::linePoints({0, 0}, {0.5, 0});
  bar.pixelType = "WS2811";
  start.models.push_back(bar);
  start.controllers.push_back(ovrak::test::ledController(4, "generic-artnet", 2));
  led_ent::rigToTree(s.tree, start);

  struct Case {
    const char* what;
    std::function<void(LcSetup&)> args;
    bool ok;
    std::string result;
    std::string name;        // the new fixture's, when made
    std::int32_t pixels = 0;  // its pixel count
  };
  const Case cases[] = {
      {"no arguments", [](LcSetup&) {}, true, "1", "strip 1", 60},
      {"capitals are a kind", [](LcSetup& x) { x.arg("ledKind", "Matrix"), x.arg("ledGridW", 4), x.arg("ledGridH", 3); },
       true, "2", "matrix 2", 12},
      {"an unknown kind is quoted as fired", [](LcSetup& x) { x.arg("ledKind", "Ring"); }, false,
       "unknown fixture kind 'Ring' (path, grid or points)"},
      {"points with no count is one par", [](LcSetup& x) { x.arg("ledKind", "points"), x.arg("ledCount", 0); }, true, "3",
       "par 3", 1},
      {"a path needs a count", [](LcSetup& x) { x.arg("ledCount", 0); }, false, "a path needs ledCount > 0"},
      {"a grid needs a size", [](LcSetup& x) { x.arg("ledKind", "grid"), x.arg("ledGridH", 0); }, false,
       "a grid needs ledGridW and ledGridH > 0"},
      {"a named model wins over the kind", [](LcSetup& x) { x.arg("ledModel", "Bar"), x.arg("ledKind", "grid"); }, true,
       "4", "Bar 4", 12},
      {"an unknown model", [](LcSetup& x) { x.arg("ledModel", "Nope"); }, false, "no model 'Nope'"},
      {"an unknown pixel type", [](LcSetup& x) { x.arg("ledPixelType", "XY1"); }, false, "unknown pixel type 'XY1'"},
      {"an empty geometry", [](LcSetup& x) { x.arg("ledKind", "geom"); }, false, "ledGeom is not a fixture model"},
      {"a geometry laying nothing", [](LcSetup& x) { x.arg("ledKind", "geom"), x.arg("ledGeom", R"({"kind":"points"})"); },
       false, "ledGeom lays no pixels"},
      {"a geometry of two points", [](LcSetup& x) {
         x.arg("ledKind", "geom"), x.arg("ledGeom", R"({"kind":"points","points":[[0,0],[0.1,0]]})");
       }, true, "5", "points 5", 2},
      {"past the pixel limit", [](LcSetup& x) { x.arg("ledCount", 100000); }, false, "past the rig's 100000 pixels"},
      {"onto a missing port", [](LcSetup& x) { x.arg("ledOnto", 0), x.arg("ledPort", 2); }, false,
       "controller 'node 4' has no port 2"},
      {"onto a missing controller", [](LcSetup& x) { x.arg("ledOnto", 1); }, false, "no controller 1 (the rig has 1)"},
      {"onto port 2, named", [](LcSetup& x) { x.arg("ledOnto", 0), x.arg("ledPort", 1), x.arg("ledName", "Top"); }, true,
       "6", "Top", 60},
  };
  for (const Case& c : cases) {
    reFresh(s);
    c.args(s);
    const auto before = reRig(s);
    const auto [ok, result] = s.fire("ledFixtureAdd");
    EXPECT_EQ(ok, c.ok) << c.what;
    EXPECT_EQ(result, c.result) << c.what;
    const auto after = reRig(s);
    if (!c.ok) {
      EXPECT_EQ(after, before) << c.what;
      continue;
    }
    ASSERT_EQ(after.fixtures.size(), before.fixtures.size() + 1) << c.what;
    const zorp::led::Fixture& f = after.fixtures.back();
    EXPECT_EQ(f.name, c.name) << c.what;
    EXPECT_EQ(std::to_string(f.id), c.result) << c.what;
    EXPECT_EQ(zorp::led::modelPixelCount(*after.modelOf(zorp::led::Library::builtin(), f)), c.pixels) << c.what;
    EXPECT_EQ(s.text("led/commands/ledCreatedId"), c.result) << c.what;
  }
  const auto rig = reRig(s);
  const zorp::led::Model& first = rig.fixtures[0].inlineModel;
  EXPECT_EQ(first.pixelType, "WS2812B");
  EXPECT_EQ(first.count, 60);
  ASSERT_EQ(first.path.size(), 1u);
  EXPECT_NEAR(first.path[0].p1[0], 1.0, 1e-6) << "60 pixels at 60 a metre";
  EXPECT_EQ(rig.fixtures[3].model, "Bar");
  EXPECT_FALSE(rig.fixtures[3].hasInlineModel);
  ASSERT_EQ(rig.chains.size(), 1u);
  EXPECT_EQ(rig.chains[0].port, 1);
  EXPECT_EQ(rig.chains[0].ranges, (std::vector<zorp::led::FixtureRange>{{6, 0, -1}}));

  zorp::led::Rig full;
  for (int i = 0; i < zorp::led::kMaxFixtures; ++i) full.fixtures.push_back(ovrak::test::ledStrip(i + 1, 1));
  led_ent::rigToTree(s.tree, full);
  reFresh(s);
  s.arg("ledKind", "Ring");
  EXPECT_EQ(s.fire("ledFixtureAdd").second, "the rig is full (256 fixtures)") << "checked before anything else";
}

TEST(LedRigEdits, FixtureGeomKeepsRunsOnlyAtTheSameCount) {
  LcSetup s;
  s.fire("ledRigNew");
  zorp::led::Rig rig;
  zorp::led::Model bar;
  bar.name = "Bar";
  bar.count = 10;
  bar.path = zorp::led::linePoints({0, 0}, {1, 0});
  bar.pixelType = "WS2811";
  bar.segments = {{0, 5, false}, {5, 10, true}};
  rig.models.push_back(bar);
  for (int i = 0; i < 2; ++i) {
    zorp::led::Fixture f;
    f.id = i + 1;
    f.name = i ? "B" : "A";
    f.model = "Bar";
    rig.fixtures.push_back(f);
  }
  led_ent::rigToTree(s.tree, rig);
  struct Case {
    int fixture;
    const char* geom;
    bool ok;
    std::string result;
    std::size_t segments = 0;
    const char* type = "";
  };
  const Case cases[] = {
      {0, R"({"kind":"path","count":10,"path":[[[0,0],[2,0]]]})", true, "reshaped fixture 'A' (10 pixels)", 2, "WS2811"},
      {1, R"({"kind":"path","count":7,"path":[[[0,0],[2,0]]]})", true, "reshaped fixture 'B' (7 pixels)", 0, "WS2811"},
      {2, R"({"kind":"path"})", false, "no fixture 2 (the rig has 2)"},
      {0, "", false, "ledGeom is not a fixture model"},
      {0, "[1, 2]", false, "ledGeom is not a fixture model"},
      {0, R"({"kind":"points","points":[[0,0]],"pixelType":"Nope"})", false, "unknown pixel type 'Nope'"},
  };
  for (const Case& c : cases) {
    s.arg("ledFixture", static_cast<float>(c.fixture));
    s.arg("ledGeom", c.geom);
    const auto [ok, result] = s.fire("ledFixtureGeom");
    EXPECT_EQ(ok, c.ok) << c.geom;
    EXPECT_EQ(result, c.result) << c.geom;
    if (!c.ok) continue;
    const zorp::led::Fixture& f = reRig(s).fixtures[static_cast<std::size_t>(c.fixture)];
    EXPECT_TRUE(f.hasInlineModel);
    EXPECT_EQ(f.model, "");
    EXPECT_EQ(f.inlineModel.segments.size(), c.segments) << c.geom;
    EXPECT_EQ(f.inlineModel.pixelType, c.type) << "the current model's type is the default";
  }

  // A fixture without a model takes ledPixelType, or WS2812B without it.
  zorp::led::Rig bare;
  zorp::led::Fixture lost;
  lost.id = 1;
  lost.name = "Lost";
  lost.model = "Gone";
  bare.fixtures.push_back(lost);
  led_ent::rigToTree(s.tree, bare);
  s.arg("ledFixture", 0);
  s.arg("ledGeom", R"({"kind":"points","points":[[0,0]]})");
  EXPECT_TRUE(s.fire("ledFixtureGeom").first);
  EXPECT_EQ(reRig(s).fixtures[0].inlineModel.pixelType, "WS2812B");
}

TEST(LedRigEdits, FixtureFieldEdits) {
  LcSetup s;
  s.fire("ledRigNew");
  zorp::led::Rig rig;
  for (int i = 0; i < 3; ++i) rig.fixtures.push_back(ovrak::test::ledStrip(i + 1, 10));
  zorp::led::Fixture named;
  named.id = 9;
  named.name = "Named";
  named.model = "Bar";
  rig.fixtures.push_back(named);
  led_ent::rigToTree(s.tree, rig);
  const char* const list = "ledEdits is not a list of [fixture, leaf, value]";
  const char* const shape = "ledEdits: each edit is [fixture, \"leaf\", value]";
  struct Case {
    const char* edits;
    bool ok;
    std::string result;
  };
  const Case cases[] = {
      {"", false, list},
      {"[]", false, list},
      {"{}", false, list},
      {R"([[0.0, "name", "x"]])", false, shape},
      {R"([[0, "name"]])", false, shape},
      {R"([[5, "name", "x"]])", false, "no fixture 5 (the rig has 4)"},
      {R"([[0, "name", 7]])", false, "ledEdits: 'name' is not an editable fixture field"},
      {R"([[0, "colour", 1]])", false, "ledEdits: 'colour' is not an editable fixture field"},
      {R"([[0, "name", "Renamed"], [1, "spacing", 0.0004]])", false, "a pitch is 0.5 mm to 100 m"},
      {R"([[3, "count", 20]])", false, "fixture 'Named' is not a drawn strip: its count is its model's"},
      {R"([[3, "spacing", 0.01]])", false, "fixture 'Named' is not a drawn strip: its pitch is its model's"},
      {R"([[0, "count", 0.4]])", false, "a count is 1 to 100000"},
      {R"([[0, "count", 100000.4], [1, "count", 1]])", false, "past the rig's 100000 pixels"},
      {R"([[0, "name", "Renamed"], [0, "enabled", false], [2, "footprint", -3]])", true, "edited 2 fixtures (3 fields)"},
      {R"([[1, "spacing", 0.0005], [1, "spacing", 100]])", true, "edited 1 fixture (2 fields)"},
      {R"([[1, "count", 99980.4]])", true, "edited 1 fixture (1 field)"},  // 100000 pixels in all
  };
  for (const Case& c : cases) {
    s.arg("ledEdits", c.edits);
    const auto before = reRig(s);
    const auto [ok, result] = s.fire("ledFixtureEdit");
    EXPECT_EQ(ok, c.ok) << c.edits;
    EXPECT_EQ(result, c.result) << c.edits;
    if (!c.ok) EXPECT_EQ(reRig(s), before) << "a refused list applies nothing: " << c.edits;
  }
  const auto after = reRig(s);
  EXPECT_EQ(after.fixtures[0].name, "Renamed");
  EXPECT_FALSE(after.fixtures[0].enabled);
  EXPECT_EQ(after.fixtures[2].footprint, 0);
  EXPECT_EQ(after.fixtures[1].inlineModel.count, 99980);
}

TEST(LedRigEdits, DuplicateSplitAndJoinCarryRangesAndPlacements) {
  LcSetup s;
  s.fire("ledRigNew");
  zorp::led::Rig rig;
  rig.controllers.push_back(ovrak::test::ledController(1, "generic-artnet", 2));
  rig.fixtures.push_back(ovrak::test::ledStrip(1, 10));
  rig.fixtures.push_back(ovrak::test::ledStrip(2, 10));
  rig.fixtures[1].name = "Strip";
  rig.fixtures[1].flags = {{0, -1, 1}};
  rig.fixtures.push_back(ovrak::test::ledStrip(3, 5));
  rig.chains.resize(1);
  rig.chains[0].controller = 1;
  rig.chains[0].ranges = {{2, 2, -1}, {2, 6, 8}, {3, 0, -1}};
  rig.groups.resize(1);
  rig.groups[0].members = {{2, 0, -1}};
  led_ent::rigToTree(s.tree, rig);
  rePlace(s, 2, 0, 9, 0, 0);  // another fixture first
  rePlace(s, 2, 1, 2, 3.f, 4.f);
  rePlace(s, 5, 0, 2, 7.f, 7.f);
  ovrak::Property& trigger = ovrak::test::lcMappingCommand(s);
  const float fires = trigger.fval;

  lcRunSteps(s, {
      {"duplicate the strip", [](LcSetup& x) { x.arg("ledFixture", 1); }, "ledFixtureDuplicate", true,
       "duplicated as fixture 2 (id 4)"},
  });
  EXPECT_EQ(s.text("led/commands/ledCreated"), "2");
  EXPECT_EQ(s.text("led/commands/ledCreatedId"), "4");
  EXPECT_EQ(reRig(s).fixtures[2].name, "Strip copy");
  EXPECT_FLOAT_EQ(s.tree.findProp(parse("mapping/commands/mappingSlot"))->fval, 2.f) << "the first placement's slot";
  EXPECT_EQ(s.text("mapping/commands/mappingPlacements"), "[[4,3.1,4.1,0.0,1.0,1.0,0]]");
  EXPECT_GT(s.tree.findProp(parse("mapping/commands/mappingFixtureAdd"))->fval, fires);

  lcRunSteps(s, {
      {"split at the end", [](LcSetup& x) { x.arg("ledFixture", 1), x.arg("ledAt", 10); }, "ledFixtureSplit", false,
       "split at a pixel inside 1..9"},
      {"split at 0", [](LcSetup& x) { x.arg("ledAt", 0); }, "ledFixtureSplit", false, "split at a pixel inside 1..9"},
      {"split at 4", [](LcSetup& x) { x.arg("ledAt", 4); }, "ledFixtureSplit", true,
       "split fixture at pixel 4 (the rest is id 5)"},
  });
  auto after = reRig(s);
  ASSERT_EQ(after.fixtures.size(), 5u);
  EXPECT_EQ(after.fixtures[2].name, "Strip b");
  EXPECT_EQ(after.fixtures[1].inlineModel.points.size(), 4u);
  EXPECT_EQ(after.fixtures[2].inlineModel.points.size(), 6u);
  EXPECT_EQ(after.fixtures[1].flags, (std::vector<zorp::led::PixelFlagRange>{{0, 4, 1}}));
  EXPECT_EQ(after.fixtures[2].flags, (std::vector<zorp::led::PixelFlagRange>{{0, 6, 1}}));
  EXPECT_EQ(after.chains[0].ranges, (std::vector<zorp::led::FixtureRange>{{2, 2, 4}, {5, 0, 6}, {5, 2, 4}, {3, 0, -1}}));
  EXPECT_EQ(after.groups[0].members, (std::vector<zorp::led::FixtureRange>{{2, 0, 4}, {5, 0, 6}}));
  EXPECT_EQ(s.text("mapping/commands/mappingPlacements"), "[[5,3.0,4.0,0.0,1.0,1.0,0]]") << "the rest stays put";

  // Join the 5-pixel fixture 3 (unplaced) onto fixture 1 (10 pixels, unplaced): b's own model space.
  lcRunSteps(s, {
      {"join itself", [](LcSetup& x) { x.arg("ledFixture", 0), x.arg("ledOther", 0); }, "ledFixtureJoin", false,
       "a fixture cannot join itself"},
      {"join 3 onto 1", [](LcSetup& x) { x.arg("ledOther", 4); }, "ledFixtureJoin", true,
       "joined id 3 onto id 1 (15 pixels)"},
  });
  after = reRig(s);
  ASSERT_EQ(after.fixtures.size(), 4u);
  EXPECT_EQ(after.fixtures[0].inlineModel.points.size(), 15u);
  EXPECT_EQ(after.chains[0].ranges.back(), (zorp::led::FixtureRange{1, 10, -1}));
}

TEST(LedRigEdits, ConvertAndDetach) {
  LcSetup s;
  s.fire("ledRigNew");
  zorp::led::Rig rig;
  zorp::led::Model bar;
  bar.name = "Bar";
  bar.count = 4;
  bar.path = zorp::led::linePoints({0, 0}, {1, 0});
  bar.pixelType = "WS2811";
  zorp::led::Model panel = bar;
  panel.name = "Panel";
  panel.kind = 1;
  panel.path.clear();
  panel.spacing = 0.1;
  panel.grid.w = panel.grid.h = 2;
  rig.models = {bar, panel};
  for (const char* m : {"Bar", "Panel", "Gone"}) {
    zorp::led::Fixture f;
    f.id = static_cast<std::int32_t>(rig.fixtures.size() + 1);
    f.name = m;
    f.model = m;
    rig.fixtures.push_back(f);
  }
  led_ent::rigToTree(s.tree, rig);
  auto at = [](int i) { return [i](LcSetup& x) { x.arg("ledFixture", static_cast<float>(i)); }; };
  lcRunSteps(s, {
      {"detach a grid", at(1), "ledFixtureDetach", false, "model 'Panel' is not a path: use To points to free its pixels"},
      {"detach a missing model", at(2), "ledFixtureDetach", false, "fixture 'Gone': its model 'Gone' is missing"},
      {"convert a missing model", at(2), "ledFixtureConvertToPoints", false, "fixture 'Gone' has no model to convert"},
      {"convert the grid", at(1), "ledFixtureConvertToPoints", true, "fixture 'Panel' is free-form now"},
      {"detach the bar", at(0), "ledFixtureDetach", true,
       "fixture 'Bar' is free-form now: edit its path, set its pitch or count"},
      {"detach it again", at(0), "ledFixtureDetach", false, "fixture 'Bar' is free-form already"},
  });
  const auto after = reRig(s);
  EXPECT_EQ(after.fixtures[1].inlineModel.kind, 2);
  EXPECT_EQ(after.fixtures[1].inlineModel.points.size(), 4u);
  EXPECT_EQ(after.fixtures[0].inlineModel.kind, 0);
  EXPECT_EQ(after.fixtures[0].inlineModel.name, "");
  EXPECT_EQ(after.fixtures[0].model, "");
}

TEST(LedRigEdits, ControllersAndPatchUpkeep) {
  LcSetup s;
  s.fire("ledRigNew");
  zorp::led::Rig rig;
  rig.fixtures.push_back(ovrak::test::ledStrip(1, 10));
  rig.controllers.push_back(ovrak::test::ledController(3, "generic-artnet", 3));
  rig.controllers[0].ports[0].universe = 3;
  for (int p : {0, 1, 2}) {
    zorp::led::Chain c;
    c.controller = 3;
    c.port = p;
    c.ranges = {{1, p, p + 1}};
    rig.chains.push_back(c);
  }
  led_ent::rigToTree(s.tree, rig);
  ovrak::dmx::ArtnetNodeInfo node{"10.0.0.7", "PixLite16", "Advatek Mk2", {}};
  for (int u = 0; u < 20; ++u) node.universes.push_back(static_cast<std::uint16_t>(u + 1));
  // Set just before each adoption: the commands run before the tick takes the
  // worker's own (empty) node list.
  const std::vector<ovrak::dmx::ArtnetNodeInfo> found = {node, {"10.0.0.8", "WLED-Desk", "", {5}}};
  auto adoptAt = [&found](const char* ip) {
    return [&found, ip](LcSetup& x) {
      x.logic->discovered = found;
      x.arg("ledIp", ip);
    };
  };
  lcRunSteps(s, {
      {"no shift", [](LcSetup& x) { x.arg("ledController", 0), x.arg("ledDelta", 0); }, "ledPatchShift", false,
       "'node 3' is already at the edge of its universe range"},
      {"down to the floor", [](LcSetup& x) { x.arg("ledDelta", -5); }, "ledPatchShift", true,
       "shifted 'node 3' by -3 universes"},
      {"up", [](LcSetup& x) { x.arg("ledDelta", 2); }, "ledPatchShift", true, "shifted 'node 3' by +2 universes"},
      {"swap a port with itself", [](LcSetup& x) { x.arg("ledPort", 1), x.arg("ledPortB", 1); }, "ledPatchSwapPorts",
       false, "two different ports of 'node 3' (0..2)"},
      {"swap past the last", [](LcSetup& x) { x.arg("ledPortB", 3); }, "ledPatchSwapPorts", false,
       "two different ports of 'node 3' (0..2)"},
      {"swap 1 and 3", [](LcSetup& x) { x.arg("ledPort", 0), x.arg("ledPortB", 2); }, "ledPatchSwapPorts", true,
       "swapped ports 1 and 3"},
      {"adopt an address nobody has", adoptAt("10.0.0.9"), "ledControllerAdopt", false,
       "no discovered controller at '10.0.0.9' (discovery runs while led/mode is not Off)"},
      {"adopt a PixLite", adoptAt("10.0.0.7"), "ledControllerAdopt", true,
       "adopted 'PixLite16' at 10.0.0.7 as pixlite"},
      {"adopt a WLED", adoptAt("10.0.0.8"), "ledControllerAdopt", false,
       "unknown controller profile 'wled'"},
      {"add with no arguments", [](LcSetup& x) { x.arg("ledIp", ""); }, "ledControllerAdd", true,
       "added controller 2 'Generic Art-Net node 5' (16 ports)"},
      {"remove a chain past the end", [](LcSetup& x) { x.arg("ledChain", 64); }, "ledChainRemove", false, "no chain 64"},
      {"remove chain 1", [](LcSetup& x) { x.arg("ledChain", 1); }, "ledChainRemove", true, "removed chain 1"},
      {"remove the first controller", [](LcSetup& x) { x.arg("ledController", 0); }, "ledControllerRemove", true,
       "removed controller 'node 3' and its 2 chains"},
      {"remove one without chains", [](LcSetup&) {}, "ledControllerRemove", true,
       "removed controller 'PixLite16' and its 0 chains"},
      {"remove past the end", [](LcSetup& x) { x.arg("ledController", 1); }, "ledControllerRemove", false,
       "no controller 1 (the rig has 1)"},
  });
  EXPECT_EQ(s.text("led/commands/ledCreated"), "2");
  const auto after = reRig(s);
  EXPECT_TRUE(after.chains.empty());
  EXPECT_EQ(after.fixtures.size(), 1u) << "fixtures stay";
}

TEST(LedRigEdits, PixLiteAdoptionKeepsSixteenPortsAndTheirUniverses) {
  LcSetup s;
  s.fire("ledRigNew");
  ovrak::dmx::ArtnetNodeInfo node{"10.0.0.7", "PIXLITE", "", {}};
  for (int u = 0; u < 20; ++u) node.universes.push_back(static_cast<std::uint16_t>(u + 1));
  s.logic->discovered = {node};
  s.arg("ledIp", "10.0.0.7");
  s.arg("ledName", "Left");
  ASSERT_EQ(s.fire("ledControllerAdopt").second, "adopted 'Left' at 10.0.0.7 as pixlite");
  const auto c = reRig(s).controllers.at(0);
  ASSERT_EQ(c.ports.size(), 16u);
  EXPECT_EQ(c.ports[0].universe, 1);
  EXPECT_EQ(c.ports[15].universe, 16);
}

TEST(LedRigEdits, UniverseShiftLimits) {
  struct Case {
    const char* what;
    std::vector<std::int32_t> ports;  // -1: automatic
    std::uint8_t protocol;
    std::int32_t chainStart, shift, applied;
    std::vector<std::int32_t> after;
  };
  const Case cases[] = {
      {"Art-Net top", {32760, 32765}, zorp::led::kProtocolArtnet, -1, 10, 2, {32762, 32767}},
      {"Art-Net floor", {32760, 32765}, zorp::led::kProtocolArtnet, -1, -40000, -32760, {0, 5}},
      {"sACN at 1", {1, -1}, zorp::led::kProtocolSacn, -1, -1, 0, {1, -1}},
      {"all automatic", {-1, -1, -1}, zorp::led::kProtocolArtnet, -1, 4, 4, {4, -1, -1}},
      {"a chain start limits", {0, 1}, zorp::led::kProtocolArtnet, 20, 40000, 32747, {32747, 32748}},
  };
  for (const Case& c : cases) {
    zorp::led::Rig rig;
    rig.controllers.push_back(ovrak::test::ledController(2, "generic-artnet", static_cast<int>(c.ports.size()), c.protocol));
    for (std::size_t i = 0; i < c.ports.size(); ++i) rig.controllers[0].ports[i].universe = c.ports[i];
    zorp::led::Chain chain;
    chain.controller = 2;
    chain.start.universe = c.chainStart;
    rig.chains.push_back(chain);
    EXPECT_EQ(rig.shiftControllerUniverses(zorp::led::Library::builtin(), 2, c.shift), c.applied) << c.what;
    std::vector<std::int32_t> got;
    for (const auto& p : rig.controllers[0].ports) got.push_back(p.universe);
    EXPECT_EQ(got, c.after) << c.what;
    if (c.chainStart >= 0) EXPECT_EQ(rig.chains[0].start.universe, c.chainStart + c.applied) << c.what;
    else EXPECT_EQ(rig.chains[0].start.universe, -1) << c.what;
  }
}

TEST(LedRigEdits, RangeRewritesOfSplitAndJoin) {
  zorp::led::Rig rig;
  rig.chains.resize(1);
  rig.chains[0].ranges = {{7, 0, -1}, {7, 50, 80}, {7, 10, 30}, {8, 0, -1}};
  rig.splitFixtureRanges(7, 100, 40, 9);
  EXPECT_EQ(rig.chains[0].ranges,
            (std::vector<zorp::led::FixtureRange>{{7, 0, 40}, {9, 0, 60}, {9, 10, 40}, {7, 10, 30}, {8, 0, -1}}));
  rig.chains[0].ranges = {{7, 0, -1}, {7, 5, 9}};
  rig.splitFixtureRanges(7, 10, 0, 9);
  EXPECT_EQ(rig.chains[0].ranges, (std::vector<zorp::led::FixtureRange>{{9, 0, 10}, {9, 5, 9}})) << "split at 0";
  rig.chains[0].ranges = {{2, 0, -1}, {1, 10, -1}, {2, 5, 20}, {3, 0, -1}};
  rig.joinFixtureRanges(1, 50, 2);
  EXPECT_EQ(rig.chains[0].ranges,
            (std::vector<zorp::led::FixtureRange>{{1, 50, -1}, {1, 10, 50}, {1, 55, 70}, {3, 0, -1}}));
}

TEST(LedRigEdits, Groups) {
  LcSetup s;
  s.fire("ledRigNew");
  zorp::led::Rig rig;
  for (int i = 0; i < 3; ++i) rig.fixtures.push_back(ovrak::test::ledStrip(i + 1, 40));
  rig.groups.resize(3);
  rig.groups[0].name = "A";
  rig.groups[1].name = "B";
  rig.groups[1].members = {{3, 0, 10}, {3, 20, 30}, {1, 0, 5}};
  rig.groups[2].name = "C";
  led_ent::rigToTree(s.tree, rig);
  s.tree.setText(parse("led/look/0/group"), "C");
  auto names = [&s] {
    std::string out;
    for (const auto& g : reRig(s).groups) out += g.name;
    return out;
  };
  lcRunSteps(s, {
      {"members of a missing group", [](LcSetup& x) { x.arg("ledGroup", 3); }, "ledGroupMembers", false, "no group 3"},
      {"members naming a missing fixture", [](LcSetup& x) { x.arg("ledGroup", 0), x.arg("ledRanges", "[[1], [7]]"); },
       "ledGroupMembers", false, "no fixture with id 7"},
      {"members", [](LcSetup& x) { x.arg("ledRanges", "[[1], [2, 0, 5]]"); }, "ledGroupMembers", true,
       "group 'A': 2 ranges"},
      {"regroup nothing", [](LcSetup& x) { x.arg("ledRanges", ""), x.arg("ledFromGroup", 1); }, "ledGroupAssign", false,
       "name the fixtures to regroup in ledRanges"},
      {"regroup from a missing group", [](LcSetup& x) { x.arg("ledRanges", "[[3]]"), x.arg("ledFromGroup", 3); },
       "ledGroupAssign", false, "no group 3"},
      {"regroup fixture 3 whole from B", [](LcSetup& x) { x.arg("ledFromGroup", 1); }, "ledGroupAssign", true,
       "group 'A': 3 ranges"},
      {"regroup again: no duplicate", [](LcSetup&) {}, "ledGroupAssign", true, "group 'A': 3 ranges"},
      {"empty members", [](LcSetup& x) { x.arg("ledGroup", 1), x.arg("ledRanges", ""); }, "ledGroupMembers", true,
       "group 'B': 0 ranges"},
      {"move 0 to 2", [](LcSetup& x) { x.arg("ledGroup", 0), x.arg("ledTo", 2); }, "ledGroupMove", true,
       "moved group 0 to 2"},
      {"move to a missing slot", [](LcSetup& x) { x.arg("ledTo", 3); }, "ledGroupMove", false, "no slot 3 to move to"},
      {"remove C", [](LcSetup& x) { x.arg("ledGroup", 1); }, "ledGroupRemove", true,
       "removed group 'C' (its look stays the show's)"},
      {"remove a missing group", [](LcSetup& x) { x.arg("ledGroup", 2); }, "ledGroupRemove", false, "no group 2"},
  });
  EXPECT_EQ(names(), "BA");
  EXPECT_EQ(reRig(s).groups[1].members,
            (std::vector<zorp::led::FixtureRange>{{1, 0, -1}, {2, 0, 5}, {3, 0, -1}}));
  EXPECT_EQ(s.text("led/look/0/group"), "C");
}

TEST(LedRigEdits, OverlapForbidRefusesOnlyChangedFixtures) {
  LcSetup s;
  s.fire("ledRigNew");
  zorp::led::Rig rig;
  // Two 10-pixel 1 m strips: a pitch of 0.1 m, so a radius of 0.05.
  rig.fixtures.push_back(ovrak::test::ledStrip(1, 10));
  rig.fixtures.push_back(ovrak::test::ledStrip(2, 10));
  rig.fixtures.push_back(ovrak::test::ledStrip(3, 10));
  led_ent::rigToTree(s.tree, rig);
  rePlace(s, 0, 0, 1, 0, 0);
  rePlace(s, 0, 1, 2, 0, 0.5f);
  rePlace(s, 0, 2, 3, 0, 0);  // already on top of fixture 1
  reSet(s, "led/overlapForbid", 1);
  ovrak::Property& trigger = ovrak::test::lcMappingCommand(s);
  const float fires = trigger.fval;
  lcRunSteps(s, {
      {"a rename passes beside an old overlap", [](LcSetup& x) { x.arg("ledEdits", R"([[0, "name", "One"]])"); },
       "ledFixtureEdit", true, "edited 1 fixture (1 field)"},
      {"a new strip on top of fixture 2", [](LcSetup& x) {
         x.arg("ledCount", 10), x.arg("ledSpacing", 0.1f), x.arg("mappingSlot", 0), x.arg("mappingX", 0.02f),
             x.arg("mappingY", 0.52f);
       }, "ledFixtureAdd", false,
       "fixture 'strip 4' would overlap 'strip 2' (led/overlapForbid is on \xE2\x80\x94 move it clear or turn the forbid off)"},
      {"a new strip one pitch below passes", [](LcSetup& x) {
         x.arg("mappingSlot", 0), x.arg("mappingX", 0.f), x.arg("mappingY", 0.6f);
       }, "ledFixtureAdd", true, "4"},
      {"a footprint grows fixture 2 onto it",
       [](LcSetup& x) {
         rePlace(x, 0, 3, 4, 0, 0.6f);  // where the mapping logic puts it
         x.arg("ledEdits", R"([[1, "footprint", 0.08]])");
       },
       "ledFixtureEdit", false,
       "fixture 'strip 2' would overlap 'strip 4' (led/overlapForbid is on \xE2\x80\x94 move it clear or turn the forbid off)"},
  });
  EXPECT_EQ(s.text("mapping/commands/mappingPlacements"), "[[4,0.0,0.6000000238418579,0.0,1.0,1.0,0]]");
  EXPECT_EQ(trigger.fval, fires + 1) << "the refused add queued nothing";
  reSet(s, "led/overlapForbid", 0.4f);
  s.arg("ledEdits", R"([[1, "footprint", 0.08]])");
  EXPECT_TRUE(s.fire("ledFixtureEdit").first) << "below 0.5 the forbid is off";
}

TEST(LedRigEdits, OverlapDistances) {
  // Single-pixel fixtures with a 1 m pitch: radius 0.5 each unless a footprint or scale says otherwise.
  struct Case {
    const char* what;
    double dx, dy, sx, footprint;
    bool overlaps;
  };
  const Case cases[] = {
      {"0.4 pitch apart", 0.4, 0, 1, 0, true},
      {"exactly one pitch apart", 1.0, 0, 1, 0, false},
      {"0.9 in x, 2 in y", 0.9, 2, 1, 0, false},
      {"sx -2 doubles the radius", 1.4, 0, -2, 0, true},
      {"a footprint wins over the scale", 1.4, 0, -2, 0.2, false},
  };
  for (const Case& c : cases) {
    zorp::led::Rig before, after;
    zorp::led::Fixture f;
    f.hasInlineModel = true;
    f.inlineModel.kind = 2;
    f.inlineModel.spacing = 1;
    f.inlineModel.points = {{0, 0, 0, false}};
    f.inlineModel.pixelType = "WS2811";
    f.id = 1, f.name = "still";
    after.fixtures.push_back(f);
    before = after;
    f.id = 2, f.name = "moved", f.footprint = c.footprint;
    after.fixtures.push_back(f);
    led_ent::PlacementMap placed{{1, {}}, {2, {c.dx, c.dy, 0, c.sx, 1, false}}};
    const auto verdict = led_ent::checkFixtureOverlap(before, {{1, {}}}, after, placed, zorp::led::Library::builtin());
    EXPECT_EQ(verdict.overlaps, c.overlaps) << c.what;
    led_ent::PlacementMap unplaced{{1, {}}};
    EXPECT_FALSE(led_ent::checkFixtureOverlap(before, unplaced, after, unplaced, zorp::led::Library::builtin()).overlaps)
        << "an unplaced new fixture passes";
  }
}

TEST(LedRigEdits, PlacementReaders) {
  LcSetup s;
  reSet(s, "mapping/0/fixtures/count", 300);
  reSet(s, "mapping/0/fixtures/255/fixture", 4);
  reSet(s, "mapping/0/fixtures/256/fixture", 5);
  rePlace(s, 5, 0, 6, 1, 1);
  rePlace(s, 2, 3, 6, 2, 2);
  const auto k4 = led_ent::findPlacement(s.tree, 4);
  EXPECT_EQ(k4.slot, 0);
  EXPECT_EQ(k4.row, 255);
  EXPECT_EQ(led_ent::findPlacement(s.tree, 5).slot, -1) << "row 256 is past the list";
  EXPECT_EQ(led_ent::findPlacement(s.tree, 6).slot, 2) << "the lower slot first";
  reSet(s, "mapping/1/fixtures/count", -3);
  EXPECT_EQ(led_ent::placementCount(s.tree, 1), 0);
  for (float v : {0.f, -2.f}) {
    reSet(s, "mapping/1/pxPerMetre", v);
    EXPECT_EQ(led_ent::pxPerMetre(s.tree, 1), 100.f);
  }
  // A parent slice that is not there leaves the local transform.
  reSet(s, "mapping/2/fixtures/3/parent", 77);
  const auto t = led_ent::placementTransform(s.tree, 2, 3);
  EXPECT_EQ(t.x, 2);
  EXPECT_EQ(t.y, 2);
}

TEST(LedRigEdits, GroupAddTakesALookSlot) {
  LcSetup s;
  s.fire("ledRigNew");
  zorp::led::Rig rig;
  rig.fixtures.push_back(ovrak::test::ledStrip(1, 10));
  rig.groups.resize(2);
  rig.groups[0].id = 4;
  rig.groups[0].name = "Wash";
  rig.groups[1].id = 1;
  rig.groups[1].name = "Group 6";
  led_ent::rigToTree(s.tree, rig);
  for (int i = 0; i < 3; ++i) s.tree.setText(parse("led/look/" + std::to_string(i) + "/group"), "taken " + std::to_string(i));
  lcRunSteps(s, {
      {"a missing fixture", [](LcSetup& x) { x.arg("ledRanges", "[[2]]"); }, "ledGroupAdd", false, "no fixture with id 2"},
      {"no name: the next id", [](LcSetup& x) { x.arg("ledRanges", "[[1, 0, 5]]"); }, "ledGroupAdd", true,
       "added group 2 'Group 5'"},
      {"a taken name gets a number", [](LcSetup& x) { x.arg("ledName", "Group 6"), x.arg("ledRanges", ""); },
       "ledGroupAdd", true, "added group 3 'Group 6 2'"},
  });
  EXPECT_EQ(s.text("led/look/3/group"), "Group 5");
  EXPECT_EQ(s.text("led/look/4/group"), "Group 6 2");
  EXPECT_EQ(s.text("led/commands/ledCreated"), "3");
  const auto after = reRig(s);
  EXPECT_EQ(after.groups[2].members, (std::vector<zorp::led::FixtureRange>{{1, 0, 5}}));
  EXPECT_TRUE(after.groups[3].members.empty());

  for (int i = 0; i < 32; ++i) s.tree.setText(parse("led/look/" + std::to_string(i) + "/group"), "full " + std::to_string(i));
  s.arg("ledName", "Late");
  EXPECT_TRUE(s.fire("ledGroupAdd").first) << "no free slot does not refuse the group";
  for (int i = 0; i < 32; ++i) EXPECT_NE(s.text("led/look/" + std::to_string(i) + "/group"), "Late");
}

TEST(LedRigEdits, FixtureArrayChainsAndPlacesTheCopies) {
  LcSetup s;
  s.fire("ledRigNew");
  zorp::led::Rig rig;
  rig.controllers.push_back(ovrak::test::ledController(1, "generic-artnet", 1));
  rig.fixtures.push_back(ovrak::test::ledStrip(1, 10));
  rig.fixtures.push_back(ovrak::test::ledStrip(5, 10));
  rig.fixtures[0].name = "Bar";
  rig.patchFixture(1, 1, 0);
  led_ent::rigToTree(s.tree, rig);
  rePlace(s, 1, 0, 1, 2.f, 3.f);
  ovrak::test::lcMappingCommand(s);
  lcRunSteps(s, {
      {"no copies", [](LcSetup& x) { x.arg("ledCount", 0); }, "ledFixtureArray", false,
       "an array needs ledCount \xE2\x89\xA5 1 copies"},
      {"past the fixture limit", [](LcSetup& x) { x.arg("ledCount", 255); }, "ledFixtureArray", false,
       "the rig would pass 256 fixtures"},
      {"three copies", [](LcSetup& x) { x.arg("ledCount", 3), x.arg("ledDx", 0.5f); }, "ledFixtureArray", true,
       "arrayed 'Bar' \xC3\x97" "4, chained in order"},
  });
  EXPECT_EQ(s.fixtureNames(), (std::vector<std::string>{"Bar", "Bar 2", "Bar 3", "Bar 4", "strip 5"}));
  const auto after = reRig(s);
  EXPECT_EQ(after.fixtures[1].id, 6) << "ids follow the largest";
  EXPECT_EQ(after.chains[0].ranges,
            (std::vector<zorp::led::FixtureRange>{{1, 0, -1}, {6, 0, -1}, {7, 0, -1}, {8, 0, -1}}));
  EXPECT_EQ(s.text("led/commands/ledCreated"), "1");
  EXPECT_EQ(s.text("mapping/commands/mappingPlacements"),
            "[[6,2.5,3.0,0.0,1.0,1.0,0],[7,3.0,3.0,0.0,1.0,1.0,0],[8,3.5,3.0,0.0,1.0,1.0,0]]");
  EXPECT_FLOAT_EQ(s.tree.findProp(parse("mapping/commands/mappingSlot"))->fval, 1.f);
}

TEST(LedRigEdits, PlacementsReport) {
  LcSetup s;
  s.fire("ledRigNew");
  zorp::led::Rig rig;
  for (int i = 0; i < 4; ++i) rig.fixtures.push_back(ovrak::test::ledStrip(i + 1, 10));
  led_ent::rigToTree(s.tree, rig);
  // Placement rows as the mapping schema declares them.
  auto row = [&s](int slot, int r, std::int32_t id) {
    rePlace(s, slot, r, id, 0, 0);
    const std::string at = "mapping/" + std::to_string(slot) + "/fixtures/" + std::to_string(r) + "/";
    s.tree.ensureProp(parse(at + "status"), ovrak::PropType::Option);
    s.tree.ensureProp(parse(at + "name"), ovrak::PropType::Text);
  };
  row(2, 5, 1);
  row(0, 9, 1);
  row(0, 2, 2);
  row(0, 1, 2);
  row(1, 0, 77);
  row(1, 1, 77);
  for (int r : {0, 3, 4, 6, 7, 8}) row(0, r, 0);
  for (int r : {0, 1, 2, 3, 4}) row(2, r, 0);
  reSet(s, "mapping/0/slices/count", 1);
  reSet(s, "mapping/0/slices/0/id", 12);
  s.tree.ensureProp(parse("mapping/0/slices/0/name"), ovrak::PropType::Text).sval = "Roof";
  reSet(s, "mapping/0/fixtures/1/parent", 12);
  reSet(s, "mapping/0/fixtures/9/parent", 99);
  s.logic->tick(s.ctx);

  auto status = [&s](int slot, int r) {
    return s.tree.findProp(parse("mapping/" + std::to_string(slot) + "/fixtures/" + std::to_string(r) + "/status"))->fval;
  };
  EXPECT_EQ(status(0, 9), 3) << "the lower slot drives";
  EXPECT_EQ(status(2, 5), 2);
  EXPECT_EQ(status(0, 1), 3) << "the lower row drives";
  EXPECT_EQ(status(0, 2), 2);
  EXPECT_EQ(status(1, 0), 1);
  EXPECT_EQ(s.text("mapping/1/fixtures/0/name"), "");
  EXPECT_EQ(s.text("mapping/2/fixtures/5/name"), "strip 1");
  EXPECT_EQ(s.tree.findProp(parse("led/fixtures/0/placed"))->fval, 2);
  EXPECT_EQ(s.text("led/fixtures/0/placedIn"), "Mapping 1") << "a parent slice that is not there";
  EXPECT_EQ(s.text("led/fixtures/1/placedIn"), "Mapping 1 \xE2\x80\xBA Roof");
  EXPECT_EQ(s.text("led/fixtures/2/placedIn"), "");
  EXPECT_EQ(s.tree.findProp(parse("led/conflicts/missing"))->fval, 14) << "two rows naming 77, 12 naming 0";
  EXPECT_EQ(s.tree.findProp(parse("led/conflicts/duplicated"))->fval, 2);
  EXPECT_EQ(s.tree.findProp(parse("led/conflicts/unplaced"))->fval, 2);

  // Its own writes start no second pass and no bake; a renamed slice does.
  const auto plan = s.logic->currentPlan();
  const std::uint64_t v = s.tree.version;
  s.logic->tick(s.ctx);
  EXPECT_EQ(s.tree.version, v);
  EXPECT_EQ(s.logic->currentPlan(), plan);
  s.tree.setText(parse("mapping/0/slices/0/name"), "Eave");
  s.logic->tick(s.ctx);
  EXPECT_EQ(s.text("led/fixtures/1/placedIn"), "Mapping 1 \xE2\x80\xBA Eave");
}

TEST(LedRigEdits, DiscoveredNodesReport) {
  LcSetup s;
  s.logic->discovered = {{"10.0.0.7", "PixLite", "Advatek \xC3\xA9", {1, 2}}, {"10.0.0.8", "x", "", {}}};
  s.logic->reportNodes(s.tree);
  EXPECT_EQ(s.tree.findProp(parse("led/discovered/count"))->fval, 2);
  EXPECT_EQ(s.text("led/discovered/nodes"),
            R"([{"ip":"10.0.0.7","longName":"Advatek )" "\xC3\xA9" R"(","ports":[1,2],"shortName":"PixLite"},)"
            R"({"ip":"10.0.0.8","longName":"","ports":[],"shortName":"x"}])");
  s.logic->discovered.clear();
  s.logic->reportNodes(s.tree);
  EXPECT_EQ(s.tree.findProp(parse("led/discovered/count"))->fval, 0);
  EXPECT_EQ(s.text("led/discovered/nodes"), "[]");
}

TEST(LedRigEdits, AMappingSlotServesOneFireOnly) {
  LcSetup s;
  s.fire("ledRigNew");
  ovrak::Property& trigger = ovrak::test::lcMappingCommand(s);
  s.arg("mappingSlot", 3);
  s.arg("mappingX", 1.5f);
  ASSERT_TRUE(s.fire("ledFixtureAdd").first);
  EXPECT_EQ(s.text("mapping/commands/mappingPlacements"), "[[1,1.5,0.0,0.0,1.0,1.0,0]]");
  EXPECT_FLOAT_EQ(s.tree.findProp(parse("mapping/commands/mappingSlot"))->fval, 3.f);
  EXPECT_FLOAT_EQ(s.tree.findProp(parse("led/commands/mappingSlot"))->fval, -1.f) << "reset by the run";
  const float fires = trigger.fval;
  ASSERT_TRUE(s.fire("ledFixtureAdd").first);
  EXPECT_EQ(trigger.fval, fires) << "the second add is unplaced";
  EXPECT_EQ(reRig(s).fixtures.size(), 2u);
}

}  // namespace
