// Gaussian and directional blur through the pyramid chain; radial (spin) and
// zoom blur in one pass of their own.
#include <algorithm>
#include <cmath>
#include <string>

#include "ovrak/plugin/NativeEffect.h"
#include "zorp/gpu/GpuBlur.h"
#include "zorp/gpu/GpuRemap.h"

namespace {

using zorp::nativehead::NativeParam;

constexpr const char* kBlurTypes[] = {"Gaussian", "Directional", "Radial", "Zoom"};
constexpr const char* kBlurEdges[] = {"Clamp", "Transparent"};
constexpr const char* kBlurAlpha[] = {"Blur", "Keep"};
constexpr const char* kBlurQuality[] = {"Fast", "Fine"};

constexpr NativeParam kBlurParams[] = {
    {"Radius", 10, 0.05f, 0.f, 1.f, "Blur"},
    {"Type", 11, 0.f, 0.f, 1.f, "Blur", kBlurTypes, 4},
    {"Angle", 10, 0.f, -180.f, 180.f, "Blur"},
    {"Centre", 5, 0.5f, 0.f, 1.f, "Centre", nullptr, 0, " X"},
    {"Centre", 6, 0.5f, 0.f, 1.f, "Centre", nullptr, 0, " Y"},
    {"Edge", 11, 0.f, 0.f, 1.f, "Options", kBlurEdges, 2},
    {"Alpha", 11, 0.f, 0.f, 1.f, "Options", kBlurAlpha, 2},
    {"Quality", 11, 0.f, 0.f, 1.f, "Options", kBlurQuality, 2},
};

constexpr const char* kCompositeFragment = R"(#version 410 core
uniform sampler2D InputTexture;
uniform sampler2D uBlurred;
uniform vec2 MaxUV;
uniform int uKeepAlpha;
in vec2 uv;
out vec4 fragColor;
void main() {
  vec4 b = zbUnpremultiply(texture(uBlurred, uv));
  if (uKeepAlpha == 1) b.a = texture(InputTexture, uv * MaxUV).a;
  fragColor = b;
}
)";

constexpr const char* kRadialFragment = R"(#version 410 core
uniform sampler2D InputTexture;
uniform vec2 MaxUV;
uniform float uAspect;
uniform int uMode;
uniform vec2 uCentre;
uniform float uAmount;
uniform int uTaps;
uniform int uEdge;
uniform int uKeepAlpha;
in vec2 uv;
out vec4 fragColor;
void main() {
  vec2 d = zrCanvas(uv, uAspect) - uCentre;
  vec4 sum = vec4(0.0);
  for (int i = 0; i < 32; ++i) {
    if (i >= uTaps) break;
    float t = (float(i) + 0.5) / float(uTaps);
    vec2 p;
    if (uMode == 0) {
      float a = (t - 0.5) * uAmount;
      float c = cos(a);
      float s = sin(a);
      p = uCentre + vec2(c * d.x - s * d.y, s * d.x + c * d.y);
    } else {
      p = uCentre + d * (1.0 - uAmount * t);
    }
    vec4 s = zbRead(InputTexture, zrUv(p, uAspect), MaxUV, uEdge);
    sum += vec4(s.rgb * s.a, s.a);
  }
  vec4 b = zbUnpremultiply(sum / float(max(uTaps, 1)));
  if (uKeepAlpha == 1) b.a = texture(InputTexture, uv * MaxUV).a;
  fragColor = b;
}
)";

class OvrakBlur final : public zorp::nativeeffect::NativeEffect {
 public:
  OvrakBlur() {
    declareParameters(kBlurParams, std::size(kBlurParams));
    zorp::nativehead::logLine("Created Ovrak Blur plugin (native effect)");
  }

