#include "ovrak/UiFrameSurface.h"

#include <gtest/gtest.h>

namespace ovrak {
namespace {

TEST(FrameSurfaceSlot, KindsAndIndexesMapToSurfaceSlots) {
  struct Case {
    std::uint8_t kind;
    std::int32_t index;
    int slot;
  };
  const Case cases[] = {
      {1, 0, 0},     {1, 99, 0},    {2, 5, 1},      {3, 0, 2},      {3, 7, 9},      {3, 8, -1},
      {3, -1, -1},   {4, 0, 0},     {4, 1, 11},     {4, 7, 17},     {4, 8, -1},     {5, 0, 18},
      {5, 7, 25},    {6, 0, 26},    {6, 7, 33},     {6, 8, -1},     {7, 0, 34},     {7, 255, 289},
      {7, 256, -1},  {8, 0, 290},   {8, 511, 801},  {8, 512, -1},   {8, -5, -1},    {9, 3, 802},
      {0, 0, -1},    {10, 0, -1},   {255, 1, -1},
  };
  for (const Case& c : cases)
    EXPECT_EQ(frameSurfaceSlot(packFrameSurface(c.kind, c.index)), c.slot)
        << "kind " << int(c.kind) << " index " << c.index;
  // Bits between the kind byte and the index are not part of the id's meaning.
  EXPECT_EQ(frameSurfaceSlot(packFrameSurface(7, 3) | 0xFF00u), 37);
  EXPECT_EQ(frameSurfaceSlot(packFrameSurface(UiFrameSurfaceRef{UiFrameSurface::Generator, 4})), 294);
}

TEST(SurfaceRequestList, KeepsLargestRecentAskAndDropsSurfacesNotDrawnLately) {
  SurfaceRequestList list;
  std::vector<FrameSurfaceRequest> out;
  list.note(290, 320, 0, false, 0.0);
  list.note(290, 160, 90, true, 0.1);
  list.note(900, 10, 10, true, 0.1);  // no such slot
  list.note(0, 70000, 5, true, 0.1);
  list.gather(0.2, out);
  ASSERT_EQ(out.size(), 2u);
  EXPECT_EQ(out[0].slot, 290);
  EXPECT_EQ(out[0].width, 320);
  EXPECT_EQ(out[0].height, 90);
  EXPECT_EQ(out[0].live, 1);
  EXPECT_EQ(out[1].width, 65535);  // clamped to the wire's range

  // Still drawn, but small for longer than the window: the small size wins;
  // surface 0, last drawn at 0.1 s, is gone after 0.35 s.
  list.note(290, 160, 90, false, 0.3);
  list.gather(0.36, out);
  ASSERT_EQ(out.size(), 1u);
  EXPECT_EQ(out[0].slot, 290);
  EXPECT_EQ(out[0].width, 160);
  EXPECT_EQ(out[0].live, 0);
  list.gather(0.6, out);
  EXPECT_TRUE(out.empty());
}

}  // namespace
}  // namespace ovrak
