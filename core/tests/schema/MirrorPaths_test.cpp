#include <gtest/gtest.h>

#include <string>

#include "ovrak/Keys.h"
#include "ovrak/schema/MirrorPaths.h"

namespace ovrak::paths {
namespace {

Seg mirrorTestKey(std::string_view k) { return Seg(keys::intern(k)); }

TEST(MirrorPaths, InRangeAnswersTheSameCachedPathEveryTime) {
  struct Case {
    const Path* first;
    const Path* again;
    const char* text;
  };
  const Case cases[] = {
      {&decks(), &decks(), "compositor/decks"},
      {&deckPosRoot(7), &deckPosRoot(7), "compositor/decks/7/pos"},
      {&deckPos(3, 15), &deckPos(3, 15), "compositor/decks/3/pos/15"},
      {&deckPosPartOpacity(2, 4, 0), &deckPosPartOpacity(2, 4, 0), "compositor/decks/2/pos/4/content/opacity"},
      {&deckPosFxItem(7, 15, 3), &deckPosFxItem(7, 15, 3), "compositor/decks/7/pos/15/fx/3"},
      {&deckPosKey(1, 2, mirrorTestKey("paletteAmount")), &deckPosKey(1, 2, mirrorTestKey("paletteAmount")),
       "compositor/decks/1/pos/2/paletteAmount"},
      {&deckPosFxKey(0, 1, 2, mirrorTestKey("character")), &deckPosFxKey(0, 1, 2, mirrorTestKey("character")),
       "compositor/decks/0/pos/1/fx/2/character"},
      {&deckCardPadSelect(7, 31), &deckCardPadSelect(7, 31), "compositor/decks/7/cards/pads/31/select"},
      {&activeMasterKey(mirrorTestKey("hue")), &activeMasterKey(mirrorTestKey("hue")), "compositor/active/master/hue"},
      {&activeMasterFxKey(3, mirrorTestKey("amount")), &activeMasterFxKey(3, mirrorTestKey("amount")),
       "compositor/active/master/fx/3/amount"},
      {&activePosKey(15, mirrorTestKey("blendMode")), &activePosKey(15, mirrorTestKey("blendMode")),
       "compositor/active/pos/15/blendMode"},
      {&activePosPartOpacity(0, 1), &activePosPartOpacity(0, 1), "compositor/active/pos/0/mask/opacity"},
      {&activePosFxKey(5, 0, mirrorTestKey("amount")), &activePosFxKey(5, 0, mirrorTestKey("amount")),
       "compositor/active/pos/5/fx/0/amount"},
      {&activePosEffectsEnabled(9), &activePosEffectsEnabled(9), "compositor/active/pos/9/effects/enabled"},
      {&activeCardPadSelect(0), &activeCardPadSelect(0), "compositor/active/cards/pads/0/select"},
      {&activeTakeCommand(), &activeTakeCommand(), "compositor/active/cards/commands/take"},
      {&activePick(), &activePick(), "compositor/active/pick"},
      {&deckPickPos(4), &deckPickPos(4), "compositor/decks/4/pickPos"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.first, c.again) << c.text;
    EXPECT_EQ(toText(*c.first), c.text);
  }
}

TEST(MirrorPaths, OutOfRangeIsBuiltIntoTheScratchSlotUntilTheNextBuild) {
  const Path& built = deckPos(8, 0);
  EXPECT_EQ(toText(built), "compositor/decks/8/pos/0");
  const Path& cached = deckPos(1, 1);  // a cached answer leaves the scratch slot alone
  EXPECT_NE(&cached, &built);
  EXPECT_EQ(toText(built), "compositor/decks/8/pos/0");
  const Path& next = deckPosFx(9, 0);
  EXPECT_EQ(&next, &built);
  EXPECT_EQ(toText(built), "compositor/decks/9/pos/0/fx");
  EXPECT_EQ(toText(deckPos(-1, 0)), "compositor/decks/-1/pos/0");  // negatives are out of range
}

TEST(MirrorPaths, KeysOutsideTheTablesAreBuilt) {
  EXPECT_EQ(toText(activeMasterKey(mirrorTestKey("opacity"))), "compositor/active/master/opacity");
  EXPECT_EQ(toText(activeMasterEffectSwitch(8, mirrorTestKey("bypass"))),
            "compositor/active/master/effects/slots/8/bypass");
  EXPECT_EQ(toText(activeMasterEffectSwitch(2, mirrorTestKey("enabled"))),
            "compositor/active/master/effects/slots/2/enabled");
  EXPECT_EQ(toText(deckPosKey(0, 0, mirrorTestKey("column"))), "compositor/decks/0/pos/0/column");
}

TEST(MirrorPaths, EffectSwitchesAndParts) {
  const Path& mix = activePosEffectSwitch(3, 1, 7, mirrorTestKey("mix"));
  EXPECT_EQ(toText(mix), "compositor/active/pos/3/mask/effects/slots/7/mix");
  EXPECT_EQ(&mix, &activePosEffectSwitch(3, 1, 7, mirrorTestKey("mix")));
  EXPECT_EQ(toText(activePosEffectSwitch(3, 2, 0, mirrorTestKey("bypass"))),
            "compositor/active/pos/3/effects/slots/0/bypass");
  EXPECT_EQ(toText(activePosEffectSwitch(3, 0, 0, mirrorTestKey("bypass"))),
            "compositor/active/pos/3/content/effects/slots/0/bypass");
  EXPECT_EQ(toText(activePosEffectSwitch(16, 2, 0, mirrorTestKey("bypass"))),
            "compositor/active/pos/16/effects/slots/0/bypass");
  EXPECT_EQ(toText(deckPosPartOpacity(0, 0, 5)), "compositor/decks/0/pos/0/mask/opacity");
  EXPECT_EQ(effectSwitchIndex(mirrorTestKey("bypass")), 0);
  EXPECT_EQ(effectSwitchIndex(mirrorTestKey("mix")), 1);
  EXPECT_EQ(effectSwitchIndex(mirrorTestKey("enabled")), -1);
}

}  // namespace
}  // namespace ovrak::paths
