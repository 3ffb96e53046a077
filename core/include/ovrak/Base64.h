#pragma once
// Standard Base64 (RFC 4648 alphabet, "=" padding, no line breaks). Any thread.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace ovrak {

// The encoded length of n bytes: four characters per started group of three.
inline std::uint64_t base64Length(std::size_t n) { return (static_cast<std::uint64_t>(n) + 2) / 3 * 4; }
std::string base64Encode(std::string_view bytes);

}  // namespace ovrak
