// Shared preview slots: a preview content or mask that plays what the same
// layer plays on air is flagged and counted in the previewed card; a change
// on either side, by the service or by the user, ends the sharing.
#include <gtest/gtest.h>

#include <string>
#include <tuple>

#include "GridRowsFixture.h"
#include "ovrak/KeyCatalog.h"
#include "ovrak/Services.h"
#include "ovrak/UiEdit.h"
#include "ovrak/cards/SharedSlots.h"
#include "ovrak/cards/Thumbnails.h"

namespace ovrak {
namespace {

// Deck 1 is a Layers deck of two layers (deck 0 is the fixture's Grid deck).
struct SharedSlotsFixture : test::GridRowsFixture {
  static int slot(int bank, int layer, int kind, int deck = 1) {
    return 2 * (bank * 128 + deck * 16 + layer) + kind;
  }
  void play(int generatorSlot, const std::string& plugin) {
    tree.setText(schema::generatorPluginPath(generatorSlot), plugin);
  }
  bool flag(int generatorSlot) const { return cards::isSlotShared(tree, generatorSlot); }
  float cardShared(int deck, int pos) const {
    const Property* p = tree.findProp(cards::cardKeyPath(deck, pos, "shared"));
    return p ? p->fval : -1.f;
  }
  // Card 2 of deck 1 previewed, its layer 0 playing what is on air there.
  void previewAlike() {
    fire("cardSelect", {{"cardDeck", 1}, {"cardPos", 1}});
    ASSERT_TRUE(schema::hasPreviewSide(tree, 1)) << result();
    play(slot(0, 0, 0), "red");
    play(slot(1, 0, 0), "red");
    ASSERT_EQ(cards::refreshSharedFlags(tree, 1), 1);
    quiet([&] { tickOnce(); });  // the watch records what it now sees
  }
  EditFilterResult userEdit(const Path& path, float v, std::string* out) {
    UiEdit e;
    e.path = path;
    e.value = v;
    testing::internal::CaptureStdout();
    EditFilterResult r = filterEdit(filters, tree, e);
    *out = testing::internal::GetCapturedStdout();
    return r;
  }
};

TEST_F(SharedSlotsFixture, OnlyEqualFilledContentsInTheSameLayerAreShared) {
  fire("cardSelect", {{"cardDeck", 1}, {"cardPos", 1}});
  ASSERT_TRUE(schema::hasPreviewSide(tree, 1)) << result();
  const struct {
    const char* name;
    const char *onC0, *onM0, *onC1, *preC0, *preM0, *preC1;
    bool c0, m0, c1;
  } cases[] = {
      {"same content, same layer; both masks empty", "red", "", "grey", "red", "", "", true, false, false},
      {"the on-air content in another layer", "red", "", "grey", "blue", "", "red", false, false, false},
      {"content alike, mask not", "red", "m1", "grey", "red", "m2", "", true, false, false},
      {"all three alike", "red", "m1", "grey", "red", "m1", "grey", true, true, true},
      {"nothing playing anywhere", "", "", "", "", "", "", false, false, false},
  };
  for (const auto& c : cases) {
    play(slot(0, 0, 0), c.onC0);
    play(slot(0, 0, 1), c.onM0);
    play(slot(0, 1, 0), c.onC1);
    play(slot(1, 0, 0), c.preC0);
    play(slot(1, 0, 1), c.preM0);
    play(slot(1, 1, 0), c.preC1);
    const int n = cards::refreshSharedFlags(tree, 1);
    EXPECT_EQ(flag(slot(1, 0, 0)), c.c0) << c.name;
    EXPECT_EQ(flag(slot(1, 0, 1)), c.m0) << c.name;
    EXPECT_EQ(flag(slot(1, 1, 0)), c.c1) << c.name;
    EXPECT_EQ(n, int(c.c0) + int(c.m0) + int(c.c1)) << c.name;
    EXPECT_EQ(cardShared(1, 1), float(n)) << c.name;
  }
  // Without a preview nothing is flagged and nothing counted.
  fire("cardSelect", {{"cardDeck", 1}, {"cardPos", -1}});
  EXPECT_FALSE(schema::hasPreviewSide(tree, 1));
  EXPECT_EQ(cards::refreshSharedFlags(tree, 1), 0);
  EXPECT_FALSE(cards::unshareSlot(tree, slot(1, 0, 0)));
  EXPECT_FALSE(cards::isSlotShared(tree, slot(0, 0, 0)));  // on-air ids carry no flag
}

TEST_F(SharedSlotsFixture, PreviewingACopyOfTheAirSharesEveryPlayingSlotAndARestoreReportsThem) {
  play(slot(0, 0, 0), "red");
  play(slot(0, 1, 0), "grey");
  fire("cardDuplicate", {{"cardDeck", 1}, {"cardPos", 0}});
  const int copy = std::stoi("0" + test::rigText(tree, "cards/commands/cardCreated"));
  ASSERT_GT(copy, 0) << result();
  fire("cardSelect", {{"cardDeck", 1}, {"cardPos", float(copy)}});
  ASSERT_TRUE(schema::hasPreviewSide(tree, 1)) << result();
  EXPECT_TRUE(flag(slot(1, 0, 0)));
  EXPECT_TRUE(flag(slot(1, 1, 0)));
  EXPECT_FALSE(flag(slot(1, 0, 1)));  // empty masks are never shared
  EXPECT_EQ(cardShared(1, copy), 2.f);

  const auto [out, err] = quiet([&] {
    bus.emit(ShowSwitched{});
    tickOnce();
  });
  EXPECT_NE(out.find(" copy\u201d (2 slot(s) carried over)"), std::string::npos) << out;
}

TEST_F(SharedSlotsFixture, AServiceChangeThatLeavesTheSidesDifferentUnsharesOnTheNextTick) {
  previewAlike();
  // A touch that changes nothing visible keeps the flag.
  tree.touch(schema::generatorSlotPath(slot(0, 0, 0)));
  auto [out, err] = quiet([&] { tickOnce(); });
  EXPECT_TRUE(flag(slot(1, 0, 0)));
  EXPECT_EQ(out.find("no longer carried over"), std::string::npos) << out;

  play(slot(0, 0, 0), "blue");
  std::tie(out, err) = quiet([&] { tickOnce(); });
  EXPECT_FALSE(flag(slot(1, 0, 0)));
  EXPECT_EQ(cardShared(1, 1), 0.f);
  EXPECT_NE(out.find("Cards: D2 Preview L1 Content no longer carried over"), std::string::npos) << out;
  // Said once: the flag's own change does not trigger the watch again.
  std::tie(out, err) = quiet([&] { tickOnce(); });
  EXPECT_EQ(out.find("no longer carried over"), std::string::npos) << out;
}

TEST_F(SharedSlotsFixture, UserEditsOfEitherSideUnshareAtOnceAndTheFlagIsNotTheUsers) {
  const struct {
    const char* name;
    Path path;
    int code;
    bool stillShared;
    const char* line;
  } cases[] = {
      {"the flag itself", [] {
         Path p = schema::generatorSlotPath(slot(1, 0, 0));
         p.push_back(keys::shared());
         return p;
       }(), 1, true, ""},
      {"the preview content", schema::generatorPluginPath(slot(1, 0, 0)), 0, false,
       "Cards: D2 Preview L1 Content edited \u2014 no longer carried over"},
      {"the on-air content, even to the same value", schema::generatorPluginPath(slot(0, 0, 0)), 0, false,
       "Cards: D2 L1 Content edited on air \u2014 D2 Preview L1 Content no longer carried over"},
      {"another layer's content", schema::generatorPluginPath(slot(0, 1, 0)), 0, true, ""},
  };
  previewAlike();
  for (const auto& c : cases) {
    ASSERT_EQ(cards::refreshSharedFlags(tree, 1), 1) << c.name;
    std::string out;
    EXPECT_EQ(userEdit(c.path, 1.f, &out).code, c.code) << c.name;
    EXPECT_EQ(flag(slot(1, 0, 0)), c.stillShared) << c.name;
    EXPECT_EQ(cardShared(1, 1), c.stillShared ? 1.f : 0.f) << c.name;
    if (*c.line)
      EXPECT_NE(out.find(c.line), std::string::npos) << c.name << ": " << out;
    else
      EXPECT_EQ(out.find("carried over"), std::string::npos) << c.name << ": " << out;
  }
}

TEST_F(SharedSlotsFixture, AGridColumnSharesTheRowsThatAlreadyPlayItsCellsAndTheirPicturesAreNotTaken) {
  // Column 2 plays green in row 0 and, like the air, grey in row 1.
  ASSERT_TRUE(cards::storeCell(tree, 0, id[1], 1, cellPlaying("grey")));
  fire("cardSelect", {{"cardDeck", 0}, {"cardPos", 1}});
  ASSERT_TRUE(schema::hasPreviewSide(tree, 0)) << result();
  EXPECT_FALSE(flag(slot(1, 0, 0, 0)));
  EXPECT_TRUE(flag(slot(1, 1, 0, 0)));
  EXPECT_EQ(cardShared(0, 1), 1.f);
  // Only the row with a plug-in of its own is worth a picture.
  EXPECT_EQ(cards::previewPluginMask(tree, 0), 0b01);

  // The Take lands row 0 by a fade; the row that already plays is relabelled.
  fire("cardTake", {{"cardDeck", 0}});
  EXPECT_TRUE(rowTaking(0));
  EXPECT_FALSE(rowTaking(1));
  EXPECT_EQ(cardShared(0, 1), 0.f);
  EXPECT_FALSE(flag(slot(1, 0, 0, 0)));
}

}  // namespace
}  // namespace ovrak
