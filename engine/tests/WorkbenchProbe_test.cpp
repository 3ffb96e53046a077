#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include <GL/glew.h>

#include <memory>

#include "GlTestContext.h"
#include "TestHosts.h"
#include "ovrak/engine/EngineBridge.h"

namespace ovrak::engine {
namespace {

constexpr int kProbeW = 8, kProbeH = 6;

struct WorkbenchProbeTest : ::testing::Test {
  void SetUp() override {
    OVRAK_REQUIRE_GL();
    haveGl = true;
    saved = hostMakers();
    hostMakers().shader = [this](const IsfInfo& info, const ShaderHandover& h) -> std::unique_ptr<GeneratorHost> {
      EXPECT_TRUE(h.workbench);
      std::unique_ptr<test::TestHost> host;
      if (info.isfKind == 1)
        host = std::make_unique<test::FilterHost>("vec4(c.b, c.g, c.r, c.a)", kProbeW, kProbeH);
      else
        host = std::make_unique<test::SolidHost>(std::array<float, 4>{0.f, 0.f, 1.f, 1.f}, kProbeW, kProbeH);
      host->effect = info.isfKind == 1;
      last = host.get();
      return host;
    };
  }
  void TearDown() override {
    if (!haveGl) return;
    slot.probe.release();
    slot.clear();
    hostMakers() = saved;
  }
  static std::shared_ptr<const IsfInfo> shader(int kind) {
    auto info = std::make_shared<IsfInfo>();
    info->fileName = kind == 1 ? "swap.fs" : "blue.fs";
    info->isfKind = kind;
    return info;
  }
  // Samples until the probe holds a pixel: the read is collected two calls after it was issued.
  bool probeUntilValid(unsigned picture, std::array<std::uint8_t, 4>& px) {
    // Bounded, with a pause per call so that a busy renderer can signal the fence.
    for (int i = 0; i < 2000 && !slot.probe.result(px); ++i) {
      slot.probe.sample(picture, kProbeW, kProbeH, 1.0);
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return slot.probe.result(px);
  }

  bool haveGl = false;
  HostMakers saved;
  test::TestHost* last = nullptr;
  WorkbenchSlot slot;
};

TEST_F(WorkbenchProbeTest, RendersTheShaderOverItsInputAndTheProbeReadsTheCentre) {
  struct Case {
    int kind;
    std::array<std::uint8_t, 4> expected;
  } cases[] = {{1, {40, 120, 200, 255}}, {0, {0, 0, 255, 255}}};
  const unsigned input = test::makeSolidTexture(kProbeW, kProbeH, 200, 120, 40, 255);
  for (const Case& c : cases) {
    slot.probe.release();
    ASSERT_TRUE(slot.load(shader(c.kind), kProbeW, kProbeH));
    const std::uint64_t before = slot.frames;
    const unsigned picture = slot.render(input, 2.5);
    ASSERT_NE(picture, 0u);
    EXPECT_EQ(slot.frames, before + 1);
    if (c.kind == 1) {
      EXPECT_EQ(static_cast<test::FilterHost*>(last)->lastInput, input);
    }
    const std::vector<std::uint8_t> px = test::readTexture(picture);
    std::array<std::uint8_t, 4> probed{};
    ASSERT_TRUE(probeUntilValid(picture, probed));
    for (int i = 0; i < 4; ++i) {
      EXPECT_NEAR(px[std::size_t((kProbeH / 2 * kProbeW + kProbeW / 2) * 4 + i)], c.expected[std::size_t(i)], 2) << "kind " << c.kind;
      EXPECT_NEAR(probed[std::size_t(i)], c.expected[std::size_t(i)], 2) << "kind " << c.kind;
    }
  }
  test::deleteTexture(input);
}

TEST_F(WorkbenchProbeTest, ProbeIssuesAtMostOneReadPerTenthOfASecondAndIgnoresNoPicture) {
  ASSERT_TRUE(slot.load(shader(0), kProbeW, kProbeH));
  const unsigned picture = slot.render(0, 0.0);
  ASSERT_NE(picture, 0u);
  std::array<std::uint8_t, 4> px{};
  slot.probe.sample(0, kProbeW, kProbeH, 0.0);
  EXPECT_FALSE(slot.probe.pending) << "no texture, no read";
  slot.probe.sample(picture, kProbeW, kProbeH, 1.0);
  EXPECT_TRUE(slot.probe.pending);
  EXPECT_FALSE(slot.probe.result(px));
  for (int i = 0; i < 2000 && slot.probe.pending; ++i) {
    slot.probe.sample(picture, kProbeW, kProbeH, 1.0);
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  ASSERT_TRUE(slot.probe.result(px));
  slot.probe.sample(picture, kProbeW, kProbeH, 1.05);
  EXPECT_FALSE(slot.probe.pending) << "0.05 s after the last read";
  slot.probe.sample(picture, kProbeW, kProbeH, 1.1);
  EXPECT_TRUE(slot.probe.pending);
  EXPECT_TRUE(slot.probe.result(px)) << "the old value stays valid while the next read is out";
  slot.clear();
  EXPECT_EQ(slot.render(0, 0.0), 0u) << "nothing renders without a host";
}

}  // namespace
}  // namespace ovrak::engine
