#include "ovrak/plugin/NativeHead.h"

#include <algorithm>
#include <cmath>
#include <ctime>
#include <limits>

namespace zorp::nativehead {

void logLine(const char* text) {
  if (FFGLLogCallback sink = currentLogCallback(); sink && text) sink(text);
}

void FrameClock::update(double hostTime, float bpmNow, float barPhase) {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  updateAt(hostTime, bpmNow, barPhase, std::int64_t(ts.tv_sec) * 1000000000 + ts.tv_nsec);
}

void FrameClock::updateAt(double hostTime, float bpmNow, float barPhase, std::int64_t wallNs) {
  bpm = bpmNow;
  if (!started) {
    lastHostTime = hostTime;
    lastWallNs = wallNs;
    started = true;
    dt = 0.0;
    lastBarPhase = barPhase;
    bars = barPhase;
    return;
  }
  const double hostStep = hostTime - lastHostTime;
  const double wallStep = double(wallNs - lastWallNs) / 1e9;
  lastHostTime = hostTime;
  lastWallNs = wallNs;
  if (hostStep > 0) hostTimeAdvances = true;
  double raw = hostTimeAdvances ? std::max(hostStep, 0.0) : wallStep;
  if (!(raw >= 0)) raw = 0;  // NaN host time counts as no step
  dt = std::min(raw, 0.25);
  if (barPhase < lastBarPhase - 0.5f) ++barCount;
  lastBarPhase = barPhase;
  bars = double(barCount) + double(barPhase);
}

void NativePlugin::noteDefault(std::uint32_t index, float value) {
  if (rawDefaults.size() < std::size_t(index) + 1)
    rawDefaults.resize(std::size_t(index) + 1, std::numeric_limits<float>::quiet_NaN());
  rawDefaults[index] = value;
}

void NativePlugin::applyRange(std::uint32_t index, float min, float max) {
  SetParameterRange(index, min, max);
  ParameterRecord* p = FindParameter(index);
  if (!p || p->type != ovrak::ffgl::kParamStandard || index >= rawDefaults.size() || std::isnan(rawDefaults[index]))
    return;
  p->defaultValue = std::clamp(rawDefaults[index], std::min(min, max), std::max(min, max));
}

zorp::HostTarget NativePlugin::hostTarget(const ovrak::ffgl::ProcessRecord* pGL) const {
  zorp::HostTarget h;
  h.framebuffer = pGL ? pGL->hostFramebuffer : 0;
  h.x = GLint(Viewport().x);
  h.y = GLint(Viewport().y);
  h.width = GLint(Viewport().width);
  h.height = GLint(Viewport().height);
  h.known = pGL != nullptr;
  return h;
}

void NativePlugin::restoreHostTarget(const zorp::HostTarget& host) const {
  glBindFramebuffer(GL_FRAMEBUFFER, host.framebuffer);
  glViewport(host.x, host.y, host.width, host.height);
  glDisable(GL_BLEND);
  glBlendFunc(GL_ONE, GL_ZERO);
}

}  // namespace zorp::nativehead
