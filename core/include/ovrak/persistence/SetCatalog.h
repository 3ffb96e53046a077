#pragma once
// The catalogue of a set folder: every "<slug>.json" directly in the folder,
// sorted by slug, with its display name and creation time. Filled by a full
// listing the first time, refreshed at most every two seconds, and kept up to
// date by the owning store's operations. Application thread only.
#include <cstdint>
#include <string>
#include <vector>

namespace ovrak {

class SetCatalog {
 public:
  struct Entry {
    std::string slug;     // file name without ".json"; the sort key
    std::string name;     // the document's "name", else the slug
    std::string created;  // the document's "created", else the file time, else empty
    friend bool operator==(const Entry&, const Entry&) = default;
  };

  explicit SetCatalog(std::string folder = {});

  void load();
  // Lists the folder again when two seconds have passed; the entry of
  // `keepSlug` stays even when its file is gone.
  void refresh(double now, const std::string& keepSlug);
  // Reads a set file's "name" and "created"; false (both untouched) when the
  // file cannot be opened or is not a JSON object.
  static bool readHeader(const std::string& path, std::string& name, std::string& created);
  void upsert(Entry entry);
  void remove(const std::string& slug);
  const Entry* find(const std::string& slug) const;

  std::string folder;
  std::vector<Entry> entries;
  std::uint64_t revision = 0;
  double lastRefresh = -1.0;
  bool loaded = false;
};

}  // namespace ovrak
