// Documents of every wrong shape go through every document operation without
// an exception and with their fixed answers.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ovrak/schema/CellsBlock.h"
#include "ovrak/schema/ContentDocs.h"

namespace ovrak::schema {
namespace {

std::vector<Json> oddDocuments() {
  return {Json(),
          Json(3),
          Json("text"),
          Json::array({1, "a", nullptr}),
          Json::object(),
          Json{{"layers", nullptr}},
          Json{{"layers", Json::array()}},
          Json{{"layers", {{"children", 5}}}},
          Json{{"layers", {{"children", {1, "x", nullptr, Json::array(), {{"name", 7}}, {{"name", "3"}, {"children", 2}}}}}}},
          Json{{"layers", {{"children", {{{"name", "1"}, {"children", {{{"name", "content"}, {"props", 4}}}}}}}}}},
          Json{{"layers", {{"children", {{{"name", "1"}, {"children", {{{"name", "content"}, {"props", {1, {{"name", "plugin"}, {"sval", "P"}}}}}}}}}}}}},
          Json{{"modulators", 3}},
          Json{{"modulators", {{"layers", "x"}}}},
          Json{{"modulators", {{"layers", {{"99", 1}, {"1", nullptr}}}}}},
          Json{{"grid", true}, {"layers", 4}, {"modulators", nullptr}},
          Json{{"blank", true}},
          Json{{"children", {{{"name", "2"}, {"children", {{{"name", "content"}, {"props", {{{"name", "deck"}, {"fval", "x"}}}}}}}}}}},
          Json{{"rows", 1e300}, {"columns", -1e300}, {"cells", {{{"r", 0}, {"c", 0}, {"node", 5}}}}},
          Json{{"rows", 5000000000LL}, {"columns", 1}, {"cells", {{{"r", 4999999999LL}, {"c", 0}}}}},
          Json{{"role", 0}, {"node", {{"props", {{{"name", "plugin"}, {"sval", 1}}}}}}}};
}

TEST(CardDocsRobustness, EveryOperationAnswersWithoutThrowing) {
  const std::vector<Json> docs = oddDocuments();
  for (const Json& doc : docs) {
    SCOPED_TRACE(doc.dump());
    EXPECT_NO_THROW({
      for (int n : {-1, 0, 1, 3, 15, 16}) {
        Json d = doc;
        (void)layerContentOf(d, n);
        (void)takeLayerDoc(d, n);
        d = doc;
        insertLayerDoc(d, n, {Json{{"name", "q"}}, Json{{"a", 1}}});
        d = doc;
        setLayerContent(d, n, doc, doc);
        d = doc;
        moveLayerInDoc(d, n, 2);
        openLayerGapInDoc(d, 0);
        closeLayerGapInDoc(d, 0);
      }
      Json d = doc;
      normaliseDeckDoc(d);
      (void)copyCellContent(doc);
      (void)gridFormOf(doc);
      (void)deckDocFromContent(doc, doc, doc);
      (void)makeGridDoc(doc, doc, doc);
      (void)normalContent(doc, 0);
      (void)sameContent(doc, doc);
      (void)sameChild(doc, doc, "content");
      (void)contentIsFilled(doc);
      (void)pluginOf(doc);
      (void)columnDocFromCells(doc, 0, {{0, 0, doc, doc}}, {{1, 0, doc, doc}});
      (void)layerDocsFromJson(doc);
      (void)cellRowsOf(doc, {}, {});
      (void)compactText(doc);
      const auto block = CellsBlock::fromJson(doc);
      if (block) (void)block->toJson();
      (void)CellsBlock::fromSlotDoc(doc);
    });
  }
}

TEST(CardDocsRobustness, OversizedBlocksAreClampedOrRefused) {
  const auto clamped = CellsBlock::fromJson(oddDocuments()[18]);
  ASSERT_TRUE(clamped);
  EXPECT_EQ(clamped->rows, 2147483647);
  EXPECT_TRUE(clamped->cells.empty());  // its cell lies beyond the clamped height
  EXPECT_FALSE(CellsBlock::fromJson(oddDocuments()[17]));  // negative columns
  for (const std::string text : {"", "{", "[1,2", "\"\\ud800\"", "{\"a\":1}garbage", "nul"})
    EXPECT_TRUE(parseCardState(text).is_null()) << text;
  // A text value that is not valid UTF-8 still gives an answer.
  Json bad = {{"name", "content"}, {"props", {{{"name", "plugin"}, {"sval", std::string("\xff\xfe")}}}}};
  EXPECT_TRUE(sameContent(bad, bad));
}

}  // namespace
}  // namespace ovrak::schema
