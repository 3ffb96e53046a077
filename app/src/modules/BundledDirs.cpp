#include "ovrak/app/BundledDirs.h"

#include <filesystem>
#include <system_error>

#include "ovrak/Dirs.h"

namespace ovrak::generators {
namespace {

bool isFolder(const std::string& path) {
  std::error_code ec;
  return !path.empty() && std::filesystem::is_directory(path, ec);
}

// "<program folder>/<name>" when that is a folder; empty otherwise.
std::string beside(const std::string& appDir, const char* name) {
  if (appDir.empty()) return {};
  std::string path = appDir + "/" + name;
  return isFolder(path) ? path : std::string();
}

}  // namespace

BundledDirs bundledDirsFrom(const std::string& appDir, const std::string& buildShaders,
                            const std::string& buildPlugins) {
  BundledDirs d;
  d.isf = beside(appDir, "isf");
  if (d.isf.empty() && isFolder(buildShaders)) d.isf = buildShaders;
  d.plugins = beside(appDir, "plugins");
  if (d.plugins.empty()) d.plugins = buildPlugins;  // the build's output folder, whether or not it exists yet
  d.toxes = beside(appDir, "toxes");
  return d;
}

BundledDirs bundledDirs() {
  // Resolved once a process: the program folder does not move while it runs.
  static const BundledDirs dirs = bundledDirsFrom(dirs::appDir(), OVRAK_BUILD_SHADERS_DIR, OVRAK_BUILD_PLUGINS_DIR);
  return dirs;
}

}  // namespace ovrak::generators
