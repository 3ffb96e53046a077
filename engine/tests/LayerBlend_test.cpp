#include <GL/glew.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <functional>
#include <memory>
#include <sstream>

#include "GlTestContext.h"
#include "ovrak/engine/BlendMode.h"
#include "ovrak/engine/Renderer.h"

namespace ovrak::engine {
namespace {

constexpr int kBlendSize = 8;  // every test frame is 8 x 8

using BlendPx = std::array<double, 4>;  // premultiplied RGBA, 0..1

double step(double edge, double x) { return x < edge ? 0.0 : 1.0; }
double blendMix(double a, double b, double t) { return a + (b - a) * t; }

// The blend formulas on the CPU, per channel, in double precision.
double colorBurn(double cb, double cs) {
  return blendMix(1.0 - std::min(1.0, (1.0 - cb) / std::max(cs, 1e-6)), 0.0, step(cs, 0.0));
}
double colorDodge(double cb, double cs) {
  return blendMix(std::min(1.0, cb / std::max(1.0 - cs, 1e-6)), 1.0, step(1.0, cs));
}
double hardLight(double cb, double cs) {
  const double s2 = 2 * cs - 1;
  return blendMix(cb * 2 * cs, cb + s2 - cb * s2, step(0.5, cs));
}
double softLight(double cb, double cs) {
  const double d = cb <= 0.25 ? ((16 * cb - 12) * cb + 4) * cb : std::sqrt(cb);
  return cs >= 0.5 ? cb + (2 * cs - 1) * (d - cb) : cb - (1 - 2 * cs) * cb * (1 - cb);
}
double blendFn(int mode, double cb, double cs) {
  switch (mode) {
    case 1: return std::min(cb, cs);
    case 2: return cb * cs;
    case 3: return colorBurn(cb, cs);
    case 4: return std::max(0.0, cb + cs - 1);
    case 5: return std::max(cb, cs);
    case 6: return cb + cs - cb * cs;
    case 7: return colorDodge(cb, cs);
    case 8: return std::min(1.0, cb + cs);
    case 9: return hardLight(cs, cb);
    case 10: return softLight(cb, cs);
    case 11: return hardLight(cb, cs);
    case 12: return cs >= 0.5 ? colorDodge(cb, 2 * cs - 1) : colorBurn(cb, 2 * cs);
    case 13: return std::clamp(cb + 2 * cs - 1, 0.0, 1.0);
    case 14: return cs >= 0.5 ? std::max(cb, 2 * cs - 1) : std::min(cb, 2 * cs);
    case 15: return std::abs(cb - cs);
    case 16: return cb + cs - 2 * cb * cs;
    case 17: return std::max(0.0, cb - cs);
    case 18: return cs <= 0 ? 1.0 : std::min(1.0, cb / std::max(cs, 1e-6));
    default: return cs;
  }
}

// One channel c (0..2) or the alpha (3) of the composite. `dcb` and `dcs` nudge the
// straight colours inside blendFn only, to accept either side of a discontinuity
// that float rounding on the GPU may land on.
double layerBlendChannel(int mode, const BlendPx& A, const BlendPx& L, double op, int c, double dcb, double dcs) {
  const double luma = 0.2126 * L[0] + 0.7152 * L[1] + 0.0722 * L[2];
  if (mode == 19) return blendMix(A[c], c == 3 ? 1.0 : L[c], std::clamp(op, 0.0, 1.0));
  if (mode == 20 || mode == 21) {
    double k = std::clamp(luma, 0.0, 1.0);
    if (mode == 21) k = 1 - k;
    return A[c] * blendMix(1.0, k, std::clamp(op, 0.0, 1.0));
  }
  const double ba = L[3] * op;
  if (c == 3) return ba + A[3] * (1 - ba);
  const double cb = A[c] / std::max(A[3], 1e-5);
  const double cs = L[c] * op / std::max(ba, 1e-5);
  const double x = blendFn(mode, cb + dcb, cs + dcs);
  return ba * (1 - A[3]) * cs + ba * A[3] * x + (1 - ba) * A[3] * cb;
}

BlendPx layerBlend(int mode, const BlendPx& A, const BlendPx& L, double op) {
  BlendPx out{};
  for (int c = 0; c < 4; ++c) out[c] = layerBlendChannel(mode, A, L, op, c, 0, 0);
  return out;
}

// What an RGBA8 target stores.
BlendPx quantise(const BlendPx& p) {
  BlendPx q{};
  for (int c = 0; c < 4; ++c) q[c] = std::round(std::clamp(p[c], 0.0, 1.0) * 255.0) / 255.0;
  return q;
}

BlendPx blendTexel(const std::vector<std::uint8_t>& px, int i) {
  return {px[i * 4] / 255.0, px[i * 4 + 1] / 255.0, px[i * 4 + 2] / 255.0, px[i * 4 + 3] / 255.0};
}

// Premultiplied pictures with a spread of colours and alphas, and the corner
// cases first: transparent, opaque black and white, half alpha.
std::vector<std::uint8_t> blendPicture(std::uint32_t seed) {
  std::vector<std::uint8_t> px(kBlendSize * kBlendSize * 4);
  const std::uint8_t alphas[] = {0, 77, 178, 255, 255, 255};
  std::uint32_t s = seed;
  auto next = [&s] {
    s = s * 1664525u + 1013904223u;
    return (s >> 24) & 0xff;
  };
  for (int i = 0; i < kBlendSize * kBlendSize; ++i) {
    std::uint8_t a = alphas[next() % 6];
    std::array<std::uint8_t, 3> straight = {std::uint8_t(next()), std::uint8_t(next()), std::uint8_t(next())};
    if (i < 8) {  // fixed cases, shifted by the seed so that backdrop and layer meet differently
      const int k = (i + int(seed)) % 8;
      const std::uint8_t v[8][4] = {{0, 0, 0, 0},       {0, 0, 0, 255},     {255, 255, 255, 255},
                                    {255, 0, 128, 128}, {255, 255, 255, 0}, {128, 128, 128, 255},
                                    {0, 255, 0, 255},   {64, 192, 255, 77}};
      straight = {v[k][0], v[k][1], v[k][2]};
      a = v[k][3];
    }
    for (int c = 0; c < 3; ++c) px[i * 4 + c] = std::uint8_t(std::lround(straight[c] * a / 255.0));
    px[i * 4 + 3] = a;
  }
  return px;
}

class LayerBlendTest : public ::testing::Test {
 protected:
  void SetUp() override {
    OVRAK_REQUIRE_GL();
    renderer = std::make_unique<Renderer>();
    ASSERT_TRUE(renderer->init());
    for (int deck = 0; deck < kDecks; ++deck) renderer->setDeckSize(deck, kBlendSize, kBlendSize);
  }
  void TearDown() override {
    for (unsigned t : textures) test::deleteTexture(t);
    if (renderer) renderer->shutdown();
  }
  unsigned texture(const std::vector<std::uint8_t>& px) {
    textures.push_back(test::makeTexture(kBlendSize, kBlendSize, px));
    return textures.back();
  }
  unsigned solid(std::uint8_t r, std::uint8_t g, std::uint8_t b, std::uint8_t a) {
    textures.push_back(test::makeSolidTexture(kBlendSize, kBlendSize, r, g, b, a));
    return textures.back();
  }
  // The single colour of a uniform result (checked to be uniform).
  static BlendPx uniformColour(unsigned tex) {
    const std::vector<std::uint8_t> px = test::readTexture(tex);
    EXPECT_EQ(px.size(), std::size_t(kBlendSize * kBlendSize * 4));
    if (px.empty()) return {};
    for (std::size_t i = 4; i < px.size(); ++i) EXPECT_EQ(px[i], px[i % 4]) << "not uniform at byte " << i;
    return blendTexel(px, 0);
  }

