// The palette chunk drawn on the GPU against its CPU twin, one table over
// palettes and settings on a grid of 1,024 colours, and the palette text's
// failure codes.
#include <GL/glew.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <optional>
#include <string>
#include <vector>

#include "GlTestContext.h"
#include "ovrak/palettes/PaletteUniforms.h"
#include "ovrak/palettes/Recolour.h"
#include "ovrak/plugin/GpuPasses.h"
#include "zorp/gpu/PaletteGlsl.h"

namespace ovrak::test {
namespace {

namespace pl = ovrak::palettes;

constexpr int kPcSide = 32;  // 1,024 colours

constexpr const char* kPcFragment = R"(#version 410 core
uniform sampler2D uColours;
uniform int uMode;
uniform float uFade;
uniform float uAmount;
uniform int uKeep;
uniform int uStepped;
uniform vec4 uRange;
in vec2 uv;
out vec4 o;
void main() {
  vec3 c = texelFetch(uColours, ivec2(gl_FragCoord.xy), 0).rgb;
  o = vec4(zcPaletteRecolour(c, uMode, uFade, uAmount, uKeep != 0, uStepped != 0, uRange), 1.0);
}
)";

// A 10-level cube of colours, then a spread of odd ones, and a few just off 0 and 1.
std::vector<float> pcColours() {
  std::vector<float> px;
  for (int b = 0; b < 10; ++b)
    for (int g = 0; g < 10; ++g)
      for (int r = 0; r < 10; ++r) px.insert(px.end(), {r / 9.f, g / 9.f, b / 9.f, 1.f});
  for (int i = 0; px.size() < std::size_t(kPcSide * kPcSide * 4); ++i)
    px.insert(px.end(), {std::fmod(i * 0.618f, 1.f), std::fmod(i * 0.414f + 0.3f, 1.f), std::fmod(i * 0.732f, 1.f), 1.f});
  return px;
}

ZcPalette pcPalette(const char* text, bool sorted) {
  const std::optional<Palette> p = parsePaletteText(text);
  return pl::makeUniforms(p ? *p : Palette{}, sorted);
}

void pcUpload(GLuint program, const char* name, const ZcPalette& p) {
  const pl::PaletteLocations loc = pl::PaletteLocations::find(program, name);
  glUniform4fv(loc.ramp, 8, &p.ramp[0][0]);
  glUniform4fv(loc.hue, 8, &p.hue[0][0]);
  glUniform4fv(loc.weight, 2, &p.weight[0][0]);
  glUniform4fv(loc.info, 1, p.info.data());
}

TEST(PaletteChunk, GpuAgreesWithTheCpuTwin) {
  OVRAK_REQUIRE_GL();
  const std::vector<float> colours = pcColours();
  GLuint input = 0, target = 0, fbo = 0;
  glGenTextures(1, &input);
  glBindTexture(GL_TEXTURE_2D, input);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA32F, kPcSide, kPcSide, 0, GL_RGBA, GL_FLOAT, colours.data());
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
  glGenTextures(1, &target);
  glBindTexture(GL_TEXTURE_2D, target);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA32F, kPcSide, kPcSide, 0, GL_RGBA, GL_FLOAT, nullptr);
  glBindTexture(GL_TEXTURE_2D, 0);
  glGenFramebuffers(1, &fbo);
  glBindFramebuffer(GL_FRAMEBUFFER, fbo);
  glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, target, 0);
  glViewport(0, 0, kPcSide, kPcSide);
  zorp::Pass pass;
  ASSERT_TRUE(pass.build(zorp::injectChunk(kPcFragment, paletteGlslSource()).c_str()));

  const ZcPalette sunset = pcPalette("#000000 #3a0ca3 #f72585 #ffbe0b | Sunset Riot", true);
  const ZcPalette sunsetWritten = pcPalette("#000000 #3a0ca3 #f72585 #ffbe0b", false);
  const ZcPalette rgb = pcPalette("#ff0000 #00ff00 #0000ff", false);
  const ZcPalette rgby = pcPalette("#ff0000 #00ff00 #0000ff #ffff00", true);
  const ZcPalette single = pcPalette("#3080ff", true);
  const ZcPalette greys = pcPalette("#000000 #808080 #ffffff", true);
  const ZcPalette none = pcPalette("", true);
  struct PcCase {
    const char* what;
    const ZcPalette* p0;
    const ZcPalette* p1;
    pl::RecolourSettings s;
  };
  auto with = [](int mode, float fade, float amount, bool keep, bool stepped, std::array<float, 4> range) {
    pl::RecolourSettings s;
    s.mode = mode, s.fade = fade, s.amount = amount, s.keep = keep, s.stepped = stepped, s.range = range;
    return s;
  };
  const std::array<float, 4> id{0, 1, 0, 0};
  const PcCase cases[] = {
      {"map, sorted", &sunset, &sunset, with(0, 0, 1, false, false, id)},
      {"map, as written, stepped", &sunsetWritten, &sunset, with(0, 0, 1, false, true, id)},
      {"map keeping brightness", &sunset, &sunset, with(0, 0, 1, true, false, id)},
      {"map with blend wrap", &rgb, &rgb, with(0, 0, 1, false, false, {0, 1, 0, 1})},
      {"map shifted half and reversed", &rgby, &rgby, with(0, 0, 1, false, false, {0.5f, 1, 1, 0})},
      {"map with spread 0", &rgby, &rgby, with(0, 0, 1, false, false, {0.3f, 0, 0, 0})},
      {"map with a wide spread, wrapping", &rgby, &rgby, with(0, 0, 1, false, true, {-0.2f, 3.5f, 0, 1})},
      {"map of one colour", &single, &single, with(0, 0, 1, false, false, id)},
      {"map of one colour keeping brightness", &single, &single, with(0, 0, 1, true, false, id)},
      {"snap", &sunset, &sunset, with(1, 0, 1, false, false, id)},
      {"snap, four hues", &rgby, &rgby, with(1, 0, 1, false, false, id)},
      {"snap to greys", &greys, &greys, with(1, 0, 1, false, false, id)},
      {"fading map at part amount", &rgby, &sunset, with(0, 0.4f, 0.7f, false, false, id)},
      {"fading snap", &sunset, &rgby, with(1, 0.8f, 1, false, false, id)},
      {"fading in from no palette", &none, &rgby, with(0, 0.5f, 1, false, false, id)},
      {"no palette", &none, &rgby, with(0, 0, 1, false, false, id)},
      {"amount 0", &rgby, &rgby, with(0, 0, 0, false, false, id)},
  };
  std::vector<float> got(colours.size());
  for (const PcCase& c : cases) {
    {
      zorp::ScopedProgramUse use(pass.program());
      pcUpload(pass.program(), "uPalette0", *c.p0);
      pcUpload(pass.program(), "uPalette1", *c.p1);
      glActiveTexture(GL_TEXTURE0);
      glBindTexture(GL_TEXTURE_2D, input);
      pass.set1i("uColours", 0);
      pass.set1i("uMode", c.s.mode);
      pass.set1f("uFade", c.s.fade);
      pass.set1f("uAmount", c.s.amount);
      pass.set1i("uKeep", c.s.keep ? 1 : 0);
      pass.set1i("uStepped", c.s.stepped ? 1 : 0);
      pass.set4f("uRange", c.s.range[0], c.s.range[1], c.s.range[2], c.s.range[3]);
      pass.draw();
    }
    glReadPixels(0, 0, kPcSide, kPcSide, GL_RGBA, GL_FLOAT, got.data());
    float worst = 0;
    std::size_t where = 0;
    for (std::size_t i = 0; i < colours.size(); i += 4) {
      float best = 1e9f;
      // A colour on a band edge may fall on either side of it.
      for (float nudge : {0.f, -1e-4f, 1e-4f}) {
        const pl::Vec3 in{colours[i] + nudge, colours[i + 1] + nudge, colours[i + 2] + nudge};
        const pl::Vec3 want = pl::recolour(in, *c.p0, *c.p1, c.s);
        float err = 0;
        for (std::size_t k = 0; k < 3; ++k) err = std::max(err, std::abs(got[i + k] - want[k]));
        best = std::min(best, err);
      }
      if (best > worst) worst = best, where = i / 4;
    }
    EXPECT_LE(worst, 2e-3f) << c.what << ": colour " << where << " (" << colours[where * 4] << ", "
                            << colours[where * 4 + 1] << ", " << colours[where * 4 + 2] << ")";
  }
  EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
  pass.release();
  glBindFramebuffer(GL_FRAMEBUFFER, 0);
  glDeleteFramebuffers(1, &fbo);
  glDeleteTextures(1, &input);
  glDeleteTextures(1, &target);
}

