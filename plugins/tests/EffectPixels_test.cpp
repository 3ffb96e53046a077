// The delivered effects through the program's FFGL host: a 64 x 36 picture of
// ramps and known colours goes in, the host's output is read back and held
// against the effect's formula computed on the CPU, one table for all.
#include <GL/glew.h>
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "ColourMaths.h"
#include "GlTestContext.h"
#include "PluginDirs.h"
#include "ovrak/hosts/FfglHost.h"
#include "ovrak/hosts/FfglLibrary.h"
#include "ovrak/palettes/PaletteUniforms.h"
#include "ovrak/palettes/Recolour.h"

namespace ovrak::test {
namespace {

namespace cc = cpucolor;
using hosts::FFGLHost;

constexpr int kPixW = 64;
constexpr int kPixH = 36;

// Rows bottom to top: red ramps across, green up, blue in bands, alpha in steps;
// the top rows hold known colours (saturated primaries, greys, a skin tone).
std::vector<std::uint8_t> pixelsInput() {
  std::vector<std::uint8_t> px(std::size_t(kPixW) * kPixH * 4);
  const std::uint8_t known[8][4] = {{255, 0, 0, 255},   {0, 255, 0, 255},    {0, 0, 255, 255},    {255, 255, 255, 255},
                                    {0, 0, 0, 255},     {128, 128, 128, 255}, {224, 172, 140, 255}, {40, 200, 90, 128}};
  for (int y = 0; y < kPixH; ++y) {
    for (int x = 0; x < kPixW; ++x) {
      std::uint8_t* p = &px[(std::size_t(y) * kPixW + x) * 4];
      if (y >= kPixH - 4) {
        const std::uint8_t* k = known[(x / 8) % 8];
        std::copy(k, k + 4, p);
        continue;
      }
      p[0] = std::uint8_t(std::lround(x * 255.0 / (kPixW - 1)));
      p[1] = std::uint8_t(std::lround(y * 255.0 / (kPixH - 5)));
      p[2] = std::uint8_t(((x + 3 * y) % 8) * 255 / 7);
      p[3] = std::uint8_t(255 - (x % 4) * 40);
    }
  }
  return px;
}

using PixelFormula = std::function<cc::V4(cc::V4)>;

struct PixelCase {
  const char* plugin;
  std::vector<std::pair<int, float>> params;
  PixelFormula formula;
  const char* what;
  std::vector<std::pair<int, std::string>> texts = {};
};

cc::V4 pixelsClamp(cc::V3 c, float a) {
  return {std::clamp(c[0], 0.f, 1.f), std::clamp(c[1], 0.f, 1.f), std::clamp(c[2], 0.f, 1.f), a};
}

PixelFormula colorFormula(float bri, float con, float gam, float sat, float hue, float temp, float tint) {
  return [=](cc::V4 s) {
    cc::V3 c = cc::temperature({s[0], s[1], s[2]}, temp, tint);
    c = cc::brightness(c, std::clamp(bri, -1.f, 1.f));
    c = cc::contrast(c, std::clamp(con, -1.f, 1.f));
    c = cc::gamma(c, std::pow(4.f, std::clamp(gam, -1.f, 1.f)));
    c = cc::saturate(c, std::clamp(sat, -1.f, 1.f));
    c = cc::hueRotate(c, std::clamp(hue, -180.f, 180.f));
    return pixelsClamp(c, s[3]);
  };
}

// Master levels only (per-channel stages at their defaults) plus one per-channel red black point.
PixelFormula levelsFormula(float inB, float inW, float g, float outB, float outW, float redInBlack = 0.f) {
  return [=](cc::V4 s) {
    cc::V3 c{cc::levels1(s[0], redInBlack, 1, 1, 0, 1), cc::levels1(s[1], 0, 1, 1, 0, 1),
             cc::levels1(s[2], 0, 1, 1, 0, 1)};
    const float gf = std::pow(10.f, std::clamp(g, -1.f, 1.f));
    for (float& v : c) v = cc::levels1(v, inB, inW, gf, outB, outW);
    return cc::V4{c[0], c[1], c[2], s[3]};
  };
}

PixelFormula tintFormula(cc::V3 sh, cc::V3 mid, cc::V3 hi, float midpoint, int source) {
  return [=](cc::V4 s) {
    return pixelsClamp(cc::ramp3(cc::channel({s[0], s[1], s[2]}, s[3], source), sh, mid, hi, midpoint), s[3]);
  };
}

PixelFormula thresholdFormula(float level, float soft, int source, bool invert, cc::V4 below, cc::V4 above) {
  return [=](cc::V4 s) {
    float k = cc::softStep(cc::channel({s[0], s[1], s[2]}, s[3], source), level, soft);
    if (invert) k = 1 - k;
    cc::V4 c{};
    for (int i = 0; i < 4; ++i) c[std::size_t(i)] = below[std::size_t(i)] + (above[std::size_t(i)] - below[std::size_t(i)]) * k;
    c[3] *= s[3];
    return c;
  };
}

PixelFormula lumaKeyFormula(int source, float level, float soft, bool invert, bool keep, bool show) {
  return [=](cc::V4 s) {
    float m = cc::softStep(cc::channel({s[0], s[1], s[2]}, s[3], source), level, soft);
    if (invert) m = 1 - m;
    return cc::matteOut({s[0], s[1], s[2]}, s[3], m, keep, show);
  };
}

PixelFormula chromaKeyFormula(cc::V3 key, float tol, float soft, float spill, float choke, float lw, bool keep,
                              bool show) {
  return [=](cc::V4 s) {
    const cc::V3 c{s[0], s[1], s[2]};
    const float m = cc::choke(cc::keyChroma(c, key, tol, soft, lw), choke);
    return cc::matteOut(cc::spill(c, key, spill), s[3], m, keep, show);
  };
}

// The palette effect: one palette, no fade, full amount, alpha through.
PixelFormula paletteFormula(const char* text, bool sorted, int mode, bool keep, std::array<float, 4> range) {
  const ZcPalette p = palettes::makeUniforms(parsePaletteText(text).value_or(Palette{}), sorted);
  palettes::RecolourSettings set;
  set.mode = mode, set.keep = keep, set.range = range;
  return [=](cc::V4 s) {
    const palettes::Vec3 c = palettes::recolour({s[0], s[1], s[2]}, p, p, set);
    return cc::V4{c[0], c[1], c[2], s[3]};
  };
}
constexpr const char* kPixSunset = "#000000 #3a0ca3 #f72585 #ffbe0b | Sunset Riot";

cc::V4 pixelsSame(cc::V4 s) { return s; }
PixelFormula pixelsAlphaTimes(float k) {
  return [=](cc::V4 s) { return cc::V4{s[0], s[1], s[2], s[3] * k}; };
}

std::vector<PixelCase> pixelCases() {
  return {
      {"color", {}, colorFormula(0, 0, 0, 0, 0, 0, 0), "defaults are the identity"},
      {"color", {{0, 0.2f}, {1, 0.3f}}, colorFormula(0.2f, 0.3f, 0, 0, 0, 0, 0), "brightness then contrast"},
      {"color", {{2, 1.f}}, colorFormula(0, 0, 1, 0, 0, 0, 0), "gamma factor 4"},
      {"color", {{2, -1.f}, {3, -1.f}}, colorFormula(0, 0, -1, -1, 0, 0, 0), "gamma 0.25, grey at luma"},
      {"color", {{3, 1.f}, {4, 90.f}}, colorFormula(0, 0, 0, 1, 90, 0, 0), "doubled chroma, hue 90"},
      {"color", {{4, -180.f}}, colorFormula(0, 0, 0, 0, 180, 0, 0), "hue -180 equals 180"},
      {"color", {{5, 0.7f}, {6, -0.4f}}, colorFormula(0, 0, 0, 0, 0, 0.7f, -0.4f), "white balance"},
      {"color", {{0, 5.f}, {4, 999.f}}, colorFormula(1, 0, 0, 0, 180, 0, 0), "values beyond the range clamp"},
      {"levels", {}, levelsFormula(0, 1, 0, 0, 1), "defaults are the identity"},
      {"levels", {{2, 1.f}}, levelsFormula(0, 1, 1, 0, 1), "gamma 1 is the power 0.1"},
      {"levels", {{2, -1.f}}, levelsFormula(0, 1, -1, 0, 1), "gamma -1 is the power 10"},
      {"levels", {{1, 0.f}}, levelsFormula(0, 0, 0, 0, 1), "white point 0 acts as 0.001"},
      {"levels", {{3, 1.f}, {4, 0.f}}, levelsFormula(0, 1, 0, 1, 0), "output points swapped invert"},
      {"levels", {{0, 0.2f}, {1, 0.8f}, {5, 0.5f}}, levelsFormula(0.2f, 0.8f, 0, 0, 1, 0.5f), "red black point then master"},
      {"tint", {}, tintFormula({0, 0, 0}, {0.5f, 0.5f, 0.5f}, {1, 1, 1}, 0.5f, 0), "defaults: a grey tone curve"},
      {"tint", {{0, 0.2f}, {4, 0.1f}, {8, 0.3f}, {9, 0.f}, {10, 1.f}},
       tintFormula({0.2f, 0, 0}, {0.5f, 0.1f, 0.5f}, {1, 1, 0.3f}, 0.f, 1), "red source, midpoint held at 0.001"},
      {"threshold", {}, thresholdFormula(0.5f, 0, 0, false, {0, 0, 0, 1}, {1, 1, 1, 1}), "defaults: a hard cut"},
      {"threshold", {{1, 1.f}, {2, 4.f}, {3, 1.f}, {7, 0.f}, {9, 0.25f}},
       thresholdFormula(0.5f, 1, 4, true, {0, 0, 0, 0}, {1, 0.25f, 1, 1}), "soft cut on alpha, inverted, a matte"},
      {"luma-key", {}, lumaKeyFormula(0, 0.1f, 0.1f, false, true, false), "defaults"},
      {"luma-key", {{0, 6.f}, {1, 0.3f}, {4, 0.f}}, lumaKeyFormula(6, 0.3f, 0.1f, false, false, false),
       "darkest channel, alpha replaced"},
      {"luma-key", {{3, 1.f}, {5, 1.f}}, lumaKeyFormula(0, 0.1f, 0.1f, true, true, true), "inverted, matte shown"},
      {"chroma-key", {}, chromaKeyFormula({0, 1, 0}, 0.2f, 0.1f, 0.5f, 0, 0.25f, true, false), "defaults"},
      {"chroma-key", {{3, 0.6f}, {4, 0.5f}, {6, 0.5f}, {7, 1.f}},
       chromaKeyFormula({0, 1, 0}, 0.6f, 0.5f, 0.5f, 0.5f, 1, true, false), "wide key, choked"},
      {"chroma-key", {{0, 0.2f}, {1, 0.3f}, {2, 2.f}, {6, -0.5f}, {8, 0.f}, {9, 1.f}},
       chromaKeyFormula({0.2f, 0.3f, 1}, 0.2f, 0.1f, 0.5f, -0.5f, 0.25f, false, true), "blue key clamped, matte shown"},
      {"mask", {}, pixelsSame, "defaults: the whole canvas stays"},
      {"mask", {{0, 1.f}, {3, 0.3f}, {9, 1.f}}, pixelsSame, "outside 1 keeps everything"},
      {"mask", {{3, 0.f}}, pixelsAlphaTimes(0.f), "no width: nothing inside"},
      {"mask", {{8, 1.f}, {9, 0.25f}}, pixelsAlphaTimes(0.25f), "inverted full canvas: the outside level"},
      {"vignette", {{8, 0.f}}, pixelsSame, "strength 0"},
      {"vignette", {{2, 2.f}, {3, 0.f}, {5, 1.f}}, pixelsSame, "radius 2 without softness"},
      {"repeat", {}, pixelsSame, "one copy at the centre: the picture itself"},
      {"kaleido", {{0, 1.f}, {7, 1.f}}, pixelsSame, "one segment without turns or zoom"},
      {"mirror", {{7, 1.f}, {9, 0.f}}, pixelsSame, "overlay at opacity 0: the unreflected picture"},
      {"glow", {{3, 0.f}}, pixelsSame, "intensity 0 passes the picture"},
      {"transform", {}, pixelsSame, "defaults: the picture in place"},
      {"transform", {{4, 360.f}, {17, 1.f}}, pixelsSame, "a full turn with clamped edges"},
      {"transform", {{20, 1.f}, {24, 0.f}, {21, 0.2f}, {22, 0.4f}, {23, 0.6f}},
       [](cc::V4) { return cc::V4{0.2f, 0.4f, 0.6f, 1}; }, "opacity 0 over a background colour"},
      {"transform", {{7, 45.f}, {8, 45.f}, {5, -1.f}}, nullptr, "a singular transform draws without error"},
      {"pixelate", {{0, 64.f}, {3, 0.f}}, pixelsSame, "one point-sampled cell per pixel"},
      {"pixelate", {{0, 64.f}}, pixelsSame, "one averaged cell per pixel reads mip level 0"},
      {"pixelate", {{0, 64.f}, {2, 1.f}, {4, 0.f}}, pixelsAlphaTimes(0.f), "dots of size 0 leave nothing"},
      {"palette", {}, pixelsSame, "an empty palette leaves the picture", {{0, ""}}},
      {"palette", {{1, 1.f}}, pixelsSame, "blanks only, in Snap", {{0, "  \t "}}},
      {"palette", {}, pixelsSame, "a word among colours with a bar fails the parse", {{0, "#ff0000 word | name"}}},
      {"palette", {}, pixelsSame, "three digits without a prefix are a name", {{0, "abc"}}},
      {"palette", {}, [](cc::V4 s) { return cc::V4{1, 0, 0, s[3]}; }, "one colour: every pixel takes it",
       {{0, "#f00"}}},
      {"palette", {}, paletteFormula(kPixSunset, true, 0, false, {0, 1, 0, 0}), "defaults: the sorted ramp"},
      {"palette", {{1, 1.f}}, paletteFormula(kPixSunset, true, 1, false, {0, 1, 0, 0}), "Snap"},
      {"palette", {{2, 1.f}, {5, 0.5f}, {7, 1.f}}, paletteFormula(kPixSunset, true, 0, true, {0.5f, 1, 1, 0}),
       "keep brightness, shifted half and reversed"},
      {"palette", {{3, 0.f}, {6, 1.5f}, {8, 1.f}}, paletteFormula(kPixSunset, false, 0, false, {0, 1.5f, 0, 1}),
       "as written, spread and blend wrap"},
      {"chroma-key", {{3, 0.f}, {5, 1.f}}, chromaKeyFormula({0, 1, 0}, 0, 0.1f, 1, 0, 0.25f, true, false),
       "no tolerance keys nothing; spill still applies"},
  };
}

class EffectPixels : public testing::Test {
 protected:
  void SetUp() override {
    std::string why;
    if (!glContextReady(&why)) GTEST_SKIP() << "no OpenGL 4.1 core context: " << why;
    input_ = makeTexture(kPixW, kPixH, pixelsInput());
  }
  void TearDown() override { deleteTexture(input_); }

