#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "ovrak/isf/Sizes.h"

namespace {

using namespace ovrak::isf;

Input sizesInput(const char* name, std::int32_t kind = Float) {
  Input in;
  in.name = name;
  in.kind = kind;
  return in;
}

Pass sizesTargetPass(const char* target) {
  Pass p;
  p.target = target;
  return p;
}

double eval(const std::string& text, std::vector<double> values = {1920, 1080, 0.5, 30},
            std::vector<std::string> names = {"level", "count"}, int dimension = 0) {
  auto p = compileSizeExpression(text, names, dimension);
  EXPECT_TRUE(std::holds_alternative<SizeProgram>(p)) << text << ": " << std::get<std::string>(p);
  return std::holds_alternative<SizeProgram>(p) ? evaluateSize(std::get<SizeProgram>(p), values) : NAN;
}

TEST(IsfSizes, ExpressionsAndValues) {
  struct Case {
    const char* text;
    double value;
  } cases[] = {
      {"", 1920},          {"  ", 1920},          {"$WIDTH/2", 960},        {"WIDTH/2", 960},
      {"2*-$WIDTH", -3840}, {"--3", 3},           {"+-+3", -3},             {"1 + 2 * 3", 7},
      {"(1+2)*3", 9},      {"10-4-3", 3},         {"2*3/4", 1.5},           {"1e3", 1000},
      {".5", 0.5},         {"0x10", 16},          {"max(64, $HEIGHT*0.25)", 270},
      {"min(1, 2)", 1},    {"pow(2, 10)", 1024},  {"floor(2.7)", 2},        {"ceil(2.1)", 3},
      {"round(2.5)", 3},   {"round(-2.5)", -3},   {"abs(-4)", 4},           {"sqrt(16)", 4},
      {"pi", 3.141592653589793}, {"$level*100", 50}, {"count", 30},         {"$HEIGHT", 1080},
  };
  for (const Case& c : cases) EXPECT_DOUBLE_EQ(eval(c.text), c.value) << c.text;
  EXPECT_DOUBLE_EQ(eval("", {1920, 1080}, {}, 1), 1080);
  EXPECT_TRUE(std::isnan(eval("sqrt(-1)")));
  EXPECT_TRUE(std::isinf(eval("1/0")));
  // An input named WIDTH is shadowed by the render width; a missing value pushes 0.
  EXPECT_DOUBLE_EQ(eval("WIDTH", {7, 8, 9}, {"WIDTH"}), 7);
  EXPECT_DOUBLE_EQ(eval("count", {1, 2}), 0);
}

TEST(IsfSizes, ErrorsNameTheirColumn) {
  struct Case {
    const char* text;
    const char* error;
  } cases[] = {
      {"3 4", "unexpected '4' at column 3"},
      {"(1+2", "missing ')' at column 5"},
      {"1+", "expression ends early at column 3"},
      {"$foo", "unknown variable $foo at column 2"},
      {"$", "'$' must be followed by a name at column 2"},
      {"$pi", "unknown variable $pi at column 2"},
      {"min(1)", "min() takes 2 arguments at column 7"},
      {"sqrt(1,2)", "sqrt() takes 1 argument at column 10"},
      {"foo(1)", "unknown function foo() at column 5"},
      {"max(1, 2", "missing ')' after the arguments of max() at column 9"},
      {"#", "unexpected '#' at column 1"},
  };
  for (const Case& c : cases) {
    auto p = compileSizeExpression(c.text, {"level"}, 0);
    ASSERT_TRUE(std::holds_alternative<std::string>(p)) << c.text;
    EXPECT_EQ(std::get<std::string>(p), c.error) << c.text;
  }
}

TEST(IsfSizes, BufferSizesClampToPixels) {
  Document d;
  d.inputs.push_back(sizesInput("level"));
  d.inputs.push_back(sizesInput("spot", Point2D));
  for (const char* w : {"0", "-5", "sqrt(-1)", "1/0", "20000", "99.9", "$level"}) {
    Pass b;
    b.target = std::string("b") + std::to_string(d.buffers.size());
    b.width = w;
    d.buffers.push_back(b);
  }
  auto sizes = compileBufferSizes(d);
  ASSERT_TRUE(std::holds_alternative<std::vector<BufferSize>>(sizes));
  std::vector<std::pair<std::int32_t, std::int32_t>> out;
  evaluateBufferSizes(std::get<0>(sizes), {640, 480, 300}, out);
  const std::vector<int> widths = {1, 1, 1, 1, 16384, 99, 300};
  ASSERT_EQ(out.size(), widths.size());
  for (std::size_t i = 0; i < out.size(); ++i) {
    EXPECT_EQ(out[i].first, widths[i]) << i;
    EXPECT_EQ(out[i].second, 480);
  }

  d.passes = {Pass{}, Pass{}, sizesTargetPass("b0")};
  d.buffers.resize(1);
  d.buffers[0].height = "$spot";
  auto failed = compileBufferSizes(d);
  ASSERT_TRUE(std::holds_alternative<ParseError>(failed));
  EXPECT_EQ(std::get<ParseError>(failed).line, 0);
  EXPECT_EQ(std::get<ParseError>(failed).message,
            "pass 3 (TARGET \"b0\") HEIGHT \"$spot\": unknown variable $spot at column 2");
}

TEST(IsfSizes, DeepProgramsEvaluate) {
  std::string text;
  for (int i = 0; i < 40; ++i) text += "(1+";
  text += "1";
  for (int i = 0; i < 40; ++i) text += ")";
  auto p = compileSizeExpression(text, {}, 0);
  ASSERT_TRUE(std::holds_alternative<SizeProgram>(p));
  EXPECT_GT(std::get<SizeProgram>(p).depth, 32);
  EXPECT_DOUBLE_EQ(evaluateSize(std::get<SizeProgram>(p), {}), 41);
}

}  // namespace
