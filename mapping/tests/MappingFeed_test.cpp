#include <gtest/gtest.h>

#include <memory>
#include <sstream>
#include <string>

#include "ovrak/StateTree.h"
#include "ovrak/mapping/MappingFeed.h"
#include "ovrak/mapping/SliceGeometry.h"

namespace ovrak::mapping {
namespace {

class MappingFeedTest : public ::testing::Test {
 protected:
  void SetUp() override {
    set("mapping/0/slices/count", 1);
    set("mapping/0/groups/count", 3);
    set("mapping/0/groups/0/id", 1);
    set("mapping/0/groups/1/id", 2);
    set("mapping/0/groups/2/id", 3);
  }
  void set(const std::string& path, float v) { tree.ensureProp(paths::parse(path), PropType::Float).fval = v; }
  void text(const std::string& path, const std::string& t) {
    tree.ensureProp(paths::parse(path), PropType::Text).sval = t;
  }
  const MappingFeed& build(const MappingGroupFade& fade = {}) {
    std::ostringstream err;
    refreshSliceGeometry(tree, cache, err);
    buildEngineFeed(tree, 0, *feed, fade, cache);
    return *feed;
  }

  StateTree tree;
  SliceGeometryCache cache;
  std::unique_ptr<MappingFeed> feed = std::make_unique<MappingFeed>();
};

TEST_F(MappingFeedTest, GroupFadesScaleSlicesAndFilterInputMasks) {
  set("mapping/0/slices/0/groups/0/opacity", 1);
  set("mapping/0/slices/0/groups/1/opacity", 0.4f);
  set("mapping/0/slices/0/groups/2/on", 0);
  set("mapping/0/slices/0/inMasks/count", 1);
  set("mapping/0/slices/0/inMasks/0/opacity", 0.6f);
  text("mapping/0/slices/0/inMasks/0/groups", "1,3");
  set("mapping/0/slices/0/outMasks/count", 1);
  set("mapping/0/slices/0/outMasks/0/opacity", 0.3f);
  struct Case {
    const char* name;
    MappingGroupFade fade;
    float factor, inMask;
  };
  const Case cases[] = {
      {"no fade", {}, 1.f, 0.6f},
      {"to all groups", {true, -1, 64, 1.f}, 1.f, 0.6f},
      {"to a group the slice is off in", {true, -1, 2, 1.f}, 0.f, 1.f},
      {"halfway from group 0 to group 1", {true, 0, 1, 0.5f}, 0.7f, 0.5f},
      {"to group id 2, not listed", {true, -1, 1, 1.f}, 0.4f, 0.f},
  };
  for (const Case& c : cases) {
    const MappingFeedSlice& s = build(c.fade).slices[0];
    EXPECT_NEAR(s.groupFactor, c.factor, 1e-6) << c.name;
    EXPECT_NEAR(s.opacity, c.factor, 1e-6) << c.name;
    EXPECT_NEAR(s.inMasks[0].opacity, c.inMask, 1e-6) << c.name;
    EXPECT_NEAR(s.outMasks[0].opacity, 0.3f, 1e-6) << c.name;
  }
}

TEST_F(MappingFeedTest, GroupListTexts) {
  const std::tuple<const char*, int, bool> cases[] = {
      {"1 3", 13, true}, {"1 3", 1, false}, {"1,x,3", 3, true}, {"1,x,3", 1, true},
      {"1,2x,3", 2, false}, {"0,1", 0, false}, {"", 1, false}, {"99999999999999999999", 1, false},
  };
  for (const auto& [list, id, has] : cases) EXPECT_EQ(groupListHas(list, id), has) << list << " " << id;
}

TEST_F(MappingFeedTest, SlicesCarryTheirMeshRectAndMaskTexts) {
  text("mapping/0/slices/0/geom", "{\"corners\":[[0,0],[64,0],[64,64],[0,64]]}");
  set("mapping/0/slices/0/deck", 9);
  set("mapping/0/slices/0/fit", 7);
  set("mapping/0/slices/0/in/w", 32);
  set("mapping/0/slices/0/outMasks/count", 9);
  set("mapping/0/slices/0/outMasks/0/kind", 1);
  text("mapping/0/slices/0/outMasks/0/shape", "{\"points\":[[0,0],[1,0],[1,1]]}");
  text("mapping/0/slices/0/outMasks/1/file", "mask.png");
  set("mapping/0/slices/0/outMasks/1/rectW", 0.5f);
  const MappingFeed& f = build();
  const MappingFeedSlice& s = f.slices[0];
  ASSERT_NE(s.mesh, nullptr);
  EXPECT_EQ(s.mesh->vertices.size(), 25u);
  EXPECT_EQ(s.meshVersion, 1);
  EXPECT_FALSE(s.degenerate);
  EXPECT_EQ(s.sourceDeck, 7);
  EXPECT_EQ(s.fit, 2);
  EXPECT_EQ(s.w, 32.f);
  EXPECT_EQ(s.outMaskCount, 6);
  EXPECT_TRUE(s.outMasks[0].shape);
  EXPECT_EQ(*s.outMasks[0].outline, "{\"points\":[[0,0],[1,0],[1,1]]}");
  EXPECT_EQ(s.outMasks[0].rectW, 1.f);
  EXPECT_FALSE(s.outMasks[1].shape);
  EXPECT_EQ(*s.outMasks[1].image, "mask.png");
  EXPECT_EQ(s.outMasks[1].rectW, 0.5f);
  // Unchanged texts keep their storage from frame to frame.
  const std::string* outline = s.outMasks[0].outline;
  const char* bytes = outline->data();
  build();
  EXPECT_EQ(f.slices[0].outMasks[0].outline, outline);
  EXPECT_EQ(f.slices[0].outMasks[0].outline->data(), bytes);

  // A degenerate warp is flagged; a slice never built has no mesh.
  text("mapping/0/slices/0/geom", "{\"corners\":[[5,5],[5,5],[5,5],[5,5]]}");
  set("mapping/0/slices/count", 2);
  text("mapping/0/slices/1/geom", "unreadable");
  build();
  EXPECT_TRUE(f.slices[0].degenerate);
  EXPECT_EQ(f.slices[1].mesh, nullptr);
}

TEST_F(MappingFeedTest, FacesMasksFollowTheWarp) {
  set("mapping/0/slices/0/outMasks/count", 1);
  set("mapping/0/slices/0/outMasks/0/kind", 2);
  text("mapping/0/slices/0/outMasks/0/faces", "3");
  set("mapping/0/slices/0/outMasks/0/canvasWidth", 100);
  set("mapping/0/slices/0/outMasks/0/canvasHeight", 100);
  // Not yet built: an outline, but an empty one.
  buildEngineFeed(tree, 0, *feed, {}, cache);
  EXPECT_TRUE(feed->slices[0].outMasks[0].shape);
  EXPECT_EQ(*feed->slices[0].outMasks[0].outline, "");
  text("mapping/0/slices/0/geom", "{\"corners\":[[0,0],[100,0],[100,100],[0,100]],\"mode\":\"linear\","
                                  "\"faces\":[{\"id\":3,\"v\":[-1,-2,-3]}]}");
  EXPECT_EQ(*build().slices[0].outMasks[0].outline, "{\"polys\":[[0,0,1,0,1,1]]}");
  text("mapping/0/slices/0/geom", "{\"corners\":[[0,0],[50,0],[100,100],[0,100]],\"mode\":\"linear\","
                                  "\"faces\":[{\"id\":3,\"v\":[-1,-2,-3]}]}");
  EXPECT_EQ(*build().slices[0].outMasks[0].outline, "{\"polys\":[[0,0,0.5,0,1,1]]}");
}

TEST_F(MappingFeedTest, LiveNeedsAnOutputAndASlice) {
  EXPECT_FALSE(build().active);
  EXPECT_EQ(build().output, -1);
  set("mapping/0/slices/count", 0);
  EXPECT_FALSE(build().active);
  EXPECT_EQ(build().meshBank, 0);
}

TEST_F(MappingFeedTest, PlacementMasksAndLedDeckMask) {
  set("mapping/0/slices/0/id", 5);
  set("mapping/0/slices/0/deck", 3);
  set("mapping/0/fixtures/count", 4);
  set("mapping/0/fixtures/0/parent", 5);
  set("mapping/0/fixtures/0/inMasks/count", 2);
  set("mapping/0/fixtures/1/inMasks/count", 5);
  set("mapping/0/fixtures/1/deck", 1);
  set("mapping/0/fixtures/1/inMasks/0/kind", 2);
  set("mapping/0/fixtures/2/parent", 99);
  set("mapping/0/fixtures/3/status", 2);
  set("mapping/0/fixtures/3/deck", 6);
  const MappingFeed& off = build();
  EXPECT_EQ(off.placements[0].maskCount, 0);
  EXPECT_EQ(off.placements[1].maskCount, 2);
  EXPECT_TRUE(off.placements[1].masks[0].shape);
  EXPECT_TRUE(off.placements[1].masks[0].outline->empty());
  EXPECT_EQ(off.deckMask, 0);
  set("led/mode", 1);
  // Child of slice id 5 samples deck 3, the standalone one deck 1; no parent 99, and shadowed: none.
  EXPECT_EQ(build().deckMask, (1 << 3) | (1 << 1));
}

}  // namespace
}  // namespace ovrak::mapping
