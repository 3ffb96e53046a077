#include <gtest/gtest.h>

#include <cstring>
#include <sstream>
#include <string>

#include "PassTestSupport.h"
#include "ovrak/palettes/PaletteUniforms.h"

namespace ovrak::engine {
namespace {

using namespace passtest;
using Lab = std::array<double, 3>;

Palette parsed(std::initializer_list<std::uint32_t> colours) {
  Palette p;
  for (std::uint32_t c : colours) {
    p.colors[std::size_t(p.count)] = {std::uint8_t(c >> 16), std::uint8_t(c >> 8), std::uint8_t(c)};
    ++p.count;
  }
  return p;
}

double paletteMix(double a, double b, double t) { return a + (b - a) * t; }

// The palette chunk on the CPU, in double precision. `nudge` shifts the
// argument of every floor, to accept either side of a band edge.
struct PaletteModel {
  const ZcPalette* pal[2] = {nullptr, nullptr};
  double nudge = 0;

  static double toLinear(double c) {
    c = std::clamp(c, 0.0, 1.0);
    return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
  }
  static double toSrgb(double c) {
    c = std::clamp(c, 0.0, 1.0);
    return c <= 0.0031308 ? c * 12.92 : 1.055 * std::pow(c, 1 / 2.4) - 0.055;
  }
  static Lab oklab(const Lab& c) {
    const double l = std::cbrt(std::max(0.0, 0.4122214708 * c[0] + 0.5363325363 * c[1] + 0.0514459929 * c[2]));
    const double m = std::cbrt(std::max(0.0, 0.2119034982 * c[0] + 0.6806995451 * c[1] + 0.1073969566 * c[2]));
    const double s = std::cbrt(std::max(0.0, 0.0883024619 * c[0] + 0.2817188376 * c[1] + 0.6299787005 * c[2]));
    return {0.2104542553 * l + 0.7936177850 * m - 0.0040720468 * s,
            1.9779984951 * l - 2.4285922050 * m + 0.4505937099 * s,
            0.0259040371 * l + 0.7827717662 * m - 0.8086757660 * s};
  }
  static Lab linear(const Lab& lab) {
    double l = lab[0] + 0.3963377774 * lab[1] + 0.2158037573 * lab[2];
    double m = lab[0] - 0.1055613458 * lab[1] - 0.0638541728 * lab[2];
    double s = lab[0] - 0.0894841775 * lab[1] - 1.2914855480 * lab[2];
    l = l * l * l, m = m * m * m, s = s * s * s;
    return {4.0767416621 * l - 3.3077115913 * m + 0.2309699292 * s,
            -1.2684380046 * l + 2.6097574011 * m - 0.3413193965 * s,
            -0.0041960863 * l - 0.7034186147 * m + 1.7076147010 * s};
  }
  static bool inGamut(const Lab& c) {
    for (double v : c)
      if (v < -1e-4 || v > 1 + 1e-4) return false;
    return true;
  }
  static Lab fit(Lab lab) {
    const double grey = lab[0] * lab[0] * lab[0];
    Lab lin = linear(lab);
    for (int i = 0; i < 2 && !inGamut(lin); ++i) {
      double t = 1;
      for (double v : lin) {
        const double d = v - grey;
        if (v > 1 && d > 1e-6) t = std::min(t, (1 - grey) / d);
        if (v < 0 && d < -1e-6) t = std::min(t, grey / -d);
      }
      t = std::clamp(t, 0.0, 1.0);
      lab[1] *= t, lab[2] *= t;
      lin = linear(lab);
    }
    return {toSrgb(lin[0]), toSrgb(lin[1]), toSrgb(lin[2])};
  }
  Lab ramp(int p, int i) const {
    const auto& r = pal[p]->ramp[std::size_t(i)];
    return {r[0], r[1], r[2]};
  }
  Lab map(int p, const Lab& lab, bool keep, bool stepped, const std::array<double, 4>& range) const {
    const int n = int(pal[p]->info[0] + 0.5);
    double u = (lab[0] - 0.5) * range[1] + 0.5 + range[0];
    if (u < 0 || u > 1) u -= std::floor(u);
    if (range[2] > 0.5) u = 1 - u;
    Lab c;
    auto lerp = [](const Lab& a, const Lab& b, double t) {
      return Lab{paletteMix(a[0], b[0], t), paletteMix(a[1], b[1], t), paletteMix(a[2], b[2], t)};
    };
    if (stepped) {
      c = ramp(p, std::clamp(int(std::floor(u * n + nudge)), 0, n - 1));
    } else if (range[3] > 0.5) {
      const double pos = u * n;
      const int i = int(std::floor(pos + nudge)) % n;
      c = lerp(ramp(p, i), ramp(p, (i + 1) % n), pos - std::floor(pos + nudge));
    } else {
      const double pos = u * (n - 1);
      const int i = std::clamp(int(std::floor(pos + nudge)), 0, n - 2);
      c = lerp(ramp(p, i), ramp(p, i + 1), std::clamp(pos - i, 0.0, 1.0));
    }
    if (keep) c[0] = lab[0];
    return c;
  }
  Lab snap(int p, const Lab& lab) const {
    const double C = std::hypot(lab[1], lab[2]);
    if (C <= 1e-6) return lab;
    const double hx = lab[1] / C, hy = lab[2] / C;
    double sx = 0, sy = 0;
    for (int k = 0; k < 8; ++k) {
      const auto& hk = pal[p]->hue[std::size_t(k)];
      const double dx = hx - hk[0], dy = hy - hk[1];
      const double w = pal[p]->weight[std::size_t(k / 4)][std::size_t(k % 4)] / (dx * dx + dy * dy + 1e-4);
      sx += hk[0] * w, sy += hk[1] * w;
    }
    const double len = std::hypot(sx, sy);
    if (len <= 1e-6) return lab;
    const double presence = pal[p]->info[1];
    double mx = paletteMix(hx, sx / len, presence), my = paletteMix(hy, sy / len, presence);
    const double ml = std::hypot(mx, my);
    if (ml <= 1e-6)
      mx = sx / len, my = sy / len;
    else
      mx /= ml, my /= ml;
    return {lab[0], mx * C, my * C};
  }
  Lab apply(int p, const Lab& lab, int mode, bool keep, bool stepped, const std::array<double, 4>& range) const {
    if (pal[p]->info[0] < 1.5) return lab;
    return mode == 1 ? snap(p, lab) : map(p, lab, keep, stepped, range);
  }
  Lab recolour(const Lab& c, int mode, double fade, double amount, bool keep, bool stepped,
               const std::array<double, 4>& range) const {
    if (pal[0]->info[0] < 1.5 && fade == 0) return c;
    const Lab lab = oklab({toLinear(c[0]), toLinear(c[1]), toLinear(c[2])});
    Lab r = apply(0, lab, mode, keep, stepped, range);
    if (fade > 0) {
      const Lab r1 = apply(1, lab, mode, keep, stepped, range);
      for (int k = 0; k < 3; ++k) r[k] = paletteMix(r[k], r1[k], fade);
    }
    const Lab f = fit(r);
    return {paletteMix(c[0], f[0], amount), paletteMix(c[1], f[1], amount), paletteMix(c[2], f[2], amount)};
  }
};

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

    PaletteModel model;
    model.pal[0] = c.p0;
    model.pal[1] = c.p1 ? c.p1 : c.p0;
    const bool fading = c.p1 != nullptr && c.fade > 0;
    const double amount = std::clamp(double(c.amount), 0.0, 1.0);
    const std::array<double, 4> range = {c.offset, c.spread, c.reverse ? 1.0 : 0.0, c.wrap ? 1.0 : 0.0};
    double worst = 0;
    std::string where;
    for (int i = 0; i < kW * kH; ++i) {
      const Px s = texel(content, i);
      std::array<double, 4> best{1e9, 1e9, 1e9, 1e9};
      for (double nudge : {0.0, -1e-4, 1e-4}) {
        model.nudge = nudge;
        Lab rgb = {s[0], s[1], s[2]};
        if (amount > 0) rgb = model.recolour(rgb, c.mode, fading ? c.fade : 0.0, amount, c.keep, c.stepped, range);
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
