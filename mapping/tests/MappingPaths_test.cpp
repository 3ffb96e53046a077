#include <gtest/gtest.h>

#include "ovrak/StateTree.h"
#include "ovrak/mapping/MappingPaths.h"
#include "ovrak/mapping/MappingSchema.h"

namespace ovrak::mapping {
namespace {

TEST(MappingPaths, TablesAndBuiltPathsAgree) {
  EXPECT_EQ(paths::toText(maskPropPath(2, 300, 1, 3, "file")), "mapping/2/slices/300/outMasks/3/file");
  EXPECT_EQ(paths::toText(maskPropPath(2, 30, 1, 3, "file")), "mapping/2/slices/30/outMasks/3/file");
  EXPECT_EQ(&maskFilePath(2, 30, 1, 3), &maskFilePath(2, 30, 1, 3));  // one table entry
  EXPECT_EQ(paths::toText(maskPathCached(0, 1, 2, 0)), "mapping/0/slices/1/inMasks/0");  // side 2 is the input side
  EXPECT_EQ(maskPath(7, 255, 0, 5), maskPathCached(7, 255, 0, 5));
  EXPECT_EQ(paths::toText(maskCountPath(1, 4, 1)), "mapping/1/slices/4/outMasks/count");
  EXPECT_EQ(paths::toText(maskGroupsPath(1, 4, 2)), "mapping/1/slices/4/inMasks/2/groups");
  EXPECT_EQ(paths::toText(sliceGeomPath(3, 9)), "mapping/3/slices/9/geom");
  EXPECT_EQ(paths::toText(sliceFitPath(3, 9)), "mapping/3/slices/9/fit");
  EXPECT_EQ(paths::toText(outputPath(8)), "mapping/8/output");
  EXPECT_EQ(fitOptionNames().at(3), "1:1");
}

TEST(MappingPaths, CanvasFollowsALiveOutput) {
  StateTree tree;
  declareSchema(tree);
  auto set = [&](const char* path, float v) {
    tree.ensureProp(paths::parse(path), PropType::Float);
    tree.setFloat(paths::parse(path), v);
  };
  set("outputs/3/live", 1.f);
  set("outputs/3/width", 0.f);
  set("outputs/3/height", 720.f);
  set("mapping/1/output", 3.f);
  set("mapping/1/canvasWidth", 800.f);
  set("mapping/1/canvasHeight", 600.f);
  SlotCanvas c = canvasSize(tree, 1);
  EXPECT_EQ(c.output, 3);
  EXPECT_EQ(c.width, 1920.f);  // not the slot's own size
  set("outputs/3/live", 0.f);
  c = canvasSize(tree, 1);
  EXPECT_EQ(c.output, -1);
  EXPECT_EQ(c.width, 800.f);
  EXPECT_TRUE(outputIsLive(tree, 0));
  EXPECT_FALSE(outputIsLive(tree, 1));
  set("mapping/1/slices/count", 1.f);
  set("mapping/1/slices/0/id", 7.f);
  EXPECT_EQ(sliceDisplayName(tree, 1, 0), "Slice 7");
  EXPECT_EQ(sliceCount(tree, 9), 0);
}

}  // namespace
}  // namespace ovrak::mapping
