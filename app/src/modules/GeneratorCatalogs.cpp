#include "ovrak/app/GeneratorCatalogs.h"

#include <algorithm>
#include <filesystem>
#include <iostream>

#include "ovrak/app/GeneratorRegistry.h"
#include "ovrak/app/HttpsGet.h"  // utf8ToWide, wideToUtf8

namespace ovrak {

PluginCatalog::Ptr PluginCatalog::replace(Ptr record) {
  if (!record) return nullptr;
  std::lock_guard lock(mutex);
  for (Ptr& entry : entries) {
    if (entry && entry->fileName == record->fileName) {
      Ptr old = std::move(entry);
      entry = std::move(record);
      return old;
    }
  }
  return nullptr;
}

void PluginCatalog::remove(const Ptr& record) {
  if (!record) return;
  {
    std::lock_guard lock(mutex);
    entries.erase(std::remove(entries.begin(), entries.end(), record), entries.end());
  }
  std::cout << "Unloaded plugin: " << record->fileName << std::endl;
}

void IsfCatalog::noteChanged(Ptr record) {
  if (!record) return;
  std::lock_guard lock(mutex);
  changes_.push_back(std::move(record));
}

std::vector<IsfCatalog::Ptr> IsfCatalog::takeChanges() {
  std::vector<Ptr> out;
  std::lock_guard lock(mutex);
  out.swap(changes_);
  return out;
}

void IsfCatalog::setState(Ptr record) {
  std::lock_guard lock(mutex);
  state_ = std::move(record);
}

IsfCatalog::Ptr IsfCatalog::state() const {
  std::lock_guard lock(mutex);
  return state_;
}

void VideoCatalog::add(Ptr entry) {
  if (!entry) return;
  std::lock_guard lock(mutex);
  entries.push_back(std::move(entry));
}

namespace {

std::string normalClipPath(const std::string& path) {
  std::error_code ec;
  const std::u16string wide = fs::absolutePath(utf8ToWide(path), ec);
  const std::string absolute = (ec || wide.empty()) ? path : wideToUtf8(wide);
  return std::filesystem::path(absolute).lexically_normal().generic_string();
}

VideoCatalog::Ptr findIn(const std::vector<VideoCatalog::Ptr>& list, const std::string& path) {
  for (const VideoCatalog::Ptr& e : list)
    if (e && e->path == path) return e;
  return nullptr;
}

}  // namespace

VideoCatalog::Ptr VideoCatalog::find(const std::string& path) {
  if (path.empty()) return nullptr;
  const std::string key = normalClipPath(path);
  {
    std::lock_guard lock(mutex);
    if (Ptr e = findIn(entries, key)) return e;
    if (Ptr e = findIn(pending, key)) return e;
  }
  // The file system is asked outside the lock.
  std::error_code ec;
  if (!std::filesystem::is_regular_file(key, ec)) return nullptr;
  auto made = std::make_shared<ClipEntry>();
  made->path = key;
  std::lock_guard lock(mutex);
  if (Ptr e = findIn(entries, key)) return e;
  if (Ptr e = findIn(pending, key)) return e;  // another thread was first
  pending.push_back(made);
  return made;
}

}  // namespace ovrak
