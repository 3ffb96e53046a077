#include <gtest/gtest.h>

#include <GL/glew.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <thread>

#include "GlTestContext.h"
#include "IsfTestSupport.h"
#include "PictureFiles.h"
#include "ovrak/engine/AudioTextures.h"
#include "ovrak/engine/ImageTextures.h"
#include "ovrak/engine/IsfCompiler.h"
#include "ovrak/hosts/IsfHost.h"
#include "ovrak/isf/ShaderRecord.h"

namespace {

using ovrak::hosts::IsfHost;
using ovrak::engine::IsfCompiler;

// Runs the owner's frame loop until the host has built its program (or failed).
bool loadFrames(IsfHost& host) {
  return ovrak::test::driveFrames([&] {
    if (host.pollLoad()) host.finishLoad();
    return !host.isLoading();
  });
}

std::vector<std::uint8_t> frame(IsfHost& host, double time, std::span<const unsigned> inputs = {}) {
  host.setTime(time);
  unsigned out = 0;
  if (!host.render(inputs, out)) return {};
  return ovrak::test::readTexture(out);
}

bool near(int a, int b) { return std::abs(a - b) <= 1; }

constexpr const char* kPasses = R"(/*{
  "ISFVSN": "2",
  "INPUTS": [{"NAME": "level", "TYPE": "float", "DEFAULT": 0.5}, {"NAME": "wave", "TYPE": "audio", "MAX": 64}],
  "IMPORTED": {"logo": {"PATH": "logo.png"}},
  "PASSES": [{"TARGET": "acc", "PERSISTENT": true, "FLOAT": true},
             {"TARGET": "small", "WIDTH": "$WIDTH/2", "HEIGHT": "$HEIGHT/2"}, {}]
}*/
void main() {
  if (PASSINDEX == 0) gl_FragColor = IMG_THIS_NORM_PIXEL(acc) + vec4(0.75, 0.0, 0.0, 0.0);
  else if (PASSINDEX == 1) gl_FragColor = vec4(level, RENDERSIZE.x / 100.0, 0.0, 1.0);
  else {
    vec4 a = IMG_NORM_PIXEL(acc, isf_FragNormCoord);
    vec4 s = IMG_NORM_PIXEL(small, isf_FragNormCoord);
    vec4 l = IMG_NORM_PIXEL(logo, vec2(0.5));
    vec4 w = IMG_NORM_PIXEL(wave, vec2(0.5));
    gl_FragColor = vec4(a.r / 4.0, s.r, s.g + w.r, l.b);
  }
}
)";

class IsfHostTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (std::string why = rig_.start(); !why.empty()) GTEST_SKIP() << why;
    compiler_ = rig_.compiler.get();
  }

  ovrak::test::CompileRig rig_;
  IsfCompiler* compiler_ = nullptr;
};

