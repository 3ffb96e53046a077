// Video feedback: the new frame laid over a fading, moving, hue-drifting history.
// Every rate is per second, scaled by the frame step, so the look holds at any frame rate.
#include <cmath>

#include "ovrak/plugin/NativeEffect.h"
#include "zorp/gpu/GpuColor.h"
#include "zorp/gpu/GpuRemap.h"

namespace {

using zorp::nativehead::NativeParam;

constexpr const char* kFeedbackBlends[] = {"Over", "Add", "Screen", "Lighten"};
constexpr const char* kFeedbackEdges[] = {"Transparent", "Clamp", "Mirror"};
constexpr NativeParam kFeedbackParams[] = {
    {"Trail", 10, 1.f, 0.f, 10.f, "Trail"},
    {"Feed", 10, 1.f, 0.f, 1.f, "Trail"},
    {"Blend", 11, 0.f, 0.f, 1.f, "Trail", kFeedbackBlends, 4},
    {"Zoom", 10, 0.f, -1.f, 1.f, "Motion"},
    {"Rotate", 10, 0.f, -180.f, 180.f, "Motion"},
    {"Drift X", 10, 0.f, -1.f, 1.f, "Motion"},
    {"Drift Y", 10, 0.f, -1.f, 1.f, "Motion"},
    {"Centre X", 5, 0.5f, 0.f, 1.f, "Motion"},
    {"Centre Y", 6, 0.5f, 0.f, 1.f, "Motion"},
    {"Hue Drift", 10, 0.f, -180.f, 180.f, "Colour"},
    {"Soften", 10, 0.f, 0.f, 1.f, "Colour"},
    {"Edge", 11, 0.f, 0.f, 1.f, "Colour", kFeedbackEdges, 3},
    {"Clear", 1, 0.f},
};

constexpr const char* kFeedbackFragment = R"(#version 410 core
uniform sampler2D InputTexture;
uniform sampler2D uHistory;
uniform vec2 MaxUV;
uniform float uAspect;
uniform vec2 uCentre;
uniform vec2 uDrift;
uniform mat2 uInv;
uniform float uHue;
uniform float uSoften;
uniform int uEdge;
uniform float uDecay;
uniform float uFeed;
uniform int uBlend;
in vec2 uv;
out vec4 fragColor;
vec4 history(vec2 p) { return zrSample(uHistory, zrUv(p, uAspect), vec2(1.0), uEdge, 0); }
void main() {
  vec2 q = zrCanvas(uv, uAspect);
  vec2 s = uCentre + uInv * (q - uCentre - uDrift);
  vec4 h;
  if (uSoften == 0.0) {
    h = history(s);
  } else {
    float o = uSoften;
    h = 0.25 * (history(s + vec2(o, o)) + history(s - vec2(o, o)) + history(s + vec2(o, -o)) + history(s + vec2(-o, o)));
  }
  h.rgb = zcHueRotate(h.rgb, uHue);
  h.a *= uDecay;
  vec4 src = texture(InputTexture, uv * MaxUV);
  src.a *= uFeed;
  fragColor = zcBlend(h, src, uBlend);
}
)";

class OvrakFeedback final : public zorp::nativeeffect::NativeEffect {
 public:
  OvrakFeedback() {
    declareParameters(kFeedbackParams, std::size(kFeedbackParams));
    zorp::nativehead::logLine("Created Ovrak Feedback plugin (native effect)");
  }
  FFResult StartGL(const ovrak::ffgl::Viewport* viewport) override {
    static const std::string text = zorp::injectChunks(kFeedbackFragment, zorp::gpucolor::colorGlslSource(),
                                                       zorp::gpuremap::remapGlslSource());
    if (!pass_.build(text.c_str())) {
      StopGL();
      return FF_FAIL;
    }
    return NativeEffect::StartGL(viewport);
  }
  FFResult StopGL() override {
    pass_.release();
    history_[0].release();
    history_[1].release();
    front_ = 0;
    fresh_ = true;
    if (empty_) glDeleteTextures(1, &empty_);
    empty_ = 0;
    emptyW_ = emptyH_ = 0;
    copy_.release();
    return NativeEffect::StopGL();
  }
  FFResult ProcessOpenGL(ovrak::ffgl::ProcessRecord* pGL) override {
    clock.update(HostTime(), Bpm(), BarPhase());
    const bool clear = consumeTrigger(12);
    const zorp::HostTarget host = hostTarget(pGL);
    const FFResult r = draw(pGL, host, clear);
    restoreHostTarget(host);
    return r;
  }

