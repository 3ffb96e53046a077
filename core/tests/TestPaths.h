#pragma once
// The short spellings tests write paths and keys with; one home, so test files batch together.
#include <string>
#include <string_view>

#include "ovrak/Keys.h"

namespace ovrak::testing {

inline Path P(std::string_view text) { return paths::parse(text); }
inline PathId Id(std::string_view text) { return PathId::fromText(text); }
inline KeyId K(std::string_view text) { return keys::intern(text); }
inline Seg KeySeg(std::string_view text) { return Seg(keys::intern(text)); }
inline std::string T(PathView path) { return paths::toText(path); }

}  // namespace ovrak::testing