// What the recolouring promises in plain words, on the CPU twin the GPU is held to.
TEST(PaletteChunk, NamedPromises) {
  const ZcPalette rgby = pcPalette("#ff0000 #00ff00 #0000ff #ffff00", true);
  const ZcPalette none = pcPalette("", true);
  pl::RecolourSettings s;
  // No palette and no fade: the colour comes back bit for bit, also outside 0..1.
  const pl::Vec3 odd{0.1234567f, 1.5f, -0.25f};
  EXPECT_EQ(pl::recolour(odd, none, rgby, s), odd);
  s.amount = 0;
  EXPECT_EQ(pl::recolour({0.3f, 0.6f, 0.9f}, rgby, rgby, s), (pl::Vec3{0.3f, 0.6f, 0.9f}));
  // An offset of 0.25 wraps: L 0.9 lands at 0.15; spread 0 puts every pixel at 0.5 + offset.
  EXPECT_NEAR(pl::paletteT(0.9f, {0.25f, 1, 0, 0}), 0.15f, 1e-6f);
  EXPECT_NEAR(pl::paletteT(0.1f, {0.7f, 0, 0, 0}), 0.2f, 1e-6f);
  EXPECT_NEAR(pl::paletteT(0.3f, {0, 1, 1, 0}), 0.7f, 1e-6f);
  // A black-to-white ramp maps a colour onto the grey of its lightness.
  const ZcPalette bw = pcPalette("#000000 #ffffff", true);
  const pl::Vec3 lab = pl::srgbToOklab({0.8f, 0.2f, 0.1f});
  const pl::Vec3 mapped = pl::paletteMap(lab, bw, false, false, {0, 1, 0, 0});
  EXPECT_NEAR(mapped[0], lab[0], 1e-5f);
  EXPECT_NEAR(std::hypot(mapped[1], mapped[2]), 0.f, 1e-5f);
  // Stepped with four colours: L 1 lands in the last band.
  const pl::Vec3 top = pl::paletteMap({1, 0, 0}, rgby, false, true, {0, 1, 0, 0});
  EXPECT_EQ(top[0], rgby.ramp[3][0]);
  // Blend wrap with three colours: swatches at 0, 1/3 and 2/3, then back toward swatch 0.
  const ZcPalette rgb = pcPalette("#ff0000 #00ff00 #0000ff", false);
  for (int j = 0; j < 3; ++j)
    EXPECT_NEAR(pl::paletteMap({j / 3.f, 0, 0}, rgb, false, false, {0, 1, 0, 1})[0], rgb.ramp[std::size_t(j)][0], 1e-4f)
        << j;
  const pl::Vec3 nearEnd = pl::paletteMap({0.999f, 0, 0}, rgb, false, false, {0, 1, 0, 1});
  EXPECT_NEAR(nearEnd[0], rgb.ramp[0][0], 0.01f);
  // Snap with a palette of greys (presence 0) leaves lightness and chroma.
  const ZcPalette greys = pcPalette("#101010 #808080 #f0f0f0", true);
  const pl::Vec3 in{0.6f, 0.1f, -0.05f};
  EXPECT_EQ(pl::paletteSnap(in, greys), in);
}

