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
  EXPECT_EQ(ui::outputSurface(0), (FrameSurfaceId{UiFrameSurface::Composition, 0}));
  EXPECT_EQ(ui::outputSurface(3), (FrameSurfaceId{UiFrameSurface::Output, 3}));
  EXPECT_EQ(ui::outputSurface(7), (FrameSurfaceId{UiFrameSurface::Output, 7}));
  // Outputs 0 and 7 are published; a negative output names no slot.
  EXPECT_EQ(frameSurfaceSlot(ui::outputSurface(0)), 0);
  EXPECT_EQ(frameSurfaceSlot(ui::outputSurface(7)), 17);
  EXPECT_EQ(frameSurfaceSlot(ui::outputSurface(-2)), -1);
  static_assert(sizeof(UiFrameSurface) == 1);
}
