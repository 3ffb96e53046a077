#include <gtest/gtest.h>

#include <cstring>
#include <functional>

#include "LedRigFixtures.h"
#include "ovrak/Keys.h"
#include "ovrak/StateTree.h"
#include "ovrak/led/Geometry.h"
#include "ovrak/led/LedLogic.h"
#include "ovrak/led/OutputPlan.h"
#include "ovrak/led/RigTree.h"
#include "ovrak/mapping/MappingSchema.h"
#include "ovrak/mapping/PlacementGeometry.h"

namespace {

using ovrak::paths::parse;

void btSet(ovrak::StateTree& t, const std::string& path, float v) {
  t.ensureProp(parse(path), ovrak::PropType::Float);
  t.setFloat(parse(path), v);
}

// Fixture `id` in row `row` of a slot, with its other values given as (key, value) pairs.
void btPlace(ovrak::StateTree& t, int slot, int row, std::int32_t id,
             std::initializer_list<std::pair<const char*, float>> values) {
  const std::string list = "mapping/" + std::to_string(slot) + "/fixtures/";
  const ovrak::Property* count = t.findProp(parse(list + "count"));
  if (!count || count->fval < static_cast<float>(row + 1)) btSet(t, list + "count", static_cast<float>(row + 1));
  btSet(t, list + std::to_string(row) + "/fixture", static_cast<float>(id));
  for (const auto& [key, v] : values) btSet(t, list + std::to_string(row) + "/" + key, v);
}

led_ent::Baked btBaked(const std::vector<std::pair<std::int32_t, std::int32_t>>& strips) {
  led_ent::Baked b;
  b.version = 9;
  for (const auto& [id, count] : strips) b.rig.fixtures.push_back(ovrak::test::ledStrip(id, count));
  b.patch = led_ent::validateRig(b.rig, b.library);
  return b;
}

struct BtTree {
  ovrak::StateTree tree;
  BtTree() {
    ovrak::mapping::declareSchema(tree);
    ovrak::schema::declareLed(tree);
  }
};

// The canvas point of a strip's pixel i as the placement puts it.
ovrak::mapping::PlacementPoint btStandalone(const ovrak::mapping::Placement& p, std::int32_t count, int i) {
  const zorp::led::ModelPixels px = zorp::led::modelPixels(ovrak::test::ledStrip(0, count).inlineModel);
  return ovrak::mapping::standalonePlacementToCanvas(p, 100, {px.positions[i].x, px.positions[i].y});
}

TEST(LedBusTaps, OnePerPixelGroupedIntoSliceAndFreeBuses) {
  BtTree s;
  ovrak::StateTree& t = s.tree;
  // Fixture 1: slot 0 row 1 wins over slot 1; fixture 2: row 0 wins over row 2.
  btPlace(t, 1, 0, 1, {{"x", 9}});
  btPlace(t, 0, 0, 2, {{"x", 1}, {"y", 2}, {"sample", 7}, {"inMasks/count", 3}, {"deck", 4}, {"opacity", 3}});
  btPlace(t, 0, 1, 1, {{"x", 3}, {"y", 1}, {"sample", -1}});
  btPlace(t, 0, 2, 2, {{"x", 5}});
  // Fixtures 3 and 5 in slice id 7, fixture 6 under a slice that is gone; fixture 4 unplaced.
  btSet(t, "mapping/0/slices/count", 1);
  btSet(t, "mapping/0/slices/0/id", 7);
  btSet(t, "mapping/0/slices/0/in/cx", 500);
  btSet(t, "mapping/0/slices/0/in/cy", 300);
  btSet(t, "mapping/0/slices/0/in/w", 200);
  btSet(t, "mapping/0/slices/0/in/h", 100);
  btSet(t, "mapping/0/slices/0/deck", 3);
  btSet(t, "mapping/0/slices/0/inMasks/count", 9);
  btPlace(t, 0, 3, 3, {{"parent", 7}, {"x", 0.5f}, {"y", 0.5f}, {"sx", 0.5f}});
  btPlace(t, 0, 4, 5, {{"parent", 7}, {"x", 0.1f}, {"y", 0.2f}});
  btPlace(t, 0, 5, 6, {{"parent", 99}, {"x", 4}, {"y", 6}});

  const led_ent::Baked baked = btBaked({{1, 4}, {2, 4}, {3, 2}, {4, 3}, {5, 2}, {6, 2}});
  const led_ent::BusTapsBuild built = led_ent::buildBusTaps(t, baked);
  const ovrak::LedTapList& list = *built.taps;
  EXPECT_EQ(list.identity, 9u);
  ASSERT_EQ(list.taps.size(), 17u);
  ASSERT_EQ(list.groups.size(), 3u);  // fixture 1, fixture 2, the slice

  const ovrak::LedTapGroup& free1 = list.groups[0];
  EXPECT_EQ(free1.key, ~1);
  EXPECT_EQ(free1.slot, 0);
  EXPECT_EQ(free1.fit, 0);
  EXPECT_EQ(free1.maskCount, 0);
  EXPECT_EQ(free1.rectH, 1.f) << "taps on one line";
  EXPECT_FLOAT_EQ(free1.rectCy, 100.f);
  EXPECT_FLOAT_EQ(free1.rectW, list.taps[3].x - list.taps[0].x);
  const ovrak::LedTapGroup& free2 = list.groups[1];
  EXPECT_EQ(free2.key, ~0);
  EXPECT_EQ(free2.deck, 4);
  EXPECT_EQ(free2.opacity, 1.f);
  EXPECT_EQ(free2.maskCount, 2);
  const ovrak::LedTapGroup& slice = list.groups[2];
  EXPECT_EQ(slice.key, 0);
  EXPECT_EQ(slice.deck, 3);
  EXPECT_EQ(slice.fit, 2);
  EXPECT_EQ(slice.maskCount, 6);
  EXPECT_EQ(slice.rectW, 200.f);
  EXPECT_EQ(slice.canvasWidth, 1920.f);

  for (int i = 0; i < 4; ++i) {
    const auto want1 = btStandalone({3, 1}, 4, i);
    EXPECT_FLOAT_EQ(list.taps[i].x, static_cast<float>(want1.x)) << i;
    EXPECT_FLOAT_EQ(list.taps[i].y, static_cast<float>(want1.y)) << i;
    EXPECT_EQ(list.taps[i].mode, 0u);
    EXPECT_EQ(list.taps[i].group, 0u);
    EXPECT_FLOAT_EQ(list.taps[i].fx, 12.5f) << "half the 0.25 m pitch at 100 px per metre";
    EXPECT_FLOAT_EQ(list.taps[4 + i].x, static_cast<float>(btStandalone({1, 2}, 4, i).x)) << i;
    EXPECT_EQ(list.taps[4 + i].mode, 3u);
    EXPECT_EQ(list.taps[4 + i].group, 1u);
  }
  for (int i : {8, 9, 13, 14}) EXPECT_EQ(list.taps[i].group, 2u) << i;
  const zorp::led::ModelPixels two = zorp::led::modelPixels(ovrak::test::ledStrip(0, 2).inlineModel);
  const auto inSlice = ovrak::mapping::childPlacementToCanvas({0.5, 0.5, 0, 0.5, 1, false}, {500, 300, 200, 100, 0},
                                                              {two.positions[1].x, two.positions[1].y});
  EXPECT_FLOAT_EQ(list.taps[9].x, static_cast<float>(inSlice.x));
  EXPECT_FLOAT_EQ(list.taps[9].y, static_cast<float>(inSlice.y));
  EXPECT_FLOAT_EQ(list.taps[9].fx, static_cast<float>(two.pitch / 2 * 0.5 * 200));
  for (int i : {10, 11, 12, 15, 16}) {
    EXPECT_EQ(list.taps[i].group, led_ent::kNoBus) << i;
    EXPECT_EQ(list.taps[i].mode, 2u) << i;
  }

  EXPECT_EQ(built.transforms.count(4), 0u);
  ASSERT_EQ(built.transforms.count(6), 1u);
  EXPECT_EQ(built.transforms.at(6).x, 4) << "a lost parent leaves the raw placement";
  EXPECT_EQ(built.transforms.at(1).x, 3);
  EXPECT_EQ(built.transforms.at(3), led_ent::placementTransform(t, 0, 3));
}

TEST(LedBusTaps, DisabledOrUnplacedGiveDefaultTaps) {
  BtTree s;
  btPlace(s.tree, 0, 0, 1, {{"enabled", 0}});
  btSet(s.tree, "mapping/0/slices/count", 1);
  btSet(s.tree, "mapping/0/slices/0/id", 3);
  btSet(s.tree, "mapping/0/slices/0/enabled", 0);
  btPlace(s.tree, 0, 1, 2, {{"parent", 3}});
  for (const auto& strips : {std::vector<std::pair<std::int32_t, std::int32_t>>{},
                             std::vector<std::pair<std::int32_t, std::int32_t>>{{1, 3}, {2, 2}, {8, 1}}}) {
    const led_ent::BusTapsBuild built = led_ent::buildBusTaps(s.tree, btBaked(strips));
    EXPECT_TRUE(built.taps->groups.empty());
    for (const ovrak::LedTap& tap : built.taps->taps) EXPECT_EQ(tap.group, led_ent::kNoBus);
    EXPECT_EQ(built.taps->taps.size(), strips.empty() ? 0u : 6u);
  }
}

// A builder kept warm (its models, solved placements and a released list) gives
// byte for byte what a fresh build gives, whatever changed in between.
TEST(LedBusTaps, WarmBuilderMatchesAFreshBuild) {
  BtTree s;
  ovrak::StateTree& t = s.tree;
  btSet(t, "mapping/0/slices/count", 1);
  btSet(t, "mapping/0/slices/0/id", 4);
  btSet(t, "mapping/0/slices/0/in/w", 300);
  btSet(t, "mapping/0/slices/0/in/h", 200);
  btPlace(t, 0, 0, 1, {{"x", 2}, {"rot", 30}});
  btPlace(t, 0, 1, 2, {{"parent", 4}, {"x", 0.2f}, {"uv/w", 0.5f}});
  btPlace(t, 1, 0, 3, {{"y", 1}, {"sx", 2}});

  led_ent::BusTapsBuilder builder;
  struct Step {
    const char* what;
    std::function<void()> edit;
    std::vector<std::pair<std::int32_t, std::int32_t>> strips;
  };
  const Step steps[] = {
      {"first", [] {}, {{1, 30}, {2, 20}, {3, 10}}},
      {"again", [] {}, {{1, 30}, {2, 20}, {3, 10}}},
      {"placement moved", [&] { btSet(t, "mapping/0/fixtures/0/x", 5); }, {{1, 30}, {2, 20}, {3, 10}}},
      {"slice resized", [&] { btSet(t, "mapping/0/slices/0/in/w", 100); }, {{1, 30}, {2, 20}, {3, 10}}},
      {"models reshaped, fewer pixels", [] {}, {{1, 7}, {2, 20}, {3, 3}}},
      {"fixture unplaced", [&] { btSet(t, "mapping/0/fixtures/0/fixture", 9); }, {{1, 7}, {2, 20}, {3, 3}}},
      {"more pixels", [] {}, {{1, 40}, {2, 40}, {3, 40}, {4, 5}}},
  };
  const ovrak::LedTapList* released = nullptr;
  for (const Step& step : steps) {
    step.edit();
    const led_ent::Baked baked = btBaked(step.strips);
    const led_ent::BusTapsBuild fresh = led_ent::buildBusTaps(t, baked);
    const led_ent::BusTapsBuild warm = builder.build(t, baked);
    if (released) EXPECT_EQ(warm.taps.get(), released) << step.what << ": the released list comes back";
    const ovrak::LedTapList& a = *warm.taps;
    const ovrak::LedTapList& b = *fresh.taps;
    ASSERT_EQ(a.taps.size(), b.taps.size()) << step.what;
    ASSERT_EQ(a.groups.size(), b.groups.size()) << step.what;
    EXPECT_EQ(std::memcmp(a.taps.data(), b.taps.data(), a.taps.size() * sizeof(ovrak::LedTap)), 0) << step.what;
    EXPECT_EQ(std::memcmp(a.groups.data(), b.groups.data(), a.groups.size() * sizeof(ovrak::LedTapGroup)), 0)
        << step.what;
    EXPECT_EQ(warm.transforms, fresh.transforms) << step.what;
    released = warm.taps.get();
  }
}

// The logic rebuilds the taps only when the plan or the placements moved; they reach the
// hub with no output worker running.
TEST(LedBusTaps, RebuiltOnlyWhenTheirInputsMove) {
  BtTree s;
  zorp::led::Rig rig;
  rig.fixtures.push_back(ovrak::test::ledStrip(1, 4));
  led_ent::rigToTree(s.tree, rig);
  btPlace(s.tree, 2, 0, 1, {{"x", 1}});
  ovrak::LedHub hub;
  led_ent::LedOptions options;
  options.hub = &hub;
  ovrak::LedLogic logic(options);
  ovrak::LogicCtx ctx;
  ctx.tree = &s.tree;
  logic.publishTaps(ctx);
  EXPECT_FALSE(hub.taps.take()) << "no plan yet";
  logic.publishBaked(s.tree, true);
  logic.publishTaps(ctx);
  auto first = hub.taps.take();
  ASSERT_TRUE(first && *first);
  EXPECT_EQ((*first)->identity, 1u);
  EXPECT_EQ((*first)->groups.at(0).slot, 2);

  struct Step {
    const char* what;
    std::function<void()> edit;
    bool rebuilt;
  };
  const Step steps[] = {
      {"nothing", [] {}, false},
      {"pixels per metre by 0.0004", [&] { btSet(s.tree, "mapping/2/pxPerMetre", 100.0004f); }, false},
      {"pixels per metre by 0.001", [&] { btSet(s.tree, "mapping/2/pxPerMetre", 100.001f); }, true},
      {"placement moved", [&] { btSet(s.tree, "mapping/2/fixtures/0/x", 2); }, true},
      {"slice added in slot 7", [&] { btSet(s.tree, "mapping/7/slices/count", 1); }, true},
      {"canvas size", [&] { btSet(s.tree, "mapping/2/canvasWidth", 1280); }, true},
      {"new plan", [&] { logic.publishBaked(s.tree, true); }, true},
      {"nothing again", [] {}, false},
  };
  for (const Step& step : steps) {
    step.edit();
    logic.publishTaps(ctx);
    EXPECT_EQ(static_cast<bool>(hub.taps.take()), step.rebuilt) << step.what;
  }
}

}  // namespace
