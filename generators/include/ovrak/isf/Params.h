#pragma once
// An ISF shader's inputs as host parameters, and their live values while it
// plays: clamped values, uniform records, size-expression variables, render
// scale and buffer reset. Engine thread; nothing locked.
#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "ovrak/ParameterInfo.h"
#include "ovrak/isf/Document.h"

namespace ovrak::isf {

struct ParamSlot {
  std::int32_t inputIndex = -1;  // -1 for a special parameter
  std::int32_t component = 0;
  std::int32_t special = 0;  // 0 an input, 1 the render scale, 2 the buffer reset
};

std::vector<ParamSlot> parameterSlots(const Document& document);
std::vector<ParameterInfo> buildParameters(const Document& document);
ParameterInfo makeParameter(const std::string& name, const std::string& label, std::int32_t type);
// Index of the first value equal to the rounded default; 0 when none.
int valueIndex(const Input& input);

struct InputState {
  std::int32_t kind = Float;
  std::string name;
  bool scaleToRender = false;
  bool clampToRange = false;
  std::array<float, 4> low{};
  std::array<float, 4> high{};
  std::vector<std::int32_t> values;
  std::array<float, 4> current{};
  bool pending = false;
  float previous = 0.f;
  std::string imagePath;
  std::int32_t uniformIndex = -1;
};

struct UniformValue {
  std::string name;
  std::int32_t valueType = 0;  // 0 float, 1 bool/event, 2 long, 3 vec2, 4 vec4
  std::array<float, 4> floats{};
  std::int32_t integer = 0;
};

class ParamState {
 public:
  explicit ParamState(const Document& document);

  void setValue(int index, float value);
  void setText(int index, const std::string& text);
  // Returns (and clears) whether a buffer reset was asked for.
  bool updateUniforms(float renderWidth, float renderHeight);
  void sizeVariables(double renderWidth, double renderHeight, std::vector<double>& out) const;
  std::string imagePath(std::string_view name) const;

  std::vector<ParamSlot> slots;
  std::vector<InputState> inputStates;
  std::vector<UniformValue> uniforms;
  std::vector<std::int32_t> sizeInputs;
  std::int32_t renderScale = 0;
  bool resetRequested = false;
  float resetPrevious = 0.f;

 private:
  void writeUniforms(float w, float h, bool scalePoints);
};

// (year, month 1..12, day, seconds since local midnight).
std::array<float, 4> dateValue();
int renderScaleDivisor(int step);

}  // namespace ovrak::isf
