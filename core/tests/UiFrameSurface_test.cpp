#include "ovrak/UiFrameSurface.h"

#include <gtest/gtest.h>

#include <limits>
#include <ostream>

namespace ovrak {

void PrintTo(const FrameRequest& r, std::ostream* os) {
  *os << "{slot " << r.slot << ", " << r.width << " x " << r.height << ", flag " << int(r.flag) << "}";
}

namespace {

TEST(FrameSurfaceSlot, KindsAndIndexesMapToSurfaceSlots) {
  struct Case {
    std::uint8_t kind;
    std::uint32_t index;
    int slot;
  };
  const Case cases[] = {
      {1, 0, 0},       {1, 99, 0},      {2, 5, 1},       {3, 0, 2},       {3, 7, 9},       {3, 8, -1},
      {3, 0xFFFFFFFFu, -1},             {4, 0, 0},       {4, 1, 11},      {4, 7, 17},      {4, 8, -1},
      {5, 0, 18},      {5, 7, 25},      {5, 8, -1},      {6, 0, 26},      {6, 7, 33},      {6, 8, -1},
      {7, 0, 34},      {7, 255, 289},   {7, 256, -1},    {8, 0, 290},     {8, 511, 801},   {8, 512, -1},
      {8, 0xFFFFFFFBu, -1},             {9, 3, 802},     {0, 0, -1},      {10, 0, -1},     {255, 1, -1},
  };
  for (const Case& c : cases)
    EXPECT_EQ(frameSurfaceSlot(FrameSurfaceId(c.kind, c.index)), c.slot) << "kind " << int(c.kind) << " index "
                                                                          << c.index;
  EXPECT_EQ(frameSurfaceSlot({UiFrameSurface::Generator, 4}), 294);
  EXPECT_EQ(frameSurfaceSlot(FrameSurfaceId{}), -1);
}

// Frames of requests, each closed at its time; the list of the last frame is checked.
TEST(FrameRequests, EachFramePublishesTheLiveRequestsSortedBySlot) {
  struct Ask {
    FrameSurfaceId id;
    FrameSurfaceRequest request;
  };
  struct Frame {
    double now;
    std::vector<Ask> asks;
  };
  struct Case {
    const char* name;
    std::vector<Frame> frames;
    std::vector<FrameRequest> published;
  };
  const FrameSurfaceId deck0{UiFrameSurface::DeckOut, 0};
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const Case cases[] = {
      {"two asks of one slot keep the larger of each side and the OR of the flags",
       {{1.0, {{deck0, {100.f, 50.f, 0}}, {deck0, {60.f, 80.f, 1}}}}},
       {{18, 100, 80, 1}}},
      {"a later ask without the flag does not clear it",
       {{1.0, {{deck0, {10.f, 10.f, 1}}, {deck0, {10.f, 10.f, 0}}, {deck0, {10.f, 10.f, 0}}}}},
       {{18, 10, 10, 1}}},
      {"a fraction of a pixel rounds up", {{1.0, {{deck0, {0.5f, 10.2f, 0}}}}}, {{18, 1, 11, 0}}},
      {"a negative or NaN size asks for none", {{1.0, {{deck0, {-3.f, nan, 0}}}}}, {{18, 0, 0, 0}}},
      {"a size beyond the wire's range is capped", {{1.0, {{deck0, {70000.f, 65535.5f, 0}}}}},
       {{18, 65535, 65535, 0}}},
      {"output 0 by either kind is one slot",
       {{1.0, {{{UiFrameSurface::Output, 0}, {10.f, 30.f, 0}}, {{UiFrameSurface::Composition, 7}, {20.f, 5.f, 0}}}}},
       {{0, 20, 30, 0}}},
      {"ids without a slot are ignored",
       {{1.0,
         {{{UiFrameSurface::Output, 8}, {10.f, 10.f, 1}},
          {{UiFrameSurface::MappingInput, 8}, {10.f, 10.f, 1}},
          {{UiFrameSurface::Layer, 256}, {10.f, 10.f, 1}},
          {{UiFrameSurface::None, 0}, {10.f, 10.f, 1}}}}},
       {}},
      {"the list is sorted by slot",
       {{1.0,
         {{{UiFrameSurface::Workbench, 0}, {1.f, 1.f, 0}},
          {{UiFrameSurface::Generator, 3}, {2.f, 2.f, 0}},
          {{UiFrameSurface::Composition, 0}, {3.f, 3.f, 0}}}}},
       {{0, 3, 3, 0}, {293, 2, 2, 0}, {802, 1, 1, 0}}},
      {"a slot asked at 10.0 is still listed at 10.25", {{10.0, {{deck0, {64.f, 36.f, 1}}}}, {10.25, {}}},
       {{18, 64, 36, 1}}},
      {"and gone at 10.26", {{10.0, {{deck0, {64.f, 36.f, 1}}}}, {10.26, {}}}, {}},
      {"the size and flag are those last asked, not the largest seen",
       {{1.0, {{deck0, {200.f, 200.f, 1}}}}, {1.1, {{deck0, {50.f, 40.f, 0}}}}},
       {{18, 50, 40, 0}}},
      {"a slot asked frame after frame, or again after it lapsed, is listed once",
       {{1.0, {{deck0, {8.f, 8.f, 0}}}}, {1.1, {{deck0, {8.f, 8.f, 0}}}}, {1.5, {}}, {1.6, {{deck0, {9.f, 9.f, 0}}}}},
       {{18, 9, 9, 0}}},
      {"lapsed slots are dropped wherever they stand in the live list",
       {{1.0,
         {{{UiFrameSurface::Generator, 0}, {1.f, 1.f, 0}},
          {{UiFrameSurface::Generator, 1}, {1.f, 1.f, 0}},
          {{UiFrameSurface::Generator, 2}, {1.f, 1.f, 0}},
          {{UiFrameSurface::Generator, 3}, {1.f, 1.f, 0}}}},
        {1.2, {{{UiFrameSurface::Generator, 1}, {2.f, 2.f, 0}}}},
        {1.3, {}}},
       {{291, 2, 2, 0}}},
  };
  for (const Case& c : cases) {
    FrameRequestTable table;
    std::vector<FrameRequest> out;
    for (const Frame& f : c.frames) {
      for (const Ask& a : f.asks) requestFrameSurface(table, a.id, a.request);
      publishFrameRequests(table, f.now, out);
    }
    EXPECT_EQ(out, c.published) << c.name;
    EXPECT_TRUE(table.askedSlots.empty()) << c.name;
    EXPECT_EQ(table.activeSlots.size(), out.size()) << c.name << ": the live list holds what was published";
  }
}

}  // namespace
}  // namespace ovrak
