#pragma once
// UTF-8 encoding of one code point, for readers that rebuild text.
#include <cstddef>
#include <string>
#include <string_view>

namespace ovrak {

// Appends the standard UTF-8 form of `cp`, chosen by its value.
void appendUtf8(std::string& out, char32_t cp);

// The length of `text` cut to at most `limit` bytes, never inside a sequence.
std::size_t utf8CutLength(std::string_view text, std::size_t limit);
// Copies `text` into a fixed field of `size` bytes (size >= 1), cut as above
// to size - 1 bytes and NUL-terminated.
void copyUtf8Cut(char* dst, std::size_t size, std::string_view text);

}  // namespace ovrak
