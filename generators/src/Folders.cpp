#include "ovrak/generators/Folders.h"

#include <sys/stat.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <system_error>
#include <unordered_map>

#include "ovrak/Dirs.h"

namespace ovrak::generators {
namespace {

bool foldersIsDirectory(const std::string& path) {
  std::error_code ec;
  return !path.empty() && std::filesystem::is_directory(path, ec);
}

}  // namespace

const char* pluginExtension() { return ".so"; }

std::vector<std::string> withBundledFirst(const std::string& delivered, const std::string& text) {
  std::vector<std::string> list = dirs::parseDirList(text);
  if (delivered.empty()) return list;
  const std::string first = dirs::normalizeUserPath(delivered);
  if (first.empty()) return list;
  list.erase(std::remove(list.begin(), list.end(), first), list.end());
  list.insert(list.begin(), first);
  return list;
}

GeneratorDirs formGeneratorDirs(const std::string& pluginText, const std::string& toxText, const std::string& isfText,
                                const std::string& videoText, const std::string& pluginOption,
                                const DeliveredInUse& delivered) {
  GeneratorDirs d;
  d.plugins = withBundledFirst(delivered.plugins, pluginText);
  d.toxes = withBundledFirst(delivered.toxes, toxText);
  d.isf = withBundledFirst(delivered.isf, isfText);
  d.videos = dirs::parseDirList(videoText);
  if (!pluginOption.empty() && std::find(d.plugins.begin(), d.plugins.end(), pluginOption) == d.plugins.end())
    d.plugins.insert(d.plugins.begin(), pluginOption);
  return d;
}

std::vector<std::string> existingDirs(const std::vector<std::string>& list) {
  std::vector<std::string> out;
  for (const std::string& d : list)
    if (foldersIsDirectory(d)) out.push_back(d);
  return out;
}

std::string dirFlags(const std::string& text) {
  std::string mask;
  for (const std::string& line : dirs::splitLines(text)) {
    if (line.empty()) continue;
    mask += foldersIsDirectory(dirs::normalizeUserPath(line)) ? '1' : '0';
  }
  return mask;
}

bool dirIsListed(const std::string& path, const std::vector<std::string>& list) {
  const std::size_t cut = path.find_last_of("/\\");
  const std::string folder = cut == std::string::npos ? std::string() : path.substr(0, cut);
  return std::find(list.begin(), list.end(), folder) != list.end();
}

Resolution resolveAcrossFolders(const std::vector<DirFiles>& list) {
  Resolution r;
  std::unordered_map<std::string, std::size_t> seen;
  for (const DirFiles& d : list) {
    for (const std::string& path : d.files) {
      std::string name = fileNameOf(path);
      const auto [at, fresh] = seen.emplace(name, r.winners.size());
      if (fresh) {
        r.winners.push_back(path);
      } else {
        r.shadowed.push_back({std::move(name), d.dir, path, r.winners[at->second]});
      }
    }
  }
  return r;
}

std::vector<GeneratorChange> detectChanges(const std::vector<PluginStamp>& known,
                                           const std::vector<std::string>& winners,
                                           const std::function<std::int64_t(const std::string&)>& stamp) {
  std::unordered_map<std::string, const std::string*> byName;
  for (const std::string& w : winners) byName.emplace(fileNameOf(w), &w);
  std::vector<GeneratorChange> out;
  for (std::size_t i = 0; i < known.size(); ++i) {
    const PluginStamp& k = known[i];
    const auto it = byName.find(k.name);
    if (it == byName.end()) {
      out.push_back({ChangeKind::Missing, i, k.name, {}});
    } else if (*it->second != k.path) {
      out.push_back({ChangeKind::Moved, i, k.name, *it->second});
    } else if (stamp) {
      const std::int64_t now = stamp(k.path);
      if (now != 0 && now != k.modified) out.push_back({ChangeKind::Changed, i, k.name, {}});
    }
  }
  return out;
}

std::vector<std::string> changedByStamp(const std::map<std::string, std::int64_t>& before,
                                        const std::vector<NameStamp>& now) {
  std::vector<std::string> out;
  for (const NameStamp& n : now) {
    const auto it = before.find(n.name);
    if (it != before.end() && it->second != n.stamp) out.push_back(n.name);
  }
  return out;
}

std::string fileNameOf(const std::string& path) {
  const std::size_t cut = path.find_last_of("/\\");
  return cut == std::string::npos ? path : path.substr(cut + 1);
}

std::string shadowLine(const std::string& prefix, const std::string& fileName, const std::string& dir,
                       const std::string& winner) {
  return prefix + fileName + " in \"" + dir + "\" is shadowed by \"" + winner + "\" (earlier directory wins)";
}

}  // namespace ovrak::generators

namespace ovrak::fs {

std::int64_t modifiedTime(const std::string& path) {
  struct stat st {};
  if (path.empty() || ::stat(path.c_str(), &st) != 0) return 0;
  return std::int64_t(st.st_mtime);
}

std::int64_t modifiedTime(const std::filesystem::path& path) { return modifiedTime(pathText(path)); }

std::string pathText(const std::filesystem::path& path) { return path.string(); }

bool readWholeFile(const std::string& path, std::string& out) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  out = std::move(text);
  return true;
}

}  // namespace ovrak::fs
