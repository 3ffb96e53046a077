// The NDI runtime: a library installed apart from the program, found through
// the folders its installer names in the environment and loaded once per
// process. All sinks share it through a reference count.
#include <dlfcn.h>

#include <cstdlib>
#include <mutex>

#include "NdiRuntimeSeam.h"
#include "ovrak/app/NdiSink.h"

namespace ovrak {
namespace {

constexpr const char* kNotInstalled =
    "NDI runtime not installed \u2014 download it from https://ndi.video/tools/";

struct Loaded {
  std::mutex mutex;
  void* handle = nullptr;
  NdiRuntime table;
  bool haveTable = false;
  int references = 0;
  const NdiRuntime* override = nullptr;
};

Loaded& loaded() {
  static Loaded l;
  return l;
}

template <class Fn>
bool lookUp(void* handle, const char* name, Fn& out) {
  out = reinterpret_cast<Fn>(dlsym(handle, name));
  return out != nullptr;
}

// The runtime's entry points by their exported names; false when one is missing.
bool bind(void* handle, NdiRuntime& t) {
  return lookUp(handle, "NDIlib_initialize", t.initialize) && lookUp(handle, "NDIlib_destroy", t.destroy) &&
         lookUp(handle, "NDIlib_send_create", t.sendCreate) &&
         lookUp(handle, "NDIlib_send_destroy", t.sendDestroy) &&
         lookUp(handle, "NDIlib_send_send_video_v2", t.sendVideoV2) &&
         lookUp(handle, "NDIlib_send_get_no_connections", t.sendGetNoConnections);
}

}  // namespace

std::vector<std::string> ndiRuntimeCandidates() {
  static constexpr struct {
    const char* variable;
    const char* file;
  } kSources[] = {{"NDI_RUNTIME_DIR_V6", "libndi.so.6"}, {"NDI_RUNTIME_DIR_V5", "libndi.so.5"}};
  std::vector<std::string> out;
  for (const auto& source : kSources) {
    const char* value = std::getenv(source.variable);
    if (!value || !*value) continue;
    std::string path = value;
    if (path.back() != '/') path += '/';
    path += source.file;
    bool seen = false;
    for (const std::string& p : out) seen = seen || p == path;
    if (!seen) out.push_back(std::move(path));
  }
  return out;
}

const NdiRuntime* loadNdiRuntime(std::string& error) {
  Loaded& l = loaded();
  std::lock_guard lock(l.mutex);
  if (l.references >= 1) {
    ++l.references;
    return &l.table;
  }
  if (l.override) {
    l.table = *l.override;
    l.haveTable = true;
  }
  if (!l.haveTable) {
    for (const std::string& path : ndiRuntimeCandidates()) {
      // The runtime's own companions are found through its run path and the
      // system's search path.
      void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
      if (!handle) continue;
      NdiRuntime table;
      if (bind(handle, table)) {
        l.handle = handle;
        l.table = table;
        l.haveTable = true;
        break;
      }
      dlclose(handle);
    }
    if (!l.haveTable) {
      error = kNotInstalled;
      return nullptr;
    }
  }
  if (!l.table.initialize()) {
    error = "The NDI runtime cannot run on this CPU.";
    return nullptr;  // stays loaded; tried again on the next call
  }
  l.references = 1;
  return &l.table;
}

void releaseNdiRuntime() {
  Loaded& l = loaded();
  std::lock_guard lock(l.mutex);
  if (l.references <= 0) return;
  if (--l.references == 0) l.table.destroy();  // the library is never unloaded
}

namespace detail {

void setNdiRuntimeOverride(const NdiRuntime* runtime) {
  Loaded& l = loaded();
  std::lock_guard lock(l.mutex);
  l.override = runtime;
  if (l.references == 0 && !l.handle) l.haveTable = false;
}

int ndiRuntimeReferences() {
  Loaded& l = loaded();
  std::lock_guard lock(l.mutex);
  return l.references;
}

}  // namespace detail
}  // namespace ovrak