TEST_F(IsfHostTest, PassesBuffersImportedImagesAndAudioDrawWhatTheReferencePredicts) {
  ovrak::test::TempFolder folder;
  ASSERT_TRUE(ovrak::test::writePng(folder.file("logo.png"), 2, 2,
                                    std::vector<std::uint8_t>(16, 0) = {10, 20, 200, 255, 10, 20, 200, 255, 10, 20,
                                                                        200, 255, 10, 20, 200, 255}));
  ovrak::engine::ImageTextures images;
  {
    IsfHost host(compiler_, &images, nullptr);
    ASSERT_TRUE(host.adopt(ovrak::isf::makeShaderRecord(folder.file("passes.fs"), kPasses, "", "")));
    ASSERT_TRUE(host.load(8, 8));
    ASSERT_TRUE(loadFrames(host)) << host.errorText();
    ASSERT_TRUE(host.isLoaded()) << host.errorText();
    EXPECT_FALSE(host.hasFailed()) << host.errorText();
    // level, render scale, reset
    ASSERT_EQ(host.parameters().size(), 3u);
    // The imported picture arrives through the cache's background decode.
    ASSERT_TRUE(ovrak::test::driveFrames([&] {
      images.pollAll();
      host.setTime(0);
      unsigned out = 0;
      host.render({}, out);
      return images.texture(images.acquire("logo.png", folder.path().string())).ready;
    }));
    images.release(images.acquire("logo.png", folder.path().string()));
    host.unload();
    ASSERT_TRUE(host.load(8, 8));
    ASSERT_TRUE(loadFrames(host));
    for (int n = 1; n <= 3; ++n) {
      if (n == 3) host.setParameter(0, 0.25f);
      const std::vector<std::uint8_t> px = frame(host, 0.1 * n);
      ASSERT_EQ(px.size(), 8u * 8u * 4u);
      // The float buffer accumulates past 1; an 8-bit one would stop at 64.
      const int acc = int(std::lround(0.75 * n / 4.0 * 255.0));
      const int level = n == 3 ? 64 : 128;
      for (std::size_t i = 0; i < px.size(); i += 4) {
        ASSERT_TRUE(near(px[i], acc)) << "frame " << n << " red " << int(px[i]);
        ASSERT_TRUE(near(px[i + 1], level)) << "frame " << n << " green " << int(px[i + 1]);
        // RENDERSIZE of the half-size pass is 4 wide; the audio input reads silence.
        ASSERT_TRUE(near(px[i + 2], 10)) << "blue " << int(px[i + 2]);
        ASSERT_TRUE(near(px[i + 3], 200)) << "alpha " << int(px[i + 3]);
      }
    }
    host.unload();
  }
  images.clear();
}

TEST_F(IsfHostTest, ABrokenEditKeepsTheLastGoodProgramAndNamesFileAndLine) {
  const char* good = "/*{\"ISFVSN\": 2}*/\nvoid main() { gl_FragColor = vec4(1.0, 0.0, 0.0, 1.0); }\n";
  const char* broken = "/*{\"ISFVSN\": 2}*/\nvoid main() {\n  gl_FragColor = vec4(nothing, 0.0, 0.0, 1.0);\n}\n";
  IsfHost host(compiler_, nullptr, nullptr);
  host.adopt(ovrak::isf::makeShaderRecord("/shaders/red.fs", good, "", ""));
  ASSERT_TRUE(host.load(4, 4));
  ASSERT_TRUE(loadFrames(host));
  ASSERT_TRUE(host.isLoaded()) << host.errorText();
  compiler_->takeResults();

  ASSERT_TRUE(host.reload(ovrak::isf::makeShaderRecord("/shaders/red.fs", broken, "", "")));
  ASSERT_TRUE(loadFrames(host));
  EXPECT_TRUE(host.hasFailed());
  EXPECT_NE(host.errorText().find("red.fs:3: error:"), std::string::npos) << host.errorText();
  EXPECT_EQ(host.errorText().find("(ISF wrapper)"), std::string::npos) << host.errorText();
  EXPECT_TRUE(host.isLoaded());
  const std::vector<std::uint8_t> px = frame(host, 0);
  ASSERT_FALSE(px.empty());
  EXPECT_EQ(px[0], 255);
  const auto reports = compiler_->takeResults();
  ASSERT_EQ(reports.size(), 1u);
  EXPECT_EQ(reports[0].identity, "red.fs");
  EXPECT_FALSE(reports[0].ok);

  // A broken header keeps the program too, with the parse error's file line.
  EXPECT_FALSE(host.reload(ovrak::isf::makeShaderRecord("/shaders/red.fs", "/*{\n\"INPUTS\": 3}*/\n", "", "")));
  EXPECT_EQ(host.errorText(), "red.fs:2: INPUTS must be an array");
  EXPECT_TRUE(host.isLoaded());

  ASSERT_TRUE(host.reload(ovrak::isf::makeShaderRecord(
      "/shaders/red.fs", "/*{\"ISFVSN\": 2}*/\nvoid main() { gl_FragColor = vec4(0.0, 1.0, 0.0, 1.0); }\n", "", "")));
  ASSERT_TRUE(loadFrames(host));
  EXPECT_FALSE(host.hasFailed()) << host.errorText();
  const std::vector<std::uint8_t> fixed = frame(host, 0);
  ASSERT_FALSE(fixed.empty());
  EXPECT_EQ(fixed[1], 255);
  host.unload();
}

