#include <gtest/gtest.h>

#include "ovrak/isf/CompileLog.h"

namespace {

using namespace ovrak::isf;

TEST(IsfCompileLog, ThreeFormatsAndPassThrough) {
  const std::string log =
      "ERROR: 1:12: 'foo' : undeclared identifier\n"
      "warning: 0:3: wrapper note\n"
      "1(7) : error C1008: undefined variable \"x\"\n"
      "0:9(5): error: `bar' undeclared\r\n"
      "2:4(1): Warning: vertex thing  \n"
      "   \t \n"
      "ERROR: 0:0: summary line\n"
      "  2 compilation errors.  No code generated.\n";
  const auto e = parseCompileLog(log);
  ASSERT_EQ(e.size(), 7u);
  EXPECT_EQ(e[0].source, 1);
  EXPECT_EQ(e[0].line, 12);
  EXPECT_FALSE(e[0].warning);
  EXPECT_EQ(e[0].message, "'foo' : undeclared identifier");
  EXPECT_TRUE(e[1].warning);
  EXPECT_EQ(e[2].message, "C1008: undefined variable \"x\"");
  EXPECT_EQ(e[3].line, 9);
  EXPECT_EQ(e[4].message, "vertex thing  ");
  EXPECT_TRUE(e[4].warning);
  EXPECT_EQ(e[6].message, "  2 compilation errors.  No code generated.");
  EXPECT_EQ(formatCompileLog(log, "a.fs", "a.vs"),
            "a.fs:12: error: 'foo' : undeclared identifier\n"
            "(ISF wrapper):3: warning: wrapper note\n"
            "a.fs:7: error: C1008: undefined variable \"x\"\n"
            "(ISF wrapper):9: error: `bar' undeclared\n"
            "a.vs:4: warning: vertex thing  \n"
            "summary line\n"
            "  2 compilation errors.  No code generated.\n");
}

TEST(IsfCompileLog, WrapperWarningsVanish) {
  EXPECT_EQ(formatCompileLog("0:5(1): warning: 'isf_FragNormCoord' not read by fragment shader\n"
                             "0:6(1): warning: 'mine' not read by fragment shader\n"
                             "3:1(1): error: x\n",
                             "f.fs", "f.vs"),
            "(ISF wrapper):6: warning: 'mine' not read by fragment shader\nf.vs:1: error: x\n");
  EXPECT_EQ(formatCompileLog("", "f", "v"), "");
  EXPECT_EQ(formatCompileLog("\r\n \n\t", "f", "v"), "");
}

}  // namespace
