#include "ovrak/hosts/FfglHost.h"

#include <GL/glew.h>

#include <chrono>
#include <cstdio>
#include <iostream>

#include "SourceTargets.h"
#include "ovrak/Keys.h"

namespace ovrak::hosts {
namespace {

using FfglClock = std::chrono::steady_clock;

double ffglMsSince(FfglClock::time_point start) {
  return std::chrono::duration<double, std::milli>(FfglClock::now() - start).count();
}

bool ffglIsTextKind(int type) { return type == ffgl::kParamText || type == ffgl::kParamFile; }

}  // namespace

FFGLHost::~FFGLHost() {
  release(true);
  plugin_.reset();
  params_.clear();
}

ffgl::Mixed FFGLHost::call(std::uint32_t code, ffgl::Mixed input) const {
  return plugin_->entry(code, input, instance_);
}

bool FFGLHost::setPlugin(std::shared_ptr<const PluginInfo> plugin) {
  if (!plugin || !plugin->loaded || !plugin->entry) {
    std::cerr << "Invalid or unloaded plugin" << std::endl;
    return false;
  }
  plugin_ = std::move(plugin);
  if (!queryPluginInfo()) {
    std::cerr << "Failed to query plugin info" << std::endl;
    plugin_.reset();
    return false;
  }
  hasPlugin_ = true;
  return true;
}

bool FFGLHost::queryPluginInfo() {
  if (!plugin_ || !plugin_->entry) {
    std::cerr << "queryPluginInfo: Invalid plugin info" << std::endl;
    return false;
  }
  const auto* info = static_cast<const ffgl::PluginInfoRecord*>(
      plugin_->entry(ffgl::kGetInfo, ffgl::fromUint(0), nullptr).pointerValue);
  if (!info) {
    std::cerr << "FF_GET_INFO returned null" << std::endl;
    return false;
  }
  std::size_t n = 0;
  while (n < sizeof(info->name) && info->name[n] != '\0') ++n;
  name_.assign(info->name, n);
  identifier_.assign(info->uniqueId, sizeof(info->uniqueId));
  type_ = int(info->type);
  minInputs_ = int(plugin_->entry(ffgl::kGetPluginCaps, ffgl::fromUint(ffgl::kCapMinInputs), nullptr).uintValue);
  maxInputs_ = int(plugin_->entry(ffgl::kGetPluginCaps, ffgl::fromUint(ffgl::kCapMaxInputs), nullptr).uintValue);
  return true;
}

bool FFGLHost::load(int width, int height) {
  if (!hasPlugin_) {
    std::cerr << "No plugin loaded" << std::endl;
    return false;
  }
  const FfglClock::time_point start = FfglClock::now();
  width_ = width;
  height_ = height;
  const ffgl::Viewport viewport{0, 0, std::uint32_t(width), std::uint32_t(height)};
  FfglClock::time_point t = FfglClock::now();
  void* made = plugin_->entry(ffgl::kInstantiateGL, ffgl::fromPointer(&viewport), nullptr).pointerValue;
  const double instantiateMs = ffglMsSince(t);
  // FF_FAIL answers as all ones in the low half; a real instance is a pointer.
  if (made == nullptr || reinterpret_cast<std::uintptr_t>(made) == ffgl::kFail) {
    std::cerr << "Failed to instantiate plugin" << std::endl;
    return false;
  }
  instance_ = made;
  t = FfglClock::now();
  const std::uint32_t init = call(ffgl::kInitialiseV2, ffgl::fromPointer(&viewport)).uintValue;
  const double initMs = ffglMsSince(t);
  if (init != ffgl::kSuccess) {
    std::cerr << "Failed to initialize plugin" << std::endl;
    call(ffgl::kDeinstantiateGL, ffgl::fromUint(0));
    instance_ = nullptr;
    return false;
  }
  t = FfglClock::now();
  if (!queryParameters()) std::cerr << "Failed to query parameters" << std::endl;
  const double paramsMs = ffglMsSince(t);
  t = FfglClock::now();
  if (!makeOutput()) {
    std::cerr << "Failed to create output texture" << std::endl;
    unload();
    return false;
  }
  const double outputMs = ffglMsSince(t);
  std::fprintf(stderr, "ovrak: ffgl load %s %dx%d: %.1f ms (%.1f, %.1f, %.1f, %.1f)\n", plugin_->fileName.c_str(),
               width, height, ffglMsSince(start), instantiateMs, initMs, paramsMs, outputMs);
  firstFrames_ = 0;
  return true;
}

std::shared_ptr<std::vector<std::string>> FFGLHost::readOptions(std::uint32_t index) const {
  auto names = std::make_shared<std::vector<std::string>>();
  const std::uint32_t count = callUint(ffgl::kGetNumElements, index).uintValue;
  if (count == ffgl::kFail) return names;
  for (std::uint32_t e = 0; e < count; ++e) {
    ffgl::ElementQuery q{index, e};
    const char* text = static_cast<const char*>(call(ffgl::kGetElementName, ffgl::fromPointer(&q)).pointerValue);
    names->push_back(text ? std::string(text) : "Option " + std::to_string(e));
  }
  return names;
}

void FFGLHost::readValue(ParameterInfo& p) const {
  const ffgl::Mixed v = callUint(ffgl::kGetParameter, std::uint32_t(p.index));
  if (ffglIsTextKind(p.type)) {
    if (const char* text = static_cast<const char*>(v.pointerValue)) p.text = text;
  } else {
    p.value = ffgl::toFloat(v);
  }
}

bool FFGLHost::queryParameters() {
  if (!plugin_ || !plugin_->entry || !instance_) {
    std::cerr << "queryParameters: Invalid state" << std::endl;
    return false;
  }
  params_.clear();
  const std::uint32_t count = call(ffgl::kGetNumParameters, ffgl::fromUint(0)).uintValue;
  if (count == ffgl::kFail || count < 1) return true;
  params_.reserve(count);
  for (std::uint32_t i = 0; i < count; ++i) {
    ParameterInfo p;
    p.index = std::int32_t(i);
    p.visible = true;
    if (const char* text = static_cast<const char*>(callUint(ffgl::kGetParameterName, i).pointerValue))
      p.name = text;
    p.key = keys::intern(p.name);
    p.label = p.name;
    char group[256] = {};
    ffgl::StringQuery gq{i, group, 255};
    if (call(ffgl::kGetParameterGroup, ffgl::fromPointer(&gq)).uintValue == ffgl::kSuccess) p.group = group;
    p.type = std::int32_t(callUint(ffgl::kGetParameterType, i).uintValue);
    p.defaultValue = ffgl::toFloat(callUint(ffgl::kGetParameterDefault, i));
    if (!ffglIsTextKind(p.type)) p.value = ffgl::toFloat(callUint(ffgl::kGetParameter, i));
    p.min = 0.f;
    p.max = 1.f;
    if (p.type == ffgl::kParamStandard || p.type == ffgl::kParamInteger) {
      ffgl::RangeQuery range{i, 0.f, 1.f};
      if (call(ffgl::kGetRange, ffgl::fromPointer(&range)).uintValue == ffgl::kSuccess) {
        p.min = range.min;
        p.max = range.max;
      }
    }
    if (p.type == ffgl::kParamOption) p.options = readOptions(i);
    if (p.type == ffgl::kParamFile) {
      const std::uint32_t n = callUint(ffgl::kGetNumFileExtensions, i).uintValue;
      for (std::uint32_t k = 0; n != ffgl::kFail && k < n; ++k) {
        ffgl::ElementQuery q{i, k};
        if (const char* ext = static_cast<const char*>(call(ffgl::kGetFileExtension, ffgl::fromPointer(&q)).pointerValue))
          p.extensions.emplace_back(ext);
      }
    }
    if (ffglIsTextKind(p.type)) readValue(p);
    p.visible = callUint(ffgl::kGetParameterVisibility, i).uintValue != 0;
    params_.push_back(std::move(p));
  }
  return true;
}

bool FFGLHost::makeOutput() {
  return makeOutputTarget(framebuffer_, texture_, width_, height_, "Output framebuffer is not complete!");
}

void FFGLHost::deleteOutput() { deleteOutputTarget(framebuffer_, texture_); }

void FFGLHost::release(bool log) {
  if (!instance_) {
    deleteOutput();
    return;
  }
  const FfglClock::time_point start = FfglClock::now();
  FfglClock::time_point t = start;
  call(ffgl::kDeinitialise, ffgl::fromUint(0));
  const double deinitMs = ffglMsSince(t);
  t = FfglClock::now();
  call(ffgl::kDeinstantiateGL, ffgl::fromUint(0));
  const double deinstMs = ffglMsSince(t);
  instance_ = nullptr;
  t = FfglClock::now();
  deleteOutput();
  const double outputMs = ffglMsSince(t);
  if (log)
    std::fprintf(stderr, "ovrak: ffgl unload %s: %.1f ms (deinitialise %.1f, deinstantiateGL %.1f, outputTex %.1f)\n",
                 plugin_ ? plugin_->fileName.c_str() : "?", ffglMsSince(start), deinitMs, deinstMs, outputMs);
  firstFrames_ = 3;
}

void FFGLHost::unload() { release(true); }

bool FFGLHost::render(std::span<const unsigned> inputs, unsigned& out) {
  if (!instance_) return false;
  inputTextures_.resize(inputs.size());
  inputPointers_.resize(inputs.size());
  for (std::size_t i = 0; i < inputs.size(); ++i) {
    const auto w = std::uint32_t(width_), h = std::uint32_t(height_);
    inputTextures_[i] = ffgl::Texture{w, h, w, h, inputs[i]};
    inputPointers_[i] = &inputTextures_[i];
  }
  glBindFramebuffer(GL_FRAMEBUFFER, framebuffer_);
  glViewport(0, 0, width_, height_);
  glDisable(GL_BLEND);
  glBlendFunc(GL_ONE, GL_ZERO);
  glDisable(GL_SCISSOR_TEST);
  glClearColor(0.f, 0.f, 0.f, 0.f);
  glClear(GL_COLOR_BUFFER_BIT);
  ffgl::ProcessRecord process{std::uint32_t(inputs.size()), inputs.empty() ? nullptr : inputPointers_.data(),
                              framebuffer_};
  const FfglClock::time_point start = FfglClock::now();
  const std::uint32_t result = call(ffgl::kProcessOpenGL, ffgl::fromPointer(&process)).uintValue;
  if (firstFrames_ < 3) {
    firstFrameMs_[std::size_t(firstFrames_)] = ffglMsSince(start);
    if (++firstFrames_ == 3)
      std::fprintf(stderr, "ovrak: ffgl first frames %s %dx%d: %.1f, %.1f, %.1f ms\n", plugin_->fileName.c_str(),
                   width_, height_, firstFrameMs_[0], firstFrameMs_[1], firstFrameMs_[2]);
  }
  glBindFramebuffer(GL_FRAMEBUFFER, 0);
  if (result != ffgl::kSuccess) {
    std::cerr << "Plugin processing failed" << std::endl;
    return false;
  }
  out = texture_;
  return true;
}

bool FFGLHost::setParameter(int index, float value) {
  if (!instance_ || index < 0 || index >= int(params_.size())) return false;
  ParameterInfo& p = params_[std::size_t(index)];
  if (ffglIsTextKind(p.type)) return false;
  ffgl::SetParameterRecord record{std::uint32_t(index), ffgl::fromFloat(value)};
  if (call(ffgl::kSetParameter, ffgl::fromPointer(&record)).uintValue != ffgl::kSuccess) return false;
  p.value = value;
  return true;
}

bool FFGLHost::setText(int index, const std::string& text) {
  if (!instance_ || index < 0 || index >= int(params_.size())) return false;
  ParameterInfo& p = params_[std::size_t(index)];
  if (!ffglIsTextKind(p.type)) return false;
  ffgl::SetParameterRecord record{std::uint32_t(index), ffgl::fromPointer(text.c_str())};
  if (call(ffgl::kSetParameter, ffgl::fromPointer(&record)).uintValue != ffgl::kSuccess) return false;
  p.text = text;
  return true;
}

void FFGLHost::setTime(double seconds) {
  if (!instance_) return;
  call(ffgl::kSetTime, ffgl::fromPointer(&seconds));
}

void FFGLHost::setBeatInfo(float bpm, float barPhase, double beats) {
  (void)beats;  // the standard carries tempo and bar phase only
  if (!instance_) return;
  ffgl::BeatRecord beat{bpm, barPhase};
  call(ffgl::kSetBeatInfo, ffgl::fromPointer(&beat));
}

void FFGLHost::pollParameterEvents() {
  if (!instance_) return;
  ffgl::ParameterEvents ask{0, nullptr};
  if (call(ffgl::kGetParameterEvents, ffgl::fromPointer(&ask)).uintValue != ffgl::kSuccess || ask.count == 0) return;
  const std::uint32_t allocated = ask.count;
  events_.assign(allocated, ffgl::ParameterEvent{0, 0});
  ffgl::ParameterEvents fill{allocated, events_.data()};
  if (call(ffgl::kGetParameterEvents, ffgl::fromPointer(&fill)).uintValue != ffgl::kSuccess) return;
  const std::uint32_t n = fill.count < allocated ? fill.count : allocated;
  for (std::uint32_t k = 0; k < n; ++k) {
    const ffgl::ParameterEvent e = events_[k];
    if (e.parameterNumber >= params_.size()) continue;
    ParameterInfo& p = params_[e.parameterNumber];
    if (e.flags & ffgl::kEventVisibility)
      p.visible = callUint(ffgl::kGetParameterVisibility, e.parameterNumber).uintValue != 0;
    if ((e.flags & ffgl::kEventElements) && p.type == ffgl::kParamOption) {
      p.options = readOptions(e.parameterNumber);
      p.value = ffgl::toFloat(callUint(ffgl::kGetParameter, e.parameterNumber));
    }
    if (e.flags & ffgl::kEventValue) readValue(p);
  }
}

bool FFGLHost::resize(int width, int height) {
  if (!instance_) return false;
  width_ = width;
  height_ = height;
  deleteOutput();
  if (!makeOutput()) return false;
  const ffgl::Viewport viewport{0, 0, std::uint32_t(width), std::uint32_t(height)};
  return call(ffgl::kResize, ffgl::fromPointer(&viewport)).uintValue == ffgl::kSuccess;
}

}  // namespace ovrak::hosts
