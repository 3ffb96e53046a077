#include <gtest/gtest.h>

#include <cmath>

#include "ovrak/isf/Document.h"
#include "ovrak/isf/Params.h"
#include "ovrak/isf/Sizes.h"

namespace {

using namespace ovrak::isf;

Document paramsDoc(const std::string& header) {
  auto r = parseDocument("/*" + header + "*/\n", "");
  EXPECT_TRUE(r.ok()) << (r.ok() ? "" : r.error().message);
  return r.ok() ? r.document() : Document{};
}

TEST(IsfParams, OnlyRenderScaleWithoutInputs) {
  auto p = buildParameters(paramsDoc("{}"));
  ASSERT_EQ(p.size(), 1u);
  EXPECT_EQ(p[0].label, "Render Scale");
  EXPECT_EQ(p[0].type, 11);
  EXPECT_EQ(p[0].max, 3.f);
  EXPECT_EQ(*p[0].options, (std::vector<std::string>{"1/1", "1/2", "1/4", "1/8"}));
  p = buildParameters(paramsDoc(R"({"ISFVSN": 2, "PASSES": [{"TARGET": "a", "PERSISTENT": true}, {}]})"));
  ASSERT_EQ(p.size(), 2u);
  EXPECT_EQ(p[1].name, "ovrak.resetBuffers");
  EXPECT_EQ(p[1].type, 1);
  EXPECT_FALSE(p[1].momentary);
}

TEST(IsfParams, DescriptorsPerKind) {
  Document d = paramsDoc(R"({"INPUTS": [
    {"NAME": "inputImage", "TYPE": "image"}, {"NAME": "mask", "TYPE": "image", "LABEL": "Mask"},
    {"NAME": "l", "TYPE": "long", "VALUES": [10, 20, 30], "DEFAULT": 20},
    {"NAME": "m", "TYPE": "long", "VALUES": [10, 20, 30], "DEFAULT": 25},
    {"NAME": "n", "TYPE": "long", "DEFAULT": 250}, {"NAME": "o", "TYPE": "long", "DEFAULT": -5},
    {"NAME": "p", "TYPE": "point2D", "DEFAULT": [300, 0.5]},
    {"NAME": "c", "TYPE": "color", "DEFAULT": [1.5, -1, 0.5, 1]},
    {"NAME": "a", "TYPE": "audio"}, {"NAME": "b", "TYPE": "bool", "DEFAULT": false}]})");
  auto p = buildParameters(d);
  ASSERT_EQ(p.size(), 1u + 2 + 2 + 2 + 4 + 1 + 1);
  EXPECT_EQ(p[0].name, "mask");
  EXPECT_EQ(p[0].type, 14);
  EXPECT_EQ(p[0].extensions, (std::vector<std::string>{"png", "jpg", "jpeg"}));
  EXPECT_EQ(p[1].type, 11);
  EXPECT_EQ(p[1].value, 1.f);
  EXPECT_EQ(p[1].max, 2.f);
  EXPECT_EQ(p[2].value, 0.f);
  EXPECT_EQ(p[3].min, 0.f);
  EXPECT_EQ(p[3].max, 250.f);
  EXPECT_EQ(p[3].value, 250.f);
  EXPECT_EQ(p[4].min, -5.f);
  EXPECT_EQ(p[4].max, 100.f);
  EXPECT_EQ(p[5].name, "p.1");
  EXPECT_EQ(p[5].label, "p X");
  EXPECT_EQ(p[5].value, 1.f);
  EXPECT_EQ(p[6].label, "p Y");
  const float colour[4] = {1.f, 0.f, 0.5f, 1.f};
  const int types[4] = {2, 3, 4, 10};
  for (int c = 0; c < 4; ++c) {
    EXPECT_EQ(p[std::size_t(7 + c)].value, colour[c]);
    EXPECT_EQ(p[std::size_t(7 + c)].type, types[c]);
    EXPECT_EQ(p[std::size_t(7 + c)].name, "c." + std::to_string(c + 1));
  }
  EXPECT_EQ(p[11].name, "b");
  EXPECT_EQ(p[11].value, 0.f);
  for (std::size_t i = 0; i < p.size(); ++i) EXPECT_EQ(p[i].index, int(i));
}

