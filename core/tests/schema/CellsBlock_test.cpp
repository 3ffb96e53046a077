#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ovrak/schema/CellsBlock.h"

namespace ovrak::schema {
namespace {

Json cellsFilled(const std::string& plugin, const char* name = "x") {
  return Json{{"name", name}, {"props", {{{"name", "plugin"}, {"sval", plugin}}}}};
}
std::vector<std::pair<int, int>> positions(const CellsBlock& b) {
  std::vector<std::pair<int, int>> out;
  for (const auto& c : b.cells) out.emplace_back(c.row, c.column);
  return out;
}

TEST(CellsBlock, FromJsonValidates) {
  const auto b = CellsBlock::fromJson(Json{{"rows", 2}, {"columns", 2}, {"cells", Json::array()}});
  ASSERT_TRUE(b);
  EXPECT_EQ(b->rows, 2);
  EXPECT_TRUE(b->cells.empty());
  for (const Json& bad : {Json{{"rows", 0}, {"columns", 2}, {"cells", Json::array()}},
                          Json{{"rows", 2}, {"columns", 2}},
                          Json{{"rows", 2}, {"columns", 2}, {"cells", 1}},
                          Json{{"rows", "2"}, {"columns", 2}, {"cells", Json::array()}},
                          Json{{"rows", nullptr}, {"columns", 2}, {"cells", Json::array()}},
                          Json{{"columns", 2}, {"cells", Json::array()}}, Json::array(), Json("x")})
    EXPECT_FALSE(CellsBlock::fromJson(bad)) << bad.dump();
  const auto t = CellsBlock::fromJson(Json{{"rows", 2.9}, {"columns", true}, {"cells", Json::array()}});
  ASSERT_TRUE(t);
  EXPECT_EQ(t->rows, 2);
  EXPECT_EQ(t->columns, 1);
}

TEST(CellsBlock, CellsAreCheckedDeduplicatedAndSorted) {
  const Json doc = {{"rows", 2},
                    {"columns", 2},
                    {"row", {{"opacity", 1}}},
                    {"cells",
                     {{{"r", 1}, {"c", 0}, {"node", cellsFilled("A")}, {"modulators", {{"lfo", 1}}}},
                      {{"r", 0}, {"c", 1}, {"node", cellsFilled("B")}, {"modulators", Json::object()}},
                      {{"r", 0}, {"c", 1}, {"node", cellsFilled("dup")}},
                      {{"r", 0}, {"c", 0}, {"node", cellsFilled("")}, {"modulators", 3}, {"thumb", "t"}},
                      {{"r", 1.0}, {"c", 1}},
                      {{"r", 2}, {"c", 0}},
                      {{"r", -1}, {"c", 0}},
                      {{"r", "1"}, {"c", 1}},
                      {{"r", true}, {"c", 1}},
                      {{"r", 18446744073709551615ULL}, {"c", 1}},
                      7}}};
  const auto b = CellsBlock::fromJson(doc);
  ASSERT_TRUE(b);
  EXPECT_EQ(positions(*b), (std::vector<std::pair<int, int>>{{0, 0}, {0, 1}, {1, 0}}));
  EXPECT_TRUE(b->cells[0].node.is_null());
  EXPECT_TRUE(b->cells[0].modulators.is_null());
  EXPECT_EQ(b->cells[0].thumb, "t");
  EXPECT_EQ(b->cells[1].node["name"], "content");
  EXPECT_EQ(pluginOf(b->cells[1].node), "B");
  EXPECT_TRUE(b->cells[1].modulators.is_null());
  EXPECT_EQ(b->cells[2].modulators["lfo"], 1);
  EXPECT_EQ(b->row["opacity"], 1);

  const Json out = b->toJson();
  EXPECT_EQ(out["cells"].size(), 3u);
  EXPECT_FALSE(out["cells"][0].contains("node"));
  EXPECT_FALSE(out["cells"][1].contains("modulators"));
  EXPECT_EQ(out["row"]["opacity"], 1);
  const auto again = CellsBlock::fromJson(out);
  ASSERT_TRUE(again);
  EXPECT_EQ(again->toJson(), out);
  CellsBlock noRow = *b;
  noRow.row = Json();
  noRow.cells[2].modulators = Json::array();
  EXPECT_FALSE(noRow.toJson().contains("row"));
  EXPECT_FALSE(noRow.toJson()["cells"][2].contains("modulators"));
}

TEST(CellsBlock, FromSlotDoc) {
  EXPECT_FALSE(CellsBlock::fromSlotDoc(Json{{"role", 1}, {"node", cellsFilled("A")}}));
  EXPECT_FALSE(CellsBlock::fromSlotDoc(Json{{"node", cellsFilled("A")}}));
  EXPECT_FALSE(CellsBlock::fromSlotDoc(Json{{"role", 0}, {"node", 3}}));
  EXPECT_FALSE(CellsBlock::fromSlotDoc(Json{{"role", "0"}, {"node", cellsFilled("A")}}));
  const auto empty = CellsBlock::fromSlotDoc(Json{{"role", 0}, {"node", Json::object()}});
  ASSERT_TRUE(empty);
  EXPECT_EQ(empty->rows * empty->columns, 1);
  ASSERT_EQ(empty->cells.size(), 1u);
  EXPECT_TRUE(empty->cells[0].node.is_null());
  const auto full = CellsBlock::fromSlotDoc(Json{{"role", 0}, {"node", cellsFilled("A")}});
  ASSERT_TRUE(full);
  EXPECT_EQ(full->cells[0].node["name"], "content");
}

TEST(CellsBlock, BlockFromCells) {
  GridAxes axes;
  axes.rows = {7, 3, 0};
  axes.columns = {10, 11, 12};
  const std::vector<GridCellRef> sel{{3, 10}, {0, 12}, {3, 99}};
  const ColumnLookup lookup = [](std::int32_t card) -> std::optional<Json> {
    if (card != 12) return std::nullopt;
    return Json{{"layers",
                 {{"children", {{{"name", "0"}, {"children", {cellsFilled("Z", "content")}}}}}}},
                {"modulators", {{"layers", {{"0", {{"lfo", 1}}}}}}}};
  };
  std::vector<std::pair<int, int>> thumbs;
  const ThumbLookup thumb = [&](std::int32_t card, std::int32_t slot) {
    thumbs.emplace_back(card, slot);
    return Json("pic");
  };
  const CellsBlock b = blockFromCells(axes, sel, false, lookup, thumb);
  EXPECT_EQ(b.rows, 2);
  EXPECT_EQ(b.columns, 3);
  EXPECT_EQ(positions(b), (std::vector<std::pair<int, int>>{{0, 0}, {1, 2}}));
  EXPECT_TRUE(b.cells[0].node.is_null());
  EXPECT_EQ(pluginOf(b.cells[1].node), "Z");
  EXPECT_EQ(b.cells[1].modulators["lfo"], 1);
  EXPECT_EQ(b.cells[1].thumb, "pic");
  EXPECT_EQ(thumbs, (std::vector<std::pair<int, int>>{{12, 0}}));
  EXPECT_EQ(blockFromCells(axes, sel, true, nullptr, nullptr).cells.size(), 6u);
  const CellsBlock none = blockFromCells(axes, {{5, 10}, {3, 99}}, false, lookup, thumb);
  EXPECT_EQ(none.rows, 0);
  EXPECT_EQ(none.columns, 0);
  EXPECT_TRUE(none.cells.empty());
}

TEST(CellsBlock, SlotClipFromBlock) {
  CellsBlock b;
  EXPECT_FALSE(slotClipFromBlock(b));
  b.rows = b.columns = 2;
  b.cells.resize(2);
  b.cells[1].column = 1;
  Json mods = 5;
  auto clip = slotClipFromBlock(b, &mods);
  ASSERT_TRUE(clip);
  Json expected = blankContent();
  EXPECT_EQ(*clip, (Json{{"role", 0}, {"node", expected}}));
  EXPECT_TRUE(mods.is_null());
  b.cells[1].node = cellsFilled("Q");
  b.cells[1].modulators = Json{{"lfo", 2}};
  clip = slotClipFromBlock(b, &mods);
  EXPECT_EQ((*clip)["node"]["name"], "content");
  EXPECT_EQ(pluginOf((*clip)["node"]), "Q");
  EXPECT_EQ(mods["lfo"], 2);
}

TEST(PastePlan, PlansAndWords) {
  GridAxes axes;
  axes.rows = {7, 3, 0};
  axes.columns = {10, 11, -4};
  CellsBlock one;
  one.rows = one.columns = 1;
  one.cells.resize(1);
  PastePlan p = planPaste(axes, one, {3, 10});
  ASSERT_EQ(p.entries.size(), 1u);
  EXPECT_EQ(p.entries[0].target, (GridCellRef{3, 10}));
  EXPECT_EQ(p.entries[0].cell, &one.cells[0]);
  EXPECT_EQ(p.cleared, 1);
  EXPECT_EQ(describePaste(p), "Cleared 1 cell");

  p = planPaste(axes, one, {5, 10});
  EXPECT_TRUE(p.anchorMissing);
  EXPECT_EQ(describePaste(p), "Nothing to paste");

  CellsBlock big;
  big.rows = 2;
  big.columns = 3;
  for (int r = 0; r < 2; ++r)
    for (int c = 0; c < 3; ++c) {
      CellsBlock::Cell cell;
      cell.row = r;
      cell.column = c;
      if (c != 1) cell.node = cellsFilled("A");
      big.cells.push_back(cell);
    }
  p = planPaste(axes, big, {0, 11});  // last row: the second block row falls below
  EXPECT_EQ(p.entries.size(), 1u);     // column 2 is a negative card id, column 3 is off the grid
  EXPECT_EQ(p.entries[0].target, (GridCellRef{0, 11}));
  EXPECT_EQ(p.pasted, 1);
  EXPECT_EQ(p.cleared, 0);
  EXPECT_EQ(p.didNotFit, 5);
  EXPECT_EQ(describePaste(p), "Pasted 1 cell; 5 did not fit");
  p = planPaste(axes, big, {7, 10});
  EXPECT_EQ(p.pasted, 2);
  EXPECT_EQ(p.cleared, 2);
  EXPECT_EQ(p.didNotFit, 2);
  EXPECT_EQ(describePaste(p), "Pasted 2 cells, cleared 2; 2 did not fit");
  PastePlan words;
  words.entries.resize(1);
  words.pasted = 1;
  words.didNotFit = 2;
  EXPECT_EQ(describePaste(words), "Pasted 1 cell; 2 did not fit");
  words.pasted = 3;
  words.cleared = 2;
  words.didNotFit = 1;
  EXPECT_EQ(describePaste(words), "Pasted 3 cells, cleared 2; 1 did not fit");
  EXPECT_EQ(cellCount(0), "0 cells");
}

}  // namespace
}  // namespace ovrak::schema
