#pragma once
// Text conventions shared by the help readers: trim drops leading spaces and
// tabs and trailing spaces, tabs and CRs; indent counts a tab as four.
#include <string_view>

namespace ovrak::help {

std::string_view helpTrim(std::string_view s);
int helpIndent(std::string_view line);

}  // namespace ovrak::help
