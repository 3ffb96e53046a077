#include <gtest/gtest.h>

#include <sstream>

#include "PassTestSupport.h"

namespace ovrak::engine {
namespace {

using namespace passtest;

double smoothstep(double lo, double hi, double x) {
  const double t = std::clamp((x - lo) / (hi - lo), 0.0, 1.0);
  return t * t * (3 - 2 * t);
}
double maskLuma(const Px& c) { return 0.2126 * c[0] + 0.7152 * c[1] + 0.0722 * c[2]; }

// The masking formula on the CPU; `nudge` moves the keyed maskLuma to accept
// either side of a knee that float rounding may land on.
Px applyMasking(Px c, const Px* mask, double opacity, const AutoMask& am, double nudge) {
  if (am.on) {
    const double lo = am.threshold - am.softness;
    const double hi = std::max(lo + 1e-4, double(am.threshold) + am.softness);
    c[3] *= smoothstep(lo, hi, maskLuma(c) + nudge);
  }
  if (mask) c[3] *= 1.0 + (maskLuma(*mask) * (*mask)[3] - 1.0) * std::clamp(opacity, 0.0, 1.0);
  return c;
}

using MaskPassTest = PassTest;

TEST_F(MaskPassTest, MaskAndAutoMaskMatchTheFormulaPerPixel) {
  const Picture content = makePicture(kW, kH, 7, false);
  const Picture mask = makePicture(kW, kH, 8, false);
  const Picture halfWhite(std::size_t(kW) * kH * 4, 255);
  Picture whiteHalfAlpha = halfWhite;
  for (std::size_t i = 3; i < whiteHalfAlpha.size(); i += 4) whiteHalfAlpha[i] = 128;
  struct Case {
    const char* what;
    const Picture* mask;  // null = none
    float opacity;
    AutoMask autoMask;
  };
  const Case cases[] = {
      {"mask at 1", &mask, 1.f, {}},
      {"mask at 0.4", &mask, 0.4f, {}},
      {"mask at 0 leaves the layer uncut", &mask, 0.f, {}},
      {"mask opacity 2 acts as 1", &mask, 2.f, {}},
      {"white mask at half alpha halves", &whiteHalfAlpha, 1.f, {}},
      {"auto mask 0.1 / 0.05", nullptr, 1.f, {true, 0.1f, 0.05f}},
      {"auto mask hard knee at 0.5", nullptr, 1.f, {true, 0.5f, 0.f}},
      {"auto mask wide knee", nullptr, 1.f, {true, 0.4f, 0.3f}},
      {"both", &mask, 0.7f, {true, 0.3f, 0.1f}},
  };
  const unsigned contentTex = texture(content);
  for (const Case& c : cases) {
    const unsigned maskTex = c.mask ? texture(*c.mask) : 0u;
    const unsigned out = renderer->maskLayer(37, contentTex, maskTex, c.opacity, c.autoMask, false);
    ASSERT_NE(out, 0u) << c.what;
    ASSERT_NE(out, contentTex) << c.what;
    const Picture got = test::readTexture(out);
    int bad = 0;
    std::ostringstream report;
    for (int i = 0; i < kW * kH; ++i) {
      const Px m = c.mask ? texel(*c.mask, i) : Px{};
      for (int ch = 0; ch < 4; ++ch) {
        double best = 1e9;
        for (double nudge : {0.0, -2e-5, 2e-5}) {
          const Px want = applyMasking(texel(content, i), c.mask ? &m : nullptr, c.opacity, c.autoMask, nudge);
          best = std::min(best, std::abs(got[std::size_t(i) * 4 + ch] - stored(want[ch])));
        }
        if (best > 1.0 && ++bad <= 4) report << " pixel " << i << " channel " << ch << " off by " << best << ";";
      }
    }
    EXPECT_EQ(bad, 0) << c.what << ":" << report.str();
  }
}

TEST_F(MaskPassTest, NamedKeys) {
  const AutoMask soft{true, 0.1f, 0.05f};
  // Grey levels: maskLuma 0.05 keys out, 0.15 stays, 0.1 (26/255 = 0.102 here) about half.
  EXPECT_EQ(first(renderer->maskLayer(0, solid(13, 13, 13, 255), 0, 1.f, soft, false))[3], 0);
  EXPECT_EQ(first(renderer->maskLayer(0, solid(38, 38, 38, 255), 0, 1.f, soft, false))[3], 255);
  EXPECT_NEAR(first(renderer->maskLayer(0, solid(26, 26, 26, 255), 0, 1.f, soft, false))[3],
              255 * smoothstep(0.05, 0.15, 26 / 255.), 1.0);
  const AutoMask hard{true, 0.5f, 0.f};
  EXPECT_EQ(first(renderer->maskLayer(0, solid(102, 102, 102, 200), 0, 1.f, hard, false))[3], 0);
  EXPECT_EQ(first(renderer->maskLayer(0, solid(153, 153, 153, 200), 0, 1.f, hard, false))[3], 200);
  // A black mask: opacity 0 leaves the content, 1 cuts it; the colour never changes.
  const unsigned black = solid(0, 0, 0, 255);
  EXPECT_EQ(first(renderer->maskLayer(0, solid(40, 50, 60, 255), black, 0.f, {}, false)),
            (std::array<int, 4>{40, 50, 60, 255}));
  EXPECT_EQ(first(renderer->maskLayer(0, solid(40, 50, 60, 255), black, 1.f, {}, false)),
            (std::array<int, 4>{40, 50, 60, 0}));
}

TEST_F(MaskPassTest, TargetsCountersAndNothingToDo) {
  const unsigned content = solid(200, 200, 200, 255), mask = solid(255, 255, 255, 255);
  EXPECT_EQ(renderer->maskLayer(3, content, 0, 1.f, {}, false), content) << "nothing to cut";
  EXPECT_EQ(renderer->layerMaskTarget(3).framebuffer, 0u);
  EXPECT_EQ(renderer->maskLayer(3, 0, mask, 1.f, {}, false), 0u);
  EXPECT_EQ(renderer->maskLayer(256, content, mask, 1.f, {}, false), 0u);

  // Layer 147: bank 1, deck 1 -> side 9; its pick counts on the on-air side 1.
  renderer->resetPassCounts();
  EXPECT_EQ(renderer->maskLayer(147, content, mask, 1.f, {}, false), renderer->layerMaskTarget(147).texture);
  EXPECT_EQ(renderer->passCount(9), 1);
  EXPECT_EQ(renderer->maskLayer(147, content, mask, 1.f, {}, true), renderer->pickMaskTarget().texture);
  EXPECT_EQ(renderer->passCount(1), 1);
  EXPECT_EQ(renderer->passCount(9), 1);
}

}  // namespace
}  // namespace ovrak::engine
