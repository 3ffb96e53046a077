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

}  // namespace ovrak::protocols
