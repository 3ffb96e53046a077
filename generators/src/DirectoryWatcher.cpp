#include "ovrak/generators/DirectoryWatcher.h"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <iostream>

namespace ovrak::generators {
namespace {

bool watcherMatches(const std::string& name, const std::vector<std::string>& extensions) {
  if (extensions.empty()) return true;
  for (const std::string& e : extensions)
    if (name.size() >= e.size() && name.compare(name.size() - e.size(), e.size(), e) == 0) return true;
  return false;
}

}  // namespace

const std::vector<std::string>& videoExtensions() {
  static const std::vector<std::string> list = [] {
    std::vector<std::string> out;
    for (const char* e : {".mov", ".mp4", ".m4v", ".mkv", ".webm", ".avi", ".mxf", ".gif"}) {
      std::string upper = e;
      std::transform(upper.begin(), upper.end(), upper.begin(), [](unsigned char c) { return char(std::toupper(c)); });
      out.emplace_back(e);
      out.push_back(std::move(upper));
    }
    return out;
  }();
  return list;
}

const std::vector<std::string>& extensionsOf(WatchKind kind) {
  static const std::vector<std::string> plugins{".so"};
  static const std::vector<std::string> toxes{".tox"};
  static const std::vector<std::string> shaders{".fs", ".vs", ".vert"};
  switch (kind) {
    case WatchKind::Plugins: return plugins;
    case WatchKind::Toxes: return toxes;
    case WatchKind::Shaders: return shaders;
    case WatchKind::Clips: break;
  }
  return videoExtensions();
}

DirectoryWatcher::DirectoryWatcher() : lastPoll_(Clock::now()) {}

void DirectoryWatcher::watch(const std::string& folder, const std::vector<std::string>& extensions) {
  for (Watch& w : watches_) {
    if (w.folder != folder) continue;
    w.extensions = extensions;
    w.files = listFolder(folder, extensions);
    return;
  }
  watches_.push_back({folder, extensions, listFolder(folder, extensions)});
  lastPoll_ = Clock::now();
  std::cout << "Watching: " << folder << std::endl;
}

void DirectoryWatcher::unwatch(const std::string& folder) {
  const auto it = std::find_if(watches_.begin(), watches_.end(), [&](const Watch& w) { return w.folder == folder; });
  if (it == watches_.end()) return;
  watches_.erase(it);
  std::cout << "Stopped watching: " << folder << std::endl;
}

std::vector<std::string> DirectoryWatcher::poll() { return poll(Clock::now()); }

std::vector<std::string> DirectoryWatcher::poll(Clock::time_point now) {
  std::vector<std::string> out;
  if (watches_.empty() || now - lastPoll_ < std::chrono::seconds(1)) return out;
  lastPoll_ = now;
  for (Watch& w : watches_) {
    std::map<std::string, FileStamp> fresh = listFolder(w.folder, w.extensions);
    for (const auto& [name, stamp] : fresh) {
      const auto old = w.files.find(name);
      const bool isNew = old == w.files.end();
      if (!isNew && old->second == stamp) continue;
      out.push_back(w.folder + "/" + name);
      std::cout << "Detected " << (isNew ? "new" : "change") << ": " << w.folder << "/" << name << std::endl;
    }
    w.files = std::move(fresh);
  }
  return out;
}

std::map<std::string, FileStamp> DirectoryWatcher::listFolder(const std::string& folder,
                                                              const std::vector<std::string>& extensions) {
  std::map<std::string, FileStamp> out;
  DIR* dir = ::opendir(folder.c_str());
  if (!dir) return out;
  const int fd = ::dirfd(dir);
  while (const dirent* e = ::readdir(dir)) {
    const std::string name = e->d_name;
    if (name == "." || name == ".." || !watcherMatches(name, extensions)) continue;
    // Relative to the open folder: the folder's path is not resolved again per file.
    struct stat st {};
    out[name] = ::fstatat(fd, e->d_name, &st, 0) == 0
                    ? FileStamp{std::int64_t(st.st_mtime), std::int64_t(st.st_size), std::int64_t(st.st_mtim.tv_nsec)}
                    : FileStamp{};
  }
  ::closedir(dir);
  return out;
}

FileStamp DirectoryWatcher::stampOf(const std::string& folder, const std::string& name) {
  struct stat st {};
  if (::stat((folder + "/" + name).c_str(), &st) != 0) return {};
  return {std::int64_t(st.st_mtime), std::int64_t(st.st_size), std::int64_t(st.st_mtim.tv_nsec)};
}

}  // namespace ovrak::generators
