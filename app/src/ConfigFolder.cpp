#include "ConfigFolder.h"

#include <cstdlib>

#include "ovrak/Dirs.h"

namespace ovrak::startup {
namespace {

// Trailing line ends and blanks, leading blanks and tabs, backslashes and
// trailing slashes (a root keeps its own) go.
std::string cleanPath(std::string p) {
  while (!p.empty() && (p.back() == '\n' || p.back() == '\r' || p.back() == ' ' || p.back() == '\t'))
    p.pop_back();
  const std::size_t lead = p.find_first_not_of(" \t");
  p.erase(0, lead == std::string::npos ? p.size() : lead);
  for (char& c : p)
    if (c == '\\') c = '/';
  while (p.size() > 1 && p.back() == '/' && p[p.size() - 2] != ':') p.pop_back();
  return p;
}

}  // namespace

bool useConfigFolder(const std::string& value) {
  std::string folder = cleanPath(value);
  const char* homeEnv = std::getenv("HOME");
  const std::string home = cleanPath(homeEnv ? homeEnv : "");
  if (!home.empty() && !folder.empty() && folder[0] == '~' && (folder.size() == 1 || folder[1] == '/'))
    folder = home + folder.substr(1);
  if (folder.empty()) return false;
  dirs::setConfigDir(std::move(folder));
  return true;
}

}  // namespace ovrak::startup
