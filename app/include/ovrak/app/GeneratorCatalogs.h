#pragma once
// The four generator catalogues as the registry uses them: each a mutex and
// a list of shared, immutable records, filled by the catalogue service's
// scans. Every operation takes the catalogue's own mutex.
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "ovrak/GeneratorResolver.h"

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
class ToxCatalog : public NamedCatalog<ToxInfo> {};

class IsfCatalog : public NamedCatalog<IsfInfo> {
 public:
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

  mutable std::mutex mutex;
  std::vector<Ptr> entries;  // from the scans
  std::vector<Ptr> pending;  // added on demand

  void add(Ptr entry);
  // The entry of that file (made absolute and lexically normal): a scanned
  // one, else one added on demand, else a new one for an existing regular
  // file, added on demand. Empty for an empty path or no such file.
  Ptr find(const std::string& path);
};

}  // namespace ovrak
