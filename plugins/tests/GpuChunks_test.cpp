// The GLSL chunk libraries compiled together (no name clashes) and evaluated
// on the GPU, one table of expressions held against the same formulas on the CPU.
#include <GL/glew.h>
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <string>
#include <vector>

#include "ColourMaths.h"
#include "GlTestContext.h"
#include "ovrak/plugin/GpuPasses.h"
#include "zorp/gpu/GpuColor.h"
#include "zorp/gpu/GpuNoise.h"
#include "zorp/gpu/GpuRemap.h"
#include "zorp/gpu/GpuSdf.h"
#include "zorp/gpu/PaletteGlsl.h"

namespace ovrak::test {
namespace {

namespace cc = cpucolor;

struct ChunkCase {
  const char* glsl;  // a vec4 expression
  cc::V4 want;
  float tolerance;
};

// Evaluates each expression in one fragment of a 1 x 1 float target.
class GpuChunks : public testing::Test {
 protected:
  void SetUp() override {
    std::string why;
    if (!glContextReady(&why)) GTEST_SKIP() << "no OpenGL 4.1 core context: " << why;
    glGenTextures(1, &tex_);
    glBindTexture(GL_TEXTURE_2D, tex_);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA32F, 1, 1, 0, GL_RGBA, GL_FLOAT, nullptr);
    glBindTexture(GL_TEXTURE_2D, 0);
    glGenFramebuffers(1, &fbo_);
    glBindFramebuffer(GL_FRAMEBUFFER, fbo_);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, tex_, 0);
  }
  void TearDown() override {
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    if (fbo_) glDeleteFramebuffers(1, &fbo_);
    if (tex_) glDeleteTextures(1, &tex_);
  }

  bool evaluate(const std::string& expr, cc::V4& out, const zorp::gpunoise::NoiseParams& noise = {}) {
    const std::string body = std::string("#version 410 core\nin vec2 uv;\nout vec4 o;\nvoid main() { o = ") + expr + "; }\n";
    std::string text = zorp::injectChunks(body.c_str(), zorp::gpucolor::colorGlslSource(), ovrak::paletteGlslSource());
    text = zorp::injectChunks(text.c_str(), zorp::gpuremap::remapGlslSource(), zorp::gpusdf::sdfGlslSource());
    text = zorp::injectChunk(text.c_str(), zorp::gpunoise::noiseGlslSource());
    zorp::Pass pass;
    if (!pass.build(text.c_str())) return false;
    glBindFramebuffer(GL_FRAMEBUFFER, fbo_);
    glViewport(0, 0, 1, 1);
    {
      zorp::ScopedProgramUse use(pass.program());
      zorp::gpunoise::setUniforms(pass.program(), noise);
      pass.draw();
    }
    glReadPixels(0, 0, 1, 1, GL_RGBA, GL_FLOAT, out.data());
    pass.release();
    return true;
  }

  GLuint tex_ = 0;
  GLuint fbo_ = 0;
};

