#include "ovrak/engine/LedSampler.h"

#include <GL/glew.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "GlTestContext.h"
#include "ovrak/engine/LedExchange.h"

namespace ovrak::engine {
namespace {

TEST(LedSamplerSide, SmallestSquareHoldingTheTaps) {
  const std::pair<int, int> cases[] = {{0, 0}, {1, 1}, {2, 2}, {4, 2}, {5, 3}, {10, 4}, {100000, 317}};
  for (auto [taps, side] : cases) EXPECT_EQ(LedSampler::sideFor(taps), side) << taps;
}

float halfToFloat(std::uint16_t h) {
  const int e = (h >> 10) & 31, m = h & 1023;
  const float v = e == 0 ? std::ldexp(float(m), -24) : std::ldexp(float(m | 1024), e - 25);
  return (h & 0x8000) ? -v : v;
}

constexpr int kLedW = 8, kLedH = 4;
std::array<int, 4> ledTexel(int x, int y) { return {x * 30 + 10, y * 60 + 20, 255 - x * 20, 255}; }

LedTap tap(float x, float y, std::uint32_t mode, std::uint32_t group = 0, float fx = 0, float fy = 0) {
  LedTap t;
  t.x = x;
  t.y = y;
  t.fx = fx;
  t.fy = fy;
  t.mode = mode;
  t.group = group;
  return t;
}

class LedSamplerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    OVRAK_REQUIRE_GL();
    std::vector<std::uint8_t> rgba;
    for (int y = 0; y < kLedH; ++y)
      for (int x = 0; x < kLedW; ++x)
        for (int v : ledTexel(x, y)) rgba.push_back(std::uint8_t(v));
    deck = test::makeTexture(kLedW, kLedH, rgba);
    sampler.setExchange(&exchange);
    exchange.active = true;
    decks[0] = {deck, kLedW, kLedH};
  }
  void TearDown() override {
    if (!deck) return;
    sampler.release();
    test::deleteTexture(deck);
  }
  // Frames until a result arrives; every poll has a zero time-out.
  std::optional<LedSampleResult> runUntilResult(const LedSampler::MaskProvider& masks = {}) {
    for (int f = 0; f < 200; ++f) {
      sampler.frame(decks, masks);
      if (std::optional<LedSampleResult> r = exchange.takeResult()) return r;
    }
    return std::nullopt;
  }

  LedExchange exchange;
  LedSampler sampler;
  unsigned deck = 0;
  std::array<LedSampler::DeckPicture, 8> decks{};
};

// A group stretched over an 8 x 4 canvas: canvas pixels are deck texels.
LedTapGroup wholeCanvas(int deckIndex = 0) {
  LedTapGroup g;
  g.deck = deckIndex;
  g.fit = 2;
  g.rectCx = 4;
  g.rectCy = 2;
  g.rectW = 8;
  g.rectH = 4;
  g.canvasWidth = kLedW;
  g.canvasHeight = kLedH;
  return g;
}

TEST_F(LedSamplerTest, TapsSampleTheDeckPictureAndArriveInLaterFrames) {
  auto list = std::make_shared<LedTapList>();
  list->identity = 77;
  list->groups = {wholeCanvas(), wholeCanvas(9)};
  LedTapGroup half = wholeCanvas();
  half.opacity = 0.5f;
  list->groups.push_back(half);
  LedTap fromRect = tap(0, 0, kLedTapFromRect);  // nearest, placed by (u, v) in the rect
  fromRect.u = 0.3125f;                          // x 2.5
  fromRect.v = 0.625f;                           // y 2.5
  auto mean = [](std::array<int, 4> a, std::array<int, 4> b) {
    return std::array<float, 4>{(a[0] + b[0]) / 2.f, (a[1] + b[1]) / 2.f, (a[2] + b[2]) / 2.f, (a[3] + b[3]) / 2.f};
  };
  auto exact = [](std::array<int, 4> a) { return std::array<float, 4>{float(a[0]), float(a[1]), float(a[2]), float(a[3])}; };
  struct Case {
    const char* name;
    LedTap tap;
    std::array<float, 4> want;  // eight-bit units
  };
  const std::vector<Case> cases = {
      {"nearest", tap(1.7f, 0.2f, 0), exact(ledTexel(1, 0))},
      {"bilinear at a ledTexel centre", tap(2.5f, 1.5f, 1), exact(ledTexel(2, 1))},
      {"bilinear between two texels", tap(3.f, 1.5f, 1), mean(ledTexel(2, 1), ledTexel(3, 1))},
      {"outside without wrap is black", tap(9.5f, 1.5f, 0), {0, 0, 0, 0}},
      {"outside with wrap repeats", tap(9.5f, 1.5f, kLedTapWrap), exact(ledTexel(1, 1))},
      {"position from the rect", fromRect, exact(ledTexel(2, 2))},
      {"footprint grid of 2 x 1 cells", tap(2.f, 1.5f, 2, 0, 2.f, 1.f), mean(ledTexel(1, 1), ledTexel(2, 1))},
      {"group on deck 9 is not drawn", tap(1.5f, 1.5f, 0, 1), {0, 0, 0, 0}},
      {"group that does not exist", tap(1.5f, 1.5f, 0, 7), {0, 0, 0, 0}},
      {"group at half opacity", tap(1.5f, 1.5f, 0, 2), {ledTexel(1, 1)[0] / 2.f, ledTexel(1, 1)[1] / 2.f,
                                                        ledTexel(1, 1)[2] / 2.f, 127.5f}},
  };
  for (const Case& c : cases) list->taps.push_back(c.tap);
  exchange.putTaps(list);

  sampler.frame(decks, {});
  EXPECT_EQ(sampler.side(), 4);
  EXPECT_EQ(exchange.groupsDrawn.load(), 2u);  // deck 9 has no picture
  EXPECT_FALSE(exchange.takeResult().has_value()) << "read back in a later frame, not waited for";
  std::optional<LedSampleResult> r = runUntilResult();
  ASSERT_TRUE(r.has_value());
  EXPECT_EQ(r->listIdentity, 77u);
  EXPECT_GE(r->renderCount, 1u);
  ASSERT_EQ(r->tapCount, int(cases.size()));
  ASSERT_EQ(r->values.size(), cases.size() * 4);
  for (std::size_t i = 0; i < cases.size(); ++i)
    for (int ch = 0; ch < 4; ++ch)
      EXPECT_NEAR(halfToFloat(r->values[i * 4 + std::size_t(ch)]) * 255.f, cases[i].want[std::size_t(ch)], 2.f)
          << cases[i].name << " channel " << ch;
  EXPECT_EQ(exchange.dropped.load(), 0u);
}

