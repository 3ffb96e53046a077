#include <GL/glew.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "GlTestContext.h"
#include "TestHosts.h"
#include "ovrak/engine/Renderer.h"

namespace ovrak::engine {
namespace {

constexpr int kChainW = 8;
constexpr int kChainH = 4;

using ChainPx = std::array<float, 4>;
using ChainImage = std::vector<ChainPx>;

float q(float x) { return std::round(std::clamp(x, 0.f, 1.f) * 255.f) / 255.f; }
ChainPx q(ChainPx p) { return {q(p[0]), q(p[1]), q(p[2]), q(p[3])}; }

// An effect as the test host's GLSL and as its CPU reference.
struct Effect {
  const char* glsl;
  ChainPx (*cpu)(ChainPx);
};
const Effect kInvert{"vec4(1.0 - c.rgb, c.a)", [](ChainPx c) { return ChainPx{1 - c[0], 1 - c[1], 1 - c[2], c[3]}; }};
const Effect kTint{"c * vec4(1.0, 0.5, 0.25, 1.0)", [](ChainPx c) { return ChainPx{c[0], c[1] * 0.5f, c[2] * 0.25f, c[3]}; }};

ChainPx unpremultiplied(ChainPx c) { return c[3] > 0 ? ChainPx{c[0] / c[3], c[1] / c[3], c[2] / c[3], c[3]} : ChainPx{0, 0, 0, 0}; }
ChainPx premultiplied(ChainPx c) { return {c[0] * c[3], c[1] * c[3], c[2] * c[3], c[3]}; }

// A premultiplied picture: varied colours at alphas 1, 0.75, 0.5 and 0.25 by row.
std::vector<std::uint8_t> inputBytes() {
  std::vector<std::uint8_t> b;
  for (int y = 0; y < kChainH; ++y) {
    const float a = 1.f - 0.25f * float(y);
    for (int x = 0; x < kChainW; ++x) {
      const ChainPx straight{float(x) / 7.f, float(7 - x) / 7.f, float((x * 3) % 8) / 7.f, a};
      for (float v : premultiplied(straight)) b.push_back(std::uint8_t(std::lround(v * 255.f)));
    }
  }
  return b;
}

ChainImage toImage(const std::vector<std::uint8_t>& bytes) {
  ChainImage img(bytes.size() / 4);
  for (std::size_t i = 0; i < img.size(); ++i)
    for (int c = 0; c < 4; ++c) img[i][std::size_t(c)] = float(bytes[4 * i + std::size_t(c)]) / 255.f;
  return img;
}

ChainImage mapImage(const ChainImage& in, const std::function<ChainPx(ChainPx)>& f) {
  ChainImage out(in.size());
  for (std::size_t i = 0; i < in.size(); ++i) out[i] = q(f(in[i]));
  return out;
}

// Up to 2 eight-bit steps per channel.
void expectNear(const std::vector<std::uint8_t>& pixels, const ChainImage& expected, const std::string& what) {
  const ChainImage got = toImage(pixels);
  ASSERT_EQ(got.size(), expected.size()) << what;
  for (std::size_t i = 0; i < got.size(); ++i)
    for (int c = 0; c < 4; ++c)
      ASSERT_NEAR(got[i][std::size_t(c)] * 255.f, expected[i][std::size_t(c)] * 255.f, 2.01f)
          << what << ": pixel " << i << " channel " << c;
}

void expectNear(unsigned texture, const ChainImage& expected, const std::string& what) {
  expectNear(test::readTexture(texture), expected, what);
}

struct EntrySpec {
  const Effect* effect;
  float mix;
  int position;
  bool loaded;
};

class EffectChainTest : public ::testing::Test {
 protected:
  void SetUp() override {
    OVRAK_REQUIRE_GL();
    renderer = std::make_unique<Renderer>();
    ASSERT_TRUE(renderer->init());
    bytes = inputBytes();
    input = test::makeTexture(kChainW, kChainH, bytes);
  }
  void TearDown() override {
    hosts.clear();
    if (input) test::deleteTexture(input);
    if (renderer) renderer->shutdown();
  }
  std::vector<EffectChainEntry> build(const std::vector<EntrySpec>& specs) {
    std::vector<EffectChainEntry> entries;
    for (const EntrySpec& s : specs) {
      hosts.push_back(std::make_unique<test::FilterHost>(s.effect->glsl, kChainW, kChainH));
      hosts.back()->loaded = s.loaded;
      entries.push_back({hosts.back().get(), s.mix, s.position});
    }
    return entries;
  }

