#include "ovrak/schema/ExecutableDir.h"

#ifdef _WIN32
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
#else
#include <unistd.h>
#endif

namespace ovrak::dirs {

namespace {

// Trailing line ends, blanks and tabs and leading blanks and tabs go, "\"
// becomes "/", trailing slashes go unless they follow a drive colon.
std::string normalised(std::string_view text) {
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == ' ' || text.back() == '\t'))
    text.remove_suffix(1);
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  std::string out(text);
  for (char& c : out)
    if (c == '\\') c = '/';
  while (out.size() > 1 && out.back() == '/' && out[out.size() - 2] != ':') out.pop_back();
  return out;
}

#ifdef _WIN32
std::string utf8Of(const std::wstring& wide) {
  const int n = WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), nullptr, 0, nullptr, nullptr);
  if (n < 1) return {};
  std::string out(static_cast<std::size_t>(n), '\0');
  WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), out.data(), n, nullptr, nullptr);
  return out;
}
#endif

}  // namespace

namespace detail {
std::string executableFolderOf(std::string_view fullPath) {
  const std::string path = normalised(fullPath);
  const std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) return {};
  if (slash == 0 || path[slash - 1] == ':') return path.substr(0, slash + 1);
  return path.substr(0, slash);
}
}  // namespace detail

std::string executableDir() {
#ifdef _WIN32
  const std::wstring name = detail::readGrowing<std::wstring>([](wchar_t* buf, std::size_t cap) -> std::size_t {
    return GetModuleFileNameW(nullptr, buf, static_cast<DWORD>(cap));
  });
  if (name.empty()) return {};
  const std::string utf8 = utf8Of(name);
#else
  const std::string utf8 = detail::readGrowing<std::string>([](char* buf, std::size_t cap) -> std::size_t {
    const ssize_t n = readlink("/proc/self/exe", buf, cap);
    return n > 0 ? static_cast<std::size_t>(n) : 0;
  });
#endif
  if (utf8.empty()) return {};
  return detail::executableFolderOf(utf8);
}

}  // namespace ovrak::dirs
