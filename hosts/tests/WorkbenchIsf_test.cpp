// The engine's workbench slot playing real ISF shaders through the installed
// makers, with the compile thread on a second context; its probe reads the
// centre of what the shader drew.
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <thread>

#include "GlTestContext.h"
#include "IsfTestSupport.h"
#include "PictureFiles.h"
#include "ovrak/engine/EngineBridge.h"
#include "ovrak/engine/IsfCompiler.h"
#include "ovrak/hosts/Hosts.h"
#include "ovrak/isf/ShaderRecord.h"

namespace {

const char* const kWbRed = "/*{\"ISFVSN\": 2}*/\nvoid main() { gl_FragColor = vec4(1.0, 0.0, 0.0, 1.0); }\n";
const char* const kWbSwap =
    "/*{\"ISFVSN\": 2, \"INPUTS\": [{\"NAME\": \"inputImage\", \"TYPE\": \"image\"}]}*/\n"
    "void main() { gl_FragColor = IMG_THIS_PIXEL(inputImage).bgra; }\n";
const char* const kWbBroken = "/*{\"ISFVSN\": 2}*/\nvoid main() {\n  gl_FragColor = vec4(nothing);\n}\n";

class WorkbenchIsfTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (std::string why = rig_.start(); !why.empty()) GTEST_SKIP() << why;
    ovrak::hosts::installHostMakers();
    slot_.compiler = rig_.compiler.get();
    ready_ = true;
  }
  void TearDown() override {
    if (!ready_) return;
    slot_.probe.release();
    slot_.clear();
    ovrak::engine::hostMakers() = {};
  }
  static std::shared_ptr<const ovrak::IsfInfo> wbRecord(const char* text) {
    return ovrak::isf::makeShaderRecord("/shaders/wb.fs", text, "", "");
  }
  // Frames of one build each until the slot settles: 1 ready, 2 failed.
  int wbSettle() {
    int state = 0;
    ovrak::test::driveFrames([&] {
      std::int32_t builds = 0;
      state = slot_.pump(builds);
      return state != 0;
    });
    return state;
  }
  // Samples until the probe holds a pixel (a read is collected two calls after it was issued).
  bool wbProbe(unsigned picture, std::array<std::uint8_t, 4>& px, double now) {
    for (int i = 0; i < 5000 && !(slot_.probe.result(px) && !slot_.probe.pending); ++i) {
      slot_.probe.sample(picture, slot_.width, slot_.height, now);
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return slot_.probe.result(px);
  }

  bool ready_ = false;
  ovrak::test::CompileRig rig_;
  ovrak::engine::WorkbenchSlot slot_;
};

TEST_F(WorkbenchIsfTest, BuildsOncePerFrameAndTheProbeReadsWhatTheShaderDrew) {
  ASSERT_TRUE(slot_.load(wbRecord(kWbRed), 0, -5));
  EXPECT_EQ(slot_.width, 1);
  EXPECT_EQ(slot_.height, 1);
  EXPECT_EQ(slot_.render(0, 0.0), 0u) << "nothing draws before the first build";
  // Wait for the compile without building, then offer a frame that already built.
  ASSERT_TRUE(ovrak::test::driveFrames([&] { return slot_.host->pollLoad(); })) << slot_.errorText();
  std::int32_t builds = 1;
  EXPECT_EQ(slot_.pump(builds), 0);
  EXPECT_EQ(builds, 1);
  EXPECT_FALSE(slot_.isReady());
  builds = 0;
  EXPECT_EQ(slot_.pump(builds), 1) << slot_.errorText();
  EXPECT_EQ(builds, 1);
  ASSERT_TRUE(slot_.isReady());

  std::array<std::uint8_t, 4> px{};
  EXPECT_FALSE(slot_.probe.result(px));
  slot_.resize(6, 4);
  const unsigned picture = slot_.render(0, 0.5);
  ASSERT_NE(picture, 0u);
  EXPECT_EQ(slot_.frames, 1u);
  int w = 0, h = 0;
  ovrak::test::textureSize(picture, w, h);
  EXPECT_EQ(w, 6);
  EXPECT_EQ(h, 4);
  ASSERT_TRUE(wbProbe(picture, px, 1.0));
  EXPECT_EQ(px, (std::array<std::uint8_t, 4>{255, 0, 0, 255}));
}

TEST_F(WorkbenchIsfTest, AFilterGetsTheInputAndABrokenEditKeepsTheLastGoodProgram) {
  const unsigned input = ovrak::test::makeSolidTexture(4, 4, 200, 120, 40, 255);
  ASSERT_TRUE(slot_.load(wbRecord(kWbSwap), 4, 4));
  ASSERT_EQ(wbSettle(), 1) << slot_.errorText();
  EXPECT_TRUE(slot_.filter);
  unsigned picture = slot_.render(input, 0.0);
  ASSERT_NE(picture, 0u);
  std::vector<std::uint8_t> px = ovrak::test::readTexture(picture);
  ASSERT_EQ(px.size(), 64u);
  EXPECT_EQ(px[0], 40);
  EXPECT_EQ(px[2], 200);
  rig_.compiler->takeResults();

  ASSERT_TRUE(slot_.update(wbRecord(kWbBroken)));
  ASSERT_EQ(wbSettle(), 2);
  EXPECT_NE(slot_.errorText().find("wb.fs:3: error:"), std::string::npos) << slot_.errorText();
  const auto reports = rig_.compiler->takeResults();
  ASSERT_EQ(reports.size(), 1u);
  EXPECT_TRUE(reports[0].workbench) << "the workbench's compile reports are told apart";
  picture = slot_.render(input, 0.1);
  ASSERT_NE(picture, 0u) << "the last good program plays on";
  px = ovrak::test::readTexture(picture);
  EXPECT_EQ(px[0], 40);

  slot_.clear();
  EXPECT_FALSE(slot_.update(wbRecord(kWbRed))) << "no host, nothing to reload";
  EXPECT_EQ(slot_.shader, nullptr);
  EXPECT_EQ(slot_.render(input, 0.2), 0u);
  ovrak::test::deleteTexture(input);
}

}  // namespace
