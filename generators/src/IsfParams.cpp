#include "ovrak/isf/Params.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <ctime>
#include <memory>

#include "ovrak/isf/Sizes.h"

namespace ovrak::isf {
namespace {

float clampLane(float v, float lo, float hi) { return std::min(std::max(v, lo), hi); }

std::string inputLabel(const Input& in) { return in.label.empty() ? in.name : in.label; }

}  // namespace

std::vector<ParamSlot> parameterSlots(const Document& document) {
  std::vector<ParamSlot> slots;
  for (std::size_t i = 0; i < document.inputs.size(); ++i) {
    const Input& in = document.inputs[i];
    const auto idx = std::int32_t(i);
    switch (in.kind) {
      case Float:
      case Bool:
      case Event:
      case Long:
        slots.push_back({idx, 0, 0});
        break;
      case Point2D:
        for (int c = 0; c < 2; ++c) slots.push_back({idx, c, 0});
        break;
      case Color:
        for (int c = 0; c < 4; ++c) slots.push_back({idx, c, 0});
        break;
      case Image:
        if (in.name != "inputImage") slots.push_back({idx, 0, 0});
        break;
      default:
        break;
    }
  }
  slots.push_back({-1, 0, 1});
  if (std::any_of(document.buffers.begin(), document.buffers.end(), [](const Pass& b) { return b.persistent; }))
    slots.push_back({-1, 0, 2});
  return slots;
}

ParameterInfo makeParameter(const std::string& name, const std::string& label, std::int32_t type) {
  ParameterInfo p;
  p.name = name;
  p.key = ovrak::keys::intern(name);
  p.label = label;
  p.type = type;
  p.min = 0.f;
  p.max = 1.f;
  p.visible = true;
  return p;
}

int valueIndex(const Input& input) {
  const auto target = std::int32_t(std::round(input.defaultValue[0]));
  for (std::size_t i = 0; i < input.values.size(); ++i)
    if (input.values[i] == target) return int(i);
  return 0;
}

std::vector<ParameterInfo> buildParameters(const Document& document) {
  std::vector<ParameterInfo> out;
  for (const ParamSlot& slot : parameterSlots(document)) {
    ParameterInfo p;
    if (slot.special == 1) {
      p = makeParameter("ovrak.renderScale", "Render Scale", 11);
      p.max = 3.f;
      p.options = std::make_shared<std::vector<std::string>>(std::vector<std::string>{"1/1", "1/2", "1/4", "1/8"});
      p.group = "Ovrak";
    } else if (slot.special == 2) {
      p = makeParameter("ovrak.resetBuffers", "Reset Buffers", 1);
      p.group = "Ovrak";
    } else {
      const Input& in = document.inputs[std::size_t(slot.inputIndex)];
      const auto c = std::size_t(slot.component);
      const std::string label = inputLabel(in);
      switch (in.kind) {
        case Float:
          p = makeParameter(in.name, label, 10);
          p.value = in.defaultValue[0];
          p.min = in.minValue[0];
          p.max = in.maxValue[0];
          break;
        case Bool:
          p = makeParameter(in.name, label, 0);
          p.value = in.defaultValue[0] >= 0.5f ? 1.f : 0.f;
          break;
        case Event:
          p = makeParameter(in.name, label, 1);
          break;
        case Long:
          if (in.values.empty()) {
            p = makeParameter(in.name, label, 13);
            p.min = in.hasRange ? in.minValue[0] : std::min(in.defaultValue[0], 0.f);
            p.max = in.hasRange ? in.maxValue[0] : std::max(in.defaultValue[0], 100.f);
            p.value = clampLane(in.defaultValue[0], p.min, p.max);
          } else {
            p = makeParameter(in.name, label, 11);
            p.value = float(valueIndex(in));
            p.max = float(in.values.size() - 1);
            p.options = std::make_shared<std::vector<std::string>>(in.labels);
          }
          break;
        case Point2D:
          p = makeParameter(in.name + "." + std::to_string(c + 1), label + (c == 0 ? " X" : " Y"), 10);
          p.min = in.hasRange ? in.minValue[c] : 0.f;
          p.max = in.hasRange ? in.maxValue[c] : 1.f;
          p.value = clampLane(in.defaultValue[c], p.min, p.max);
          break;
        case Color: {
          static constexpr const char* kSuffix[4] = {" R", " G", " B", " A"};
          static constexpr std::int32_t kType[4] = {2, 3, 4, 10};
          p = makeParameter(in.name + "." + std::to_string(c + 1), label + kSuffix[c], kType[c]);
          p.value = clampLane(in.defaultValue[c], 0.f, 1.f);
          break;
        }
        case Image:
          p = makeParameter(in.name, label, 14);
          p.extensions = {"png", "jpg", "jpeg"};
          break;
        default:
          break;
      }
    }
    p.defaultValue = p.value;
    p.index = std::int32_t(out.size());
    out.push_back(std::move(p));
  }
  return out;
}

ParamState::ParamState(const Document& document) : slots(parameterSlots(document)) {
  for (const Input& in : document.inputs) {
    InputState s;
    s.kind = in.kind;
    s.name = in.name;
    int uniformType = -1;
    switch (in.kind) {
      case Float:
        s.clampToRange = true;
        s.low = in.minValue;
        s.high = in.maxValue;
        s.current[0] = in.defaultValue[0];
        uniformType = 0;
        break;
      case Bool:
        s.current[0] = in.defaultValue[0];
        uniformType = 1;
        break;
      case Event:
        uniformType = 1;
        break;
      case Long:
        s.clampToRange = true;
        if (!in.values.empty()) {
          s.values = in.values;
          s.high[0] = float(in.values.size() - 1);
          s.current[0] = float(valueIndex(in));
        } else {
          s.low[0] = in.hasRange ? in.minValue[0] : -2147483520.f;
          s.high[0] = in.hasRange ? in.maxValue[0] : 2147483520.f;
          s.current[0] = clampLane(in.defaultValue[0], s.low[0], s.high[0]);
        }
        uniformType = 2;
        break;
      case Point2D:
        if (in.hasRange) {
          s.clampToRange = true;
          s.low = in.minValue;
          s.high = in.maxValue;
          for (std::size_t c = 0; c < 2; ++c) s.current[c] = clampLane(in.defaultValue[c], s.low[c], s.high[c]);
        } else {
          s.scaleToRender = true;
          for (std::size_t c = 0; c < 2; ++c) s.current[c] = clampLane(in.defaultValue[c], 0.f, 1.f);
        }
        uniformType = 3;
        break;
      case Color:
        s.clampToRange = true;
        s.low = in.minValue;
        s.high = in.maxValue;
        for (std::size_t c = 0; c < 4; ++c) s.current[c] = clampLane(in.defaultValue[c], 0.f, 1.f);
        uniformType = 4;
        break;
      default:
        break;
    }
    if (uniformType >= 0) {
      s.uniformIndex = std::int32_t(uniforms.size());
      uniforms.push_back(UniformValue{in.name, uniformType, {}, 0});
    }
    inputStates.push_back(std::move(s));
  }
  for (const std::string& name : sizeVariableNames(document))
    for (std::size_t i = 0; i < inputStates.size(); ++i)
      if (inputStates[i].name == name) {
        sizeInputs.push_back(std::int32_t(i));
        break;
      }
  writeUniforms(1.f, 1.f, false);
}

void ParamState::setValue(int index, float x) {
  if (index < 0 || std::size_t(index) >= slots.size()) return;
  const ParamSlot& slot = slots[std::size_t(index)];
  if (slot.special == 1) {
    renderScale = std::clamp(int(std::isfinite(x) ? std::clamp(std::round(x), -8.f, 8.f) : 0.f), 0, 3);
    return;
  }
  if (slot.special == 2) {
    if (x >= 0.5f && resetPrevious < 0.5f) resetRequested = true;
    resetPrevious = x;
    return;
  }
  InputState& s = inputStates[std::size_t(slot.inputIndex)];
  if (s.kind == Event) {
    if (x >= 0.5f && s.previous < 0.5f) s.pending = true;
    s.previous = x;
    return;
  }
  if (!std::isfinite(x)) return;
  const auto c = std::size_t(slot.component);
  if (s.clampToRange) x = clampLane(x, s.low[c], s.high[c]);
  s.current[c] = x;
}

void ParamState::setText(int index, const std::string& text) {
  if (index < 0 || std::size_t(index) >= slots.size()) return;
  const ParamSlot& slot = slots[std::size_t(index)];
  if (slot.special != 0) return;
  InputState& s = inputStates[std::size_t(slot.inputIndex)];
  if (s.kind == Image) s.imagePath = text;
}

void ParamState::writeUniforms(float w, float h, bool scalePoints) {
  for (InputState& s : inputStates) {
    if (s.uniformIndex < 0) continue;
    UniformValue& u = uniforms[std::size_t(s.uniformIndex)];
    switch (s.kind) {
      case Float: u.floats[0] = s.current[0]; break;
      case Bool: u.integer = s.current[0] >= 0.5f ? 1 : 0; break;
      case Event:
        u.integer = s.pending ? 1 : 0;
        if (scalePoints) s.pending = false;
        break;
      case Long:
        if (!s.values.empty()) {
          const long k = std::clamp<long>(std::lround(s.current[0]), 0, long(s.values.size()) - 1);
          u.integer = s.values[std::size_t(k)];
        } else {
          u.integer = std::int32_t(std::lround(s.current[0]));
        }
        break;
      case Point2D:
        u.floats[0] = s.scaleToRender && scalePoints ? s.current[0] * w : s.current[0];
        u.floats[1] = s.scaleToRender && scalePoints ? s.current[1] * h : s.current[1];
        break;
      case Color: u.floats = s.current; break;
      default: break;
    }
  }
}

bool ParamState::updateUniforms(float w, float h) {
  const bool reset = resetRequested;
  resetRequested = false;
  writeUniforms(w, h, true);
  return reset;
}

void ParamState::sizeVariables(double w, double h, std::vector<double>& out) const {
  out.clear();
  out.push_back(w);
  out.push_back(h);
  for (std::int32_t i : sizeInputs) {
    const InputState& s = inputStates[std::size_t(i)];
    const UniformValue& u = uniforms[std::size_t(s.uniformIndex)];
    out.push_back(u.valueType == 0 ? double(u.floats[0]) : double(u.integer));
  }
}

std::string ParamState::imagePath(std::string_view name) const {
  for (const InputState& s : inputStates)
    if (s.kind == Image && s.name == name) return s.imagePath;
  return {};
}

std::array<float, 4> dateValue() {
  const auto now = std::chrono::system_clock::now();
  const auto ticks = std::chrono::duration_cast<std::chrono::duration<std::int64_t, std::ratio<1, 10000000>>>(
                         now.time_since_epoch())
                         .count();
  const std::time_t seconds = std::time_t(ticks / 10000000);
  const double fraction = double(ticks % 10000000) / 1e7;
  std::tm local{};
  localtime_r(&seconds, &local);
  return {float(local.tm_year + 1900), float(local.tm_mon + 1), float(local.tm_mday),
          float(local.tm_hour * 3600 + local.tm_min * 60 + local.tm_sec + fraction)};
}

int renderScaleDivisor(int step) { return 1 << std::clamp(step, 0, 3); }

}  // namespace ovrak::isf