  std::unique_ptr<Renderer> renderer;
  std::vector<std::uint8_t> bytes;
  unsigned input = 0;
  std::vector<std::unique_ptr<test::FilterHost>> hosts;
};

TEST_F(EffectChainTest, RacksRenderInOrderAndMatchTheirCpuReference) {
  struct Row {
    const char* name;
    bool unpremultiply;
    std::vector<EntrySpec> entries;
    int passes;  // counted on the chain's counter
  };
  const std::vector<Row> rows = {
      {"two effects in rack order", false, {{&kInvert, 1.f, 0, true}, {&kTint, 1.f, 1, true}}, 2},
      {"a quarter mix at a position past the rack", false, {{&kInvert, 1.f, 0, true}, {&kTint, 0.25f, 12, true}}, 3},
      {"straight alpha for a premultiplied picture", true, {{&kInvert, 1.f, 0, true}, {&kTint, 0.5f, 1, true}}, 5},
      {"an effect that is not loaded is skipped", false, {{&kInvert, 1.f, 0, false}, {&kTint, 1.f, 1, true}}, 1},
      {"nothing loaded", false, {{&kInvert, 1.f, 0, false}}, 0},
      {"nothing loaded on straight alpha", true, {{&kTint, 1.f, 0, false}}, 1},
  };
  int key = 0;
  for (const Row& row : rows) {
    const std::vector<EffectChainEntry> entries = build(row.entries);
    renderer->resetPassCounts();
    const unsigned out = renderer->runEffectChain(3, key++, input, kChainW, kChainH, entries.data(), int(entries.size()),
                                                  row.unpremultiply, -1, nullptr, -1, nullptr);
    EXPECT_EQ(renderer->passCount(3), row.passes) << row.name;
    GLint fbo = -1, program = -1;
    glGetIntegerv(GL_FRAMEBUFFER_BINDING, &fbo);
    glGetIntegerv(GL_CURRENT_PROGRAM, &program);
    EXPECT_EQ(fbo, 0) << row.name;
    EXPECT_EQ(program, 0) << row.name;

    ChainImage cur = toImage(bytes);
    if (row.unpremultiply) cur = mapImage(cur, unpremultiplied);
    bool ran = false;
    for (const EntrySpec& s : row.entries) {
      if (!s.loaded) continue;
      ran = true;
      const ChainImage fx = mapImage(cur, s.effect->cpu);
      if (s.mix < 1.f) {
        for (std::size_t i = 0; i < cur.size(); ++i)
          for (int c = 0; c < 4; ++c)
            cur[i][std::size_t(c)] =
                q((1.f - s.mix) * cur[i][std::size_t(c)] + s.mix * fx[i][std::size_t(c)]);
      } else {
        cur = fx;
      }
    }
    if (!ran) {
      EXPECT_EQ(out, input) << row.name;  // the input itself, not a copy
      continue;
    }
    if (row.unpremultiply) cur = mapImage(cur, premultiplied);
    expectNear(out, cur, row.name);
  }
}

// Reads back what the chain hands to its callback.
struct TapRecorder {
  int calls = 0;
  unsigned texture = 0;
  std::vector<std::uint8_t> pixels;
  static void record(void* user, unsigned texture) {
    auto* self = static_cast<TapRecorder*>(user);
    ++self->calls;
    self->texture = texture;
    self->pixels = test::readTexture(texture);
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
  }
};

TEST_F(EffectChainTest, TapsCopyAndHandOverThePictureAtTheirPositions) {
  const ChainImage in = toImage(bytes);
  const ChainImage inverted = mapImage(in, kInvert.cpu);
  {
    // The copy after position 0 on straight alpha; the callback sees the picture before position 1.
    const std::vector<EffectChainEntry> entries = build({{&kInvert, 1.f, 0, true}, {&kTint, 1.f, 1, true}});
    TapRecorder rec;
    const EffectTap tap{1, &TapRecorder::record, &rec};
    unsigned tapOut = 99;
    renderer->runEffectChain(0, 10, input, kChainW, kChainH, entries.data(), 2, false, 0, &tapOut, 0, &tap);
    ASSERT_NE(tapOut, 0u);
    expectNear(tapOut, inverted, "tap copy after position 0");
    EXPECT_EQ(rec.calls, 1);
    expectNear(rec.pixels, inverted, "callback before position 1");
  }
  {
    // A tap on a skipped effect stays 0; the caller copies the rack's input instead.
    const std::vector<EffectChainEntry> entries = build({{&kInvert, 1.f, 0, false}, {&kTint, 1.f, 1, true}});
    unsigned tapOut = 99;
    renderer->runEffectChain(0, 11, input, kChainW, kChainH, entries.data(), 2, false, 0, &tapOut, 1, nullptr);
    EXPECT_EQ(tapOut, 0u);
    const unsigned copy = renderer->copyForEffects(0, 11, input, kChainW, kChainH, true);
    ASSERT_NE(copy, 0u);
    expectNear(copy, mapImage(in, premultiplied), "premultiplied copy for the tap");
    EXPECT_EQ(renderer->copyForEffects(0, 11, 0, kChainW, kChainH, false), 0u);
  }
  {
    // A from-position past every entry: once after the rack, before the final premultiply.
    const std::vector<EffectChainEntry> entries = build({{&kTint, 1.f, 2, true}});
    TapRecorder rec;
    const EffectTap tap{9, &TapRecorder::record, &rec};
    const unsigned out = renderer->runEffectChain(0, 12, input, kChainW, kChainH, entries.data(), 1, true, -1, nullptr, -1,
                                                  &tap);
    EXPECT_EQ(rec.calls, 1);
    const ChainImage straight = mapImage(mapImage(in, unpremultiplied), kTint.cpu);
    expectNear(rec.pixels, straight, "callback after the rack");
    expectNear(out, mapImage(straight, premultiplied), "result premultiplied again");
  }
  {
    // Nothing loaded: the callback still runs once, with the input itself.
    const std::vector<EffectChainEntry> entries = build({{&kTint, 1.f, 0, false}});
    TapRecorder rec;
    const EffectTap tap{0, &TapRecorder::record, &rec};
    EXPECT_EQ(renderer->runEffectChain(0, 13, input, kChainW, kChainH, entries.data(), 1, false, -1, nullptr, -1, &tap), input);
    EXPECT_EQ(rec.calls, 1);
    EXPECT_EQ(rec.texture, input);
  }
}

TEST_F(EffectChainTest, TargetsLiveUntilTheirKeyIsDropped) {
  const std::vector<EffectChainEntry> entries = build({{&kInvert, 0.5f, 3, true}});
  EXPECT_EQ(renderer->runEffectChain(0, 5, 0, kChainW, kChainH, entries.data(), 1, false, -1, nullptr, -1, nullptr), 0u);
  EXPECT_FALSE(renderer->hasEffectTargets(5));  // no input: nothing made
  renderer->runEffectChain(0, 5, input, kChainW, kChainH, entries.data(), 1, true, -1, nullptr, -1, nullptr);
  ASSERT_TRUE(renderer->hasEffectTargets(5));
  const std::uint64_t released = renderer->releasedTargets();
  renderer->dropEffectTargets(700);  // never used
  EXPECT_EQ(renderer->releasedTargets(), released);
  renderer->dropEffectTargets(5);
  EXPECT_FALSE(renderer->hasEffectTargets(5));
  EXPECT_EQ(renderer->releasedTargets(), released + 3);  // straight copy, mix target, result
}

}  // namespace
}  // namespace ovrak::engine
