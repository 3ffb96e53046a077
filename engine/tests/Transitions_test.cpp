#include <gtest/gtest.h>

#include <functional>
#include <sstream>
#include <string>

#include "PassTestSupport.h"

namespace ovrak::engine {
namespace {

using namespace passtest;

// The two mixing formulas on the CPU.
Px crossfade(const Px& a, const Px& b, double fw, double tw) {
  Px out{};
  for (int c = 0; c < 4; ++c) out[c] = a[c] * fw + b[c] * tw;
  return out;
}
Px rowMix(const Px& a, const Px& b, double fw, double tw) {
  const double wa = a[3] * fw, wb = b[3] * tw, alpha = wa + wb;
  if (!(alpha > 0)) return {0, 0, 0, 0};
  return {(a[0] * wa + b[0] * wb) / alpha, (a[1] * wa + b[1] * wb) / alpha, (a[2] * wa + b[2] * wb) / alpha, alpha};
}

using TransitionsTest = PassTest;

// Both programs over pictures with every kind of alpha, at the weights a fade
// passes through and a few it may not (weights need not sum to 1); a missing
// texture reads as transparent.
TEST_F(TransitionsTest, BothMixesMatchTheirFormulasPerPixel) {
  const Picture premulA = makePicture(kW, kH, 1, true), premulB = makePicture(kW, kH, 2, true);
  const Picture straightA = makePicture(kW, kH, 3, false), straightB = makePicture(kW, kH, 4, false);
  const Picture clear(std::size_t(kW) * kH * 4, 0);
  struct Case {
    const char* what;
    bool row;
    const Picture* from;
    const Picture* to;  // null = texture 0
    float fw, tw;
  };
  const Case cases[] = {
      {"crossfade start", false, &premulA, &premulB, 1.f, 0.f},
      {"crossfade end", false, &premulA, &premulB, 0.f, 1.f},
      {"crossfade middle", false, &premulA, &premulB, 0.5f, 0.5f},
      {"crossfade early", false, &premulA, &premulB, 0.8f, 0.2f},
      {"crossfade weights above one", false, &premulA, &premulB, 0.9f, 0.9f},
      {"crossfade with itself", false, &premulA, &premulA, 0.5f, 0.5f},
      {"crossfade to nothing", false, &premulA, nullptr, 0.3f, 0.7f},
      {"row mix start", true, &straightA, &straightB, 1.f, 0.f},
      {"row mix end", true, &straightA, &straightB, 0.f, 1.f},
      {"row mix middle", true, &straightA, &straightB, 0.5f, 0.5f},
      {"row mix late", true, &straightA, &straightB, 0.25f, 0.75f},
      {"row mix from transparent", true, &clear, &straightB, 0.4f, 0.6f},
      {"row mix to nothing", true, &straightA, nullptr, 0.5f, 0.5f},
  };
  for (const Case& c : cases) {
    const unsigned from = texture(*c.from);
    const unsigned to = c.to ? texture(*c.to) : 0u;
    const unsigned out =
        c.row ? renderer->mixRow(5, from, c.fw, to, c.tw) : renderer->mixDeckTransition(1, from, c.fw, to, c.tw);
    ASSERT_NE(out, 0u) << c.what;
    const Picture got = test::readTexture(out);
    ASSERT_EQ(got.size(), c.from->size());
    int bad = 0;
    std::ostringstream report;
    for (int i = 0; i < kW * kH; ++i) {
      const Px a = texel(*c.from, i);
      const Px b = c.to ? texel(*c.to, i) : Px{0, 0, 0, 0};
      const Px want = c.row ? rowMix(a, b, c.fw, c.tw) : crossfade(a, b, c.fw, c.tw);
      for (int ch = 0; ch < 4; ++ch) {
        const double off = std::abs(got[std::size_t(i) * 4 + ch] - stored(want[ch]));
        if (off > 1.0 && ++bad <= 4) report << " pixel " << i << " channel " << ch << " off by " << off << ";";
      }
    }
    EXPECT_EQ(bad, 0) << c.what << ":" << report.str();
  }
}

TEST_F(TransitionsTest, NamedMixes) {
  // Opaque red and opaque blue half and half: purple at full alpha.
  EXPECT_EQ(first(renderer->mixRow(0, solid(255, 0, 0, 255), 0.5f, solid(0, 0, 255, 255), 0.5f)),
            (std::array<int, 4>{128, 0, 128, 255}));
  // A transparent from picture gives the to colour unchanged at alpha wb.
  EXPECT_EQ(first(renderer->mixRow(0, solid(255, 0, 0, 0), 0.5f, solid(10, 200, 30, 255), 0.4f)),
            (std::array<int, 4>{10, 200, 30, 102}));
  EXPECT_EQ(first(renderer->mixRow(0, 0, 0.5f, 0, 0.5f)), (std::array<int, 4>{0, 0, 0, 0}));
  EXPECT_EQ(first(renderer->crossfadeDeck(3, solid(200, 100, 50, 255), 0.5f, 0, 0.5f)),
            (std::array<int, 4>{100, 50, 25, 128}));
}

// Each entry point draws into its own target at the deck size and counts on its side.
TEST_F(TransitionsTest, EntryPointsUseTheirTargetsAndCounters) {
  renderer->setDeckSize(1, 6, 4);
  const unsigned a = solid(255, 255, 255, 255), b = solid(0, 0, 0, 0);
  struct Case {
    const char* what;
    std::function<unsigned()> run;
    std::function<RenderTarget&()> target;
    int side;
    int width;
  };
  Renderer& r = *renderer;
  const Case cases[] = {
      {"slot 300 (bank 1, deck 1)", [&] { return r.crossfadeSlot(300, a, 1, b, 0); },
       [&]() -> RenderTarget& { return r.slotTarget(300); }, 9, 6},
      {"slot 70 (bank 0, deck 2)", [&] { return r.crossfadeSlot(70, a, 1, b, 0); },
       [&]() -> RenderTarget& { return r.slotTarget(70); }, 2, kW},
      {"side 9", [&] { return r.crossfadeDeck(9, a, 1, b, 0); },
       [&]() -> RenderTarget& { return r.blendPairTarget(9, 0); }, 9, 6},
      {"deck 1 take", [&] { return r.mixDeckTransition(1, a, 1, b, 0); },
       [&]() -> RenderTarget& { return r.deckTransitionTarget(1); }, 1, 6},
      {"row of layer 20 (deck 1)", [&] { return r.mixRow(20, a, 1, b, 0); },
       [&]() -> RenderTarget& { return r.rowTarget(20); }, 1, 6},
  };
  for (const Case& c : cases) {
    r.resetPassCounts();
    const unsigned out = c.run();
    EXPECT_NE(out, 0u) << c.what;
    EXPECT_EQ(out, c.target().texture) << c.what;
    EXPECT_EQ(c.target().width, c.width) << c.what;
    EXPECT_EQ(r.passCount(c.side), 1) << c.what;
    EXPECT_EQ(first(out), (std::array<int, 4>{255, 255, 255, 255})) << c.what;
  }
  // The same size again keeps the target.
  const std::uint64_t released = r.releasedTargets();
  r.mixRow(20, a, 1, b, 0);
  EXPECT_EQ(r.releasedTargets(), released);

  EXPECT_EQ(r.mixRow(128, a, 1, b, 0), 0u) << "a preview-side layer has no row";
  EXPECT_EQ(r.mixRow(-1, a, 1, b, 0), 0u);
  EXPECT_EQ(r.crossfadeSlot(512, a, 1, b, 0), 0u);
  EXPECT_EQ(r.crossfadeDeck(16, a, 1, b, 0), 0u);
  EXPECT_EQ(r.mixDeckTransition(8, a, 1, b, 0), 0u);
  RenderTarget scratch;
  EXPECT_EQ(r.mixTextures(0, scratch, 0, 4, a, 1, b, 0, 0), 0u);
  EXPECT_EQ(scratch.framebuffer, 0u);
}

}  // namespace
}  // namespace ovrak::engine