  std::unique_ptr<FFGLHost> loadEffect(const std::string& name) {
    auto info = loadPlugin(deliveredPluginDir() + "/ffgl-plugin-ovrak-" + name + ".so");
    auto host = std::make_unique<FFGLHost>();
    EXPECT_TRUE(host->setPlugin(info)) << name;
    EXPECT_TRUE(host->load(kPixW, kPixH)) << name;
    return host;
  }

  unsigned input_ = 0;
};

TEST_F(EffectPixels, EveryEffectMatchesItsFormulaWithinTwoSteps) {
  const std::vector<std::uint8_t> in = pixelsInput();
  for (const PixelCase& c : pixelCases()) {
    SCOPED_TRACE(std::string(c.plugin) + ": " + c.what);
    auto host = loadEffect(c.plugin);
    ASSERT_TRUE(host->isLoaded());
    for (const auto& [index, v] : c.params) ASSERT_TRUE(host->setParameter(index, v));
    for (const auto& [index, t] : c.texts) ASSERT_TRUE(host->setText(index, t));
    unsigned out = 0;
    const unsigned inputs[1] = {input_};
    ASSERT_TRUE(host->render(inputs, out));
    const std::vector<std::uint8_t> got = readTexture(out);
    ASSERT_EQ(got.size(), in.size());
    int bad = 0;
    for (std::size_t i = 0; c.formula && i < in.size() && bad < 5; i += 4) {
      const cc::V4 s{in[i] / 255.f, in[i + 1] / 255.f, in[i + 2] / 255.f, in[i + 3] / 255.f};
      const cc::V4 want = c.formula(s);
      for (int k = 0; k < 4; ++k) {
        const float w = std::clamp(want[std::size_t(k)], 0.f, 1.f) * 255.f;
        if (std::fabs(float(got[i + std::size_t(k)]) - w) > 2.f) {
          ADD_FAILURE() << "pixel " << (i / 4) % kPixW << "," << (i / 4) / kPixW << " channel " << k << ": got "
                        << int(got[i + std::size_t(k)]) << " want " << w;
          ++bad;
          break;
        }
      }
    }
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
  }
}


// The input's box-filtered chain on the CPU: each level the mean of 2 x 2 texels of
// the one below (an edge texel stands in for a missing neighbour), straight RGBA.
struct PixChainLevel {
  int w = 0, h = 0;
  std::vector<float> px;  // RGBA, 0..1
  const float* at(int x, int y) const {
    return &px[(std::size_t(std::clamp(y, 0, h - 1)) * w + std::size_t(std::clamp(x, 0, w - 1))) * 4];
  }
};

std::vector<PixChainLevel> pixBoxChain(const std::vector<std::uint8_t>& in, int w, int h) {
  std::vector<PixChainLevel> chain(1);
  chain[0] = {w, h, std::vector<float>(in.begin(), in.end())};
  for (float& v : chain[0].px) v /= 255.f;
  while (std::max(chain.back().w, chain.back().h) > 1) {
    const PixChainLevel& f = chain.back();
    PixChainLevel c{std::max(1, f.w / 2), std::max(1, f.h / 2), {}};
    c.px.resize(std::size_t(c.w) * c.h * 4);
    for (int y = 0; y < c.h; ++y)
      for (int x = 0; x < c.w; ++x)
        for (int k = 0; k < 4; ++k)
          c.px[(std::size_t(y) * c.w + x) * 4 + k] = 0.25f * (f.at(2 * x, 2 * y)[k] + f.at(2 * x + 1, 2 * y)[k] +
                                                               f.at(2 * x, 2 * y + 1)[k] + f.at(2 * x + 1, 2 * y + 1)[k]);
    chain.push_back(std::move(c));
  }
  return chain;
}

// A linear, clamped read of one level at texture coordinate (s, t).
cc::V4 pixBilinear(const PixChainLevel& l, float s, float t) {
  const float x = s * l.w - 0.5f, y = t * l.h - 0.5f;
  const int x0 = int(std::floor(x)), y0 = int(std::floor(y));
  const float fx = x - x0, fy = y - y0;
  cc::V4 r{};
  for (int k = 0; k < 4; ++k)
    r[std::size_t(k)] = (l.at(x0, y0)[k] * (1 - fx) + l.at(x0 + 1, y0)[k] * fx) * (1 - fy) +
                        (l.at(x0, y0 + 1)[k] * (1 - fx) + l.at(x0 + 1, y0 + 1)[k] * fx) * fy;
  return r;
}

TEST_F(EffectPixels, AveragedCellsReadTheInputsBoxFilteredChain) {
  struct Row {
    float cells, aspect;
    const char* what;
  } rows[] = {{8, 0, "8 x 8 cells on level 3"},
              {6, 0, "cells between levels 3 and 4"},
              {4, 1, "cells four times wider than tall"},
              {2, 0, "two cells from the coarsest levels"},
              {24, -0.5f, "small tall cells between levels 1 and 2"}};
  const std::vector<std::uint8_t> in = pixelsInput();
  const std::vector<PixChainLevel> chain = pixBoxChain(in, kPixW, kPixH);
  const float aspect = float(kPixW) / kPixH;
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    auto host = loadEffect("pixelate");
    ASSERT_TRUE(host->isLoaded());
    ASSERT_TRUE(host->setParameter(0, r.cells));
    ASSERT_TRUE(host->setParameter(1, r.aspect));
    unsigned out = 0;
    const unsigned inputs[1] = {input_};
    ASSERT_TRUE(host->render(inputs, out));
    const std::vector<std::uint8_t> got = readTexture(out);
    ASSERT_EQ(got.size(), in.size());
    const float A = std::pow(4.f, r.aspect), cw = aspect / r.cells, ch = cw / A;
    const float texelsPerCell = kPixW / (std::sqrt(A) * r.cells);
    const float lod = std::clamp(std::log2(std::max(1.f, texelsPerCell)), 0.f, float(chain.size() - 1));
    const int l0 = int(lod), l1 = std::min(l0 + 1, int(chain.size()) - 1);
    int worst = 0;
    for (int y = 0; y < kPixH; ++y)
      for (int x = 0; x < kPixW; ++x) {
        const float px = (x + 0.5f) / kPixW * aspect, py = (y + 0.5f) / kPixH;
        const float s = (std::floor(px / cw) + 0.5f) * cw / aspect, t = (std::floor(py / ch) + 0.5f) * ch;
        const cc::V4 a = pixBilinear(chain[std::size_t(l0)], std::clamp(s, 0.f, 1.f), std::clamp(t, 0.f, 1.f));
        const cc::V4 b = pixBilinear(chain[std::size_t(l1)], std::clamp(s, 0.f, 1.f), std::clamp(t, 0.f, 1.f));
        for (int k = 0; k < 4; ++k) {
          const float want = (a[std::size_t(k)] + (b[std::size_t(k)] - a[std::size_t(k)]) * (lod - l0)) * 255.f;
          worst = std::max(worst, int(std::ceil(std::fabs(got[std::size_t((y * kPixW + x) * 4 + k)] - want))));
        }
      }
    EXPECT_LE(worst, 2) << "largest difference in 8-bit steps";
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
  }
}

}  // namespace
}  // namespace ovrak::test