TEST_F(IsfHostTest, LoadFailuresAreWorded) {
  IsfHost empty(compiler_, nullptr, nullptr);
  EXPECT_FALSE(empty.load(4, 4));
  EXPECT_EQ(empty.errorText(), "no shader");

  IsfHost noCompiler(nullptr, nullptr, nullptr);
  noCompiler.adopt(ovrak::isf::makeShaderRecord("a.fs", "/*{}*/\n", "", ""));
  EXPECT_FALSE(noCompiler.load(4, 4));
  EXPECT_EQ(noCompiler.errorText(), "no shader compiler context");

  IsfHost badHeader(compiler_, nullptr, nullptr);
  badHeader.adopt(ovrak::isf::makeShaderRecord("b.fs", "/*{\"A\": }*/\n", "", ""));
  EXPECT_FALSE(badHeader.load(4, 4));
  EXPECT_EQ(badHeader.errorText().rfind("b.fs:1: header JSON: ", 0), 0u) << badHeader.errorText();

  IsfHost badSize(compiler_, nullptr, nullptr);
  badSize.adopt(ovrak::isf::makeShaderRecord(
      "c.fs", "/*{\"ISFVSN\": 2, \"PASSES\": [{\"TARGET\": \"t\", \"WIDTH\": \"$nope\"}]}*/\n", "", ""));
  EXPECT_FALSE(badSize.load(4, 4));
  EXPECT_EQ(badSize.errorText(), "c.fs: pass 1 (TARGET \"t\") WIDTH \"$nope\": unknown variable $nope at column 2");
  const auto reports = compiler_->takeResults();
  EXPECT_EQ(reports.size(), 2u);
}

TEST_F(IsfHostTest, TheClockStartsAtZeroAndNeverRunsBackwards) {
  IsfHost host(compiler_, nullptr, nullptr);
  host.adopt(ovrak::isf::makeShaderRecord(
      "clock.fs",
      "/*{\"ISFVSN\": 2}*/\nvoid main() { gl_FragColor = vec4(TIME / 10.0, TIMEDELTA, float(FRAMEINDEX) / 255.0, "
      "RENDERSIZE.x / 255.0); }\n",
      "", ""));
  ASSERT_TRUE(host.load(5, 3));
  ASSERT_TRUE(loadFrames(host));
  ASSERT_TRUE(host.isLoaded()) << host.errorText();
  struct Step {
    double time;
    int red, green, blue;
  } steps[] = {{5.0, 0, 0, 0}, {5.5, 13, 128, 1}, {4.0, 0, 0, 2}, {6.0, 26, 255, 3}};
  for (const Step& s : steps) {
    const std::vector<std::uint8_t> px = frame(host, s.time);
    ASSERT_EQ(px.size(), 5u * 3u * 4u);
    EXPECT_TRUE(near(px[0], s.red)) << s.time << " " << int(px[0]);
    EXPECT_TRUE(near(px[1], s.green)) << s.time << " " << int(px[1]);
    EXPECT_EQ(px[2], s.blue) << s.time;
    EXPECT_EQ(px[3], 5);
  }
  host.unload();
}

