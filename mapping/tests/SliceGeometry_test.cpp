#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "ovrak/StateTree.h"
#include "ovrak/mapping/SliceGeometry.h"

namespace ovrak::mapping {
namespace {

class SliceGeometryTest : public ::testing::Test {
 protected:
  void setNumber(const std::string& path, float v) { tree.ensureProp(paths::parse(path), PropType::Float).fval = v; }
  void setText(const std::string& path, const std::string& t) {
    tree.ensureProp(paths::parse(path), PropType::Text).sval = t;
  }
  std::string refresh() {
    std::ostringstream err;
    refreshSliceGeometry(tree, cache, err);
    return err.str();
  }

  StateTree tree;
  SliceGeometryCache cache;  // a table of its own, not the process-wide one
};

constexpr const char* kSliceGeomSquare = "{\"corners\":[[0,0],[100,0],[100,50],[0,50]]}";

TEST_F(SliceGeometryTest, SliceCountsAreRoundedAndClamped) {
  const std::pair<float, int> cases[] = {{300, 256}, {-4, 0}, {2.6f, 3}, {0, 0}};
  for (const auto& [count, built] : cases) {
    SliceGeometryCache fresh;
    setNumber("mapping/1/slices/count", count);
    std::ostringstream err;
    refreshSliceGeometry(tree, fresh, err);
    int valid = 0;
    for (int i = 0; i < kMaxSlices; ++i) valid += fresh.at(1, i).valid ? 1 : 0;
    EXPECT_EQ(valid, built) << count;
  }
}

TEST_F(SliceGeometryTest, EmptyWarpFollowsTheInputRect) {
  setNumber("mapping/0/slices/count", 1);
  setNumber("mapping/0/slices/0/in/cx", 10);
  setNumber("mapping/0/slices/0/in/cy", 20);
  setNumber("mapping/0/slices/0/in/w", 4);
  setNumber("mapping/0/slices/0/in/h", 2);
  setNumber("mapping/0/slices/0/in/rot", 90);
  EXPECT_EQ(refresh(), "");
  const SliceGeometryEntry& e = cache.at(0, 0);
  ASSERT_TRUE(e.valid);
  const Vec2f want[4] = {{11, 18}, {11, 22}, {9, 22}, {9, 18}};
  for (std::size_t k = 0; k < 4; ++k) {
    EXPECT_NEAR(e.geom.corners[k].x, want[k].x, 1e-5);
    EXPECT_NEAR(e.geom.corners[k].y, want[k].y, 1e-5);
  }
  EXPECT_EQ(e.meshVersion, 1u);
  refresh();
  EXPECT_EQ(e.meshVersion, 1u);
  setNumber("mapping/0/slices/0/in/rot", 0);
  refresh();
  EXPECT_EQ(e.meshVersion, 2u);
  EXPECT_NEAR(e.geom.corners[0].x, 8, 1e-5);
}

TEST_F(SliceGeometryTest, RefusedWarpKeepsThePreviousPlacementAndSaysSoEachFrame) {
  setNumber("mapping/0/slices/count", 1);
  setText("mapping/0/slices/0/geom", kSliceGeomSquare);
  EXPECT_EQ(refresh(), "");
  const SliceGeometryEntry& e = cache.at(0, 0);
  ASSERT_TRUE(e.valid);
  const std::size_t vertices = e.mesh.vertices.size();
  EXPECT_EQ(vertices, 40u);
  EXPECT_EQ(e.meshVersion, 1u);

  setText("mapping/0/slices/0/geom", "{\"corners\":[[0,0]]}");
  const std::string line = "Mapping entity: Mapping 1 slice 0 has unparseable geom; keeping the previous placement\n";
  EXPECT_EQ(refresh(), line);
  EXPECT_EQ(refresh(), line);
  EXPECT_EQ(e.meshVersion, 1u);
  EXPECT_EQ(e.mesh.vertices.size(), vertices);
  EXPECT_EQ(e.warpText, kSliceGeomSquare);

  // Each rebuild raises the version by exactly one.
  setText("mapping/0/slices/0/geom", "{\"corners\":[[0,0],[10,0],[10,10],[0,10]]}");
  EXPECT_EQ(refresh(), "");
  EXPECT_EQ(e.meshVersion, 2u);
  EXPECT_EQ(e.mesh.cols, 2);

  // A slice that never had a readable text stays invalid.
  setNumber("mapping/0/slices/count", 2);
  setText("mapping/0/slices/1/geom", "nonsense");
  EXPECT_NE(refresh().find("Mapping 1 slice 1 has unparseable geom"), std::string::npos);
  EXPECT_FALSE(cache.at(0, 1).valid);
}

}  // namespace
}  // namespace ovrak::mapping