TEST_F(LedSamplerTest, GroupMasksCutTheSamplesInTheRectsOwnSquare) {
  auto list = std::make_shared<LedTapList>();
  list->identity = 5;
  list->groups = {wholeCanvas()};
  list->taps = {tap(1.5f, 1.5f, 0), tap(6.5f, 1.5f, 0)};
  exchange.putTaps(list);
  // Left half of the rect white: the first tap keeps its colour, the second is cut.
  const unsigned mask = test::makeTexture(2, 1, {255, 255, 255, 255, 0, 0, 0, 255});
  int asked = 0;
  auto provider = [&](const LedTapGroup& g) {
    ++asked;
    EXPECT_EQ(g.deck, 0);
    LedSampler::GroupMasks m;
    m.count = 1;
    m.masked = 1;
    m.textures[0] = mask;
    m.params[0] = {1, 0, 0, 0};
    return m;
  };
  std::optional<LedSampleResult> r = runUntilResult(provider);
  ASSERT_TRUE(r.has_value());
  EXPECT_GT(asked, 0);
  EXPECT_NEAR(halfToFloat(r->values[0]) * 255.f, float(ledTexel(1, 1)[0]), 2.f);
  EXPECT_NEAR(halfToFloat(r->values[3]), 1.f, 0.01f);
  for (int ch = 0; ch < 4; ++ch) EXPECT_EQ(halfToFloat(r->values[std::size_t(4 + ch)]), 0.f);
  test::deleteTexture(mask);
}

TEST_F(LedSamplerTest, NothingIsDrawnWhenInactiveOrWithoutAList) {
  auto list = std::make_shared<LedTapList>();
  list->identity = 1;
  list->groups = {wholeCanvas()};
  list->taps = {tap(1.5f, 1.5f, 0)};
  exchange.active = false;
  exchange.putTaps(list);
  for (int f = 0; f < 3; ++f) sampler.frame(decks, {});
  EXPECT_EQ(exchange.groupsDrawn.load(), 0u);
  EXPECT_EQ(sampler.renderCount(), 0u);
  EXPECT_FALSE(exchange.takeResult().has_value());

  exchange.active = true;
  sampler.frame(decks, {});
  EXPECT_EQ(exchange.groupsDrawn.load(), 1u);
  exchange.putTaps(nullptr);  // no taps any more
  sampler.frame(decks, {});
  EXPECT_EQ(exchange.groupsDrawn.load(), 0u);
  EXPECT_EQ(sampler.tapCount(), 0);
  EXPECT_EQ(sampler.renderCount(), 1u);
}

TEST_F(LedSamplerTest, ABrokenProgramIsReportedOnce) {
  ::testing::internal::CaptureStderr();
  EXPECT_EQ(LedSampler::compile("#version 410 core\nvoid main() { oops; }\n",
                                "#version 410 core\nout vec4 c;\nvoid main() { c = vec4(1); }\n", "tap"),
            0u);
  const std::string err = ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(err.rfind("LedSampler: the tap program failed:\n", 0), 0u) << err;
}

}  // namespace
}  // namespace ovrak::engine
