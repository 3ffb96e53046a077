#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "LedRigFixtures.h"
#include "ovrak/led/OutputPlan.h"
#include "ovrak/led/PixelExpr.h"

namespace {

using led_ent::ExprCode;
using led_ent::ExprInputs;
using led_ent::PixelExpr;

float pxEval(const char* text, const ExprInputs& in = {}) {
  PixelExpr p;
  std::string error;
  EXPECT_TRUE(PixelExpr::compile(text, p, error)) << text << ": " << error;
  return p.evaluate(in);
}

TEST(PixelExpr, CompilesToPostfixWithItsStackDepth) {
  PixelExpr p;
  std::string error;
  ASSERT_TRUE(PixelExpr::compile("r*0.5 + g*0.5", p, error)) << error;
  auto op = [](ExprCode c, float v = 0.f, std::uint8_t var = 0) {
    return led_ent::ExprOp{static_cast<std::uint8_t>(c), v, var};
  };
  const std::vector<led_ent::ExprOp> want = {op(ExprCode::Var, 0, 0),   op(ExprCode::Const, 0.5f), op(ExprCode::Mul),
                                             op(ExprCode::Var, 0, 1),   op(ExprCode::Const, 0.5f), op(ExprCode::Mul),
                                             op(ExprCode::Add)};
  EXPECT_EQ(p.code, want);
  EXPECT_EQ(p.stackDepth, 3);

  ASSERT_TRUE(PixelExpr::compile("r > 0.5 ? 1 : 0", p, error));
  EXPECT_EQ(p.code.back().opcode, static_cast<std::uint8_t>(ExprCode::Select));
}

TEST(PixelExpr, EvaluatesTheLanguage) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  // r g b w a t i x y u v n
  const ExprInputs in = {0.2f, 0.6f, 0.4f, 0.1f, 1.f, 2.f, 7.f, 30.f, 40.f, 0.25f, 0.75f, 170.f};
  struct Case {
    const char* text;
    ExprInputs in;
    float want;
  };
  const Case cases[] = {
      {"min(r, min(g, b))", in, 0.2f},
      {"max(r, max(g, b)) - min(r, min(g, b))", in, 0.4f},
      {"i / (n - 1)", in, 7.f / 169.f},
      {"x + y * 2 - u + v", in, 110.5f},
      {"t % 1.5", in, 0.5f},
      {"1 / 0", in, 0.f},
      {"5 % 0", in, 0.f},
      {"pow(0, 0)", in, 1.f},
      {"pow(0, -1)", in, 1.f},
      {"pow(-2, 2)", in, 0.f},
      {"pow(2, 3)", in, 8.f},
      {"sqrt(-1)", in, 0.f},
      {"sqrt(16)", in, 4.f},
      {"!r", {0.f}, 1.f},
      {"!r", {nan}, 0.f},
      {"r != g", {nan, 1.f}, 1.f},
      {"r == r", {nan}, 0.f},
      {"r && 1", {nan}, 1.f},
      {"r ? 1 : 0", {nan}, 1.f},
      {"1 < 2 < 3", in, 1.f},
      {"3 > 2 > 1", in, 0.f},
      {"r ? g : b ? 1 : 0", {0.f, 0.5f, 0.f}, 0.f},
      {"r ? g : b ? 1 : 0", {0.f, 0.5f, 1.f}, 1.f},
      {"r ? g : b ? 1 : 0", {1.f, 0.5f, 1.f}, 0.5f},
      {"0 || 0", in, 0.f},
      {"0 || 2", in, 1.f},
      {"2 && 0", in, 0.f},
      {"clamp(x, 0, 1)", in, 1.f},
      {"clamp(-x, 0, 1)", in, 0.f},
      {"clamp(u, 0, 1)", in, 0.25f},
      {"round(-2.5) + floor(1.7) + ceil(1.2) + abs(-3)", in, 3.f},
      {"round(2.5)", in, 3.f},
      {"sin(0) + cos(0)", in, 1.f},
      {"- - -1", in, -1.f},
      {"+ +1", in, 1.f},
      {"1e-3 * 1000", in, 1.f},
      {".5 + 1.", in, 1.5f},
      {"r * 1e38 * 1e38", {1.f}, 0.f},  // infinite results become 0
      {"a >= 1 && w <= 0.1", in, 1.f},
  };
  for (const Case& c : cases) EXPECT_NEAR(pxEval(c.text, c.in), c.want, 1e-6f) << c.text;
}

