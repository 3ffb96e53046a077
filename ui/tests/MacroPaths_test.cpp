#include <gtest/gtest.h>

#include <string>

#include "ovrak/Keys.h"
#include "ovrak/SchemaPaths.h"
#include "ovrak/ui/MacroPaths.h"

namespace ovrak::ui {
namespace {

TEST(MacroPaths, CachedAcrossTheWholeRangeAndBuiltOutside) {
  const Seg param(keys::intern("param"));
  const Path& last = macroKeyPath(511, 7, param);
  EXPECT_EQ(&last, &macroKeyPath(511, 7, param));
  EXPECT_EQ(paths::toText(last), paths::toText(schema::generatorSlotPath(511)) + "/macros/7/param");
  const Path& built = macroValuePath(512, 0);
  const std::string builtText = paths::toText(built);  // the scratch slot is reused below
  EXPECT_NE(&built, &macroValuePath(0, 0));
  EXPECT_EQ(builtText, paths::toText(schema::generatorSlotPath(512)) + "/macros/0/value");
  EXPECT_EQ(paths::toText(macroPadValuePath(3)), "macros/sel/3/value");
  EXPECT_EQ(&macroPadValuePath(3), &macroValuePaths()[3]);
  EXPECT_EQ(paths::toText(macroPadPath(8)), "macros/sel/8");
  const std::string minusOne = paths::toText(macroPath(-1, 0));
  EXPECT_EQ(minusOne, paths::toText(schema::generatorSlotPath(-1)) + "/macros/0");
}

}  // namespace
}  // namespace ovrak::ui
