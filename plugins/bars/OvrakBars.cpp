// An eight-channel meter wall: each "Level" gets meter ballistics (instant
// rise, timed fall, held peak caps) and is drawn as columns, rows, mirrored
// columns or radial spokes, optionally as lamps; a flash lifts every channel.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <string>

#include "ovrak/plugin/NativeSource.h"
#include "zorp/gpu/GpuColor.h"
#include "zorp/gpu/GpuSdf.h"

namespace {

using zorp::nativehead::NativeParam;

constexpr int kBarsChannels = 8;

constexpr const char* kBarsConstants = R"(;
const float kTau = 6.28318530718;
const float kSegGap = 0.25;
const float kHub = 0.18;
const float kCapBoost = 1.8;
uniform float uLevels[)";

constexpr const char* kBarsMain = R"(];
uniform int uStyle;
uniform float uGap;
uniform float uSegments;
uniform float uPeakOn;
uniform float uBackground;
void main() {
  float k;
  float across;
  float h;
  float inner = -1.0;
  if (uStyle == 3) {
    vec2 p = vec2((uv.x - 0.5) * uAspect, uv.y - 0.5);
    float a = atan(p.y, p.x) / kTau + 0.5;
    k = a * float(kBars);
    across = fract(k);
    h = (2.0 * length(p) - kHub) / (1.0 - kHub);
    inner = -h;
  } else if (uStyle == 1) {
    k = uv.y * float(kBars);
    across = fract(k);
    h = uv.x;
  } else {
    k = uv.x * float(kBars);
    across = fract(k);
    h = uStyle == 2 ? abs(uv.y - 0.5) * 2.0 : uv.y;
  }
  int i = clamp(int(floor(k)), 0, kBars - 1);
  float v = uLevels[i];
  float peak = uPeaks[i];
  float dAcross = abs(across - 0.5) - 0.5 * max(1.0 - uGap, 0.0);
  float d = max(dAcross, inner);
  float gate = 1.0;
  if (uSegments >= 2.0) {
    float t = clamp(h, 0.0, 1.0) * uSegments;
    d = max(d, abs(fract(t) - 0.5) - 0.5 * (1.0 - kSegGap));
    gate = v >= floor(t) / uSegments ? 1.0 : 0.0;
  } else {
    d = max(d, h - v);
  }
  float body = zsFill(d, 0.0) * gate;
  float half_ = 1.5 * fwidth(h);
  float cap = uPeakOn * zsFill(max(max(dAcross, inner), abs(h - peak) - half_), 0.0);
  float hq = clamp(zcPosterize(clamp(h, 0.0, 1.0), uSegments), 0.0, 1.0);
  vec4 bodyC = zcPaletteA(uColorA, uAlphaA, uColorB, uAlphaB, hq, uMix);
  vec4 capC = zcPaletteA(uColorA, uAlphaA, uColorB, uAlphaB, clamp(peak, 0.0, 1.0), uMix);
  vec3 light = zcToLinear(bodyC.rgb) * bodyC.a * body + zcToLinear(capC.rgb) * capC.a * cap * kCapBoost;
  light *= max(uIntensity, 0.0);
  vec3 colour = zcToSrgb(light) + zcDither(gl_FragCoord.xy);
  fragColor = zcTailLight(colour, uBrightness, uOpacity, uBackground);
}
)";

constexpr const char* kBarsStyles[] = {"Columns", "Rows", "Mirrored", "Radial"};

constexpr NativeParam kBarsParams[] = {
    {"Level 1", ovrak::ffgl::kParamStandard, 0.7f},   {"Level 2", ovrak::ffgl::kParamStandard, 0.4f},
    {"Level 3", ovrak::ffgl::kParamStandard, 0.9f},   {"Level 4", ovrak::ffgl::kParamStandard, 0.3f},
    {"Level 5", ovrak::ffgl::kParamStandard, 0.62f},  {"Level 6", ovrak::ffgl::kParamStandard, 0.85f},
    {"Level 7", ovrak::ffgl::kParamStandard, 0.45f},  {"Level 8", ovrak::ffgl::kParamStandard, 0.72f},
    {"Style", ovrak::ffgl::kParamOption, 0.f, 0.f, 3.f, nullptr, kBarsStyles, 4},
    {"Bar Gap", ovrak::ffgl::kParamStandard, 0.15f},  {"Segments", ovrak::ffgl::kParamStandard, 0.f},
    {"Peak Hold", ovrak::ffgl::kParamStandard, 0.35f}, {"Falloff", ovrak::ffgl::kParamStandard, 0.5f},
    {"Background", ovrak::ffgl::kParamStandard, 1.f},
};
static_assert(std::size(kBarsParams) == kBarsChannels + 6);