  std::unique_ptr<Renderer> renderer;
  std::vector<unsigned> textures;
};

void expectColour(const BlendPx& got, const BlendPx& want, const std::string& what) {
  for (int c = 0; c < 4; ++c) EXPECT_NEAR(got[c] * 255.0, want[c] * 255.0, 1.01) << what << " channel " << c;
}

// Every mode (and two values outside the list) at three opacities: a bottom layer
// in "Over" over the transparent background gives the backdrop, the top layer is
// blended onto it; each pixel is checked against the formula on the CPU.
TEST_F(LayerBlendTest, EveryModeAndOpacityMatchesTheFormulaPerPixel) {
  const std::vector<std::uint8_t> bottomPx = blendPicture(1);
  const std::vector<std::uint8_t> topPx = blendPicture(6);
  const std::array<unsigned, 2> tex = {texture(bottomPx), texture(topPx)};
  renderer->setBackgroundType(0);

  std::vector<int> modes;
  for (int m = 0; m < kLayerBlendModeCount; ++m) modes.push_back(m);
  modes.push_back(40);  // blends as Over
  modes.push_back(-1);
  constexpr double kTolerance = 2.0;  // 8-bit steps
  constexpr double kNudge = 2e-5;
  for (int mode : modes) {
    for (float op : {1.0f, 0.5f, 0.0f}) {
      const std::array<float, 2> opacities = {1.0f, op};
      const std::array<int, 2> blendModes = {0, mode};
      const unsigned out = renderer->compositeDeck(2, 2, tex, opacities, blendModes);
      ASSERT_NE(out, 0u);
      const std::vector<std::uint8_t> got = test::readTexture(out);
      ASSERT_EQ(got.size(), bottomPx.size());
      int bad = 0;
      std::ostringstream report;
      for (int i = 0; i < kBlendSize * kBlendSize; ++i) {
        const BlendPx backdrop = quantise(layerBlend(0, BlendPx{0, 0, 0, 0}, blendTexel(bottomPx, i), 1.0));
        const BlendPx layer = blendTexel(topPx, i);
        for (int c = 0; c < 4; ++c) {
          const double g = got[i * 4 + c];
          double best = 1e9;
          for (double dcb : {0.0, -kNudge, kNudge})
            for (double dcs : {0.0, -kNudge, kNudge}) {
              const double want = std::clamp(layerBlendChannel(mode, backdrop, layer, op, c, dcb, dcs), 0.0, 1.0);
              best = std::min(best, std::abs(g - want * 255.0));
            }
          if (best > kTolerance && ++bad <= 4)
            report << " pixel " << i << " channel " << c << " got " << g << " off by " << best << ";";
        }
      }
      EXPECT_EQ(bad, 0) << layerBlendModeName(mode) << " (" << mode << ") at opacity " << op << ":"
                        << report.str();
    }
  }
}

// Hand-worked results of the rules the user relies on.
TEST_F(LayerBlendTest, NamedCasesGiveTheirExpectedColours) {
  struct Case {
    const char* what;
    int background;
    std::array<std::uint8_t, 4> backdrop;  // premultiplied bottom layer, or none when alpha and colour are 0
    std::array<std::uint8_t, 4> layer;     // premultiplied
    int mode;
    float opacity;
    BlendPx want;
  };
  const Case cases[] = {
      {"Over at 1 over black", 1, {0, 0, 0, 0}, {128, 0, 0, 128}, 0, 1.f, {128 / 255., 0, 0, 1}},
      {"Multiply of white keeps the backdrop", 1, {51, 102, 153, 255}, {255, 255, 255, 255}, 2, 1.f,
       {0.2, 0.4, 0.6, 1}},
      {"Screen of black keeps the backdrop", 1, {51, 102, 153, 255}, {0, 0, 0, 255}, 6, 1.f, {0.2, 0.4, 0.6, 1}},
      {"To Black of transparent at 1 is opaque black", 2, {51, 102, 153, 255}, {0, 0, 0, 0}, 19, 1.f,
       {0, 0, 0, 1}},
      {"To Black of transparent at 0.5 is halfway", 2, {51, 102, 153, 255}, {0, 0, 0, 0}, 19, 0.5f,
       {0.1, 0.2, 0.3, 1}},
      {"Mask of white keeps the backdrop", 2, {51, 102, 153, 255}, {255, 255, 255, 255}, 20, 1.f,
       {0.2, 0.4, 0.6, 1}},
      {"Mask of transparent cuts everything", 2, {51, 102, 153, 255}, {0, 0, 0, 0}, 20, 1.f, {0, 0, 0, 0}},
      {"Mask Inverted of white cuts everything", 2, {51, 102, 153, 255}, {255, 255, 255, 255}, 21, 1.f,
       {0, 0, 0, 0}},
      {"Mask Inverted of transparent keeps the backdrop", 2, {51, 102, 153, 255}, {0, 0, 0, 0}, 21, 1.f,
       {0.2, 0.4, 0.6, 1}},
      {"Difference over transparent degrades to Over", 0, {0, 0, 0, 0}, {0, 128, 255, 255}, 15, 1.f,
       {0, 128 / 255., 1, 1}},
      {"mode 40 blends as Over", 2, {0, 0, 0, 0}, {0, 0, 255, 255}, 40, 1.f, {0, 0, 1, 1}},
  };
  for (const Case& c : cases) {
    renderer->setBackgroundType(c.background);
    const bool hasBackdrop = c.backdrop[3] != 0;
    const std::array<unsigned, 2> tex = {
        hasBackdrop ? solid(c.backdrop[0], c.backdrop[1], c.backdrop[2], c.backdrop[3]) : 0u,
        solid(c.layer[0], c.layer[1], c.layer[2], c.layer[3])};
    const std::array<float, 2> op = {hasBackdrop ? 1.f : 0.f, c.opacity};
    const std::array<int, 2> modes = {0, c.mode};
    expectColour(uniformColour(renderer->compositeDeck(0, 2, tex, op, modes)), c.want, c.what);
  }
}

TEST_F(LayerBlendTest, OpacityZeroLeavesTheBackgroundInEveryMode) {
  renderer->setBackgroundType(2);  // magenta
  const std::array<unsigned, 1> tex = {solid(10, 200, 30, 255)};
  for (int mode = 0; mode < kLayerBlendModeCount; ++mode) {
    const std::array<float, 1> op = {0.f};
    const std::array<int, 1> modes = {mode};
    expectColour(uniformColour(renderer->compositeDeck(5, 1, tex, op, modes)), {1, 0, 1, 1},
                 std::string(layerBlendModeName(mode)));
  }
}

TEST_F(LayerBlendTest, BackgroundsAlone) {
  const BlendPx solids[3] = {{0, 0, 0, 0}, {0, 0, 0, 1}, {1, 0, 1, 1}};
  for (int type = 0; type < 3; ++type) {
    renderer->setBackgroundType(type);
    expectColour(uniformColour(renderer->compositeDeck(1, 0, {}, {}, {})), solids[type],
                 "background " + std::to_string(type));
  }
  EXPECT_EQ(renderer->compositeDeck(1, 0, {}, {}, {}), renderer->sideOutput(1).texture);

  // Any other type draws the grey cross-hatch: 2-pixel 0.3 grey diagonals every 20 pixels on 0.5 grey.
  renderer->setDeckSize(4, 40, 40);
  for (int type : {3, 7}) {
    renderer->setBackgroundType(type);
    const std::vector<std::uint8_t> px = test::readTexture(renderer->compositeDeck(4, 0, {}, {}, {}));
    ASSERT_EQ(px.size(), 40u * 40 * 4);
    int dark = 0, light = 0;
    for (int y = 0; y < 40; ++y) {
      for (int x = 0; x < 40; ++x) {
        const std::uint8_t* p = &px[(y * 40 + x) * 4];
        EXPECT_EQ(p[3], 255);
        EXPECT_TRUE(p[0] == p[1] && p[1] == p[2]);
        const int d1 = (x + y + 1) % 20, d2 = ((x - y) % 20 + 20) % 20;
        // Pixel centres sit on whole numbers; test only those clear of a line's edge.
        if (d1 == 1 || d2 == 1) {
          EXPECT_NEAR(p[0], 77, 1) << x << "," << y;
          ++dark;
        } else if (d1 >= 4 && d1 <= 18 && d2 >= 4 && d2 <= 18) {
          EXPECT_NEAR(p[0], 128, 1) << x << "," << y;
          ++light;
        }
      }
    }
    EXPECT_GT(dark, 100);
    EXPECT_GT(light, 100);
  }
}

TEST_F(LayerBlendTest, PartnerIsBlendedOntoItsLayerFirstAndCounted) {
  renderer->setBackgroundType(1);
  const std::vector<std::uint8_t> a = blendPicture(3), b = blendPicture(4), c = blendPicture(5);
  const std::array<unsigned, 3> tex = {texture(a), texture(b), texture(c)};
  const std::array<float, 3> op = {1.0f, 0.8f, 0.6f};
  const std::array<int, 3> modes = {0, 6, 2};  // Over, Screen, Multiply

  renderer->resetPassCounts();
  ASSERT_NE(renderer->compositeDeck(6, 3, tex, op, modes), 0u);
  EXPECT_EQ(renderer->passCount(6), 4);

  // Layer 1 carries layer 2 as its partner; layer 0 lies below.
  const std::array<LayerOrderEntry, 2> order = {LayerOrderEntry{0, -1, true, false},
                                                LayerOrderEntry{1, 2, true, true}};
  renderer->resetPassCounts();
  const unsigned out = renderer->compositeLayers(6, order, tex, op, modes);
  ASSERT_NE(out, 0u);
  EXPECT_EQ(renderer->passCount(6), 4);
  EXPECT_NE(renderer->partnerTarget(6).texture, 0u);
  const std::vector<std::uint8_t> got = test::readTexture(out);
  for (int i = 0; i < kBlendSize * kBlendSize; ++i) {
    const BlendPx base = quantise(layerBlend(0, {0, 0, 0, 1}, blendTexel(a, i), 1.0));
    const BlendPx pair = quantise(layerBlend(2, blendTexel(b, i), blendTexel(c, i), 0.6));
    const BlendPx want = quantise(layerBlend(6, base, pair, 0.8));
    for (int ch = 0; ch < 4; ++ch) EXPECT_NEAR(got[i * 4 + ch], want[ch] * 255, 2.0) << i << " " << ch;
  }

  // A partner not shown is not blended and not counted.
  const std::array<LayerOrderEntry, 3> three = {LayerOrderEntry{0, -1, true, false},
                                                LayerOrderEntry{1, 2, true, false}, LayerOrderEntry{2, -1, true, false}};
  renderer->resetPassCounts();
  ASSERT_NE(renderer->compositeLayers(6, three, tex, op, modes), 0u);
  EXPECT_EQ(renderer->passCount(6), 4);
  const std::array<LayerOrderEntry, 3> withPair = {LayerOrderEntry{0, -1, true, false},
                                                   LayerOrderEntry{1, 2, true, true},
                                                   LayerOrderEntry{2, -1, true, false}};
  renderer->resetPassCounts();
  ASSERT_NE(renderer->compositeLayers(6, withPair, tex, op, modes), 0u);
  EXPECT_EQ(renderer->passCount(6), 5);
}

TEST_F(LayerBlendTest, OutOfRangeSidesAndCountsDoNothing) {
  const std::array<unsigned, 1> tex = {solid(1, 2, 3, 255)};
  const std::array<float, 1> op = {1.f};
  const std::array<int, 1> modes = {0};
  EXPECT_EQ(renderer->compositeDeck(16, 1, tex, op, modes), 0u);
  EXPECT_EQ(renderer->compositeDeck(-1, 1, tex, op, modes), 0u);
  EXPECT_EQ(renderer->compositeDeck(0, -1, tex, op, modes), 0u);
  EXPECT_EQ(renderer->flattenDeck(16, tex[0]), 0u);
  EXPECT_EQ(renderer->unpremultiplySlot(7, 0), 0u);
  EXPECT_EQ(renderer->sideOutput(0).framebuffer, 0u) << "no target made for a rejected call";
  // An order naming layers beyond the caller's arrays reads them as absent.
  const std::array<LayerOrderEntry, 1> order = {LayerOrderEntry{5, 9, true, true}};
  renderer->setBackgroundType(1);
  expectColour(uniformColour(renderer->compositeLayers(0, order, tex, op, modes)), {0, 0, 0, 1}, "absent layer");
}

TEST_F(LayerBlendTest, MoreThanSixteenLayersCompositeTheFirstSixteen) {
  renderer->setBackgroundType(0);
  std::array<unsigned, 17> tex{};
  std::array<float, 17> op{};
  std::array<int, 17> modes{};
  tex.fill(solid(0, 0, 255, 255));
  tex[16] = solid(255, 0, 0, 255);
  op.fill(1.f);
  renderer->resetPassCounts();
  expectColour(uniformColour(renderer->compositeDeck(3, 17, tex, op, modes)), {0, 0, 1, 1}, "17th layer dropped");
  EXPECT_EQ(renderer->passCount(3), 17);
}

TEST_F(LayerBlendTest, DeckOfZeroSizeRendersAtFullHd) {
  renderer->setDeckSize(7, 0, 0);
  renderer->setBackgroundType(1);
  const unsigned out = renderer->compositeDeck(15, 0, {}, {}, {});
  int w = 0, h = 0;
  test::textureSize(out, w, h);
  EXPECT_EQ(w, 1920);
  EXPECT_EQ(h, 1080);
}

TEST_F(LayerBlendTest, FlattenDeckPutsTheStraightPictureOverOpaqueBlack) {
  expectColour(uniformColour(renderer->flattenDeck(2, 0)), {0, 0, 0, 1}, "texture 0");
  renderer->resetPassCounts();
  expectColour(uniformColour(renderer->flattenDeck(10, solid(255, 102, 0, 128))), {128 / 255., 0.4 * 128 / 255., 0, 1},
               "half-transparent orange");
  EXPECT_EQ(renderer->passCount(10), 1);
  EXPECT_EQ(renderer->sideOutput(10).width, kBlendSize);
}

TEST_F(LayerBlendTest, UnpremultiplySlotDividesByAlpha) {
  renderer->resetPassCounts();
  // Slot 300: bank 1, deck 1, counted on side 9.
  expectColour(uniformColour(renderer->unpremultiplySlot(300, solid(64, 32, 0, 128))),
               {128 / 255., 64 / 255., 0, 128 / 255.}, "half alpha");
  EXPECT_EQ(renderer->passCount(9), 1);
  EXPECT_EQ(renderer->slotTarget(300).width, kBlendSize);
  expectColour(uniformColour(renderer->unpremultiplySlot(300, solid(0, 0, 0, 0))), {0, 0, 0, 0}, "alpha 0");
}

TEST_F(LayerBlendTest, GrayscaleLayerIsOpaqueLumaTimesAlpha) {
  renderer->resetPassCounts();
  // Layer 130: bank 1, deck 0, counted on side 8; straight green at alpha 0.5.
  const unsigned out = renderer->grayscaleLayer(130, solid(0, 255, 0, 128), 4, 4);
  int w = 0, h = 0;
  test::textureSize(out, w, h);
  EXPECT_EQ(w, 4);
  const std::vector<std::uint8_t> px = test::readTexture(out);
  const double want = 0.7152 * 128 / 255.0 * 255.0;
  EXPECT_NEAR(px[0], want, 1.01);
  EXPECT_NEAR(px[1], want, 1.01);
  EXPECT_EQ(px[3], 255);
  EXPECT_EQ(renderer->passCount(8), 1);
  EXPECT_EQ(renderer->grayscaleLayer(256, out, 4, 4), 0u);
}

}  // namespace
}  // namespace ovrak::engine
