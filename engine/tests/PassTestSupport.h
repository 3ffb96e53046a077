#pragma once
// Small pictures, read-backs and a renderer fixture for the pixel tests of the
// compositor's passes. Include <gtest/gtest.h> first.
#include <GL/glew.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <memory>
#include <vector>

#include "GlTestContext.h"
#include "ovrak/engine/Renderer.h"

namespace ovrak::engine::passtest {

using Px = std::array<double, 4>;  // RGBA, 0..1
using Picture = std::vector<std::uint8_t>;

inline Px texel(const Picture& px, int i) {
  return {px[std::size_t(i) * 4] / 255.0, px[std::size_t(i) * 4 + 1] / 255.0, px[std::size_t(i) * 4 + 2] / 255.0,
          px[std::size_t(i) * 4 + 3] / 255.0};
}

// A picture of w x h with a spread of colours and alphas; corner cases first
// (transparent, opaque black and white, half alpha). Straight colour unless
// `premultiplied`.
inline Picture makePicture(int w, int h, std::uint32_t seed, bool premultiplied) {
  Picture px(std::size_t(w) * h * 4);
  const std::uint8_t alphas[] = {0, 77, 178, 255, 255, 255};
  const std::uint8_t fixed[6][4] = {{0, 0, 0, 0},       {0, 0, 0, 255},       {255, 255, 255, 255},
                                    {255, 0, 128, 128}, {128, 128, 128, 255}, {64, 192, 255, 77}};
  std::uint32_t s = seed * 2654435761u + 1u;
  auto next = [&s] {
    s = s * 1664525u + 1013904223u;
    return std::uint8_t((s >> 24) & 0xff);
  };
  for (int i = 0; i < w * h; ++i) {
    std::uint8_t c[4] = {next(), next(), next(), alphas[next() % 6]};
    if (i < 6) {
      const int k = (i + int(seed)) % 6;
      std::copy(fixed[k], fixed[k] + 4, c);
    }
    for (int ch = 0; ch < 3; ++ch)
      px[std::size_t(i) * 4 + ch] = premultiplied ? std::uint8_t(std::lround(c[ch] * c[3] / 255.0)) : c[ch];
    px[std::size_t(i) * 4 + 3] = c[3];
  }
  return px;
}

// What an RGBA8 target stores of a value.
inline double stored(double v) { return std::round(std::clamp(v, 0.0, 1.0) * 255.0); }

class PassTest : public ::testing::Test {
 protected:
  static constexpr int kW = 8;
  static constexpr int kH = 8;

  void SetUp() override {
    OVRAK_REQUIRE_GL();
    renderer = std::make_unique<Renderer>();
    ASSERT_TRUE(renderer->init());
    for (int deck = 0; deck < kDecks; ++deck) renderer->setDeckSize(deck, kW, kH);
  }
  void TearDown() override {
    for (unsigned t : textures) test::deleteTexture(t);
    if (renderer) renderer->shutdown();
  }
  unsigned texture(const Picture& px, int w = kW, int h = kH) {
    textures.push_back(test::makeTexture(w, h, px));
    return textures.back();
  }
  unsigned solid(std::uint8_t r, std::uint8_t g, std::uint8_t b, std::uint8_t a) {
    textures.push_back(test::makeSolidTexture(kW, kH, r, g, b, a));
    return textures.back();
  }
  // The colour of texel 0 of a result (0..255 per channel).
  static std::array<int, 4> first(unsigned tex) {
    const Picture px = test::readTexture(tex);
    if (px.size() < 4) return {-1, -1, -1, -1};
    return {px[0], px[1], px[2], px[3]};
  }

  std::unique_ptr<Renderer> renderer;
  std::vector<unsigned> textures;
};

}  // namespace ovrak::engine::passtest