TEST_F(IsfHostTest, AMissingImportedImageReadsTransparentBlack) {
  ovrak::test::TempFolder folder;
  ovrak::engine::ImageTextures images;
  {
    IsfHost host(compiler_, &images, nullptr);
    host.adopt(ovrak::isf::makeShaderRecord(
        folder.file("m.fs"),
        "/*{\"ISFVSN\": 2, \"IMPORTED\": {\"gone\": {\"PATH\": \"gone.png\"}}}*/\n"
        "void main() { gl_FragColor = IMG_NORM_PIXEL(gone, vec2(0.5)) + vec4(0.0, 0.0, 0.0, 0.5); }\n",
        "", ""));
    ASSERT_TRUE(host.load(4, 4));
    ASSERT_TRUE(loadFrames(host));
    ASSERT_TRUE(host.isLoaded()) << host.errorText();
    for (int i = 0; i < 3; ++i) {
      images.pollAll();
      const std::vector<std::uint8_t> px = frame(host, 0);
      ASSERT_EQ(px.size(), 64u);
      EXPECT_EQ(px[0], 0);
      EXPECT_TRUE(near(px[3], 128));
    }
    host.unload();
  }
  images.clear();
}

TEST_F(IsfHostTest, AFilterReadsTheImageBeneathAndRenderScaleKeepsTheOutputSize) {
  const char* filter = R"(/*{"ISFVSN": 2, "INPUTS": [{"NAME": "inputImage", "TYPE": "image"}]}*/
void main() { gl_FragColor = IMG_THIS_PIXEL(inputImage).bgra; }
)";
  IsfHost host(compiler_, nullptr, nullptr);
  host.adopt(ovrak::isf::makeShaderRecord("f.fs", filter, "", ""));
  EXPECT_TRUE(host.isEffect());
  ASSERT_TRUE(host.load(16, 8));
  ASSERT_TRUE(loadFrames(host));
  ASSERT_TRUE(host.isLoaded()) << host.errorText();
  const unsigned beneath = ovrak::test::makeSolidTexture(16, 8, 200, 100, 50, 255);
  const unsigned inputs[] = {beneath};
  std::vector<std::uint8_t> px = frame(host, 0, inputs);
  ASSERT_EQ(px.size(), 16u * 8u * 4u);
  EXPECT_EQ(px[0], 50);
  EXPECT_EQ(px[2], 200);
  px = frame(host, 0);  // without an input: transparent black
  EXPECT_EQ(px[3], 0);
  host.setParameter(0, 2.f);  // 1/4
  px = frame(host, 0, inputs);
  ASSERT_EQ(px.size(), 16u * 8u * 4u);
  EXPECT_EQ(px[0], 50);
  ovrak::test::deleteTexture(beneath);
  host.unload();
}

TEST_F(IsfHostTest, AudioInputsSampleTheEnginesAudioTexturesAtTheWidthsTheyAsk) {
  // Each size is read back through a colour channel: MAX 4096 samples a
  // 2048-wide waveform, an unbounded one 512; an FFT of MAX 64 is 64 wide,
  // an unbounded one 256.
  const char* shader = R"(/*{"ISFVSN": 2, "INPUTS": [
  {"NAME": "values", "TYPE": "bool", "DEFAULT": false},
  {"NAME": "wave", "TYPE": "audio", "MAX": 4096}, {"NAME": "spectrum", "TYPE": "audioFFT", "MAX": 64},
  {"NAME": "plainWave", "TYPE": "audio"}, {"NAME": "plainSpectrum", "TYPE": "audioFFT"}]}*/