TEST(PixelExpr, RefusesWithTheMessageAndPosition) {
  struct Case {
    std::string text;
    std::string error;
  };
  std::string right64 = "1", right65 = "1", left = "1";
  for (int i = 1; i < 64; ++i) right64 = "1+(" + right64 + ")";
  for (int i = 1; i < 65; ++i) right65 = "1+(" + right65 + ")";
  const Case cases[] = {
      {"", "unexpected end at 0"},
      {"r +", "unexpected end at 3"},
      {"max(r", "expected ',' in max at 5"},
      {"min(r)", "expected ',' in min at 5"},
      {"min(r, g, b)", "expected ')' after min's arguments at 8"},
      {"foo(1)", "unknown name 'foo' at 3"},
      {"R", "unknown name 'R' at 1"},
      {"Min(r, g)", "unknown name 'Min' at 3"},
      {"sqrt r", "expected '(' after sqrt at 5"},
      {"r g", "trailing input at 2"},
      {"(r + g", "expected ')' at 6"},
      {"r ? g", "expected ':' at 5"},
      {"r # g", "trailing input at 2"},
      {"#", "unexpected '#' at 0"},
      {".", "bad number at 0"},
      {"1e99", "bad number at 0"},
      {right65, "too deeply nested at " + std::to_string(right65.size())},
      {std::string(100000, '(') + "1", "too deeply nested"},
      {std::string(100000, '-') + "1", "too deeply nested"},
      {[] {
         std::string t;
         for (int i = 0; i < 100000; ++i) t += "1?1:";
         return t + "1";
       }(),
       "too deeply nested"},
  };
  for (const Case& c : cases) {
    PixelExpr p;
    std::string error;
    EXPECT_FALSE(PixelExpr::compile(c.text, p, error)) << c.text.substr(0, 40);
    EXPECT_EQ(error.substr(0, c.error.size()), c.error) << c.text.substr(0, 40);
    EXPECT_TRUE(p.code.empty());
  }
  PixelExpr p;
  std::string error;
  ASSERT_TRUE(PixelExpr::compile(right64, p, error)) << error;
  EXPECT_EQ(p.stackDepth, 64);
  EXPECT_FLOAT_EQ(p.evaluate({}), 64.f);
  for (int i = 1; i < 200; ++i) left = "(" + left + ")+1";
  ASSERT_TRUE(PixelExpr::compile(left, p, error)) << error;
  EXPECT_EQ(p.stackDepth, 2);
  EXPECT_FLOAT_EQ(p.evaluate({}), 200.f);
}

// An Expr channel sends its value through the pipeline; one that does not
// compile sends 0 and leaves a note.
TEST(PixelExpr, ChannelsOfAPixelTypeSendTheirValue) {
  zorp::led::PixelType type = ovrak::test::ledType("RGBX", "RGB");
  zorp::led::LayoutChannel white;
  white.role = zorp::led::ChannelRole::Expr;
  white.expr = "min(r, min(g, b))";
  zorp::led::LayoutChannel place = white, broken = white;
  place.expr = "i / (n - 1)";
  broken.expr = "r +";
  type.layout.push_back(white);
  type.layout.push_back(place);
  type.layout.push_back(broken);

  zorp::led::Rig rig;
  rig.pixelTypes.push_back(type);
  rig.fixtures.push_back(ovrak::test::ledStrip(1, 3, "RGBX"));
  rig.controllers.push_back(ovrak::test::ledController(1, "generic-artnet", 1));
  rig.controllers[0].ports[0].universe = 0;
  rig.patchFixture(1, 1, 0);
  const zorp::led::Library library = zorp::led::Library::builtin();
  const led_ent::Patch patch = led_ent::validateRig(rig, library);
  led_ent::OutputPlan plan;
  led_ent::bakeRig(plan, rig, patch, library);
  ASSERT_EQ(plan.exprs.size(), 2u);
  ASSERT_EQ(plan.notes.size(), 1u);
  EXPECT_EQ(plan.notes[0], "pixel type \"RGBX\": expression \"r +\": unexpected end at 3; the channel sends 0");

  led_ent::SampleFrame samples;
  samples.resize(plan.pixelCount);
  for (int i = 0; i < 3; ++i) samples.r[i] = 0.8f, samples.g[i] = 0.4f, samples.b[i] = 0.6f, samples.a[i] = 1.f;
  std::vector<led_ent::UniverseFrame> frames;
  led_ent::computeFrame(plan, samples, {}, nullptr, 0, frames);
  for (int i = 0; i < 3; ++i) {
    const auto& at = patch.pixelAddress[i];
    ASSERT_EQ(at.width, 6);
    const std::uint8_t* d = frames[0].data.data() + at.channel;
    EXPECT_EQ(d[3], 102) << i;  // 0.4
    EXPECT_EQ(d[4], static_cast<int>(std::floor(255 * i / 2.0 + 0.5))) << i;
    EXPECT_EQ(d[5], 0) << i;
  }
}

}  // namespace
