#include "ovrak/FolderPath.h"

#include <algorithm>
#include <cctype>
#include <exception>
#include <filesystem>
#include <system_error>
#include <utility>

namespace ovrak::dirs {

void flushLine(std::string& line, std::vector<std::string>& lines) {
  auto blank = [](char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; };
  std::size_t begin = 0;
  std::size_t end = line.size();
  while (begin < end && blank(line[begin])) ++begin;
  while (end > begin && blank(line[end - 1])) --end;
  if (end > begin) lines.emplace_back(line, begin, end - begin);
  line.clear();
}

std::vector<std::string_view> splitSlash(std::string_view text) {
  std::vector<std::string_view> pieces;
  std::size_t pos = 0;
  while (pos < text.size()) {
    std::size_t sep = text.find('/', pos);
    if (sep == std::string_view::npos) sep = text.size();
    if (sep > pos) pieces.push_back(text.substr(pos, sep - pos));
    pos = sep + 1;
  }
  return pieces;
}

std::string forwardSlashes(std::string text) {
  std::replace(text.begin(), text.end(), '\\', '/');
  return text;
}

bool equalsNoCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
      return false;
  }
  return true;
}

std::string canonicalText(const std::string& path) {
  // Conversions of invalid text throw on some platforms; any failure reads as no folder.
  try {
    std::filesystem::path p(std::u8string(reinterpret_cast<const char8_t*>(path.data()), path.size()));
    std::error_code ec;
    std::filesystem::path canon = std::filesystem::canonical(p, ec);
    if (ec) return {};
    std::u8string text = canon.u8string();
    return std::string(reinterpret_cast<const char*>(text.data()), text.size());
  } catch (const std::exception&) {
    return {};
  }
}

}  // namespace ovrak::dirs