void main() {
  if (values)
    gl_FragColor = vec4(IMG_NORM_PIXEL(wave, vec2(1.0 - 0.5 / 2048.0, 0.5)).r,
                        IMG_NORM_PIXEL(spectrum, vec2(1.0 - 0.5 / 64.0, 0.5)).r,
                        IMG_NORM_PIXEL(plainWave, vec2(0.5 / 512.0, 0.5)).r, 1.0);
  else
    gl_FragColor = vec4(IMG_SIZE(wave).x / 4096.0, IMG_SIZE(spectrum).x / 256.0,
                        IMG_SIZE(plainWave).x / 2048.0, IMG_SIZE(plainSpectrum).x / 256.0);
}
)";
  auto block = std::make_unique<ovrak::engine::AudioFrameBlock>();
  block->waveform[2047] = 0.75f;
  block->waveform[2048 - 512] = 0.5f;  // the first sample of the last 512
  block->spectrum[255] = 0.25f;
  block->frameCounter = 1;
  ovrak::engine::AudioTextures audio;
  audio.source = block.get();
  {
    IsfHost host(compiler_, nullptr, &audio);
    ASSERT_TRUE(host.adopt(ovrak::isf::makeShaderRecord("audio.fs", shader, "", "")));
    ASSERT_TRUE(host.load(4, 4));
    ASSERT_TRUE(loadFrames(host));
    ASSERT_TRUE(host.isLoaded()) << host.errorText();
    struct Step {
      bool values;
      float lastSample;
      int r, g, b, a;
    } steps[] = {{false, 0.75f, 128, 64, 64, 255}, {true, 0.75f, 191, 64, 128, 255}, {true, 0.25f, 64, 64, 128, 255}};
    for (const Step& s : steps) {
      host.setParameter(0, s.values ? 1.f : 0.f);
      if (block->waveform[2047] != s.lastSample) {
        block->waveform[2047] = s.lastSample;
        ++block->frameCounter;  // a new audio frame
      }
      const std::vector<std::uint8_t> px = frame(host, 0);
      ASSERT_EQ(px.size(), 64u);
      EXPECT_TRUE(near(px[0], s.r)) << int(px[0]);
      EXPECT_TRUE(near(px[1], s.g)) << int(px[1]);
      EXPECT_TRUE(near(px[2], s.b)) << int(px[2]);
      EXPECT_TRUE(near(px[3], s.a)) << int(px[3]);
    }
    host.unload();
  }
  audio.release();
}

TEST_F(IsfHostTest, ResetClearsPersistentBuffersAndAnEighthDrawsAtTheRoundedUpSize) {
  // A persistent buffer gains a quarter each frame; the last pass shows it
  // beside the size the passes draw at.
  const char* shader = R"(/*{"ISFVSN": 2, "PASSES": [{"TARGET": "acc", "PERSISTENT": true}, {}]}*/
void main() {
  if (PASSINDEX == 0) gl_FragColor = IMG_THIS_NORM_PIXEL(acc) + vec4(0.25, 0.0, 0.0, 0.0);
  else gl_FragColor = vec4(IMG_NORM_PIXEL(acc, isf_FragNormCoord).r, (RENDERSIZE.x - 100.0) / 100.0,
                           (RENDERSIZE.y - 100.0) / 100.0, 1.0);
}
)";
  IsfHost host(compiler_, nullptr, nullptr);
  ASSERT_TRUE(host.adopt(ovrak::isf::makeShaderRecord("reset.fs", shader, "", "")));
  ASSERT_EQ(host.parameters().size(), 2u);  // render scale, reset
  ASSERT_TRUE(host.load(1000, 1001));
  ASSERT_TRUE(loadFrames(host));
  ASSERT_TRUE(host.isLoaded()) << host.errorText();
  host.setParameter(0, 3.f);  // 1/8: 125 x 126
  struct Step {
    bool reset;
    int acc;
  } steps[] = {{false, 64}, {false, 128}, {true, 64}, {false, 128}};
  for (const Step& s : steps) {
    host.setParameter(1, s.reset ? 1.f : 0.f);
    const std::vector<std::uint8_t> px = frame(host, 0);
    ASSERT_EQ(px.size(), 1000u * 1001u * 4u);  // the output keeps the full size
    const std::size_t centre = (500u * 1000u + 500u) * 4u;
    EXPECT_TRUE(near(px[centre], s.acc)) << int(px[centre]);
    EXPECT_TRUE(near(px[centre + 1], 64)) << int(px[centre + 1]);
    EXPECT_TRUE(near(px[centre + 2], 66)) << int(px[centre + 2]);
  }
  host.unload();
}

}  // namespace
