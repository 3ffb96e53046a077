// The stamps naming each Grid cell's picture: set, cleared, moved with the
// cells by the cell commands, and digested for the show's companion files.
#include <gtest/gtest.h>

#include <string>

#include "GridRowsFixture.h"
#include "ovrak/cards/GridRows.h"

namespace ovrak {
namespace {

struct CellStampsFixture : test::GridRowsFixture {
  std::string stampsOf(int cardId) const {
    const auto found = cards::findCellStamps(tree, 0, cardId);
    return found ? tree.findProp(found->second)->sval : "<none>";
  }
  std::string cellsArg(int slot, int column) { return std::to_string(slot) + ":" + std::to_string(column); }
};

TEST_F(CellStampsFixture, SettingAStampKeepsTheTextInNormalForm) {
  const struct {
    int slot, stamp;
    bool changed;
    const char* text;
  } steps[] = {
      {3, 9, true, "3:9"},     {0, 7, true, "0:7,3:9"}, {0, 7, false, "0:7,3:9"},
      {16, 4, false, "0:7,3:9"}, {0, 0, true, "3:9"},     {3, -2, true, ""},
  };
  for (const auto& s : steps) {
    EXPECT_EQ(cards::setCellStamp(tree, 0, id[1], s.slot, s.stamp), s.changed) << s.slot << ":" << s.stamp;
    EXPECT_EQ(stampsOf(id[1]), s.text);
  }
  // A repeated slot keeps its first pair; zero stamps and slots past 15 go at the next write.
  tree.setText(cards::findCellStamps(tree, 0, id[1])->second, "2:5,2:8,4:0,17:3");
  EXPECT_EQ(cards::cellStamp(tree, 0, id[1], 2), 5);
  EXPECT_TRUE(cards::setCellStamp(tree, 0, id[1], 1, 4));
  EXPECT_EQ(stampsOf(id[1]), "1:4,2:5");
  EXPECT_FALSE(cards::setCellStamp(tree, 0, 999, 1, 4));  // no such card
}

TEST_F(CellStampsFixture, CellsThatTradePlacesTradeTheirStamps) {
  cards::setCellStamp(tree, 0, id[1], 0, 5);
  cards::setCellStamp(tree, 0, id[2], 0, 6);
  const std::vector<cards::StampMove> swap = {{0, id[1], 0, 0, id[2], 0}, {0, id[2], 0, 0, id[1], 0}};
  EXPECT_EQ(cards::moveCellStamps(tree, swap, true), 2);
  EXPECT_EQ(cards::cellStamp(tree, 0, id[1], 0), 6);
  EXPECT_EQ(cards::cellStamp(tree, 0, id[2], 0), 5);
}

TEST_F(CellStampsFixture, TheCellCommandsCarryOrDropTheStamp) {
  EXPECT_EQ(cards::cellStampsDigest(tree, 0), 0u);
  cards::setCellStamp(tree, 0, id[1], 0, 11);
  const std::uint64_t one = cards::cellStampsDigest(tree, 0);
  EXPECT_NE(one, 0u);

  tree.setText(test::gridAt("cards/commands/cardCells"), cellsArg(0, id[1]));
  fire("cellMove", {{"cardDeck", 0}, {"cardToDeck", 0}, {"cardToRow", 0}, {"cardToColumn", float(id[3])}});
  ASSERT_TRUE(resultOk()) << result();
  EXPECT_EQ(cards::cellStamp(tree, 0, id[3], 0), 11);
  EXPECT_EQ(cards::cellStamp(tree, 0, id[1], 0), 0);
  EXPECT_NE(cards::cellStampsDigest(tree, 0), one);

  tree.setText(test::gridAt("cards/commands/cardCells"), cellsArg(0, id[3]));
  fire("cellDelete", {{"cardDeck", 0}});
  EXPECT_EQ(result(), "Deleted 1 cell");
  EXPECT_EQ(cards::cellStamp(tree, 0, id[3], 0), 0);
  EXPECT_EQ(cards::cellStampsDigest(tree, 0), 0u);
}

}  // namespace
}  // namespace ovrak
