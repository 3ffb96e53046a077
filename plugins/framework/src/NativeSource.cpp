#include "ovrak/plugin/NativeSource.h"

#include <algorithm>
#include <cmath>

namespace zorp::nativehead {

namespace {
constexpr float kSourceFiniteLimit = 1e6f;

// Every source may read these; the ones a shader leaves unused cost nothing.
constexpr const char* kSourceHeadGlsl = R"glsl(
uniform vec3 uColorA;
uniform vec3 uColorB;
uniform float uAlphaA;
uniform float uAlphaB;
uniform float uMix;
uniform float uIntensity;
uniform float uBrightness;
uniform float uOpacity;
uniform float uFlash;
uniform float uAspect;
in vec2 uv;
out vec4 fragColor;
)glsl";
}  // namespace

std::string sourceFragmentText(const char* body, std::initializer_list<const char*> chunks) {
  std::string pasted;
  for (const char* chunk : chunks) {
    pasted += chunk ? chunk : "";
    pasted += '\n';
  }
  pasted += kSourceHeadGlsl;
  return injectChunk(body, pasted.c_str());
}

double SourceTime::fraction() const {
  const double s = sum();
  if (!std::isfinite(s)) return 0.0;
  return s - std::floor(s);
}

float NativeSource::usable(float x, float fallback) {
  if (std::isnan(x)) return fallback;
  return std::clamp(x, -kSourceFiniteLimit, kSourceFiniteLimit);
}

NativeSource::NativeSource(const SourceConfig& config) : config_(config) {
  SetMinimumInputs(0);
  SetMaximumInputs(0);
  speed = config.speed;
  colorA = config.colorA;
  colorB = config.colorB;
  alphaA = config.alphaA;
  alphaB = config.alphaB;
  colorMix = config.colorMix;
  intensity = config.intensity;
  decay = config.decay;

  std::uint32_t next = 0;
  auto add = [&](const char* name, std::uint32_t type, float value) {
    AddFloatParameter(next, name, type, value);
    noteDefault(next, value);
    return int(next++);
  };
  speedIndex = add("Speed", ovrak::ffgl::kParamStandard, config.speed);
  applyRange(std::uint32_t(speedIndex), -1.f, 1.f);
  if (config.hasPhase) phaseIndex = add("Phase", ovrak::ffgl::kParamStandard, 0.f);
  colorAIndex = add("Color A R", ovrak::ffgl::kParamRed, config.colorA[0]);
  add("Color A G", ovrak::ffgl::kParamGreen, config.colorA[1]);
  add("Color A B", ovrak::ffgl::kParamBlue, config.colorA[2]);
  alphaAIndex = add("Color A A", ovrak::ffgl::kParamAlpha, config.alphaA);
  colorBIndex = add("Color B R", ovrak::ffgl::kParamRed, config.colorB[0]);
  add("Color B G", ovrak::ffgl::kParamGreen, config.colorB[1]);
  add("Color B B", ovrak::ffgl::kParamBlue, config.colorB[2]);
  alphaBIndex = add("Color B A", ovrak::ffgl::kParamAlpha, config.alphaB);
  if (config.hasColorMix) mixIndex = add("Color Mix", ovrak::ffgl::kParamStandard, config.colorMix);
  intensityIndex = add("Intensity", ovrak::ffgl::kParamStandard, config.intensity);
  if (config.hasFlash) {
    flashIndex = add("Flash", ovrak::ffgl::kParamEvent, 0.f);
    decayIndex = add("Decay", ovrak::ffgl::kParamStandard, config.decay);
  }
  firstOwnIndex = next;
}

