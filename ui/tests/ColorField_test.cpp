// The colour field: conversions by table, then presses on its square and
// bars in headless frames, with locked channels left alone.
#include <gtest/gtest.h>

#include "ControlHarness.h"
#include "ovrak/ui/ColorField.h"

namespace ovrak::ui {
namespace {

TEST(ColorFieldConvert, HsvToRgbBySector) {
  struct Case {
    float h, s, v;
    Rgb want;
  };
  const Case cases[] = {
      {0.f, 1.f, 1.f, {1, 0, 0}},       {1.f / 3.f, 1.f, 1.f, {0, 1, 0}}, {2.f / 3.f, 1.f, 1.f, {0, 0, 1}},
      {0.5f, 1.f, 1.f, {0, 1, 1}},      {1.5f, 1.f, 1.f, {0, 1, 1}},      {0.25f, 0.f, 0.6f, {0.6f, 0.6f, 0.6f}},
      {0.f, 2.f, 2.f, {1, 0, 0}},  // saturation and value limited to 1
  };
  for (const Case& c : cases) {
    const Rgb got = hsvToRgb(c.h, c.s, c.v);
    EXPECT_NEAR(got.r, c.want.r, 1e-5f) << c.h;
    EXPECT_NEAR(got.g, c.want.g, 1e-5f) << c.h;
    EXPECT_NEAR(got.b, c.want.b, 1e-5f) << c.h;
  }
}

TEST(ColorFieldConvert, BlackAndGreyKeepTheStoredHue) {
  ColorFieldState s{0.3f, 0.7f, 1.f, false};
  hsvFromRgb(s, 0.f, 0.f, 0.f);
  EXPECT_FLOAT_EQ(s.hue, 0.3f);
  EXPECT_FLOAT_EQ(s.sat, 0.7f);
  EXPECT_FLOAT_EQ(s.val, 0.f);
  hsvFromRgb(s, 0.5f, 0.5f, 0.5f);
  EXPECT_FLOAT_EQ(s.hue, 0.3f);
  EXPECT_FLOAT_EQ(s.sat, 0.f);
  hsvFromRgb(s, 0.f, 0.f, 1.f);
  EXPECT_NEAR(s.hue, 2.f / 3.f, 1e-5f);
}

struct ColorFieldTest : ::testing::Test {
  test::ControlHarness h;
  ColorFieldState state;
  float colour[4] = {1.f, 0.f, 0.f, 1.f};
  int channels = 4;
  const bool* locked = nullptr;
  ColorFieldResult last;
  bool released = false;
  void step(bool appearing = false) {
    h.frame([&](UiTree&) { last = colorField(state, colour, channels, locked, appearing); });
    released |= last.released;
  }
  // Press at (u, v) of a part (v from the bottom), move to (u2, v2), release there.
  void press(const char* part, float u, float v, float u2, float v2) {
    const ProbeRect r = h.probes.at(part);
    const auto at = [&](float pu, float pv) { return ImVec2(r.x + pu * r.w, r.y + (1.f - pv) * r.h); };
    h.mouse(at(u, v).x, at(u, v).y, true);
    step();
    h.mouse(at(u2, v2).x, at(u2, v2).y, true);
    step();
    h.mouse(at(u2, v2).x, at(u2, v2).y, false);
    step();
    step();
  }
  void press(const char* part, float u, float v) { press(part, u, v, u, v); }
};

TEST_F(ColorFieldTest, TheHueBarRunsFromRedAtTheTopToJustBelowOne) {
  step(true);
  press("colorField/bar", 0.5f, 0.5f, 0.5f, 1.5f);  // dragged past the top
  EXPECT_FLOAT_EQ(state.hue, 0.f);
  press("colorField/bar", 0.5f, 0.5f, 0.5f, -0.5f);  // past the bottom
  EXPECT_FLOAT_EQ(state.hue, 0.9999f);
  EXPECT_TRUE(released);
}

TEST_F(ColorFieldTest, ValueDownToBlackAndBackKeepsHueAndSaturation) {
  colour[0] = 0.f, colour[1] = 0.5f, colour[2] = 1.f;  // hue 7/12, saturation 1
  step(true);
  const float hue = state.hue;
  press("colorField/field", 0.9f, 0.5f, 2.f, -1.f);  // dragged out past the bottom right
  EXPECT_EQ(colour[0] + colour[1] + colour[2], 0.f);
  EXPECT_TRUE(released);
  press("colorField/field", 0.9f, 0.5f, 2.f, 2.f);
  EXPECT_NEAR(state.hue, hue, 1e-4f);
  EXPECT_NEAR(colour[0], 0.f, 1e-3f);
  EXPECT_NEAR(colour[1], 0.5f, 1e-3f);
  EXPECT_NEAR(colour[2], 1.f, 1e-3f);
}

TEST_F(ColorFieldTest, ALockedChannelIsNeverWritten) {
  const bool greenLocked[4] = {false, true, false, false};
  locked = greenLocked;
  colour[0] = 0.2f, colour[1] = 0.3f, colour[2] = 0.4f;
  state.rgbMode = true;
  step(true);
  press("colorField/field", 0.75f, 0.9f);
  EXPECT_NEAR(colour[0], 0.75f, 0.01f);
  EXPECT_FLOAT_EQ(colour[1], 0.3f);
  state.rgbMode = false;
  step();
  press("colorField/field", 0.f, 1.f);  // white in HSV: red and blue follow, green stays
  EXPECT_FLOAT_EQ(colour[0], 1.f);
  EXPECT_FLOAT_EQ(colour[1], 0.3f);
  EXPECT_FLOAT_EQ(colour[2], 1.f);
}

TEST_F(ColorFieldTest, ThreeChannelsHaveNoAlphaBar) {
  channels = 3;
  step(true);
  EXPECT_FALSE(h.probes.count("colorField/alpha"));
  channels = 4;
  step();
  ASSERT_TRUE(h.probes.count("colorField/alpha"));
  press("colorField/alpha", 0.5f, 0.25f);
  EXPECT_NEAR(colour[3], 0.25f, 0.01f);
}

TEST_F(ColorFieldTest, AColourEditedElsewhereIsReadAgain) {
  step(true);
  colour[0] = 0.f, colour[1] = 0.f, colour[2] = 1.f;
  step();
  EXPECT_NEAR(state.hue, 2.f / 3.f, 1e-5f);
  // Within 1/1024 of the stored colour: the stored HSV stays.
  const float hue = state.hue;
  colour[0] = 0.0005f;
  step();
  EXPECT_FLOAT_EQ(state.hue, hue);
}

}  // namespace
}  // namespace ovrak::ui
