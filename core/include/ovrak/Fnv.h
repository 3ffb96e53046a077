#pragma once
// FNV-1a, 64 bits: a cheap stable hash of bytes for change checks and cache
// keys (not for anything an attacker picks collisions against).
#include <cstdint>
#include <string_view>

namespace ovrak {

inline std::uint64_t fnv1a64(std::string_view bytes) {
  std::uint64_t h = 14695981039346656037ull;
  for (const char c : bytes) {
    h ^= static_cast<unsigned char>(c);
    h *= 1099511628211ull;
  }
  return h;
}

}  // namespace ovrak