TEST_F(GpuChunks, FunctionsAgreeWithTheirCpuFormulas) {
  const cc::V3 c{0.8f, 0.3f, 0.1f};
  auto v3 = [](cc::V3 x, float a) { return cc::V4{x[0], x[1], x[2], a}; };
  const float pi = 3.14159265f;
  const std::vector<ChunkCase> cases = {
      {"vec4(zcToLinear(vec3(0.8, 0.3, 0.1)), 1.0)", v3(cc::toLinear(c), 1), 1e-4f},
      {"vec4(zcToSrgb(zcToLinear(vec3(0.8, 0.3, 0.1))), 1.0)", v3(c, 1), 1e-4f},
      {"vec4(zcContrast(vec3(0.8, 0.3, 0.1), 0.5), 1.0)", v3(cc::contrast(c, 0.5f), 1), 1e-4f},
      {"vec4(zcGamma(vec3(0.8, 0.3, 0.1), 4.0), 1.0)", v3(cc::gamma(c, 4), 1), 1e-4f},
      {"vec4(zcSaturate(vec3(0.8, 0.3, 0.1), -1.0), zcLuma(vec3(0.8, 0.3, 0.1)))",
       v3(cc::saturate(c, -1), cc::luma(c)), 1e-4f},
      {"vec4(zcHueRotate(vec3(0.8, 0.3, 0.1), 120.0), 1.0)", v3(cc::hueRotate(c, 120), 1), 1e-4f},
      {"vec4(zcHueRotate(vec3(0.8, 0.3, 0.1), 360.0), 1.0)", v3(c, 1), 1e-4f},
      {"vec4(zcHueRotate(vec3(0.4), 77.0), 1.0)", {0.4f, 0.4f, 0.4f, 1}, 1e-4f},
      {"vec4(zcTemperature(vec3(0.8, 0.3, 0.1), 0.6, -0.3), 1.0)", v3(cc::temperature(c, 0.6f, -0.3f), 1), 1e-4f},
      {"vec4(zcTemperature(vec3(1.0), 0.6, -0.3), 1.0)", v3(cc::temperature({1, 1, 1}, 0.6f, -0.3f), 1), 1e-4f},
      {"vec4(zcLevels(vec3(0.8, 0.3, 0.1), 0.2, 0.9, 2.0, 0.1, 0.8), 1.0)",
       {cc::levels1(0.8f, 0.2f, 0.9f, 2, 0.1f, 0.8f), cc::levels1(0.3f, 0.2f, 0.9f, 2, 0.1f, 0.8f),
        cc::levels1(0.1f, 0.2f, 0.9f, 2, 0.1f, 0.8f), 1},
       1e-4f},
      {"vec4(zcPosterize(0.3, 4.0), zcPosterize(1.0, 4.0), zcPosterize(0.3, 1.0), zcPosterize(0.3, 0.0))",
       {1.f / 3, 1, 0.3f, 0.3f}, 1e-5f},
      {"vec4(zcSoftStep(0.5, 0.5, 0.0), zcSoftStep(0.49999, 0.5, 0.0), zcSoftStep(0.6, 0.5, 0.4), 0.0)",
       {1, 0, cc::softStep(0.6f, 0.5f, 0.4f), 0}, 1e-5f},
      {"vec4(zcChannel(vec3(0.8, 0.3, 0.1), 0.5, 4), zcChannel(vec3(0.8, 0.3, 0.1), 0.5, 5),"
       " zcChannel(vec3(0.8, 0.3, 0.1), 0.5, 6), zcChannel(vec3(0.8, 0.3, 0.1), 0.5, 7))",
       {0.5f, 0.8f, 0.1f, cc::luma(c)}, 1e-5f},
      {"vec4(zcKeyChroma(vec3(1, 0, 1), vec3(0, 1, 0), 1.0, 0.2, 1.0), zcKeyChroma(vec3(0, 1, 0), vec3(0, 1, 0), 0.3, 0.2, 1.0),"
       " zcKeyChroma(vec3(0.2, 0.7, 0.3), vec3(0, 1, 0), 0.4, 0.5, 0.5), zcKeyChroma(vec3(0, 1, 0), vec3(0, 1, 0), 0.0, 0.5, 1.0))",
       {1, 0, cc::keyChroma({0.2f, 0.7f, 0.3f}, {0, 1, 0}, 0.4f, 0.5f, 0.5f), 1}, 1e-4f},
      {"vec4(zcSpill(vec3(0.2, 0.9, 0.4), vec3(0, 1, 0), 1.0), zcChoke(0.6, 0.5))", {0.2f, 0.3f, 0.4f, 0.2f}, 1e-5f},
      {"vec4(zcChoke(1.0, 1.0), zcChoke(0.0, -1.0), zcChoke(0.3, -0.5), zcChoke(0.7, 0.0))",
       {1, 0, cc::choke(0.3f, -0.5f), 0.7f}, 1e-5f},
      {"zcOver(vec4(1, 0, 0, 0.25), vec4(0, 0, 1, 0.5))", cc::over({1, 0, 0, 0.25f}, {0, 0, 1, 0.5f}), 1e-5f},
      {"zcUnpremul(vec4(0.5, 0, 0, 0))", {1, 0, 0, 0.5f}, 1e-5f},
      {"zcMixA(vec4(1, 1, 1, 1), vec4(0, 0, 0, 0), 0.5)", {1, 1, 1, 0.5f}, 1e-5f},
      {"zcBlend(vec4(0.2, 0.4, 0.6, 0.7), vec4(0.9, 0.5, 0.1, 0.6), 2)",
       cc::blend({0.2f, 0.4f, 0.6f, 0.7f}, {0.9f, 0.5f, 0.1f, 0.6f}, 2), 1e-5f},
      {"zcBlend(vec4(1), vec4(1), 1)", {2, 2, 2, 1}, 1e-5f},
      {"vec4(zrWrap(vec2(1.25, -0.25), 2), zrWrap(vec2(1.25, -0.25), 3))", {0.75f, 0.25f, 0.25f, 0.75f}, 1e-6f},
      {"vec4(zrPolar(vec2(0, 1)), zrCartesian(1.0, 3.14159265 / 2.0))", {1, pi / 2, 0, 1}, 1e-5f},
      {"vec4(zrCanvas(vec2(0.75, 0.25), 2.0), zrUv(zrCanvas(vec2(0.75, 0.25), 2.0), 2.0))", {0.5f, -0.25f, 0.75f, 0.25f},
       1e-6f},
      {"vec4(zrReflect(vec2(1, 1), vec2(0), 0.0), zrCell(vec2(2.5, -0.5), vec2(0)).zw * 0.0)", {1, -1, 0, 0}, 1e-6f},
      {"vec4(zsdCircle(vec2(3, 4), 1.0), zsdBox(vec2(3, 0), vec2(1)), zsdSegment(vec2(3, 4), vec2(0), vec2(0)), zsdRing(-2.0, 0.5))",
       {4, 2, 5, 1.5f}, 1e-5f},
      {"vec4(zsdRepeatRadial(0.7, 0.0), zsdSmin(0.3, 0.5, 0.0), zsGlow(-1.0, 0.5), zsGlow(1.0, 0.0))", {0.7f, 0.3f, 1, 0},
       1e-6f},
      {"vec4(zorpNoise(vec3(0.3, 0.7, 1.1)) * 0.0 + 0.5, 0.0, 0.0, 1.0)", {0.5f, 0, 0, 1}, 1e-6f},
  };
  for (const ChunkCase& k : cases) {
    SCOPED_TRACE(k.glsl);
    cc::V4 got{};
    ASSERT_TRUE(evaluate(k.glsl, got));
    for (int i = 0; i < 4; ++i) EXPECT_NEAR(got[std::size_t(i)], k.want[std::size_t(i)], k.tolerance) << "component " << i;
  }
  EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

TEST_F(GpuChunks, NoiseFieldKeepsItsRangeAndShaping) {
  // Amplitude 0 gives the offset everywhere; every base stays inside -1..1 before shaping.
  const std::string expr = "vec4(zn_base(vec3(3.7, -1.2, 0.4)), zn_fbm(vec3(0.1, 0.2, 0.3)), zorpNoise(vec3(5.5)), 1.0)";
  for (int type = 0; type <= 5; ++type) {
    SCOPED_TRACE(type);
    zorp::gpunoise::NoiseParams np;
    np.type = type;
    np.harmonics = 3;
    np.amplitude = 0.f;
    np.offset = 0.25f;
    cc::V4 got{};
    ASSERT_TRUE(evaluate(expr, got, np));
    EXPECT_LE(std::fabs(got[0]), 1.0001f);
    EXPECT_LE(std::fabs(got[1]), 1.0001f);
    EXPECT_FLOAT_EQ(got[2], 0.25f);
  }
  // At most eight octaves run, however many harmonics are asked for.
  zorp::gpunoise::NoiseParams seven;
  seven.harmonics = 7;
  zorp::gpunoise::NoiseParams twenty;
  twenty.harmonics = 20;
  cc::V4 a{}, b{};
  ASSERT_TRUE(evaluate(expr, a, seven));
  ASSERT_TRUE(evaluate(expr, b, twenty));
  EXPECT_EQ(a[1], b[1]);
}

}  // namespace
}  // namespace ovrak::test
