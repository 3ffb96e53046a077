#include "ovrak/hosts/FfglLibrary.h"

#include <dirent.h>
#include <dlfcn.h>
#include <sys/stat.h>

#include <cstring>
#include <iostream>

#include "ovrak/ffgl/FfglAbi.h"

namespace ovrak {
namespace {

std::string ffglFileName(const std::string& path) {
  const std::size_t slash = path.find_last_of("/\\");
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string ffglLoaderError() {
  const char* why = dlerror();
  return why ? why : "unknown error";
}

void ffglReadThumbnail(PluginInfo& info) {
  ffgl::ThumbnailQuery size{0, 0, nullptr};
  if (info.entry(ffgl::kGetThumbnail, ffgl::fromPointer(&size), nullptr).uintValue != ffgl::kSuccess) return;
  if (size.width == 0 || size.height == 0 || size.width > 4096 || size.height > 4096) return;
  std::vector<std::uint32_t> pixels(std::size_t(size.width) * size.height, 0u);
  ffgl::ThumbnailQuery fill{0, 0, pixels.data()};
  if (info.entry(ffgl::kGetThumbnail, ffgl::fromPointer(&fill), nullptr).uintValue != ffgl::kSuccess) return;
  if (fill.width != size.width || fill.height != size.height) return;
  info.thumbnail.resize(pixels.size() * 4);
  std::uint8_t* out = info.thumbnail.data();
  for (const std::uint32_t v : pixels) {
    *out++ = std::uint8_t(v >> 24);
    *out++ = std::uint8_t(v >> 16);
    *out++ = std::uint8_t(v >> 8);
    *out++ = std::uint8_t(v);
  }
  info.thumbnailWidth = std::int32_t(size.width);
  info.thumbnailHeight = std::int32_t(size.height);
}

void ffglScanInto(const std::string& folder, bool recursive, std::vector<std::string>& out) {
  DIR* dir = opendir(folder.c_str());
  if (!dir) {
    std::cerr << "Failed to open directory: " << folder << std::endl;
    return;
  }
  while (const dirent* e = readdir(dir)) {
    const std::string name = e->d_name;
    if (name == "." || name == "..") continue;
    const std::string path = folder + "/" + name;
    struct stat st {};
    if (stat(path.c_str(), &st) != 0) continue;
    if (S_ISDIR(st.st_mode)) {
      if (recursive) ffglScanInto(path, recursive, out);
      continue;
    }
    if (name.size() >= 4 && name.compare(name.size() - 3, 3, ".so") == 0) out.push_back(path);
  }
  closedir(dir);
}

}  // namespace

std::shared_ptr<PluginInfo> loadPlugin(const std::string& path) {
  auto info = std::make_shared<PluginInfo>();
  info->loaded = false;
  info->path = path;
  info->fileName = ffglFileName(path);

  dlerror();
  void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!handle) {
    info->error = "Failed to load plugin: " + ffglLoaderError();
    std::cerr << info->error << std::endl;
    return info;
  }
  // A plain-C entry through dlsym; the cast is the loader's contract.
  void* symbol = dlsym(handle, "plugMain");
  if (!symbol) {
    info->error = "Failed to find plugMain: " + ffglLoaderError() + " Path: " + path;
    std::cerr << info->error << std::endl;
    dlclose(handle);
    return info;
  }
  info->module = std::shared_ptr<void>(handle, [](void* h) { dlclose(h); });
  info->entry = reinterpret_cast<ffgl::PlugMainEntry>(symbol);
  info->loaded = true;
  info->modified = fileModifiedTime(path);

  const auto* record =
      static_cast<const ffgl::PluginInfoRecord*>(info->entry(ffgl::kGetInfo, ffgl::fromUint(0), nullptr).pointerValue);
  if (record) {
    info->name.assign(record->name, strnlen(record->name, sizeof(record->name)));
    info->pluginId.assign(record->uniqueId, sizeof(record->uniqueId));
    info->type = int(record->type);
  }
  ffglReadThumbnail(*info);
  return info;
}

std::vector<std::string> scanPluginFolder(const std::string& folder, bool recursive) {
  std::vector<std::string> out;
  ffglScanInto(folder, recursive, out);
  return out;
}

std::int64_t fileModifiedTime(const std::string& path) {
  struct stat st {};
  if (stat(path.c_str(), &st) != 0) return 0;
  return std::int64_t(st.st_mtime);
}

}  // namespace ovrak
