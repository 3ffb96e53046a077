#include <gtest/gtest.h>

#include <climits>

#include "ovrak/FormatMillis.h"

TEST(FormatMillis, SecondsText) {
  struct Case {
    std::int32_t ms;
    const char* text;
  } cases[] = {
      {1500, "1.5"},     {10050, "10.05"},     {10005, "10.005"}, {2000, "2"},
      {0, "0"},          {7, "0.007"},         {-1500, "-1.5"},   {-500, "-0.5"},
      {INT_MAX, "2147483.647"}, {INT_MIN, "-2147483.648"},
  };
  std::string out = "stale";
  for (const Case& c : cases) {
    ovrak::formatMillis(c.ms, out);
    EXPECT_EQ(out, c.text) << c.ms;
  }
}
