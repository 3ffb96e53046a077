#pragma once
// Small helpers for the protocols' tree records. Application thread only.
#include <string_view>

#include "ovrak/StateTree.h"

namespace ovrak::protocols {

// The field on the node, created with `type` when missing; never bindable.
inline Property& field(StateNode& node, std::string_view key, PropType type) {
  Property& p = node.ensureProp(keys::intern(key), type);
  p.bindable = false;
  return p;
}

inline Property& ranged(StateNode& node, std::string_view key, PropType type, float minimum, float maximum) {
  Property& p = field(node, key, type);
  p.minValue = minimum;
  p.maxValue = maximum;
  return p;
}

inline Path under(const Path& base, std::string_view key) {
  Path p = base;
  p.push_back(Seg(keys::intern(key)));
  return p;
}

inline int rounded(float v) { return static_cast<int>(v < 0.f ? v - 0.5f : v + 0.5f); }

// A field read without interning: the number to the nearest integer, or the
// text; 0 or empty when missing.
inline int intField(const StateNode& node, std::string_view key) {
  const auto k = keys::find(key);
  const Property* p = k ? node.prop(*k) : nullptr;
  return p ? rounded(p->fval) : 0;
}

inline const Property* findField(const StateNode& node, std::string_view key) {
  const auto k = keys::find(key);
  return k ? node.prop(*k) : nullptr;
}

inline std::string_view textField(const StateNode& node, std::string_view key) {
  const Property* p = findField(node, key);
  return p ? std::string_view(p->sval) : std::string_view();
}

}  // namespace ovrak::protocols
