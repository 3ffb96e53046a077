#pragma once
// UTF-8 encoding of one code point, for readers that rebuild text.
#include <string>

namespace ovrak {

// Appends the standard UTF-8 form of `cp`, chosen by its value.
void appendUtf8(std::string& out, char32_t cp);

}  // namespace ovrak
