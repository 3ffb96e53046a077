#include "ovrak/app/GeneratorCatalogs.h"

#include <algorithm>
#include <filesystem>
#include <iostream>
#include <unordered_map>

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
  for (Ptr& pending : changes_) {
    if (pending->fileName != record->fileName) continue;
    pending = std::move(record);
    return;
  }
  changes_.push_back(std::move(record));
}

generators::CatalogDelta<IsfInfo> IsfCatalog::apply(const std::vector<Ptr>& scanned,
                                                    const std::set<std::string>& forced) {
  generators::CatalogDelta<IsfInfo> delta;
  std::lock_guard lock(mutex);
  std::unordered_map<std::string, Ptr> current;
  for (const Ptr& e : entries)
    if (e) current.emplace(e->fileName, e);
  std::vector<Ptr> next;
  next.reserve(scanned.size());
  for (const Ptr& s : scanned) {
    if (!s) continue;
    const auto it = current.find(s->fileName);
    if (it == current.end()) {
      next.push_back(s);
      delta.added.push_back(s);
      continue;
    }
    const IsfInfo& old = *it->second;
    const bool same = old.path == s->path && old.modified == s->modified && old.vertexModified == s->vertexModified &&
                      old.vertexPath == s->vertexPath;
    if (same && !forced.count(s->fileName)) {
      next.push_back(it->second);
    } else {
      next.push_back(s);
      delta.changed.push_back(s);
    }
    current.erase(it);
  }
  for (const Ptr& e : entries)
    if (e && current.count(e->fileName) && current[e->fileName] == e) delta.removed.push_back({e->fileName, e->path});
  std::stable_sort(next.begin(), next.end(), [](const Ptr& a, const Ptr& b) { return a->stem < b->stem; });
  entries = std::move(next);
  if (!delta.added.empty())
    std::cout << "IsfCatalog: " << delta.added.size() << " new shader(s), " << entries.size() << " total" << std::endl;
  return delta;
}

void ToxCatalog::apply(const std::vector<generators::ToxFileEntry>& listed) {
  std::lock_guard lock(mutex);
  std::unordered_map<std::string, Ptr> current;
  for (const Ptr& e : entries)
    if (e) current.emplace(e->fileName, e);
  std::vector<Ptr> next;
  next.reserve(listed.size());
  int fresh = 0;
  for (const generators::ToxFileEntry& l : listed) {
    const auto it = current.find(l.fileName);
    if (it != current.end() && it->second->path == l.path && it->second->modified == l.modified) {
      next.push_back(it->second);
      continue;
    }
    if (it == current.end()) ++fresh;
    auto record = std::make_shared<ToxInfo>();
    record->path = l.path;
    record->fileName = l.fileName;
    record->name = generators::toxDisplayName(l.fileName);
    record->modified = l.modified;
    next.push_back(std::move(record));
  }
  std::stable_sort(next.begin(), next.end(), [](const Ptr& a, const Ptr& b) { return a->name < b->name; });
  entries = std::move(next);
  if (fresh > 0) std::cout << "ToxCatalog: " << fresh << " new tox file(s), " << entries.size() << " total" << std::endl;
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

VideoCatalog::Ptr catalogsFindClip(const std::vector<VideoCatalog::Ptr>& list, const std::string& path) {
  for (const VideoCatalog::Ptr& e : list)
    if (e && e->path == path) return e;
  return nullptr;
}

void catalogsSortClips(std::vector<VideoCatalog::Ptr>& list) {
  std::stable_sort(list.begin(), list.end(), [](const VideoCatalog::Ptr& a, const VideoCatalog::Ptr& b) {
    return a->name != b->name ? a->name < b->name : a->path < b->path;
  });
}

}  // namespace

VideoCatalog::Ptr VideoCatalog::find(const std::string& path) {
  if (path.empty()) return nullptr;
  const std::string key = video::clipPathKey(path);
  {
    std::lock_guard lock(mutex);
    if (Ptr e = catalogsFindClip(entries, key)) return e;
    if (Ptr e = catalogsFindClip(pending, key)) return e;
  }
  // The file system is asked outside the lock.
  Ptr made = video::makeClipEntry(key, false);
  if (!made) return nullptr;
  std::lock_guard lock(mutex);
  if (Ptr e = catalogsFindClip(entries, key)) return e;
  if (Ptr e = catalogsFindClip(pending, key)) return e;  // another thread was first
  pending.push_back(made);
  return made;
}

generators::CatalogDelta<ClipEntry> VideoCatalog::apply(const std::vector<Ptr>& scanned,
                                                        const std::set<std::string>& forced) {
  generators::CatalogDelta<ClipEntry> delta;
  std::lock_guard lock(mutex);
  std::unordered_map<std::string, Ptr> current;
  for (const Ptr& e : entries)
    if (e) current.emplace(e->path, e);
  std::vector<Ptr> next;
  next.reserve(scanned.size());
  for (const Ptr& s : scanned) {
    if (!s) continue;
    const auto it = current.find(s->path);
    if (it == current.end()) {
      next.push_back(s);
      delta.added.push_back(s);
      continue;
    }
    if (it->second->modified != s->modified || forced.count(s->path)) {
      next.push_back(s);
      delta.changed.push_back(s);
    } else if (it->second->listed) {
      next.push_back(it->second);
    } else {
      auto adopted = std::make_shared<ClipEntry>(*it->second);
      adopted->listed = true;
      next.push_back(std::move(adopted));
    }
    current.erase(it);
  }
  for (const Ptr& e : entries) {
    if (!e || !current.count(e->path)) continue;
    if (e->listed)
      delta.removed.push_back({e->fileName, e->path});
    else
      next.push_back(e);  // a clip outside the folders does not vanish by a scan
  }
  catalogsSortClips(next);
  entries = std::move(next);
  if (!delta.added.empty())
    std::cout << "VideoCatalog: " << delta.added.size() << " new clip(s), " << entries.size() << " total" << std::endl;
  return delta;
}

VideoCatalog::Ptr VideoCatalog::replace(Ptr entry) {
  if (!entry) return nullptr;
  std::lock_guard lock(mutex);
  for (Ptr& e : entries) {
    if (!e || e->path != entry->path) continue;
    e = entry;
    return entry;
  }
  return nullptr;
}

VideoCatalog::Ptr VideoCatalog::attachInfo(const std::string& path, std::int64_t stamp, const video::ClipInfo& info) {
  std::lock_guard lock(mutex);
  for (Ptr& e : entries) {
    if (!e || e->path != path) continue;
    if (e->modified != stamp) return nullptr;
    auto updated = std::make_shared<ClipEntry>(*e);
    updated->info = info;
    e = updated;
    return updated;
  }
  return nullptr;
}

std::vector<VideoCatalog::Ptr> VideoCatalog::takePending() {
  std::lock_guard lock(mutex);
  std::vector<Ptr> out;
  out.swap(pending);
  if (out.empty()) return out;
  entries.insert(entries.end(), out.begin(), out.end());
  catalogsSortClips(entries);
  return out;
}

void VideoCatalog::setProber(Prober prober) {
  std::lock_guard lock(mutex);
  prober_ = std::move(prober);
}

VideoCatalog::Prober VideoCatalog::prober() const {
  std::lock_guard lock(mutex);
  return prober_;
}

std::size_t VideoCatalog::size() const {
  std::lock_guard lock(mutex);
  return entries.size();
}

}  // namespace ovrak
