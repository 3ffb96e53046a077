#include <gtest/gtest.h>

#include <cmath>

#include "ovrak/KeyCatalog.h"
#include "ovrak/SchemaPaths.h"
#include "ovrak/schema/CardTransition.h"
#include "TestPaths.h"

using namespace ovrak;

namespace {
using ovrak::testing::T;
using ovrak::testing::KeySeg;
}  // namespace

TEST(CardPaths, Spelling) {
  EXPECT_EQ(T(schema::cardsListPath(1)), "compositor/decks/1/cards/list");
  EXPECT_EQ(T(schema::cardsKeyPath(2, KeySeg("onAirId"))), "compositor/decks/2/cards/onAirId");
  EXPECT_EQ(T(schema::cardsKeyPath(9, KeySeg("previewId"))), "compositor/decks/9/cards/previewId");
  EXPECT_EQ(T(schema::cardsRowKeyPath(3, 15, KeySeg("taking"))), "compositor/decks/3/cards/rows/15/taking");
  EXPECT_EQ(T(schema::cardsRowKeyPath(3, 16, KeySeg("taking"))), "compositor/decks/3/cards/rows/16/taking");
  EXPECT_EQ(T(schema::cardsRowKeyPath(-1, 2, KeySeg("overrideSec"))), "compositor/decks/-1/cards/rows/2/overrideSec");
  EXPECT_EQ(T(schema::cardsPreviewCellKeyPath(4, KeySeg("row"))), "compositor/decks/4/cards/previewCell/row");
  EXPECT_EQ(T(schema::cardsPreviewCellKeyPath(8, KeySeg("column"))), "compositor/decks/8/cards/previewCell/column");
  EXPECT_EQ(T(schema::slotColumnPath(129)), "compositor/decks/0/preview/layers/1/column");
  EXPECT_EQ(T(schema::deckCardFadeSecPath(7)), "compositor/decks/7/cardFadeSec");
  EXPECT_EQ(T(schema::deckCardTransitionPath(0)), "compositor/decks/0/cardTransition");
  const Path& a = schema::cardsRowKeyPath(7, 0, KeySeg("columnLevel"));
  EXPECT_EQ(&a, &schema::cardsRowKeyPath(7, 0, KeySeg("columnLevel")));
  EXPECT_NE(&a, &paths::scratch({}));
}

TEST(CardPaths, ResolveTransition) {
  struct Row {
    int transition;
    float fade;
    int defKind;
    float defFade;
    int kind;
    float wantFade;
  };
  for (Row r : {Row{0, -1.f, 1, 2.f, 1, 2.f}, {1, 0.5f, 1, 2.f, 0, 0.5f}, {2, 0.f, 0, 2.f, 1, 0.f},
                {5, 30.f, 0, 2.f, 1, 10.f}, {0, -1.f, -3, -4.f, 0, 0.f}, {-2, -1.f, 7, 25.f, 1, 10.f},
                {0, NAN, 0, 1.5f, 0, 1.5f}, {0, -1.f, 0, NAN, 0, 0.f}}) {
    const std::uint64_t p = schema::resolveTransition(r.transition, r.fade, r.defKind, r.defFade);
    EXPECT_EQ(schema::transitionKind(p), r.kind) << r.transition;
    EXPECT_EQ(schema::transitionFade(p), r.wantFade) << r.transition;
  }
  EXPECT_EQ(schema::resolveTransition(2, 1.f, 0, 0.f), (std::uint64_t(0x3F800000u) << 32) | 1u);
}
