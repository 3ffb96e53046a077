#include <gtest/gtest.h>

#include "ovrak/UiQueries.h"

using namespace ovrak;

TEST(UiQueries, AnyBound) {
  std::array<PathId, kBindSlots> binds{};
  EXPECT_FALSE(anyBound(binds));
  binds[23] = PathId(5);
  EXPECT_TRUE(anyBound(binds));
  binds = {};
  binds[0] = PathId(1);
  EXPECT_TRUE(anyBound(binds));
  Property p;
  EXPECT_FALSE(anyBound(p.binds));
}

TEST(UiQueries, OutputSurface) {
  EXPECT_EQ(ui::outputSurface(0), (UiFrameSurfaceRef{UiFrameSurface::Composition, 0}));
  EXPECT_EQ(ui::outputSurface(3), (UiFrameSurfaceRef{UiFrameSurface::Output, 3}));
  EXPECT_EQ(ui::outputSurface(7), (UiFrameSurfaceRef{UiFrameSurface::Output, 7}));
  EXPECT_EQ(static_cast<int>(ui::outputSurface(-2).kind), 4);
  EXPECT_EQ(ui::outputSurface(-2).index, -2);
  static_assert(sizeof(UiFrameSurface) == 1);
}