TEST(IsfParams, StateClampsPulsesAndScales) {
  Document d = paramsDoc(R"({"PERSISTENT_BUFFERS": ["buf"], "PASSES": [{"TARGET": "buf"}, {}], "INPUTS": [
    {"NAME": "b", "TYPE": "bool"}, {"NAME": "e", "TYPE": "event"}, {"NAME": "f", "TYPE": "float"},
    {"NAME": "l", "TYPE": "long", "VALUES": [10, 20, 30]}, {"NAME": "p", "TYPE": "point2D", "DEFAULT": [0.5, 0.25]},
    {"NAME": "img", "TYPE": "image"}]})");
  ParamState s(d);
  // slots: b e f l p.1 p.2 img renderScale reset
  ASSERT_EQ(s.slots.size(), 9u);
  s.setValue(0, 0.7f);
  s.updateUniforms(1, 1);
  EXPECT_EQ(s.uniforms[0].integer, 1);
  s.setValue(0, 0.3f);
  s.updateUniforms(1, 1);
  EXPECT_EQ(s.uniforms[0].integer, 0);

  int fired = 0;
  for (float v : {1.f, 1.f, 0.f, 1.f}) {
    s.setValue(1, v);
    s.updateUniforms(1, 1);
    fired += s.uniforms[1].integer;
    s.updateUniforms(1, 1);
    EXPECT_EQ(s.uniforms[1].integer, 0);
  }
  EXPECT_EQ(fired, 2);

  s.setValue(2, 5.f);
  EXPECT_EQ(s.inputStates[2].current[0], 1.f);
  s.setValue(2, NAN);
  EXPECT_EQ(s.inputStates[2].current[0], 1.f);

  s.setValue(3, 7.f);
  s.updateUniforms(1, 1);
  EXPECT_EQ(s.inputStates[3].current[0], 2.f);
  EXPECT_EQ(s.uniforms[3].integer, 30);
  s.setValue(3, 1.5f);
  s.updateUniforms(1, 1);
  EXPECT_EQ(s.uniforms[3].integer, 30);

  s.updateUniforms(1920, 1080);
  EXPECT_EQ(s.uniforms[4].floats[0], 960.f);
  EXPECT_EQ(s.uniforms[4].floats[1], 270.f);

  s.setValue(7, 2.6f);
  EXPECT_EQ(renderScaleDivisor(s.renderScale), 8);
  s.setValue(7, -1.f);
  EXPECT_EQ(renderScaleDivisor(s.renderScale), 1);

  int resets = 0;
  for (float v : {0.f, 1.f, 1.f, 0.f, 1.f}) {
    s.setValue(8, v);
    resets += s.updateUniforms(1, 1) ? 1 : 0;
  }
  EXPECT_EQ(resets, 2);

  s.setText(6, "pic.png");
  EXPECT_EQ(s.imagePath("img"), "pic.png");
  s.setText(2, "ignored");
  s.setValue(-1, 1.f);
  s.setValue(99, 1.f);

  std::vector<double> vars;
  s.sizeVariables(640, 480, vars);
  EXPECT_EQ(vars, (std::vector<double>{640, 480, 0, 0, 1, 30}));
  EXPECT_EQ(sizeVariableNames(d), (std::vector<std::string>{"b", "e", "f", "l"}));
}

TEST(IsfParams, DateIsPlausible) {
  const auto date = dateValue();
  EXPECT_GE(date[0], 2024.f);
  EXPECT_GE(date[1], 1.f);
  EXPECT_LE(date[1], 12.f);
  EXPECT_LT(date[3], 86401.f);
}

}  // namespace