void NativeSource::declareOwn(const NativeParam* table, std::size_t rows) {
  ownCount_ = std::uint32_t(std::min<std::size_t>(rows, kMaxOwn));
  for (std::uint32_t k = 0; k < ownCount_; ++k) {
    const NativeParam& row = table[k];
    const std::uint32_t i = firstOwnIndex + k;
    ownValues_[k] = ownDefaults_[k] = row.defaultValue;
    if (row.type == ovrak::ffgl::kParamOption) {
      AddOptionParameter(i, row.name, std::uint32_t(row.optionCount), row.defaultValue);
      for (std::size_t j = 0; j < row.optionCount; ++j) SetOptionElement(i, std::uint32_t(j), row.options[j], float(j));
      continue;
    }
    AddFloatParameter(i, row.name, row.type, row.defaultValue);
    noteDefault(i, row.defaultValue);
    if (row.type == ovrak::ffgl::kParamStandard && !(row.minimum == 0.f && row.maximum == 1.f))
      applyRange(i, row.minimum, row.maximum);
  }
}

void NativeSource::declareTail() {
  brightnessIndex = int(ParameterCount());
  AddFloatParameter(std::uint32_t(brightnessIndex), "Brightness", ovrak::ffgl::kParamBrightness, 1.f);
  noteDefault(std::uint32_t(brightnessIndex), 1.f);
  opacityIndex = brightnessIndex + 1;
  AddFloatParameter(std::uint32_t(opacityIndex), "Opacity", ovrak::ffgl::kParamAlpha, 1.f);
  noteDefault(std::uint32_t(opacityIndex), 1.f);
}

FFResult NativeSource::setCommonFloatValue(std::uint32_t i, float x) {
  const int n = int(i);
  if (n < 0) return FF_FAIL;
  if (n == speedIndex) speed = x;
  else if (n == phaseIndex) phase = x;
  else if (colorAIndex >= 0 && n >= colorAIndex && n < colorAIndex + 3) colorA[std::size_t(n - colorAIndex)] = x;
  else if (colorBIndex >= 0 && n >= colorBIndex && n < colorBIndex + 3) colorB[std::size_t(n - colorBIndex)] = x;
  else if (n == alphaAIndex) alphaA = x;
  else if (n == alphaBIndex) alphaB = x;
  else if (n == mixIndex) colorMix = x;
  else if (n == intensityIndex) intensity = x;
  else if (n == flashIndex) {
    // Every set at or above one half is a press; the frame takes it once.
    if (x >= 0.5f) pressLatch_.exchange(1);
    held_ = x >= 0.5f;
  } else if (n == decayIndex) decay = x;
  else if (n == brightnessIndex) brightness = x;
  else if (n == opacityIndex) opacity = x;
  else return FF_FAIL;
  return FF_SUCCESS;
}

bool NativeSource::commonFloatValue(std::uint32_t i, float& out) const {
  const int n = int(i);
  if (n < 0) return false;
  if (n == speedIndex) out = speed;
  else if (n == phaseIndex) out = phase;
  else if (colorAIndex >= 0 && n >= colorAIndex && n < colorAIndex + 3) out = colorA[std::size_t(n - colorAIndex)];
  else if (colorBIndex >= 0 && n >= colorBIndex && n < colorBIndex + 3) out = colorB[std::size_t(n - colorBIndex)];
  else if (n == alphaAIndex) out = alphaA;
  else if (n == alphaBIndex) out = alphaB;
  else if (n == mixIndex) out = colorMix;
  else if (n == intensityIndex) out = intensity;
  else if (n == flashIndex) out = held_ ? 1.f : 0.f;
  else if (n == decayIndex) out = decay;
  else if (n == brightnessIndex) out = brightness;
  else if (n == opacityIndex) out = opacity;
  else return false;
  return true;
}

FFResult NativeSource::SetFloatValue(std::uint32_t i, float x) {
  if (setCommonFloatValue(i, x) == FF_SUCCESS) return FF_SUCCESS;
  if (i >= firstOwnIndex && i - firstOwnIndex < ownCount_) {
    ownValues_[i - firstOwnIndex] = x;
    return FF_SUCCESS;
  }
  return FF_FAIL;
}

