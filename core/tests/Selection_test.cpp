#include <gtest/gtest.h>

#include "ovrak/Selection.h"
#include "ovrak/StateTree.h"

using namespace ovrak;

TEST(Selection, ReadsClampedByKind) {
  EXPECT_EQ(readSelection(StateTree{}).kind, 0);
  EXPECT_EQ(readSelection(StateTree{}).span, 1);
  struct Row { float kind, index, span; bool hasSpan; Selection want; };
  const Row rows[] = {
      {4, 13, 10, true, {4, 13, 3}},
      {4, 13, 0, true, {4, 13, 1}},
      {4, 13, -4, true, {4, 13, 1}},
      {4, 8, 0, false, {4, 8, 1}},
      {4, 9999, 2, true, {4, 6271, 1}},
      {7, 600, 0, false, {0, 511, 1}},
      {-1, -5, 0, false, {0, 0, 1}},
      {3, -2, 0, false, {3, 0, 1}},
      {3, 40, 0, false, {3, 15, 1}},
      {1.6f, 300, 0, false, {2, 255, 1}},
      {5, 77, 0, false, {5, 0, 1}},
      {2, 2.5f, 0, false, {2, 3, 1}},
  };
  for (const Row& r : rows) {
    StateTree t;
    t.ensureProp(paths::parse("ui/selectionKind"), PropType::Float).fval = r.kind;
    t.ensureProp(paths::parse("ui/selectionIndex"), PropType::Float).fval = r.index;
    if (r.hasSpan) t.ensureProp(paths::parse("ui/selectionSpan"), PropType::Float).fval = r.span;
    const Selection s = readSelection(t);
    EXPECT_EQ(s.kind, r.want.kind) << r.kind << " " << r.index;
    EXPECT_EQ(s.index, r.want.index) << r.kind << " " << r.index;
    EXPECT_EQ(s.span, r.want.span) << r.kind << " " << r.index;
  }
}

#include "ovrak/SlotMirrors.h"
#include "ovrak/Views.h"

TEST(SlotMirrors, PublishedRecordOrTheEmptyOne) {
  ViewTable views;
  EXPECT_EQ(findDeckView(views), nullptr);
  EXPECT_FALSE(slotMirrorOf(views, 3).active);

  auto view = std::make_shared<SlotMirrorsView>();
  auto mirror = std::make_shared<SlotMirror>();
  mirror->active = true;
  mirror->generatorId = "plasma";
  view->slots[3] = mirror;
  views.put<SlotMirrorsView>("deck", view);

  EXPECT_EQ(slotMirrorOf(views, 3).generatorId, "plasma");
  EXPECT_FALSE(slotMirrorOf(views, 4).active);    // no entry
  EXPECT_FALSE(slotMirrorOf(views, 512).active);  // out of range
  EXPECT_FALSE(slotMirrorOf(views, -1).active);
  EXPECT_EQ(&slotMirrorOf(views, 512), &slotMirrorOf(views, 4));

  ViewTable wrongType;
  wrongType.put<int>("deck", std::make_shared<const int>(1));
  EXPECT_EQ(findDeckView(wrongType), nullptr);
}
