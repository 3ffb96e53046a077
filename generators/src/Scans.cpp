#include "ovrak/generators/Scans.h"

#include <algorithm>
#include <filesystem>
#include <iostream>
#include <unordered_map>
#include <unordered_set>

#include "ovrak/generators/Folders.h"
#include "ovrak/isf/ShaderRecord.h"

namespace ovrak::generators {
namespace {

namespace stdfs = std::filesystem;

bool scansEndsWith(const std::string& name, std::string_view suffix) {
  return name.size() >= suffix.size() && name.compare(name.size() - suffix.size(), suffix.size(), suffix) == 0;
}

bool scansIsRegular(const stdfs::directory_entry& e) {
  std::error_code ec;
  return e.is_regular_file(ec);  // links followed
}

// The direct entries of `folder` whose names end with `suffix` and that are
// regular files; an error ends the listing with what was found before it.
// `companions`, when given, collects the regular ".vs" and ".vert" files.
std::vector<stdfs::path> scansListFiles(const std::string& folder, std::string_view suffix,
                                        std::unordered_set<std::string>* companions = nullptr) {
  std::vector<stdfs::path> out;
  std::error_code ec;
  stdfs::directory_iterator it(folder, ec);
  for (; !ec && it != stdfs::directory_iterator(); it.increment(ec)) {
    const stdfs::path& p = it->path();
    std::string name = p.filename().string();
    if (scansEndsWith(name, suffix)) {
      if (scansIsRegular(*it)) out.push_back(p);
    } else if (companions && (scansEndsWith(name, ".vs") || scansEndsWith(name, ".vert")) && scansIsRegular(*it)) {
      companions->insert(std::move(name));
    }
  }
  return out;
}

// The companion `isf::findVertexCompanion` would find, from the folder's listing.
std::string scansListedCompanion(const stdfs::path& file, const std::unordered_set<std::string>& companions) {
  const std::string stem = file.stem().string();
  for (const char* extension : {".vs", ".vert"})
    if (companions.count(stem + extension)) return (file.parent_path() / (stem + extension)).string();
  return {};
}

}  // namespace

std::vector<std::shared_ptr<const IsfInfo>> scanIsfFolders(const std::vector<std::string>& folders,
                                                           const std::vector<std::shared_ptr<const IsfInfo>>& known,
                                                           const std::set<std::string>& forced) {
  std::vector<std::shared_ptr<const IsfInfo>> out;
  std::unordered_map<std::string, std::string> seen;
  std::unordered_map<std::string, const std::shared_ptr<const IsfInfo>*> byPath;
  for (const auto& k : known)
    if (k) byPath.emplace(k->path, &k);
  for (const std::string& folder : folders) {
    if (folder.empty()) continue;
    std::unordered_set<std::string> companions;
    std::vector<stdfs::path> files = scansListFiles(folder, ".fs", &companions);
    std::sort(files.begin(), files.end());
    for (const stdfs::path& file : files) {
      const std::string name = file.filename().string();
      const std::string path = fs::pathText(file);
      const auto [at, fresh] = seen.emplace(name, path);
      if (!fresh) {
        std::cout << shadowLine("IsfCatalog: ", name, folder, at->second) << std::endl;
        continue;
      }
      const auto was = byPath.find(path);
      if (was != byPath.end() && !forced.count(name)) {
        const IsfInfo& k = **was->second;
        const std::string companion = scansListedCompanion(file, companions);
        if (k.modified == fs::modifiedTime(path) && k.vertexPath == companion &&
            k.vertexModified == (companion.empty() ? 0 : fs::modifiedTime(companion))) {
          out.push_back(*was->second);
          continue;
        }
      }
      out.push_back(isf::loadIsf(path));
    }
  }
  return out;
}

std::string toxDisplayName(const std::string& fileName) {
  std::string name = scansEndsWith(fileName, ".tox") ? fileName.substr(0, fileName.size() - 4) : fileName;
  std::replace(name.begin(), name.end(), '_', ' ');
  return name;
}

std::vector<ToxFileEntry> scanToxFolders(const std::vector<std::string>& folders) {
  std::vector<ToxFileEntry> out;
  std::unordered_map<std::string, std::size_t> seen;
  for (const std::string& folder : folders) {
    if (folder.empty()) continue;
    for (const stdfs::path& file : scansListFiles(folder, ".tox")) {
      std::string name = file.filename().string();
      const auto [at, fresh] = seen.emplace(name, out.size());
      if (!fresh) {
        std::cout << shadowLine("ToxCatalog: ", name, folder, out[at->second].path) << std::endl;
        continue;
      }
      const std::string path = fs::pathText(file);
      out.push_back({std::move(name), path, fs::modifiedTime(path)});
    }
  }
  return out;
}

std::vector<std::shared_ptr<const ClipEntry>> scanClipFolders(const std::vector<std::string>& folders) {
  std::vector<std::string> keys;
  for (const std::string& folder : folders) {
    if (folder.empty()) continue;
    std::error_code ec;
    // Links to folders are not followed, so a link loop cannot trap the walk.
    stdfs::recursive_directory_iterator it(folder, stdfs::directory_options::skip_permission_denied, ec);
    for (; !ec && it != stdfs::recursive_directory_iterator(); it.increment(ec)) {
      const std::string name = it->path().filename().string();
      if (name.empty() || name[0] == '.' || !isClipPath(name) || !scansIsRegular(*it)) continue;
      keys.push_back(video::clipPathKey(fs::pathText(it->path())));
    }
  }
  std::sort(keys.begin(), keys.end());
  keys.erase(std::unique(keys.begin(), keys.end()), keys.end());
  std::vector<std::shared_ptr<const ClipEntry>> out;
  out.reserve(keys.size());
  for (const std::string& key : keys)
    if (auto entry = video::makeClipEntry(key, true)) out.push_back(std::move(entry));
  return out;
}

}  // namespace ovrak::generators

namespace ovrak::video {

std::string clipPathKey(const std::string& path) {
  std::error_code ec;
  std::filesystem::path absolute = std::filesystem::absolute(path, ec);
  if (ec) absolute = std::filesystem::path(path);
  return absolute.lexically_normal().make_preferred().string();
}

std::shared_ptr<ClipEntry> makeClipEntry(const std::string& path, bool listed) {
  if (path.empty() || !isClipPath(path)) return nullptr;
  const std::string key = clipPathKey(path);
  std::error_code ec;
  if (!std::filesystem::is_regular_file(key, ec)) return nullptr;
  auto entry = std::make_shared<ClipEntry>();
  const std::filesystem::path p(key);
  entry->path = key;
  entry->fileName = p.filename().string();
  entry->name = p.stem().string();
  entry->modified = fs::modifiedTime(key);
  entry->listed = listed;
  return entry;
}

}  // namespace ovrak::video
