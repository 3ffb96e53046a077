#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "ovrak/Utf8.h"
#include "ovrak/schema/NameText.h"

using namespace ovrak;

TEST(NameText, Slugs) {
  struct Row {
    std::string in, want;
  };
  const Row rows[] = {
      {"My Rig 2", "my-rig-2"},
      {"My  Rig  2", "my-rig-2"},
      {"--Hello__World--", "hello-world"},
      {"\xC3\xA9\xC3\xA8Show", "show"},
      {"caf\xC3\xA9 bar", "caf-bar"},
      {"!!!.,;", "set"},
      {"", "set"},
      {" - _ ", "set"},
      {"A.B/C\\D", "abcd"},
      {"Tab\there", "tabhere"},
  };
  for (const Row& r : rows) EXPECT_EQ(slugify(r.in), r.want) << r.in;
  EXPECT_EQ(slugify(std::string(200, 'a')), std::string(96, 'a'));
  EXPECT_EQ(slugify(std::string(96, 'b') + " "), std::string(96, 'b'));
  EXPECT_EQ(slugify(std::string(95, 'c') + "-d"), std::string(95, 'c'));
  EXPECT_EQ(slugify(std::string(1, '\0') + "x"), "x");
}

TEST(NameText, FixedFieldsKeepWholeCharacters) {
  // A drag label's 128-byte field: 126 ASCII bytes then a 2-byte character
  // leave no room for the NUL, so the character goes whole.
  char field[128];
  std::memset(field, 'x', sizeof field);
  copyUtf8Cut(field, sizeof field, std::string(126, 'a') + "\xC3\xA9");
  EXPECT_EQ(std::string(field), std::string(126, 'a'));
  copyUtf8Cut(field, sizeof field, std::string(125, 'a') + "\xC3\xA9");
  EXPECT_EQ(std::string(field), std::string(125, 'a') + "\xC3\xA9");
  copyUtf8Cut(field, sizeof field, "");
  EXPECT_EQ(field[0], '\0');
  char one[1];
  copyUtf8Cut(one, sizeof one, "\xE2\x82\xAC");
  EXPECT_EQ(one[0], '\0');
}

TEST(NameText, Utf8Cutting) {
  const std::string ae = "a\xC3\xA9";  // two characters, three bytes
  EXPECT_EQ(truncateUtf8(ae, 2), "a");
  EXPECT_EQ(truncateUtf8(ae, 3), ae);
  EXPECT_EQ(truncateUtf8(ae, 100), ae);
  EXPECT_EQ(truncateUtf8(ae, 0), "");
  EXPECT_EQ(truncateUtf8("", 0), "");
  const std::string euro = "\xE2\x82\xAC\xE2\x82\xAC";  // two 3-byte characters
  for (std::size_t n = 0; n < 3; ++n) EXPECT_EQ(truncateUtf8(euro, n), "") << n;
  EXPECT_EQ(truncateUtf8(euro, 3), "\xE2\x82\xAC");
  EXPECT_EQ(truncateUtf8(euro, 5), "\xE2\x82\xAC");
  const std::string clef = "x\xF0\x9D\x84\x9E";  // a 4-byte character
  EXPECT_EQ(truncateUtf8(clef, 4), "x");
  // Stray continuation bytes at the start cannot be split: the cut stops at 0.
  EXPECT_EQ(truncateUtf8("\x80\x80\x80", 2), "");
}

TEST(NameText, OptionLists) {
  auto list = schema::optionNames(3, [](int i) { return "ch" + std::to_string(i); });
  ASSERT_TRUE(list);
  EXPECT_EQ(*list, (std::vector<std::string>{"ch0", "ch1", "ch2"}));
  EXPECT_TRUE(schema::optionNames(0, [](int) { return std::string("x"); })->empty());
  EXPECT_TRUE(schema::optionNames(-4, [](int) { return std::string("x"); })->empty());
  auto fixed = schema::sharedOptionList({"Cut", "Crossfade"});
  EXPECT_EQ(*fixed, (std::vector<std::string>{"Cut", "Crossfade"}));
  EXPECT_EQ(*schema::sharedOptionList(std::vector<std::string>{"a"}), std::vector<std::string>{"a"});
  EXPECT_TRUE(schema::sharedOptionList({})->empty());
}
