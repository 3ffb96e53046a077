// Bloom: the bright parts extracted as premultiplied light, spread by the
// pyramid blur, tinted and laid over the picture.
#include <algorithm>
#include <string>

#include "ovrak/plugin/NativeEffect.h"
#include "zorp/gpu/GpuBlur.h"
#include "zorp/gpu/GpuColor.h"

namespace {

using zorp::nativehead::NativeParam;

constexpr const char* kGlowBlends[] = {"Add", "Screen", "Lighten"};
constexpr NativeParam kGlowParams[] = {
    {"Threshold", 10, 0.6f, 0.f, 1.f, "Extract"},
    {"Knee", 10, 0.2f, 0.f, 1.f, "Extract"},
    {"Radius", 10, 0.1f, 0.f, 1.f, "Spread"},
    {"Intensity", 10, 1.f, 0.f, 4.f, "Spread"},
    {"Glow R", 2, 1.f, 0.f, 1.f, "Colour"},
    {"Glow G", 3, 1.f, 0.f, 1.f, "Colour"},
    {"Glow B", 4, 1.f, 0.f, 1.f, "Colour"},
    {"Colourise", 10, 0.f, 0.f, 1.f, "Colour"},
    {"Blend", 11, 0.f, 0.f, 1.f, "Composite", kGlowBlends, 3},
    {"Keep Picture", 0, 1.f, 0.f, 1.f, "Composite"},
};

constexpr const char* kExtractFragment = R"(#version 410 core
uniform sampler2D InputTexture;
uniform vec2 MaxUV;
uniform float uThreshold;
uniform float uKnee;
in vec2 uv;
out vec4 fragColor;
void main() {
  vec4 c = texture(InputTexture, uv * MaxUV);
  float w = zcSoftStep(zcLuma(c.rgb), uThreshold - 0.5 * uKnee, uKnee);
  fragColor = vec4(c.rgb * c.a * w, c.a * w);
}
)";

constexpr const char* kGlowCompositeFragment = R"(#version 410 core
uniform sampler2D InputTexture;
uniform sampler2D uGlow;
uniform vec2 MaxUV;
uniform float uIntensity;
uniform vec3 uGlowColour;
uniform float uColourise;
uniform int uBlend;
uniform int uKeepPicture;
in vec2 uv;
out vec4 fragColor;
void main() {
  vec4 pic = texture(InputTexture, uv * MaxUV);
  vec3 light = texture(uGlow, uv).rgb * uIntensity;
  vec3 col = max(mix(light * uGlowColour, uGlowColour * zcLuma(light), uColourise), vec3(0.0));
  float a = clamp(max(col.r, max(col.g, col.b)), 0.0, 1.0);
  vec4 glow = a > 0.0 ? vec4(col / a, a) : vec4(0.0);
  fragColor = uKeepPicture == 1 ? zcBlend(pic, glow, uBlend) : glow;
}
)";

class OvrakGlow final : public zorp::nativeeffect::NativeEffect {
 public:
  OvrakGlow() {
    declareParameters(kGlowParams, std::size(kGlowParams));
    zorp::nativehead::logLine("Created Ovrak Glow plugin (native effect)");
  }

  FFResult StartGL(const ovrak::ffgl::Viewport* viewport) override {
    static const std::string extract = zorp::injectChunk(kExtractFragment, zorp::gpucolor::colorGlslSource());
    static const std::string composite = zorp::injectChunk(kGlowCompositeFragment, zorp::gpucolor::colorGlslSource());
    if (!extract_.build(extract.c_str()) || !composite_.build(composite.c_str()) || !chain_.ensurePrograms()) {
      StopGL();
      return FF_FAIL;
    }
    return NativeEffect::StartGL(viewport);
  }

  FFResult StopGL() override {
    extract_.release();
    composite_.release();
    target_.release();
    copy_.release();
    chain_.release();
    return NativeEffect::StopGL();
  }

  FFResult ProcessOpenGL(ovrak::ffgl::ProcessRecord* pGL) override {
    if (!hasInput(pGL) || extract_.program() == 0 || composite_.program() == 0) return FF_FAIL;
    const zorp::HostTarget host = hostTarget(pGL);
    const FFResult r = draw(*pGL->inputTextures[0], host);
    restoreHostTarget(host);
    return r;
  }

 private:
  FFResult draw(const ovrak::ffgl::Texture& in, const zorp::HostTarget& host) {
    const float maxU = in.hardwareWidth ? float(in.width) / float(in.hardwareWidth) : 1.f;
    const float maxV = in.hardwareHeight ? float(in.height) / float(in.hardwareHeight) : 1.f;
    const float intensity = clamped(3, 0.f, 4.f);
    if (intensity <= 0.f) {
      copy_.copyTexture(in.handle, maxU, maxV);
      return FF_SUCCESS;
    }
    const int w = int(in.width), h = int(in.height);
    if (w < 1 || h < 1) return FF_FAIL;
    const float m = clamped(2, 0.f, 1.f);
    zorp::gpupasses::Scope scope(host);
    target_.ensure(w, h, GL_RGBA8, scope);
    if (target_.framebuffer() == 0) return FF_FAIL;
    glDisable(GL_BLEND);
    scope.drawInto(target_, [&] {
      zorp::ScopedProgramUse use(extract_.program());
      glActiveTexture(GL_TEXTURE0);
      glBindTexture(GL_TEXTURE_2D, in.handle);
      glBindSampler(0, sampler(zorp::nativeeffect::kEdgeClamp, 0));
      extract_.set1i("InputTexture", 0);
      extract_.set2f("MaxUV", maxU, maxV);
      extract_.set1f("uThreshold", clamped(0, 0.f, 1.f));
      extract_.set1f("uKnee", clamped(1, 0.f, 1.f));
      extract_.draw();
      glBindSampler(0, 0);
      glBindTexture(GL_TEXTURE_2D, 0);
    });
    GLuint light = target_.texture();
    const float sigma = float(h) * m / 3.f;
    if (sigma > 0.001f) {
      zorp::gpublur::BlurOptions options;
      options.premultiplied = true;
      light = chain_.run(light, w, h, sigma, options, scope);
      if (light == 0) return FF_FAIL;
    }
    scope.drawToHost([&] {
      drawWithInputAnd(composite_, in.handle, light, [&] {
      composite_.set1i("InputTexture", 0);
      composite_.set1i("uGlow", 1);
      composite_.set2f("MaxUV", maxU, maxV);
      composite_.set1f("uIntensity", intensity);
      composite_.set3f("uGlowColour", number(4), number(5), number(6));
      composite_.set1f("uColourise", clamped(7, 0.f, 1.f));
      composite_.set1i("uBlend", option(8, 2) + 1);
      composite_.set1i("uKeepPicture", flag(9) ? 1 : 0);
      composite_.draw();
      });
    });
    return FF_SUCCESS;
  }

  zorp::Pass extract_;
  zorp::Pass composite_;
  zorp::gpupasses::Target target_;
  zorp::CopyPass copy_;
  zorp::gpublur::BlurChain chain_;
};

PluginDescriptor gGlowDescriptor(createPluginInstance<OvrakGlow>, "OV39", "Ovrak Glow", ovrak::ffgl::kTypeEffect,
                                 "Bloom from the bright parts of the picture — Ovrak native effect",
                                 "Ships with Ovrak; not sold or distributed separately.");

}  // namespace
