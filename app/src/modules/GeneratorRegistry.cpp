#include "ovrak/app/GeneratorRegistry.h"

#include <filesystem>
#include <utility>

#include "ovrak/Dirs.h"
#include "ovrak/app/HttpsGet.h"  // utf8ToWide, wideToUtf8

#ifdef _WIN32
#include <windows.h>
#endif

namespace ovrak {

GeneratorRegistry::GeneratorRegistry(std::string extraPluginsDir, DeliveredFolders delivered)
    : extraPluginsDir(std::move(extraPluginsDir)),
      deliveredPluginsDir(std::move(delivered.plugins)),
      deliveredComponentsDir(std::move(delivered.components)),
      deliveredShadersDir(std::move(delivered.shaders)) {}

std::shared_ptr<const PluginInfo> GeneratorRegistry::findPlugin(const std::string& name) const {
  return plugins.find(name);
}

std::shared_ptr<const ToxInfo> GeneratorRegistry::findComponent(const std::string& name) const {
  return components.find(name);
}

bool GeneratorRegistry::hasComponents() const { return !components.empty(); }

std::shared_ptr<const IsfInfo> GeneratorRegistry::findShader(const std::string& name) const {
  return shaders.find(name);
}

std::vector<std::shared_ptr<const IsfInfo>> GeneratorRegistry::takeShaderChanges() {
  return shaders.takeChanges();
}

std::shared_ptr<const IsfInfo> GeneratorRegistry::shaderState() const { return shaders.state(); }

std::shared_ptr<const ClipEntry> GeneratorRegistry::findClip(const std::string& path) {
  if (path.empty()) return nullptr;
  return clips.find(path);
}

std::string absolutePluginsDir(const std::string& dir) {
  if (dir.empty()) return {};
  // A home-relative name is expanded by the normalisation; made absolute
  // first it would land under the working folder with a literal "~".
  const std::size_t first = dir.find_first_not_of(" \t");
  if (first != std::string::npos && dir[first] == '~') return dirs::normalizeUserPath(dir);
  std::error_code ec;
  const std::u16string absolute = fs::absolutePath(utf8ToWide(dir), ec);
  std::string out = ec ? dir : wideToUtf8(absolute);
  return dirs::normalizeUserPath(std::move(out));
}

namespace fs {

#ifdef _WIN32

std::u16string absolutePath(std::u16string_view name, std::error_code& error) {
  error.clear();
  if (name.empty()) return {};
  const std::wstring in(name.begin(), name.end());
  std::wstring buffer(260, L'\0');
  while (true) {
    const DWORD n = GetFullPathNameW(in.c_str(), DWORD(buffer.size()), buffer.data(), nullptr);
    if (n == 0) {
      error = std::error_code(int(GetLastError()), std::system_category());
      return {};
    }
    if (n < buffer.size()) {
      buffer.resize(n);
      break;
    }
    buffer.resize(n);  // n counts the terminating zero when the buffer was short
  }
  return std::u16string(buffer.begin(), buffer.end());
}

#else

// The full-path query joins a relative name to the working folder and
// resolves "." and ".." without touching the file.
std::u16string absolutePath(std::u16string_view name, std::error_code& error) {
  error.clear();
  if (name.empty()) return {};
  const std::filesystem::path absolute = std::filesystem::absolute(wideToUtf8(name), error);
  if (error) return {};
  return utf8ToWide(absolute.lexically_normal().string());
}

#endif

}  // namespace fs

}  // namespace ovrak
