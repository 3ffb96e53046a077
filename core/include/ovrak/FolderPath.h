#pragma once
// Text helpers shared by the folder code: settings lines, path pieces and the
// canonical form used to compare two folder texts. Stateless.
#include <string>
#include <string_view>
#include <vector>

namespace ovrak::dirs {

// Appends `line` trimmed of isspace characters to `lines` when anything is
// left, then empties `line`.
void flushLine(std::string& line, std::vector<std::string>& lines);
// The non-empty pieces between "/" separators, as views into `text`.
std::vector<std::string_view> splitSlash(std::string_view text);
// Every backslash turned into "/".
std::string forwardSlashes(std::string text);
// Equal lengths and equal characters after tolower.
bool equalsNoCase(std::string_view a, std::string_view b);
// The canonical absolute form of an existing path (UTF-8), or "" on any failure.
std::string canonicalText(const std::string& path);

}  // namespace ovrak::dirs