const std::string& barsFragmentText() {
  static const std::string text = [] {
    const std::string n = std::to_string(kBarsChannels);
    const std::string body = "#version 410 core\nconst int kBars = " + n + kBarsConstants + n +
                             "];\nuniform float uPeaks[" + n + kBarsMain;
    return zorp::nativehead::sourceFragmentText(body.c_str(),
                                                {zorp::gpucolor::colorGlslSource(), zorp::gpusdf::sdfGlslSource()});
  }();
  return text;
}

constexpr zorp::nativehead::SourceConfig kBarsConfig{.hasColorMix = true,
                                                     .hasFlash = true,
                                                     .colorA = {0.15f, 1.f, 0.3f},
                                                     .colorB = {1.f, 0.15f, 0.05f},
                                                     .colorMix = 0.35f};

class OvrakBars final : public zorp::nativehead::SinglePassSource {
 public:
  OvrakBars()
      : SinglePassSource(kBarsConfig, kBarsParams, std::size(kBarsParams), barsFragmentText(),
                         "Created Ovrak Bars plugin (native)") {}

  FFResult ProcessOpenGL(ovrak::ffgl::ProcessRecord*) override {
    return drawFrame([this](zorp::Pass& p) {
      const std::uint32_t o = firstOwnIndex;
      const std::uint32_t knobs = o + kBarsChannels;
      const double s = std::fabs(double(speedRate())) * clock.dt;
      const double fall = 0.15 * std::exp2(5.0 * double(ownClamped(knobs + 4, 0.f, 1.f)));
      const double peakFall = 3.0 * fall;
      const float holdFor = 2.f * ownClamped(knobs + 3, 0.f, 1.f);
      const float f = std::clamp(flashValue, 0.f, 1.f);
      for (int c = 0; c < kBarsChannels; ++c) {
        const std::size_t k = std::size_t(c);
        const float level = ownClamped(o + std::uint32_t(c), 0.f, 1.f);
        const float target = level + (1.f - level) * f;
        if (target >= shown_[k]) shown_[k] = target;
        else shown_[k] = std::max(float(shown_[k] - fall * s), target);
        if (shown_[k] >= peaks_[k]) {
          peaks_[k] = shown_[k];
          holdLeft_[k] = holdFor;
        } else if (holdLeft_[k] > 0.f) {
          holdLeft_[k] = float(holdLeft_[k] - s);
        } else {
          peaks_[k] = std::max(float(peaks_[k] - peakFall * s), shown_[k]);
        }
      }
      const float segments = own(knobs + 2);
      glUniform1fv(p.uniformLocation("uLevels"), kBarsChannels, shown_.data());
      glUniform1fv(p.uniformLocation("uPeaks"), kBarsChannels, peaks_.data());
      p.set1i("uStyle", ownOption(knobs, 3));
      p.set1f("uGap", 0.9f * ownClamped(knobs + 1, 0.f, 1.f));
      p.set1f("uSegments", segments <= 0.001f ? 0.f : 2.f + 22.f * std::min(segments, 1.f));
      p.set1f("uPeakOn", ownClamped(knobs + 3, 0.f, 1.f) > 0.f ? 1.f : 0.f);
      p.set1f("uBackground", ownClamped(knobs + 5, 0.f, 1.f));
    });
  }

 private:
  std::array<float, kBarsChannels> shown_{};
  std::array<float, kBarsChannels> peaks_{};
  std::array<float, kBarsChannels> holdLeft_{};
};

PluginDescriptor gBarsDescriptor(createPluginInstance<OvrakBars>, "OV22", "Ovrak Bars", ovrak::ffgl::kTypeSource,
                                 "Eight-channel meter wall, bind anything to it — Ovrak native source",
                                 "Ships with Ovrak; not sold or distributed separately.");

}  // namespace
