#pragma once
// The descriptor of one generator parameter, as a generator host publishes it.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "ovrak/Keys.h"

// Plain record, copied into engine reports and events. A copy shares `options`.
struct ParameterInfo {
  std::int32_t index = 0;          // position in the host's list
  std::string name;                // stored values and bindings are keyed by it
  ovrak::KeyId key = 0;            // interned key of `name`
  std::string label;               // shown text; empty shows `name`
  std::int32_t type = 0;           // FFGL 2 parameter type code
  float value = 0.f;
  float defaultValue = 0.f;
  float min = 0.f;
  float max = 0.f;
  // Replaced whole when the generator announces new elements, never edited in
  // place, so copies held elsewhere stay valid.
  std::shared_ptr<std::vector<std::string>> options;
  std::string text;                     // value of a text or file parameter
  std::vector<std::string> extensions;  // what a file parameter accepts
  bool visible = true;
  std::string group;
  bool momentary = false;               // an event held while non-zero
  std::uint8_t routerRole = 0;          // ovrak::RouterParamRole, set by ovrak::classifyParams
};
