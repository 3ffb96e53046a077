#include <gtest/gtest.h>

#include <functional>

#include <nlohmann/json.hpp>

#include "LedRigFixtures.h"
#include "ovrak/StateTree.h"
#include "ovrak/led/PatchView.h"

namespace {

using Json = nlohmann::json;

const zorp::led::Library& pvLibrary() {
  static const zorp::led::Library l = zorp::led::Library::builtin();
  return l;
}

// Strips of RGB pixels on controller 1, port 0, universe 0, patched in order.
zorp::led::Rig pvRig(std::vector<int> counts) {
  zorp::led::Rig rig;
  rig.controllers = {ovrak::test::ledController(1, "generic-artnet", 1)};
  rig.controllers[0].ports[0].universe = 0;
  for (std::size_t i = 0; i < counts.size(); ++i) {
    rig.fixtures.push_back(ovrak::test::ledStrip(static_cast<std::int32_t>(i + 1), counts[i]));
    rig.patchFixture(static_cast<std::int32_t>(i + 1), 1, 0);
  }
  return rig;
}

TEST(LedPatchView, CellsOfAUniverse) {
  struct Case {
    const char* what;
    std::vector<int> counts;
    std::function<void(zorp::led::Rig&)> edit;
    Json cells;
  };
  const Case cases[] = {
      {"one fixture fills it", {170}, [](zorp::led::Rig&) {}, Json::array({{0, 510, 0, 0, 169}})},
      {"a port header first", {2}, [](zorp::led::Rig& r) { r.controllers[0].ports[0].header = {1, 2, 3}; },
       Json::array({{0, 3, -3, 0, 0}, {3, 9, 0, 0, 1}})},
      {"reversed: two pixels a cell", {4}, [](zorp::led::Rig& r) { r.chains[0].reverse = true; },
       Json::array({{0, 6, 0, 2, 3}, {6, 12, 0, 0, 1}})},
      {"two fixtures back to back", {2, 3}, [](zorp::led::Rig&) {}, Json::array({{0, 6, 0, 0, 1}, {6, 15, 1, 0, 2}})},
      {"a gap in the local index", {6},
       [](zorp::led::Rig& r) { r.chains[0].ranges = {{1, 0, 2}, {1, 4, -1}}; },
       Json::array({{0, 6, 0, 0, 1}, {6, 12, 0, 4, 5}})},
  };
  for (const Case& c : cases) {
    zorp::led::Rig rig = pvRig(c.counts);
    c.edit(rig);
    const led_ent::Patch patch = led_ent::validateRig(rig, pvLibrary());
    ASSERT_EQ(patch.universes.size(), 1u) << c.what;
    EXPECT_EQ(led_ent::universeCells(patch.universes.begin()->second, patch), c.cells) << c.what;
  }
}

TEST(LedPatchView, TextsInTheTree) {
  ovrak::StateTree tree;
  led_ent::Baked baked;
  baked.rig = pvRig({170, 10});
  baked.rig.controllers[0].ports[0].universe = 5;
  zorp::led::Chain lost;
  lost.controller = 42;
  lost.ranges = {{2, 0, -1}};
  baked.rig.chains.push_back(lost);
  baked.library = pvLibrary();
  baked.patch = led_ent::validateRig(baked.rig, baked.library);
  led_ent::publishPatchView(tree, baked);
  auto text = [&](const char* path) { return Json::parse(tree.findProp(ovrak::paths::parse(path))->sval); };
  const Json runs = text("led/patch/runs");
  ASSERT_GE(runs.size(), 2u);
  EXPECT_EQ(runs[0]["fixture"], 0);
  EXPECT_EQ(runs[0]["pixels"], 170);
  EXPECT_EQ(runs[0]["wu0"], 5);
  EXPECT_EQ(runs[0]["c0"], 1);
  EXPECT_EQ(runs[0]["c1"], 508);
  const Json map = text("led/patch/map");
  ASSERT_EQ(map.size(), 2u) << "the second fixture spills into the next universe";
  EXPECT_EQ(map[0]["universe"], 5);
  EXPECT_EQ(map[0]["highest"], 509);
  const Json issues = text("led/patch/issueList");
  bool unknownController = false;
  for (const Json& i : issues)
    if (i["kind"] == "unknown-controller") unknownController = i["controller"] == -1;
  EXPECT_TRUE(unknownController) << issues.dump();
}

}  // namespace
