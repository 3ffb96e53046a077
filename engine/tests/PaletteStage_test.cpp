#include <gtest/gtest.h>

#include <cstring>
#include <sstream>
#include <string>

#include "PassTestSupport.h"
#include "ovrak/palettes/PaletteUniforms.h"
#include "ovrak/palettes/Recolour.h"

namespace ovrak::engine {
namespace {

using namespace passtest;

Palette parsed(std::initializer_list<std::uint32_t> colours) {
  Palette p;
  for (std::uint32_t c : colours) {
    p.colors[std::size_t(p.count)] = {std::uint8_t(c >> 16), std::uint8_t(c >> 8), std::uint8_t(c)};
    ++p.count;
  }
  return p;
}

using PaletteStageTest = PassTest;

TEST_F(PaletteStageTest, RecolouringMatchesTheChunkPerPixel) {
  const ZcPalette rgby = palettes::makeUniforms(parsed({0xff0000, 0x00ff00, 0x0000ff, 0xffff00}), true);
  const ZcPalette duo = palettes::makeUniforms(parsed({0xe0c080, 0x102040}), true);
  const ZcPalette single = palettes::makeUniforms(parsed({0x3080ff}), true);
  const ZcPalette greys = palettes::makeUniforms(parsed({0x000000, 0x808080, 0xffffff}), false);
  const ZcPalette asWritten = palettes::makeUniforms(parsed({0xffff00, 0x0000ff, 0xff00ff}), false);
  struct Case {
    const char* what;
    const ZcPalette* p0;
    const ZcPalette* p1;
    float fade = 0, amount = 1;
    int mode = 0;
    bool keep = false, stepped = false;
    float offset = 0, spread = 1;
    bool reverse = false, wrap = false;
  };
  const Case cases[] = {
      {"map", &rgby, nullptr},
      {"map at half amount", &rgby, nullptr, 0, 0.5f},
      {"amount 1.7 counts as 1", &rgby, nullptr, 0, 1.7f},
      {"map stepped", &rgby, nullptr, 0, 1, 0, false, true},
      {"map looping", &rgby, nullptr, 0, 1, 0, false, false, 0, 1, false, true},
      {"map reversed, shifted and spread", &asWritten, nullptr, 0, 1, 0, false, false, 0.3f, 1.5f, true},
      {"map keeping lightness", &rgby, nullptr, 0, 1, 0, true},
      {"map of one colour", &single, nullptr},
      {"snap", &rgby, nullptr, 0, 1, 1},
      {"snap to a grey palette changes nothing", &greys, nullptr, 0, 1, 1},
      {"fade between two palettes", &rgby, &duo, 0.4f},
      {"snap while fading", &duo, &rgby, 0.7f, 0.8f, 1},
      {"an incoming palette at fade 0 is not used", &duo, &rgby, 0.f},
      {"amount 0 is off", &rgby, nullptr, 0, 0.f},
  };
  const Picture content = makePicture(kW, kH, 31, false);
  const unsigned tex = texture(content);
  for (const Case& c : cases) {
    LayerFxInput in;
    in.palette.palette0 = c.p0;
    in.palette.palette1 = c.p1;
    in.palette.fade = c.fade;
    in.palette.amount = c.amount;
    in.palette.mode = c.mode;
    in.palette.keep = c.keep;
    in.palette.stepped = c.stepped;
    in.palette.offset = c.offset;
    in.palette.spread = c.spread;
    in.palette.reverse = c.reverse;
    in.palette.blendWrap = c.wrap;
    const unsigned out = renderer->layerFx(2, tex, in, false, nullptr);
    ASSERT_NE(out, 0u) << c.what;
    const Picture got = test::readTexture(out);

    palettes::RecolourSettings settings;
    settings.mode = c.mode;
    settings.fade = c.p1 != nullptr && c.fade > 0 ? c.fade : 0.f;
    settings.amount = std::clamp(c.amount, 0.f, 1.f);
    settings.keep = c.keep;
    settings.stepped = c.stepped;
    settings.range = {c.offset, c.spread, c.reverse ? 1.f : 0.f, c.wrap ? 1.f : 0.f};
    const ZcPalette& p1 = c.p1 ? *c.p1 : *c.p0;
    double worst = 0;
    std::string where;
    for (int i = 0; i < kW * kH; ++i) {
      const Px s = texel(content, i);
      std::array<double, 4> best{1e9, 1e9, 1e9, 1e9};
      // A pixel on a band edge may land on either side of it.
      for (float nudge : {0.f, -1e-4f, 1e-4f}) {
        palettes::Vec3 rgb = {float(s[0]), float(s[1]), float(s[2])};
        if (settings.amount > 0.f) rgb = palettes::recolour({rgb[0] + nudge, rgb[1] + nudge, rgb[2] + nudge}, *c.p0, p1, settings);
        const Px want = {rgb[0] * s[3], rgb[1] * s[3], rgb[2] * s[3], s[3]};
        for (int ch = 0; ch < 4; ++ch)
          best[ch] = std::min(best[ch], std::abs(got[std::size_t(i) * 4 + ch] - stored(want[ch])));
      }
      for (int ch = 0; ch < 4; ++ch)
        if (best[ch] > worst) worst = best[ch], where = "pixel " + std::to_string(i) + " channel " + std::to_string(ch);
    }
    EXPECT_LE(worst, 2.0) << c.what << ": " << where;
  }
}

// What the recolouring promises in plain words, independent of the model.
TEST_F(PaletteStageTest, NamedRecolourings) {
  const ZcPalette single = palettes::makeUniforms(parsed({0x3080ff}), true);
  const ZcPalette greys = palettes::makeUniforms(parsed({0x000000, 0xffffff}), true);
  LayerFxInput in;
  in.palette.palette0 = &single;
  in.palette.amount = 1;
  // Every colour maps onto the one swatch.
  EXPECT_EQ(first(renderer->layerFx(0, solid(200, 10, 90, 255), in, false, nullptr)),
            (std::array<int, 4>{0x30, 0x80, 0xff, 255}));
  // A black-to-white ramp maps a colour to the grey of its lightness; snap keeps greys grey.
  in.palette.palette0 = &greys;
  const auto grey = first(renderer->layerFx(0, solid(255, 0, 0, 255), in, false, nullptr));
  EXPECT_EQ(grey[0], grey[1]);
  EXPECT_EQ(grey[1], grey[2]);
  in.palette.mode = 1;
  in.palette.palette0 = &single;
  EXPECT_EQ(first(renderer->layerFx(0, solid(100, 100, 100, 255), in, false, nullptr)),
            (std::array<int, 4>{100, 100, 100, 255}));
}

TEST(PaletteUniforms, BlockFollowsTheColours) {
  const ZcPalette none = palettes::makeUniforms(Palette{}, true);
  EXPECT_EQ(none.info, (std::array<float, 4>{0, 0, 0, 0}));
  for (const auto& h : none.hue) EXPECT_EQ(h, (std::array<float, 4>{1, 0, 0, 0}));

  // Red is L 0.62796, a 0.22486, b 0.12585 in OKLab; white is achromatic.
  const ZcPalette p = palettes::makeUniforms(parsed({0xffffff, 0xff0000, 0x000000}), true);
  EXPECT_EQ(p.info, (std::array<float, 4>{3, 1, 0, 0}));
  EXPECT_NEAR(p.ramp[0][0], 0.0, 1e-6);  // sorted: black, red, white
  EXPECT_NEAR(p.ramp[1][0], 0.62796, 1e-4);
  EXPECT_NEAR(p.ramp[1][1], 0.22486, 1e-4);
  EXPECT_NEAR(p.ramp[1][2], 0.12585, 1e-4);
  EXPECT_NEAR(p.ramp[1][3], 0.25768, 1e-4);
  EXPECT_NEAR(p.ramp[2][0], 1.0, 1e-4);
  EXPECT_EQ(p.ramp[3], (std::array<float, 4>{0, 0, 0, 0}));
  // Hues and weights in written order: white, red, black.
  EXPECT_EQ(p.hue[0][0], 1.f);
  EXPECT_NEAR(p.hue[0][2], 1.0, 1e-4);
  EXPECT_NEAR(p.hue[1][0], 0.22486 / 0.25768, 1e-3);
  EXPECT_NEAR(p.hue[1][1], 0.12585 / 0.25768, 1e-3);
  EXPECT_EQ(p.weight[0], (std::array<float, 4>{0, 1, 0, 0}));
  EXPECT_EQ(p.hue[3], (std::array<float, 4>{1, 0, 0, 0}));

  const ZcPalette written = palettes::makeUniforms(parsed({0xffffff, 0xff0000, 0x000000}), false);
  EXPECT_NEAR(written.ramp[0][0], 1.0, 1e-4);
  EXPECT_NEAR(written.ramp[2][0], 0.0, 1e-6);

  const ZcPalette one = palettes::makeUniforms(parsed({0x3080ff}), true);
  EXPECT_EQ(one.info[0], 2.f);
  EXPECT_EQ(one.ramp[1], one.ramp[0]);

  // A faint chroma weighs in partly: C between 0.02 and 0.04 is smoothstepped.
  const ZcPalette faint = palettes::makeUniforms(parsed({0x907878}), true);
  EXPECT_GT(faint.weight[0][0], 0.f);
  EXPECT_LT(faint.weight[0][0], 1.f);
  EXPECT_EQ(faint.info[1], faint.weight[0][0]);

  Palette many = parsed({0x010101, 0x020202, 0x030303, 0x040404, 0x050505, 0x060606, 0x070707, 0x080808});
  many.count = 12;  // clamped to 8
  EXPECT_EQ(palettes::makeUniforms(many, true).info[0], 8.f);
}

// Palettes are uploaded only when their bytes change, palette 1 only while fading.
TEST_F(PaletteStageTest, UploadsOnlyChangedPalettes) {
  const unsigned program = renderer->programs().onePassFx;
  const palettes::PaletteLocations& loc0 = renderer->paletteLocations(0);
  const palettes::PaletteLocations& loc1 = renderer->paletteLocations(1);
  ASSERT_GE(loc0.info, 0);
  ASSERT_GE(loc1.info, 0);
  auto info = [program](int location) {
    std::array<float, 4> v{};
    glGetUniformfv(program, location, v.data());
    return v;
  };
  auto uniform1f = [program](const char* name) {
    float v = -1;
    glGetUniformfv(program, glGetUniformLocation(program, name), &v);
    return v;
  };
  ZcPalette a = palettes::makeUniforms(parsed({0xff0000, 0x00ff00}), true);
  ZcPalette b = palettes::makeUniforms(parsed({0x0000ff, 0xffffff, 0x000000}), true);
  glUseProgram(program);
  PaletteDraw draw;
  draw.palette0 = &a;
  draw.amount = 1.7f;
  renderer->setPaletteUniforms(draw);
  EXPECT_EQ(info(loc0.info)[0], 2.f);
  EXPECT_EQ(uniform1f("uPaletteAmount"), 1.f);

  // Overwrite the uniform behind the renderer's back: an unchanged palette is not sent again.
  glUniform4f(loc0.info, 9, 9, 9, 9);
  renderer->setPaletteUniforms(draw);
  EXPECT_EQ(info(loc0.info)[0], 9.f);
  a.weight[1][3] = 0.5f;  // one changed float uploads the whole block
  renderer->setPaletteUniforms(draw);
  EXPECT_EQ(info(loc0.info)[0], 2.f);

  // Palette 1 at fade 0 (or below) is neither uploaded nor faded to.
  glUniform4f(loc1.info, 9, 9, 9, 9);
  draw.palette1 = &b;
  draw.fade = -0.2f;
  renderer->setPaletteUniforms(draw);
  EXPECT_EQ(info(loc1.info)[0], 9.f);
  EXPECT_EQ(uniform1f("uPaletteFade"), 0.f);
  draw.fade = 0.25f;
  renderer->setPaletteUniforms(draw);
  EXPECT_EQ(info(loc1.info)[0], 3.f);
  EXPECT_EQ(uniform1f("uPaletteFade"), 0.25f);

  // No palette 0, or no amount: the stage is off.
  int on = -1;
  draw.amount = 0;
  renderer->setPaletteUniforms(draw);
  glGetUniformiv(program, glGetUniformLocation(program, "uPaletteOn"), &on);
  EXPECT_EQ(on, 0);
  glUseProgram(0);
}

}  // namespace
}  // namespace ovrak::engine
