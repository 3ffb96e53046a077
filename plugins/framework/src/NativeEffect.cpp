#include "ovrak/plugin/NativeEffect.h"

#include <algorithm>
#include <cmath>

namespace zorp::nativeeffect {

InputBinding::InputBinding(const NativeEffect& effect, const ovrak::ffgl::ProcessRecord* pGL, GLuint unitIn,
                           int edgeRule, int filter)
    : unit(unitIn) {
  if (!pGL || pGL->numInputTextures < 1 || !pGL->inputTextures || !pGL->inputTextures[0]) return;
  const ovrak::ffgl::Texture& t = *pGL->inputTextures[0];
  maxU = t.hardwareWidth ? float(t.width) / float(t.hardwareWidth) : 1.f;
  maxV = t.hardwareHeight ? float(t.height) / float(t.hardwareHeight) : 1.f;
  hwWrap = maxU >= 0.999f && maxV >= 0.999f;
  glActiveTexture(GL_TEXTURE0 + unit);
  glBindTexture(GL_TEXTURE_2D, t.handle);
  glBindSampler(unit, effect.sampler(edgeRule, filter));
  samplerSet_ = true;
  bound = true;
}

InputBinding::~InputBinding() {
  if (!bound) return;
  if (samplerSet_) glBindSampler(unit, 0);
  glBindTexture(GL_TEXTURE_2D, 0);
  glActiveTexture(GL_TEXTURE0);
}

NativeEffect::NativeEffect() {
  SetMinimumInputs(1);
  SetMaximumInputs(1);
}

void NativeEffect::declareParameters(const nativehead::NativeParam* table, std::size_t rows) {
  count_ = std::uint32_t(std::min<std::size_t>(rows, kMaxParameters));
  for (std::uint32_t i = 0; i < count_; ++i) {
    const nativehead::NativeParam& row = table[i];
    const std::string name = std::string(row.name ? row.name : "") + (row.nameSuffix ? row.nameSuffix : "");
    values_[i] = row.defaultValue;
    types_[i] = row.type;
    switch (row.type) {
      case ovrak::ffgl::kParamBoolean:
        AddSwitchParameter(i, name.c_str(), ovrak::ffgl::kParamBoolean, row.defaultValue > 0.5f);
        break;
      case ovrak::ffgl::kParamOption:
        AddOptionParameter(i, name.c_str(), std::uint32_t(row.optionCount), row.defaultValue);
        for (std::size_t j = 0; j < row.optionCount; ++j)
          SetOptionElement(i, std::uint32_t(j), row.options[j], float(j));
        break;
      case ovrak::ffgl::kParamText:
        AddTextParameter(i, name.c_str(), ovrak::ffgl::kParamText, row.defaultText ? row.defaultText : "");
        values_[i] = 0.f;
        texts_[i] = row.defaultText ? row.defaultText : "";
        textChanged_[i].store(1);
        break;
      default:
        AddFloatParameter(i, name.c_str(), row.type, row.defaultValue);
        noteDefault(i, row.defaultValue);
        if (row.type == ovrak::ffgl::kParamStandard && !(row.minimum == 0.f && row.maximum == 1.f))
          applyRange(i, row.minimum, row.maximum);
        break;
    }
    if (row.group) SetParameterGroup(i, row.group);
  }
}

float NativeEffect::number(std::uint32_t i) const {
  const float v = value(i);
  if (!std::isnan(v)) return v;
  const ParameterRecord* p = FindParameter(i);
  return p && !std::isnan(p->defaultValue) ? p->defaultValue : 0.f;
}

float NativeEffect::clamped(std::uint32_t i, float lo, float hi) const { return std::clamp(number(i), lo, hi); }

bool NativeEffect::consumeTrigger(std::uint32_t i) { return i < count_ && latches_[i].exchange(0) != 0; }

bool NativeEffect::takeTextChange(std::uint32_t i) { return i < count_ && textChanged_[i].exchange(0) != 0; }

std::string NativeEffect::copyText(std::uint32_t i) {
  if (i >= count_) return {};
  std::lock_guard lock(textMutex_);
  return texts_[i];
}

FFResult NativeEffect::SetFloatValue(std::uint32_t i, float x) {
  if (i >= count_ || types_[i] == ovrak::ffgl::kParamText) return FF_FAIL;
  values_[i] = x;
  if (types_[i] == ovrak::ffgl::kParamEvent && x >= 0.5f) latches_[i].store(1);
  return FF_SUCCESS;
}

FFResult NativeEffect::SetTextValue(std::uint32_t i, const char* text) {
  if (i >= count_ || types_[i] != ovrak::ffgl::kParamText) return FF_FAIL;
  {
    std::lock_guard lock(textMutex_);
    texts_[i] = text ? text : "";
  }
  textChanged_[i].store(1);
  return FF_SUCCESS;
}

const char* NativeEffect::TextValue(std::uint32_t i) {
  if (i >= count_ || types_[i] != ovrak::ffgl::kParamText) return nullptr;
  std::lock_guard lock(textMutex_);
  return texts_[i].c_str();
}

FFResult NativeEffect::StartGL(const ovrak::ffgl::Viewport* viewport) {
  static constexpr GLenum kWraps[3] = {GL_CLAMP_TO_EDGE, GL_MIRRORED_REPEAT, GL_REPEAT};
  for (int pair = 0; pair < 3; ++pair) {
    for (int nearest = 0; nearest < 2; ++nearest) {
      GLuint& s = samplers_[std::size_t(pair * 2 + nearest)];
      if (s == 0) glGenSamplers(1, &s);
      const GLint filter = nearest ? GL_NEAREST : GL_LINEAR;
      glSamplerParameteri(s, GL_TEXTURE_WRAP_S, GLint(kWraps[pair]));
      glSamplerParameteri(s, GL_TEXTURE_WRAP_T, GLint(kWraps[pair]));
      glSamplerParameteri(s, GL_TEXTURE_MIN_FILTER, filter);
      glSamplerParameteri(s, GL_TEXTURE_MAG_FILTER, filter);
    }
  }
  return CFFGLPlugin::StartGL(viewport);
}

FFResult NativeEffect::StopGL() {
  for (GLuint& s : samplers_) {
    if (s) glDeleteSamplers(1, &s);
    s = 0;
  }
  return FF_SUCCESS;
}

GLuint NativeEffect::sampler(int edgeRule, int filter) const {
  const int pair = edgeRule == kEdgeMirror ? 1 : edgeRule >= kEdgeRepeat ? 2 : 0;
  return samplers_[std::size_t(pair * 2 + (filter == 1 ? 1 : 0))];
}

void NativeEffect::bindTwo(GLuint input, GLuint second) const {
  glActiveTexture(GL_TEXTURE0);
  glBindTexture(GL_TEXTURE_2D, input);
  glBindSampler(0, sampler(kEdgeClamp, 0));
  glActiveTexture(GL_TEXTURE1);
  glBindTexture(GL_TEXTURE_2D, second);
}

void NativeEffect::unbindTwo() const {
  glBindTexture(GL_TEXTURE_2D, 0);
  glActiveTexture(GL_TEXTURE0);
  glBindSampler(0, 0);
  glBindTexture(GL_TEXTURE_2D, 0);
}

SinglePassEffect::SinglePassEffect(const nativehead::NativeParam* table, std::size_t rows,
                                   const std::string& fragment, const char* created)
    : fragment_(fragment) {
  declareParameters(table, rows);
  nativehead::logLine(created);
}

FFResult SinglePassEffect::StartGL(const ovrak::ffgl::Viewport* viewport) {
  if (!pass_.build(fragment_.c_str())) {
    StopGL();
    return FF_FAIL;
  }
  return NativeEffect::StartGL(viewport);
}

FFResult SinglePassEffect::StopGL() {
  pass_.release();
  return NativeEffect::StopGL();
}

void NativeEffect::setLayerUniforms(Pass& pass, const InputBinding& input) const {
  pass.set1i("InputTexture", GLint(input.unit));
  pass.set2f("MaxUV", input.maxU, input.maxV);
  pass.set1i("uHwWrap", input.hwWrap ? 1 : 0);
  pass.set1f("uAspect", AspectRatio());
}

}  // namespace zorp::nativeeffect