 private:
  // A few transparent texels, read in place of an empty history: clearing a history
  // would write every pixel of it, and each step overwrites its target whole. They
  // are sampled like a history (format, filters, edges, and a power of two on each
  // side exactly where the history is), since a driver may build its code per such
  // state and would otherwise build the step a second time on the next frame.
  GLuint emptyHistory(int w, int h) {
    const int side[2] = {(w & (w - 1)) == 0 ? 1 : 3, (h & (h - 1)) == 0 ? 1 : 3};
    if (empty_ && side[0] == emptyW_ && side[1] == emptyH_) return empty_;
    if (!empty_) glGenTextures(1, &empty_);
    emptyW_ = side[0], emptyH_ = side[1];
    const GLfloat zero[3 * 3 * 4] = {};
    ffglex::Scoped2DTextureBinding bind(empty_);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA16F, emptyW_, emptyH_, 0, GL_RGBA, GL_FLOAT, zero);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    return empty_;
  }

  FFResult draw(ovrak::ffgl::ProcessRecord* pGL, const zorp::HostTarget& host, bool clear) {
    if (!hasInput(pGL) || pass_.program() == 0) return FF_FAIL;
    const ovrak::ffgl::Texture& in = *pGL->inputTextures[0];
    const int w = int(in.width), h = int(in.height);
    if (w < 1 || h < 1) return FF_FAIL;
    // Only the target drawn into is made now; its partner, first drawn next frame,
    // is made then, so the first frame does half the allocating.
    zorp::gpupasses::Target& front = history_[front_];
    zorp::gpupasses::Target& back = history_[1 - front_];
    back.ensureToOverwrite(w, h, GL_RGBA16F);
    if (back.framebuffer() == 0) return FF_FAIL;
    const GLuint historyTexture = emptyHistory(w, h);
    if (historyTexture == 0) return FF_FAIL;
    // A new size or a press starts from an empty history.
    if (clear || front.framebuffer() == 0 || front.width() != w || front.height() != h) fresh_ = true;
    const float dt = float(clock.dt);
    const float aspect = AspectRatio();
    const float trail = clamped(0, 0.f, 10.f);
    const float decay = trail > 0.f ? std::exp(-4.6f * dt / trail) : 0.f;
    const float k = std::pow(4.f, dt * clamped(3, -1.f, 1.f));
    const float theta = dt * clamped(4, -180.f, 180.f) * 3.1415927f / 180.f;
    const float inv[4] = {std::cos(theta) / k, std::sin(theta) / k, -std::sin(theta) / k, std::cos(theta) / k};
    const float maxU = in.hardwareWidth ? float(w) / float(in.hardwareWidth) : 1.f;
    const float maxV = in.hardwareHeight ? float(h) / float(in.hardwareHeight) : 1.f;
    zorp::gpupasses::Scope scope(host);
    glDisable(GL_BLEND);
    scope.drawInto(back, [&] { drawWithInputAnd(pass_, in.handle, fresh_ ? historyTexture : front.texture(), [&] {
      pass_.set1i("InputTexture", 0);
      pass_.set1i("uHistory", 1);
      pass_.set2f("MaxUV", maxU, maxV);
      pass_.set1f("uAspect", aspect);
      pass_.set2f("uCentre", (number(7) - 0.5f) * aspect, number(8) - 0.5f);
      pass_.set2f("uDrift", dt * clamped(5, -1.f, 1.f) * aspect, dt * clamped(6, -1.f, 1.f));
      glUniformMatrix2fv(pass_.uniformLocation("uInv"), 1, GL_FALSE, inv);
      pass_.set1f("uHue", clamped(9, -180.f, 180.f) * dt);
      pass_.set1f("uSoften", std::sqrt(60.f * dt) * clamped(10, 0.f, 1.f) * 0.004f);
      pass_.set1i("uEdge", option(11, 2));
      pass_.set1f("uDecay", decay);
      pass_.set1f("uFeed", clamped(1, 0.f, 1.f));
      pass_.set1i("uBlend", option(2, 3));
      pass_.draw();
    }); });
    front_ = 1 - front_;
    fresh_ = false;
    scope.drawToHost([&] { copy_.copyTexture(history_[front_].texture(), 1.f, 1.f); });
    return FF_SUCCESS;
  }

  zorp::Pass pass_;
  zorp::gpupasses::Target history_[2];
  int front_ = 0;
  bool fresh_ = true;  // the front holds no trail: the next step reads the empty texel
  GLuint empty_ = 0;
  int emptyW_ = 0, emptyH_ = 0;
  zorp::CopyPass copy_;
};

PluginDescriptor gFeedbackDescriptor(createPluginInstance<OvrakFeedback>, "OV40", "Ovrak Feedback",
                                     ovrak::ffgl::kTypeEffect,
                                     "Video feedback: trails, zoom, rotate, drift — Ovrak native effect",
                                     "Ships with Ovrak; not sold or distributed separately.");

}  // namespace
