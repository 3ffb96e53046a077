// Palettes: text, uniform blocks against a CPU reference, the fader's fades
// and the layer sync's use of them.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "BridgeFixture.h"
#include "ovrak/engine/EngineBridge.h"
#include "ovrak/engine/PaletteFader.h"

namespace ovrak::engine {
namespace {

using bridgetest::fillProject;
using bridgetest::setF;
using bridgetest::setT;

bool sameBlock(const ZcPalette& a, const ZcPalette& b) { return std::memcmp(&a, &b, sizeof(ZcPalette)) == 0; }

TEST(PaletteText, ReadsColoursAndName) {
  struct Case {
    const char* text;
    bool ok;
    int count;
    const char* name;
  } const cases[] = {
      {"#1e0652 #ffc21a | Ultraviolet Gold", true, 2, "Ultraviolet Gold"},
      {"#fff,0x000000;ABCDEF", true, 3, ""},
      {"#102030#405060", true, 2, ""},
      {"#ff0000 Sunset glow #00ff00", true, 1, "Sunset glow #00ff00"},
      {"   ", true, 0, ""},
      {"#12 #ffffff", false, 0, ""},
      {"#ffffff nothex | x", false, 0, ""},
      {"just words", false, 0, ""},
      {"#000000 #000001 #000002 #000003 #000004 #000005 #000006 #000007 #000008", false, 0, ""},
  };
  for (const Case& c : cases) {
    const std::optional<Palette> p = parsePaletteText(c.text);
    ASSERT_EQ(p.has_value(), c.ok) << c.text;
    if (!p) continue;
    EXPECT_EQ(p->count, c.count) << c.text;
    EXPECT_EQ(p->name, c.name) << c.text;
  }
  const Palette p = *parsePaletteText("#fa0 #0000FF");
  EXPECT_EQ(p.colors[0], (Rgb8{0xff, 0xaa, 0x00}));
  EXPECT_EQ(p.colors[1], (Rgb8{0, 0, 0xff}));
  EXPECT_EQ(PaletteFader::parse("#zzzzzz").count, 0);  // unreadable: the empty palette
}

// Reference OKLab of an 8-bit sRGB colour, in double precision.
std::array<double, 4> referenceLab(int r8, int g8, int b8) {
  const auto lin = [](int v) {
    const double c = v / 255.0;
    return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
  };
  const double r = lin(r8), g = lin(g8), b = lin(b8);
  const double l = std::cbrt(0.4122214708 * r + 0.5363325363 * g + 0.0514459929 * b);
  const double m = std::cbrt(0.2119034982 * r + 0.6806995451 * g + 0.1073969566 * b);
  const double s = std::cbrt(0.0883024619 * r + 0.2817188376 * g + 0.6299787005 * b);
  const double L = 0.2104542553 * l + 0.7936177850 * m - 0.0040720468 * s;
  const double A = 1.9779984951 * l - 2.4285922050 * m + 0.4505937099 * s;
  const double B = 0.0259040371 * l + 0.7827717662 * m - 0.8086757660 * s;
  return {L, A, B, std::hypot(A, B)};
}

TEST(PaletteUniforms, MatchTheReferenceInRampAndWrittenOrder) {
  const Palette p = *parsePaletteText("#ffffff #ff0000 #000000 #808080");
  const int rgb[4][3] = {{255, 255, 255}, {255, 0, 0}, {0, 0, 0}, {128, 128, 128}};
  for (bool sorted : {false, true}) {
    const ZcPalette u = palettes::makeUniforms(p, sorted);
    const int rampOrder[4] = {sorted ? 2 : 0, sorted ? 3 : 1, sorted ? 1 : 2, sorted ? 0 : 3};
    // Sorted by lightness: black, grey, red (L 0.63), white.
    for (int i = 0; i < 4; ++i) {
      const int k = rampOrder[i];
      const auto ref = referenceLab(rgb[k][0], rgb[k][1], rgb[k][2]);
      for (int c = 0; c < 4; ++c) EXPECT_NEAR(u.ramp[i][c], ref[c], 1e-4) << sorted << " ramp " << i;
    }
    for (int k = 0; k < 4; ++k) {
      const auto ref = referenceLab(rgb[k][0], rgb[k][1], rgb[k][2]);
      EXPECT_NEAR(u.hue[k][2], ref[0], 1e-4);
      if (ref[3] > 1e-6) {
        EXPECT_NEAR(u.hue[k][0], ref[1] / ref[3], 1e-3);
        EXPECT_NEAR(u.hue[k][1], ref[2] / ref[3], 1e-3);
      }
    }
    EXPECT_EQ(u.hue[6], (std::array<float, 4>{1.f, 0.f, 0.f, 0.f}));
    EXPECT_EQ(u.ramp[5], (std::array<float, 4>{}));
    EXPECT_NEAR(u.weight[0][1], 1.f, 1e-6f);  // red is fully chromatic
    EXPECT_NEAR(u.weight[0][0], 0.f, 1e-6f);  // white is grey
    EXPECT_FLOAT_EQ(u.info[0], 4.f);
    EXPECT_FLOAT_EQ(u.info[1], 1.f);
  }

  const ZcPalette one = palettes::makeUniforms(*parsePaletteText("#ff0000"), true);
  EXPECT_FLOAT_EQ(one.info[0], 2.f);  // a single colour makes a ramp of two
  EXPECT_EQ(one.ramp[1], one.ramp[0]);
  const ZcPalette none = palettes::makeUniforms(Palette{}, true);
  EXPECT_FLOAT_EQ(none.info[0], 0.f);
  EXPECT_EQ(none.hue[0], (std::array<float, 4>{1.f, 0.f, 0.f, 0.f}));
}

constexpr const char* kA = "#ff0000 #00ff00";
constexpr const char* kB = "#0000ff #ffff00";
constexpr const char* kC = "#ff00ff #00ffff";

PaletteSettings fadingSettings(float seconds) {
  PaletteSettings s;
  s.fadeSec = seconds;
  return s;
}

TEST(PaletteFaderTest, FadesFromTheNearerPaletteWhenInterrupted) {
  struct Case {
    float interruptAfter;
    const char* fadesFrom;
  } const cases[] = {{0.5f, kA}, {1.5f, kB}};
  for (const Case& c : cases) {
    PaletteFader f;
    const PaletteSettings s = fadingSettings(2.f);
    f.update(kA, s, 0.f);
    f.update(kB, s, 0.f);
    for (float t = 0.f; t < c.interruptAfter - 1e-4f; t += 0.25f) f.update(kB, s, 0.25f);
    const PaletteDraw d = f.update(kC, s, 0.f);
    ASSERT_TRUE(d.palette0 && d.palette1);
    EXPECT_TRUE(sameBlock(*d.palette0, palettes::makeUniforms(f.parse(c.fadesFrom), true))) << c.interruptAfter;
    EXPECT_TRUE(sameBlock(*d.palette1, palettes::makeUniforms(f.parse(kC), true)));
    EXPECT_FLOAT_EQ(d.fade, 0.f);
    const PaletteDraw half = f.update(kC, s, 1.f);
    EXPECT_FLOAT_EQ(half.fade, 0.5f);
  }
}

TEST(PaletteFaderTest, FadesInAndOutAndHonoursAmountModeAndSorting) {
  PaletteFader f;
  PaletteSettings s = fadingSettings(1.f);
  s.amount = 0.8f;
  EXPECT_EQ(f.update("", s, 0.f).palette0, nullptr);
  PaletteDraw d = f.update(kA, s, 0.f);  // fading in from none
  EXPECT_EQ(d.palette0, nullptr);         // amount 0 at the start
  d = f.update(kA, s, 0.5f);
  ASSERT_NE(d.palette0, nullptr);
  EXPECT_FLOAT_EQ(d.amount, 0.4f);
  d = f.update(kA, s, 0.5f);
  EXPECT_FLOAT_EQ(d.amount, 0.8f);
  EXPECT_EQ(d.palette1, nullptr);
  d = f.update("", s, 0.f);  // fading out
  d = f.update("", s, 0.25f);
  EXPECT_FLOAT_EQ(d.amount, 0.6f);
  d = f.update("", s, 1.f);
  EXPECT_EQ(d.palette0, nullptr);

  f.reset();
  s.mode = 3;
  d = f.update(kA, s, 0.f);  // after a reset: in force at once
  EXPECT_EQ(d.mode, 1);
  EXPECT_FLOAT_EQ(d.amount, 0.8f);
  s.amount = 0.f;
  EXPECT_EQ(f.update(kA, s, 0.f).palette0, nullptr);
  s.amount = 1.f;
  f.update(kB, s, 0.f);
  s.sorted = false;
  d = f.update(kB, s, 0.f);  // re-sorting snaps to the new palette
  EXPECT_FALSE(f.fading);
  EXPECT_EQ(d.palette1, nullptr);
  EXPECT_TRUE(sameBlock(*d.palette0, palettes::makeUniforms(f.parse(kB), false)));
  f.update("#0000ff #ffff00 | named", s, 0.f);  // only the name differs: still a fade
  EXPECT_TRUE(f.fading);
}

TEST(PaletteStage, LayerSyncResolvesPalettesAndResetsThemOnACardCut) {
  StateTree tree;
  fillProject(tree, 1, 2);
  setT(tree, "compositor/decks/0/layers/1/palette", kA);
  setF(tree, "compositor/decks/0/layers/1/paletteMode", -1.f);
  setF(tree, "compositor/decks/0/paletteFadeSec", 1.f);
  setT(tree, "compositor/decks/0/master/palette", kB);
  auto bridge = bridgetest::makeBridge();
  bridge->tickEntities(tree, 0.1f, 1.f);
  const CompositorPlan& plan = bridge->plan();
  ASSERT_NE(plan.layerPalette[1].palette0, nullptr);
  EXPECT_EQ(plan.layerPalette[1].mode, 0);
  EXPECT_EQ(plan.layerPalette[0].palette0, nullptr);
  ASSERT_NE(plan.masterPalette[0].palette0, nullptr);

  setT(tree, "compositor/decks/0/layers/1/palette", kC);
  bridge->tickEntities(tree, 0.1f, 1.f);
  EXPECT_NE(plan.layerPalette[1].palette1, nullptr);
  for (int i = 0; i < 4; ++i) bridge->tickEntities(tree, 0.1f, 1.f);  // the fade moves with no tree change
  EXPECT_NEAR(plan.layerPalette[1].fade, 0.4f, 1e-4f);

  setF(tree, "compositor/cardCut", 1.f);
  bridge->tickEntities(tree, 0.1f, 1.f);
  setF(tree, "compositor/cardCut", 2.f);
  bridge->tickEntities(tree, 0.1f, 1.f);
  EXPECT_EQ(plan.layerPalette[1].palette1, nullptr);  // the cut snaps to the palette in force
  EXPECT_TRUE(sameBlock(*plan.layerPalette[1].palette0, palettes::makeUniforms(PaletteFader::parse(kC), true)));
}

}  // namespace
}  // namespace ovrak::engine