  FFResult StartGL(const ovrak::ffgl::Viewport* viewport) override {
    static const std::string composite = zorp::injectChunk(kCompositeFragment, zorp::gpublur::blurGlslSource());
    static const std::string radial =
        zorp::injectChunks(kRadialFragment, zorp::gpublur::blurGlslSource(), zorp::gpuremap::remapGlslSource());
    if (!composite_.build(composite.c_str()) || !radial_.build(radial.c_str()) || !chain_.ensurePrograms()) {
      StopGL();
      return FF_FAIL;
    }
    return NativeEffect::StartGL(viewport);
  }

  FFResult StopGL() override {
    composite_.release();
    radial_.release();
    copy_.release();
    chain_.release();
    return NativeEffect::StopGL();
  }

  FFResult ProcessOpenGL(ovrak::ffgl::ProcessRecord* pGL) override {
    if (!hasInput(pGL)) return FF_FAIL;
    const zorp::HostTarget host = hostTarget(pGL);
    const FFResult r = draw(pGL, host);
    restoreHostTarget(host);
    return r;
  }

 private:
  FFResult draw(ovrak::ffgl::ProcessRecord* pGL, const zorp::HostTarget& host) {
    const ovrak::ffgl::Texture& in = *pGL->inputTextures[0];
    const float c = clamped(0, 0.f, 1.f);
    const int type = option(1, 3);
    const int edge = option(5, 1);
    const bool keepAlpha = option(6, 1) == 1;
    const bool fine = option(7, 1) == 1;
    const float maxU = in.hardwareWidth ? float(in.width) / float(in.hardwareWidth) : 1.f;
    const float maxV = in.hardwareHeight ? float(in.height) / float(in.hardwareHeight) : 1.f;
    const float sigma = float(in.height) * c / 3.f;
    if (c <= 0.f || sigma <= 0.001f) {
      copy_.copyTexture(in.handle, maxU, maxV);
      return FF_SUCCESS;
    }
    if (type < 2) {
      if (composite_.program() == 0) return FF_FAIL;
      zorp::gpublur::BlurOptions options;
      options.fine = fine;
      options.edge = edge == 1 ? 1 : 0;
      options.directional = type == 1;
      options.angleDegrees = -clamped(2, -180.f, 180.f);
      options.maxU = maxU;
      options.maxV = maxV;
      zorp::gpupasses::Scope scope(host);
      const GLuint blurred = chain_.run(in.handle, int(in.width), int(in.height), sigma, options, scope);
      if (blurred == 0) return FF_FAIL;
      scope.drawToHost([&] {
        drawWithInputAnd(composite_, in.handle, blurred, [&] {
          composite_.set1i("InputTexture", 0);
          composite_.set1i("uBlurred", 1);
          composite_.set2f("MaxUV", maxU, maxV);
          composite_.set1i("uKeepAlpha", keepAlpha ? 1 : 0);
          composite_.draw();
        });
      });
      return FF_SUCCESS;
    }
    const float aspect = AspectRatio();
    return drawSinglePass(pGL, radial_, zorp::nativeeffect::kEdgeClamp, 0, [&](zorp::Pass& p) {
      p.set1i("uMode", type == 2 ? 0 : 1);
      p.set2f("uCentre", (clamped(3, -1e6f, 1e6f) - 0.5f) * aspect, clamped(4, -1e6f, 1e6f) - 0.5f);
      p.set1f("uAmount", type == 2 ? c * 3.1415927f : c);
      p.set1i("uTaps", fine ? 32 : 16);
      p.set1i("uEdge", edge);
      p.set1i("uKeepAlpha", keepAlpha ? 1 : 0);
    });
  }

  zorp::Pass composite_;
  zorp::Pass radial_;
  zorp::CopyPass copy_;
  zorp::gpublur::BlurChain chain_;
};

PluginDescriptor gBlurDescriptor(createPluginInstance<OvrakBlur>, "OV38", "Ovrak Blur", ovrak::ffgl::kTypeEffect,
                                 "Gaussian/directional/radial/zoom blur — Ovrak native effect",
                                 "Ships with Ovrak; not sold or distributed separately.");

}  // namespace
