#include <gtest/gtest.h>

#include <vector>

#include "GridFixture.h"
#include "ovrak/schema/Surface.h"

namespace ovrak::schema {
namespace {

using namespace gridfix;

const Property* surfaceProp(const StateTree& t, const std::string& path) { return t.findProp(paths::parse(path)); }

TEST(Surface, DeclaresDefaultsAndResetsElements) {
  StateTree t;
  declareSurface(t, 2);
  EXPECT_EQ(surfaceProp(t, "surfaces/2/canvas/width")->fval, 1280.f);
  EXPECT_EQ(surfaceProp(t, "surfaces/2/canvas/grid")->maxValue, 512.f);
  EXPECT_FALSE(surfaceProp(t, "surfaces/2/elements/count")->bindable);
  EXPECT_EQ(surfaceProp(t, "surfaces/2/set")->type, PropType::Text);

  declareSurfaceElementAt(t, 2, 0);
  setNum(t, "surfaces/2/elements/0/kind", 5.f);
  setNum(t, "surfaces/2/elements/0/w", 10.f);
  setStr(t, "surfaces/2/elements/0/label", "L");
  const std::uint64_t before = t.version;
  declareSurfaceElementAt(t, 2, 0);
  EXPECT_GT(t.version, before);
  EXPECT_EQ(surfaceProp(t, "surfaces/2/elements/0/kind")->fval, 0.f);
  EXPECT_EQ(surfaceProp(t, "surfaces/2/elements/0/w")->fval, 64.f);
  EXPECT_EQ(surfaceProp(t, "surfaces/2/elements/0/h")->fval, 64.f);
  EXPECT_EQ(surfaceProp(t, "surfaces/2/elements/0/label")->sval, "");
  EXPECT_EQ(surfaceProp(t, "surfaces/2/elements/0/showValue")->fval, 1.f);
  EXPECT_EQ(surfaceProp(t, "surfaces/2/elements/0/seconds")->minValue, 0.25f);
  const Property* kind = surfaceProp(t, "surfaces/2/elements/0/kind");
  ASSERT_TRUE(kind->optionNames);
  EXPECT_EQ(kind->optionNames->size(), 12u);
  EXPECT_EQ((*kind->optionNames)[6], "label");
  EXPECT_EQ((*surfaceProp(t, "surfaces/2/elements/0/hUnit")->optionNames)[1], "frac");
  EXPECT_EQ(surfaceProp(t, "surfaces/2/elements/0/orientation")->optionNames->front(), "vertical");
}

TEST(Surface, ReadsCanvasAndCounts) {
  StateTree t;
  const CanvasSize c = surfaceCanvasSize(t, 8);
  EXPECT_EQ(c.width, 1280);
  EXPECT_EQ(c.height, 720);
  EXPECT_EQ(c.grid, 16);
  EXPECT_EQ(surfaceElementCount(t, 8), 0);
  EXPECT_TRUE(surfaceLayout(t, 8, true).empty());
  for (const auto& [stored, read] : std::vector<std::pair<float, int>>{{300.f, 256}, {-3.f, 0}, {12.6f, 13}}) {
    setNum(t, "surfaces/1/elements/count", stored);
    EXPECT_EQ(surfaceElementCount(t, 1), read) << stored;
  }
  setNum(t, "surfaces/1/canvas/width", 640.4f);
  EXPECT_EQ(surfaceCanvasSize(t, 1).width, 640);
  EXPECT_EQ(surfaceCanvasSize(t, 1).height, 720);
  EXPECT_EQ(paths::toText(surfaceGridPath(9)), "surfaces/9/canvas/grid");
}

TEST(Surface, LayoutSnapsPixelsButNotFractions) {
  StateTree t;
  declareSurface(t, 0);
  setNum(t, "surfaces/0/elements/count", 3.f);
  declareSurfaceElementAt(t, 0, 0);
  setNum(t, "surfaces/0/elements/0/x", 23.f);
  setNum(t, "surfaces/0/elements/0/y", 24.f);
  setNum(t, "surfaces/0/elements/0/w", 5.f);
  declareSurfaceElementAt(t, 0, 1);
  setNum(t, "surfaces/0/elements/1/xUnit", 1.f);
  setNum(t, "surfaces/0/elements/1/x", 0.5f);
  const auto snapped = surfaceLayout(t, 0, true);
  ASSERT_EQ(snapped.size(), 3u);
  EXPECT_EQ(snapped[0].x, 16.f);
  EXPECT_EQ(snapped[0].y, 32.f);
  EXPECT_EQ(snapped[0].w, 16.f);
  EXPECT_EQ(snapped[1].x, 640.f);
  EXPECT_EQ(snapped[2].w, 16.f);  // element 2 has no node: 0 x 0, one step each
  EXPECT_EQ(snapped[2].h, 16.f);
  const auto free = surfaceLayout(t, 0, false);
  EXPECT_EQ(free[0].x, 23.f);
  EXPECT_EQ(free[0].y, 24.f);
  EXPECT_EQ(free[0].w, 5.f);
  EXPECT_EQ(free[1].x, 640.f);
  EXPECT_EQ(free[2].w, 0.f);
  const ElementPlacement p = surfaceElementPlacement(t, 0, 1);
  EXPECT_TRUE(p.xFrac);
  EXPECT_FALSE(p.yFrac);
}

TEST(Surface, CanvasViewAndNames) {
  const CanvasView v = fitCanvas(1280, 720, 640, 720);
  EXPECT_FLOAT_EQ(v.scale, 0.5f);
  EXPECT_FLOAT_EQ(v.offsetX, 0.f);
  EXPECT_FLOAT_EQ(v.offsetY, 180.f);
  const auto [cx, cy] = toCanvas(v, 320, 360);
  EXPECT_FLOAT_EQ(cx, 640.f);
  EXPECT_FLOAT_EQ(cy, 360.f);
  const CanvasRect s = toScreen(v, {100, 100, 10, 20});
  EXPECT_FLOAT_EQ(s.x, 50.f);
  EXPECT_FLOAT_EQ(s.y, 230.f);
  EXPECT_FLOAT_EQ(s.h, 10.f);
  const CanvasView zero = fitCanvas(1280, 720, 0, 300);
  EXPECT_EQ(zero.scale, 0.f);
  EXPECT_EQ(zero.offsetY, 150.f);
  EXPECT_EQ(toCanvas(zero, 5, 5), (std::pair<float, float>{0.f, 0.f}));
  EXPECT_EQ(surfaceElementDefaultSize(5), (std::pair<float, float>{192.f, 192.f}));
  EXPECT_EQ(surfaceElementDefaultSize(12), (std::pair<float, float>{64.f, 64.f}));
  EXPECT_EQ(surfaceElementDefaultSize(-1), (std::pair<float, float>{64.f, 64.f}));
  EXPECT_STREQ(orientationName(1), "horizontal");
  EXPECT_STREQ(orientationName(2), "vertical");
  EXPECT_STREQ(unitName(1), "frac");
  EXPECT_STREQ(unitName(0), "px");
  EXPECT_STREQ(surfaceElementKindName(11), "thumbnail");
  EXPECT_STREQ(surfaceElementKindName(40), "label");
  EXPECT_EQ(snapToStep(-24.f, 16.f), -32.f);
  EXPECT_EQ(snapToStepMin(-24.f, 16.f), 16.f);
  EXPECT_EQ(snapToStep(7.f, 0.f), 7.f);
}

}  // namespace
}  // namespace ovrak::schema
