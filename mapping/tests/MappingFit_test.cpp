#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "ovrak/mapping/MappingFit.h"

namespace ovrak::mapping {
namespace {

TEST(MappingFitTest, FitModesPlaceContentOnTheTarget) {
  const CornerRect content{0, 0, 200, 100}, target{0, 0, 100, 100};
  const std::pair<int, CornerRect> cases[] = {
      {0, {0, 25, 100, 75}},     // Fit: letterboxed
      {1, {-50, 0, 150, 100}},   // Fill: cropped
      {2, {0, 0, 100, 100}},     // Stretch
      {3, {-50, 0, 150, 100}},   // 1:1
      {9, {0, 0, 100, 100}},     // unknown: Stretch
  };
  for (const auto& [mode, want] : cases) EXPECT_EQ(fitRect(content, target, mode), want) << mode;
  EXPECT_EQ(fitRect({0, 0, 0, 10}, target, 0), target);  // a flat content fills the target
  EXPECT_EQ(fitModeName(0), "Fit");
  EXPECT_EQ(fitModeName(4), "Fit");
  EXPECT_EQ(fitModeName(-1), "Fit");
  EXPECT_EQ(fitModeName(3), "1:1");
}

TEST(MappingFitTest, VisibleContent) {
  EXPECT_FALSE(fittedContentRect(2, 1920, 1080, 100, 100));    // Stretch covers the box
  EXPECT_FALSE(fittedContentRect(0, 1920, 1080, 1920, 1080));  // Fit with equal aspects
  EXPECT_FALSE(fittedContentRect(0, 0, 1080, 1920, 1080));
  const auto fit = fittedContentRect(0, 200, 100, 100, 100);
  ASSERT_TRUE(fit);
  EXPECT_EQ(*fit, (CornerRect{0, 25, 100, 75}));
  const auto one = fittedContentRect(3, 50, 50, 100, 100);
  ASSERT_TRUE(one);
  EXPECT_EQ(*one, (CornerRect{25, 25, 75, 75}));
}

TEST(MappingFitTest, AspectRemapAndRescale) {
  const OriginRect r = fitRectToAspect({0.f, 0.f, 1.f, 1.f}, 200, 100, 16, 9);
  EXPECT_NEAR(r.w * 200 / (r.h * 100), 16.0 / 9.0, 1e-5);
  EXPECT_NEAR(r.x + r.w / 2, 0.5, 1e-6);
  EXPECT_EQ(fitRectToAspect({0.1f, 0.2f, 0.3f, 0.4f}, 0, 100, 16, 9).w, 0.3f);

  const Vec2f p = remapPoint({0, 0, 10, 10}, {100, 100, 120, 140}, {5, 5});
  EXPECT_EQ(p, (Vec2f{110, 120}));
  // A rect of zero width moves points sideways centre to centre and keeps horizontal handles.
  MaskOutline o{OutlinePoint{2, 2, true, 1, 1, -1, -1}};
  const MaskOutline moved = rescaleOutline(o, {2, 0, 2, 10}, {7, 0, 9, 20});
  EXPECT_EQ(moved[0].x, 8.f);
  EXPECT_EQ(moved[0].y, 4.f);
  EXPECT_EQ(moved[0].inX, 1.f);
  EXPECT_EQ(moved[0].inY, 2.f);
  const std::vector<int> none{5};
  EXPECT_EQ(rescaleOutline(o, {0, 0, 1, 1}, {0, 0, 3, 3}, &none), o);
}

TEST(MappingFitTest, TurnsBoundsAndDrags) {
  const auto m = rotationInAxes({1, 0}, {0, 1}, std::numbers::pi_v<float> / 2);
  ASSERT_TRUE(m);
  const MaskOutline turned = transformOutline({OutlinePoint{2, 1}}, {1, 1}, *m, {0, 0});
  EXPECT_NEAR(turned[0].x, 1, 1e-6);
  EXPECT_NEAR(turned[0].y, 2, 1e-6);
  EXPECT_FALSE(rotationInAxes({1, 1}, {2, 2}, 1.f));

  MaskOutline curve{OutlinePoint{0, 0, true, 0, 0, 0, 1}, OutlinePoint{1, 0}};
  const auto b = outlineBounds(curve);
  ASSERT_TRUE(b);
  EXPECT_GT(b->y1, 0.2f);
  EXPECT_FALSE(outlineBounds({}));
  EXPECT_FALSE(selectionBounds(curve, {7}));
  EXPECT_EQ(*selectionBounds(curve, {1, 0}), (CornerRect{0, 0, 1, 0}));
  EXPECT_EQ(unionRect({0, 0, 1, 1}, {-1, 0.5f, 0.5f, 2}), (CornerRect{-1, 0, 1, 2}));

  // Dragging the right side past the left one flips to a positive width on the other side.
  const InputRect r{50, 50, 20, 10, 0};
  const InputRect past = dragInputRectSide(r, 1, {30, 50}, 0, false, false);
  EXPECT_EQ(past.w, 10.f);
  EXPECT_EQ(past.cx, 35.f);
  const InputRect kept = dragInputRectSide(r, 1, {70, 50}, 2, true, false);
  EXPECT_EQ(kept.w, 30.f);
  EXPECT_EQ(kept.h, 15.f);
  EXPECT_EQ(dragInputRectSide(r, 2, {50, 50}, 0, false, true).h, 1.f);

  EXPECT_EQ(dragScale(0.0001f, 5, true, false), (Vec2f{1, 1}));
  EXPECT_EQ(dragScale(10, 20, false, true), (Vec2f{4, 1}));
  EXPECT_EQ(alignedAxis(1, 0), 0);
  EXPECT_EQ(alignedAxis(0.5f, -1), 1);
  EXPECT_EQ(alignedAxis(0.5f, 0.5f), -1);

  SnapGuides g;
  g.addRect({0, 0}, {10, 20});
  EXPECT_EQ(g.x, (std::vector<float>{0, 5, 10}));
  const auto hit = nearestSnap(g.x, {4, 9.5f}, 2);
  ASSERT_TRUE(hit);
  EXPECT_EQ(hit->target, 10.f);
  EXPECT_EQ(hit->delta, 0.5f);
  EXPECT_FALSE(nearestSnap(g.x, {30}, 2));
}

}  // namespace
}  // namespace ovrak::mapping
