#include <gtest/gtest.h>

#include "ovrak/Views.h"

namespace ovrak {
namespace {

TEST(ViewTableTest, SortedByBytesReplacedByNameAndTypeChecked) {
  ViewTable t;
  t.put<int>("deck", std::make_shared<const int>(1));
  t.put<int>("audio", std::make_shared<const int>(2));
  t.put<int>("deckB", std::make_shared<const int>(3));
  t.put<int>("\xc3\xa9t\xc3\xa9", std::make_shared<const int>(4));  // bytes above 0x7f sort last
  t.put<int>("Zed", std::make_shared<const int>(5));
  std::vector<std::string> names;
  for (const auto& e : t.entries()) names.push_back(e.name);
  EXPECT_EQ(names, (std::vector<std::string>{"Zed", "audio", "deck", "deckB", "\xc3\xa9t\xc3\xa9"}));

  ASSERT_NE(t.get<int>("deck"), nullptr);
  EXPECT_EQ(*t.get<int>("deck"), 1);
  EXPECT_EQ(t.get<float>("deck"), nullptr);  // another type counts as missing
  EXPECT_EQ(t.get<int>("dec"), nullptr);
  EXPECT_EQ(t.find("deckBB"), nullptr);

  // Same name: the new view and its type replace the old entry in place.
  t.put<float>("deck", std::make_shared<const float>(2.5f));
  EXPECT_EQ(t.size(), 5u);
  EXPECT_EQ(t.get<int>("deck"), nullptr);
  ASSERT_NE(t.get<float>("deck"), nullptr);
  EXPECT_FLOAT_EQ(*t.get<float>("deck"), 2.5f);
}

}  // namespace
}  // namespace ovrak
