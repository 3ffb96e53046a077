#include <gtest/gtest.h>

#include <cmath>

#include "ovrak/mapping/MaskShapes.h"

namespace ovrak::mapping {
namespace {

CornerRect mshBounds(const MaskOutline& o) {
  const std::optional<CornerRect> b = outlineBounds(o);
  EXPECT_TRUE(b.has_value());
  return b.value_or(CornerRect{});
}

TEST(MaskShapes, NamesAndFallbacks) {
  EXPECT_EQ(shapeName(9), "Star");
  EXPECT_EQ(shapeName(16), "?");
  EXPECT_EQ(unitShape(16), unitShape(0));
  EXPECT_EQ(unitShape(9).size(), 10u);
  EXPECT_EQ(unitShape(13).size(), 6u);
}

TEST(MaskShapes, FittedFiguresKeepTheirLookInPixels) {
  // A circle in 4 x 1 pixels: a circle of diameter 1 in the middle; an ellipse fills it.
  const CornerRect circle = mshBounds(presetShape(3, {0, 0, 1, 1}, 4.f, 1.f));
  EXPECT_NEAR(circle.x0, 0.375f, 1e-5);
  EXPECT_NEAR(circle.x1, 0.625f, 1e-5);
  EXPECT_NEAR(circle.y1 - circle.y0, 1.f, 1e-5);
  const CornerRect ellipse = mshBounds(presetShape(2, {0, 0, 1, 1}, 4.f, 1.f));
  EXPECT_NEAR(ellipse.x0, 0.f, 1e-5);
  EXPECT_NEAR(ellipse.x1, 1.f, 1e-5);

  // Rounded in 400 x 100 pixels: radius 20 px on both axes.
  const MaskOutline rounded = presetShape(1, {0, 0, 1, 1}, 400.f, 100.f);
  EXPECT_NEAR(rounded[0].x * 400.f, 20.f, 1e-3);
  EXPECT_NEAR(rounded[2].y * 100.f, 20.f, 1e-3);
  // A radius beyond half the rect is cut to half: the ends are semicircles.
  const MaskOutline pill = roundedRect({0, 0, 4, 1}, 3.f, 3.f);
  EXPECT_FLOAT_EQ(pill[2].y, 0.5f);
  EXPECT_FLOAT_EQ(pill[0].x, 2.f);

  // A star in 100 x 100 px: about 100 wide and 95 high, centred.
  const CornerRect star = mshBounds(presetShape(9, {0, 0, 1, 1}, 100.f, 100.f));
  EXPECT_NEAR(star.x1 - star.x0, 1.f, 1e-4);
  EXPECT_NEAR(star.y1 - star.y0, 0.951f, 2e-3);
  EXPECT_NEAR(star.y0 + star.y1, 1.f, 1e-4);
  for (int shape : {4, 7}) {
    const CornerRect b = mshBounds(presetShape(shape, {0, 0, 1, 1}, 100.f, 100.f));
    EXPECT_NEAR((b.x1 - b.x0) / (b.y1 - b.y0), 1.1547f, 1e-3) << shape;
  }
}

TEST(MaskShapes, FileKinds) {
  const std::pair<const char*, int> cases[] = {{"a/b.PNG", 0}, {"x.jpeg", 0}, {"c:\\m\\o.SVG", 1},
                                               {"dir.v2/file", 2}, {"noext", 2}, {"a.gif", 2}};
  for (const auto& [path, kind] : cases) EXPECT_EQ(maskFileKind(path), kind) << path;
}

}  // namespace
}  // namespace ovrak::mapping
