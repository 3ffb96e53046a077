#include "ConfigFolder.h"

#include <cstdlib>
#include <mutex>

namespace ovrak::startup {
namespace {

std::mutex gMutex;
std::string gFolder;  // empty until chosen

std::string env(const char* name) {
  const char* v = std::getenv(name);
  return v ? std::string(v) : std::string();
}

// Trailing line ends and blanks, leading blanks and tabs, backslashes and
// trailing slashes (a root keeps its own) go.
std::string cleanPath(std::string p) {
  while (!p.empty() && (p.back() == '\n' || p.back() == '\r' || p.back() == ' ' || p.back() == '\t'))
    p.pop_back();
  std::size_t lead = p.find_first_not_of(" \t");
  p.erase(0, lead == std::string::npos ? p.size() : lead);
  for (char& c : p)
    if (c == '\\') c = '/';
  while (p.size() > 1 && p.back() == '/' && p[p.size() - 2] != ':') p.pop_back();
  return p;
}

std::string expandUserPath(const std::string& raw) {
  std::string p = cleanPath(raw);
  const std::string home = cleanPath(env("HOME"));
  if (!home.empty() && !p.empty() && p[0] == '~' && (p.size() == 1 || p[1] == '/'))
    return home + p.substr(1);
  return p;
}

std::string resolve() {
  if (std::string v = env("OVRAK_CONFIG_DIR"); !v.empty()) {
    if (std::string e = expandUserPath(v); !e.empty()) return e;
  }
  if (std::string v = env("APPDATA"); !v.empty()) return cleanPath(v) + "/ovrak";
  if (std::string home = cleanPath(env("HOME")); !home.empty()) return home + "/.ovrak";
  std::string tmp = cleanPath(env("TMPDIR"));
  if (tmp.empty()) tmp = "/tmp";
  return tmp + "/ovrak";
}

}  // namespace

bool useConfigFolder(const std::string& value) {
  std::string e = expandUserPath(value);
  if (e.empty()) return false;
  std::lock_guard lock(gMutex);
  gFolder = std::move(e);
  return true;
}

std::string configFolder() {
  std::lock_guard lock(gMutex);
  if (gFolder.empty()) gFolder = resolve();
  return gFolder;
}

}  // namespace ovrak::startup
