#pragma once
// The four generator catalogues as the registry uses them: each a mutex and
// a list of shared, immutable records, filled by the catalogue service's
// scans. Every operation takes the catalogue's own mutex.
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "ovrak/GeneratorResolver.h"
#include "ovrak/generators/Scans.h"

namespace ovrak {

// Records looked up by their exact file name (byte for byte).
template <class Record>
class NamedCatalog {
 public:
  using Ptr = std::shared_ptr<const Record>;

  mutable std::mutex mutex;
  std::vector<Ptr> entries;

  // The first record whose file name equals `name`; absent records are skipped.
  Ptr find(const std::string& name) const {
    std::lock_guard lock(mutex);
    for (const Ptr& r : entries)
      if (r && r->fileName == name) return r;
    return nullptr;
  }
  void add(Ptr record) {
    if (!record) return;
    std::lock_guard lock(mutex);
    entries.push_back(std::move(record));
  }
  bool empty() const {
    std::lock_guard lock(mutex);
    return entries.empty();
  }
  std::size_t size() const {
    std::lock_guard lock(mutex);
    return entries.size();
  }
};

// The loaded plug-in libraries, in the order they were added.
class PluginCatalog : public NamedCatalog<PluginInfo> {
 public:
  // Puts `record` in the place of the first entry of its file name and
  // returns that entry; empty (and nothing changed) when there is none.
  Ptr replace(Ptr record);
  // Removes every entry that is this very record, keeping the others' order.
  void remove(const Ptr& record);
};
class ToxCatalog : public NamedCatalog<ToxInfo> {
 public:
  // Replaces the list: unchanged files keep their record objects; sorted by
  // display name. Writes the "new tox file(s)" line when any is new.
  void apply(const std::vector<generators::ToxFileEntry>& listed);
};

class IsfCatalog : public NamedCatalog<IsfInfo> {
 public:
  // Replaces the list with a scan's records: an unchanged file (same path,
  // stamps and companion) keeps its record object unless its file name is
  // forced; sorted by name.
  generators::CatalogDelta<IsfInfo> apply(const std::vector<Ptr>& scanned, const std::set<std::string>& forced);
  // Pending for the engine, at most one per file name (the later wins).
  void noteChanged(Ptr record);
  // The gathered changes; the list is left empty.
  std::vector<Ptr> takeChanges();
  void setState(Ptr record);
  Ptr state() const;

 private:
  std::vector<Ptr> changes_;
  Ptr state_;
};

class VideoCatalog {
 public:
  using Ptr = std::shared_ptr<const ClipEntry>;
  using Prober = std::function<std::optional<video::ClipInfo>(const std::string&)>;

  mutable std::mutex mutex;
  std::vector<Ptr> entries;  // sorted by name, then path
  std::vector<Ptr> pending;  // found by path outside the clip folders, not adopted yet

  void add(Ptr entry);
  // The entry of that clip (by its path key): a listed or adopted one, else
  // a pending one, else a new pending one for an existing clip file. Empty
  // for an empty path or no such clip.
  Ptr find(const std::string& path);
  generators::CatalogDelta<ClipEntry> apply(const std::vector<Ptr>& scanned, const std::set<std::string>& forced);
  // Puts `entry` in the place of the listed entry of its path; empty when none.
  Ptr replace(Ptr entry);
  // Stores probe facts while the entry's stamp still matches; the new entry, else empty.
  Ptr attachInfo(const std::string& path, std::int64_t stamp, const video::ClipInfo& info);
  // Moves the pending entries into the list and returns them.
  std::vector<Ptr> takePending();
  void setProber(Prober prober);
  Prober prober() const;
  std::size_t size() const;

 private:
  Prober prober_;
};

}  // namespace ovrak
