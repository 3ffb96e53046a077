#pragma once
// Listing the shader, component and clip folders into catalogue records.
// These touch only the file system and run on the scan worker.
#include <cstdint>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "ovrak/GeneratorResolver.h"

namespace ovrak::generators {

// A record that left a catalogue.
struct RemovedEntry {
  std::string fileName;
  std::string path;
};

// What a catalogue merge reports.
template <class Record>
struct CatalogDelta {
  std::vector<std::shared_ptr<const Record>> added;
  std::vector<std::shared_ptr<const Record>> changed;
  std::vector<RemovedEntry> removed;
};

// One listed component file.
struct ToxFileEntry {
  std::string fileName;
  std::string path;
  std::int64_t modified = 0;
};

// The ".fs" files of each folder (not descending), first folder wins by
// file name; a hidden file gets its "IsfCatalog: " line and is not read.
// A `known` record whose path, stamps and companion are unchanged is kept
// without reading the file again, unless its file name is `forced`.
std::vector<std::shared_ptr<const IsfInfo>> scanIsfFolders(
    const std::vector<std::string>& folders, const std::vector<std::shared_ptr<const IsfInfo>>& known = {},
    const std::set<std::string>& forced = {});
// The ".tox" files of each folder (not descending), first folder wins.
std::vector<ToxFileEntry> scanToxFolders(const std::vector<std::string>& folders);
// "my_comp.tox" -> "my comp".
std::string toxDisplayName(const std::string& fileName);
// The clips under each folder and its subfolders (links to folders not
// followed), by key in byte order, each once; unprobed.
std::vector<std::shared_ptr<const ClipEntry>> scanClipFolders(const std::vector<std::string>& folders);

}  // namespace ovrak::generators

namespace ovrak::video {

// The absolute, lexically normal form of a clip path; no file is touched.
std::string clipPathKey(const std::string& path);
// An unprobed entry for an existing clip file; empty otherwise.
std::shared_ptr<ClipEntry> makeClipEntry(const std::string& path, bool listed);

}  // namespace ovrak::video