TEST(PaletteChunk, PaletteTextFailureCodes) {
  struct PtCase {
    const char* text;
    bool ok;
    PaletteTextFailure failure;
    int count;
  };
  const PtCase cases[] = {
      {"#fa0, 0x00ff00; #0000FF", true, {}, 3},
      {"#ff0000#00ff00 Two Words", true, {}, 2},
      {" \t\r\n", true, {}, 0},
      {"abc", false, PaletteTextFailure::NoColours, 0},
      {"| only a name", false, PaletteTextFailure::NoColours, 0},
      {"#ff0000 word | name", false, PaletteTextFailure::NotAColour, 0},
      {"#ff00", false, PaletteTextFailure::NotAColour, 0},
      {"#000 #111 #222 #333 #444 #555 #666 #777 #888", false, PaletteTextFailure::TooManyColours, 0},
  };
  for (const PtCase& c : cases) {
    auto failure = static_cast<PaletteTextFailure>(-1);
    const std::optional<Palette> p = parsePaletteText(c.text, &failure);
    ASSERT_EQ(p.has_value(), c.ok) << c.text;
    if (c.ok)
      EXPECT_EQ(p->count, c.count) << c.text;
    else
      EXPECT_EQ(failure, c.failure) << c.text;
  }
}

}  // namespace
}  // namespace ovrak::test
