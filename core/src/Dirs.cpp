#include "ovrak/Dirs.h"

#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <optional>

namespace ovrak::dirs {

namespace {
std::mutex gMutex;
std::string gCommandLine;
std::optional<std::string> gCached;

std::string env(const char* name) {
  const char* v = std::getenv(name);
  return v ? std::string(v) : std::string();
}

std::string homeFolder() {
  std::string home = env("HOME");
  if (home.empty()) home = env("USERPROFILE");
  return home;
}

bool isSeparator(char c) { return c == '/' || c == '\\'; }

std::string withoutTrailingSeparator(std::string folder) {
  while (folder.size() > 1 && isSeparator(folder.back())) folder.pop_back();
  return folder;
}
}  // namespace

std::string resolveConfigDir(const std::string& commandLineFolder) {
  if (!commandLineFolder.empty()) return withoutTrailingSeparator(commandLineFolder);

  std::string fromEnv = env("OVRAK_CONFIG_DIR");
  if (!fromEnv.empty()) {
    // Only "~" alone or before a separator is the home folder ("~name" is a plain name).
    if (fromEnv[0] == '~' && (fromEnv.size() == 1 || isSeparator(fromEnv[1]))) {
      const std::string home = homeFolder();
      if (!home.empty()) fromEnv = withoutTrailingSeparator(home) + fromEnv.substr(1);
    }
    return withoutTrailingSeparator(fromEnv);
  }

  const std::string appData = env("APPDATA");
  if (!appData.empty()) return withoutTrailingSeparator(appData) + "/ovrak";

  const std::string home = homeFolder();
  if (!home.empty()) return withoutTrailingSeparator(home) + "/.ovrak";

  std::error_code ec;
  const std::filesystem::path temp = std::filesystem::temp_directory_path(ec);
  if (!ec && !temp.empty()) return withoutTrailingSeparator(temp.string()) + "/ovrak";

  return "ovrak";
}

std::string configDir() {
  std::lock_guard lock(gMutex);
  if (!gCached) gCached = resolveConfigDir(gCommandLine);
  return *gCached;
}

void setConfigDir(std::string folder) {
  std::lock_guard lock(gMutex);
  gCommandLine = std::move(folder);
  gCached.reset();
}

}  // namespace ovrak::dirs
