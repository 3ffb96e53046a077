#include <gtest/gtest.h>

#include "ovrak/KeyCatalog.h"
#include "ovrak/SchemaPaths.h"
#include "ovrak/StateTree.h"
#include "ovrak/schema/LayerNumbers.h"
#include "ovrak/schema/LayerRenumber.h"

using namespace ovrak;
using namespace ovrak::schema;

TEST(LayerNumbers, SplitAndDecimals) {
  EXPECT_EQ(splitOn("", ','), (std::vector<std::string_view>{""}));
  EXPECT_EQ(splitOn(",a,,b,", ','), (std::vector<std::string_view>{"", "a", "", "b", ""}));
  struct Row {
    const char* text;
    std::optional<std::int32_t> want;
  };
  for (Row r : {Row{"42", 42}, {" \t-7\t \r", -7}, {"2147483647", 2147483647}, {"-2147483648", INT32_MIN},
                {"2147483648", std::nullopt}, {"-2147483649", std::nullopt}, {"99999999999999999999", std::nullopt},
                {"", std::nullopt}, {"-", std::nullopt}, {"+3", std::nullopt}, {"1 2", std::nullopt},
                {"12ab", std::nullopt}, {"\r5", std::nullopt}, {"007", 7}})
    EXPECT_EQ(parseDecimal(r.text), r.want) << r.text;
  EXPECT_EQ(parseNumberPair(" 3 :\t4"), (std::pair<std::int32_t, std::int32_t>{3, 4}));
  EXPECT_FALSE(parseNumberPair("3:4:5"));
  EXPECT_FALSE(parseNumberPair("34"));
  EXPECT_FALSE(parseNumberPair(":4"));
}

TEST(LayerNumbers, ReadAndWrite) {
  EXPECT_TRUE(parseLayerNumbers("").empty());
  EXPECT_EQ(formatLayerNumbers({}), "");
  EXPECT_EQ(parseLayerNumbers("5:0,5:3"), (LayerNumbers{{5, 3}}));
  EXPECT_EQ(parseLayerNumbers("5:3,5:7"), (LayerNumbers{{5, 3}}));
  EXPECT_TRUE(parseLayerNumbers("16:2,-1:4,2:-3,x:1,3:").empty());
  EXPECT_EQ(formatLayerNumbers(parseLayerNumbers(" 2 :\t9\r, 0:1 ")), "0:1,2:9");
  EXPECT_EQ(parseLayerNumbers("0:2147483648,1:2147483647"), (LayerNumbers{{1, 2147483647}}));
  EXPECT_EQ(formatLayerNumbers({{-1, 4}, {3, 0}, {16, 2}, {15, 1}}), "15:1");
  EXPECT_EQ(layerNumber("0:3,5:12", 5), 12);
  EXPECT_EQ(layerNumber("0:3,5:12", 4), 0);
}

TEST(LayerNumbers, SingleEntryEdits) {
  EXPECT_EQ(withLayerNumber("3:4", 3, 0), "");
  EXPECT_EQ(withLayerNumber("3:4", 20, 9), "3:4");
  EXPECT_EQ(withLayerNumber("3:4", -1, 9), "3:4");
  EXPECT_EQ(withLayerNumber("junk,3:4", 1, 2), "1:2,3:4");
  EXPECT_EQ(withLayerNumber("3:4", 3, 8), "3:8");

  std::string t = "0:1,2:5,7:9";
  EXPECT_EQ(takeLayerNumber(t, 2), 5);
  EXPECT_EQ(t, "0:1,6:9");
  t = "0:1,2:5";
  EXPECT_EQ(takeLayerNumber(t, 16), 0);
  EXPECT_EQ(t, "0:1,2:5");
  EXPECT_EQ(takeLayerNumber(t, 4), 0);
  EXPECT_EQ(t, "0:1,2:5");

  t = "2:1,3:2,5:3,6:4";
  moveLayerNumber(t, 2, 5);
  EXPECT_EQ(t, "2:2,4:3,5:1,6:4");
  moveLayerNumber(t, 5, 2);
  EXPECT_EQ(t, "2:1,3:2,5:3,6:4");
  moveLayerNumber(t, 2, 16);
  moveLayerNumber(t, 3, 3);
  EXPECT_EQ(t, "2:1,3:2,5:3,6:4");
}

TEST(LayerNumbers, RenumberRules) {
  std::string t = "3:2,15:1";
  openLayerGapInMap(t, 3);
  EXPECT_EQ(t, "4:2");
  t = "3:2,5:1";
  removeLayerFromMap(t, 3);
  EXPECT_EQ(t, "4:1");
  t = "2:1";
  insertLayerInMap(t, 2, 7);
  EXPECT_EQ(t, "2:7,3:1");
  t = "2:1";
  insertLayerInMap(t, 2, 0);
  EXPECT_EQ(t, "3:1");
  t = "2:1";
  insertLayerInMap(t, -1, 5);
  insertLayerInMap(t, 16, 5);
  EXPECT_EQ(t, "2:1");
}

TEST(LayerNumbers, CellLists) {
  EXPECT_EQ(parseCellList("3:10,3:2,3:10,16:1,2:-1"), (std::vector<GridCellRef>{{3, 2}, {3, 10}}));
  EXPECT_TRUE(parseCellList("").empty());
  const std::vector<GridCellRef> cells{{5, 1}, {0, 9}, {5, 1}, {-1, 2}, {3, -4}, {0, 2}};
  EXPECT_EQ(formatCellList(cells), "0:2,0:9,5:1");
  EXPECT_EQ(parseCellList(formatCellList(cells)), (std::vector<GridCellRef>{{0, 2}, {0, 9}, {5, 1}}));
  EXPECT_EQ(formatCellList({}), "");
}

TEST(LayerNumbers, RowStampsByCard) {
  StateTree tree;
  const Path& list = cardsListPath(2);
  auto addCard = [&](const char* key, float id, bool hasId, const char* stamps) {
    Path card = paths::withSeg(list, Seg(keys::intern(key)));
    if (hasId) tree.ensureProp(paths::withSeg(card, keys::id()), PropType::Float).fval = id;
    tree.ensureProp(paths::withSeg(card, keys::cellStamps()), PropType::Text).sval = stamps;
  };
  addCard("0", 4.f, true, "1:7,3:2");
  addCard("1", 5.5f, true, "3:9");
  addCard("2", 8.f, true, "");
  addCard("3", 0.f, false, "3:1");
  addCard("4", 4.4f, true, "3:6");  // rounds to 4, replaces the first card
  addCard("5", -2.5f, true, "3:3");
  const auto got = rowStampsByCard(tree, 2, 3);
  EXPECT_EQ(got, (std::map<std::int32_t, std::int32_t>{{-3, 3}, {0, 1}, {4, 6}, {6, 9}}));
  EXPECT_EQ(rowStampsByCard(tree, 2, 1), (std::map<std::int32_t, std::int32_t>{{4, 7}}));
  EXPECT_TRUE(rowStampsByCard(tree, 8, 3).empty());
  EXPECT_TRUE(rowStampsByCard(tree, -1, 3).empty());
  EXPECT_TRUE(rowStampsByCard(tree, 1, 3).empty());
}
