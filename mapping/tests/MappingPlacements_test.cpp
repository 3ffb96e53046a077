#include <gtest/gtest.h>

#include <vector>

#include "ovrak/StateTree.h"
#include "ovrak/ListSchemas.h"
#include "ovrak/mapping/MappingPlacements.h"
#include "ovrak/mapping/MappingSchema.h"

namespace ovrak::mapping {
namespace {

TEST(MappingPlacementCensus, ChoosesTheFirstPlacementAndCounts) {
  struct Case {
    const char* name;
    std::vector<int> rig;
    std::vector<PlacementRef> placements;
    std::vector<int> status;
    std::vector<std::pair<int, int>> used;
    int missing, duplicated, unplaced;
  };
  const Case cases[] = {
      {"empty", {}, {}, {}, {}, 0, 0, 0},
      {"placed in slot 2 and again in slot 0",
       {5, 6},
       {{0, 3, 5}, {2, 0, 5}, {2, 1, 6}},
       {3, 2, 0},
       {{0, 3}, {2, 1}},
       0, 1, 0},
      {"a fixture the rig lacks", {5}, {{1, 0, 9}}, {1}, {{-1, -1}}, 1, 0, 1},
      {"two rig fixtures with one id", {7, 7}, {{0, 0, 7}}, {0}, {{0, 0}, {-1, -1}}, 0, 0, 0},
      {"out of order input: the lower place wins", {4}, {{3, 0, 4}, {1, 2, 4}}, {2, 3}, {{1, 2}}, 0, 1, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const PlacementCensus r = placementCensus(c.rig, c.placements);
    EXPECT_EQ(r.placementStatus, c.status);
    EXPECT_EQ(r.fixturePlacement, c.used);
    EXPECT_EQ(r.missingCount, c.missing);
    EXPECT_EQ(r.duplicatedCount, c.duplicated);
    EXPECT_EQ(r.unplacedCount, c.unplaced);
  }
}

TEST(MappingPlacementFrames, ReadRowsAndMapPointsToTheCanvas) {
  StateTree tree;
  declareSchema(tree);
  ListRef(tree, paths::parse("mapping/1/slices")).grow(1);
  ListRef(tree, paths::parse("mapping/1/fixtures")).grow(2);
  auto set = [&](const char* path, float v) { tree.setFloat(paths::parse(path), v); };
  set("mapping/1/slices/0/id", 4.f);
  set("mapping/1/slices/0/in/cx", 100.f), set("mapping/1/slices/0/in/cy", 50.f);
  set("mapping/1/slices/0/in/w", 200.f), set("mapping/1/slices/0/in/h", 100.f);
  set("mapping/1/fixtures/0/fixture", 3.f), set("mapping/1/fixtures/0/x", 2.f);
  set("mapping/1/fixtures/1/fixture", 8.f), set("mapping/1/fixtures/1/parent", 4.f);
  set("mapping/1/fixtures/1/x", 0.5f), set("mapping/1/fixtures/1/y", 0.5f);
  set("mapping/1/pxPerMetre", 50.f);

  const std::vector<PlacementRef> refs = readPlacementRefs(tree);
  ASSERT_EQ(refs.size(), 2u);
  EXPECT_EQ(refs[1].slot, 1);
  EXPECT_EQ(refs[1].index, 1);
  EXPECT_EQ(refs[1].fixture, 8);

  PlacementFrame alone, child;
  ASSERT_TRUE(placementFrame(tree, 1, 0, alone));
  ASSERT_TRUE(placementFrame(tree, 1, 1, child));
  EXPECT_FALSE(placementFrame(tree, 1, 2, alone));
  EXPECT_FALSE(alone.child);
  EXPECT_TRUE(child.child);
  const PlacementPoint a = placementToCanvas(alone, {1.0, 0.0});
  EXPECT_DOUBLE_EQ(a.x, 150.0);  // (2 m + 1 m) at 50 px per metre
  const PlacementPoint c = placementToCanvas(child, {0.0, 0.0});
  EXPECT_DOUBLE_EQ(c.x, 100.0);  // the middle of the slice's input rect
  EXPECT_DOUBLE_EQ(c.y, 50.0);
}

}  // namespace
}  // namespace ovrak::mapping