float NativeSource::FloatValue(std::uint32_t i) {
  float v = 0.f;
  if (commonFloatValue(i, v)) return v;
  if (i >= firstOwnIndex && i - firstOwnIndex < ownCount_) return ownValues_[i - firstOwnIndex];
  return 0.f;
}

float NativeSource::own(std::uint32_t i) const {
  if (i < firstOwnIndex || i - firstOwnIndex >= ownCount_) return 0.f;
  const std::uint32_t k = i - firstOwnIndex;
  return usable(ownValues_[k], ownDefaults_[k]);
}

float NativeSource::ownClamped(std::uint32_t i, float lo, float hi) const { return std::clamp(own(i), lo, hi); }

int NativeSource::ownOption(std::uint32_t i, int hi) const {
  const float v = std::round(own(i));
  return int(std::clamp(v, 0.f, float(hi)));
}

float NativeSource::speedRate() const {
  const float a = std::min(std::fabs(usable(speed, config_.speed)), 1.f);
  if (a == 0.f) return 0.f;
  const float rate = std::exp2(8.f * a - 3.f);
  return speed < 0.f ? -rate : rate;
}

void NativeSource::advance(SourceTime& time, double unitsPerSecond) const {
  time.accumulated += double(speedRate()) * unitsPerSecond * clock.dt;
  time.phase = double(phaseValue());
}

void NativeSource::updateFlash() {
  if (envelope_ > 0.f) {
    const double k = std::clamp(double(usable(decay, config_.decay)), 0.0, 1.0);
    const double tau = 0.05 * std::exp2(5.3 * k);
    envelope_ = float(double(envelope_) * std::exp(-4.6 * clock.dt / tau));
    if (envelope_ < 0.01f) envelope_ = 0.f;
  }
  flashFired = pressLatch_.exchange(0) != 0;
  if (flashFired) envelope_ = 1.f;
  flashValue = envelope_;
}

float NativeSource::phaseValue() const { return usable(phase, 0.f); }

std::array<float, 3> NativeSource::colorAValue() const {
  return {usable(colorA[0], config_.colorA[0]), usable(colorA[1], config_.colorA[1]),
          usable(colorA[2], config_.colorA[2])};
}

std::array<float, 3> NativeSource::colorBValue() const {
  return {usable(colorB[0], config_.colorB[0]), usable(colorB[1], config_.colorB[1]),
          usable(colorB[2], config_.colorB[2])};
}

void NativeSource::setHeadUniforms(Pass& pass) const {
  const std::array<float, 3> a = colorAValue(), b = colorBValue();
  pass.set3f("uColorA", a[0], a[1], a[2]);
  pass.set3f("uColorB", b[0], b[1], b[2]);
  pass.set1f("uAlphaA", alphaAValue());
  pass.set1f("uAlphaB", alphaBValue());
  pass.set1f("uMix", mixValue());
  pass.set1f("uIntensity", intensityValue());
  pass.set1f("uBrightness", brightnessValue());
  pass.set1f("uOpacity", opacityValue());
  pass.set1f("uFlash", flashValue);
  pass.set1f("uAspect", AspectRatio());
}

SinglePassSource::SinglePassSource(const SourceConfig& config, const NativeParam* table, std::size_t rows,
                                   const std::string& fragment, const char* created)
    : NativeSource(config), fragment_(fragment) {
  if (table && rows) declareOwn(table, rows);
  declareTail();
  logLine(created);
}

FFResult SinglePassSource::StartGL(const ovrak::ffgl::Viewport* viewport) {
  if (!pass_.build(fragment_.c_str())) {
    StopGL();
    return FF_FAIL;
  }
  return NativeSource::StartGL(viewport);
}

FFResult SinglePassSource::StopGL() {
  pass_.release();
  return FF_SUCCESS;
}

}  // namespace zorp::nativehead
