#pragma once
// Where generators are looked for: the ordered folder lists of the four
// kinds, which listed folders exist, the first-folder-wins rule by file
// name, and the change checks the rescans use.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace ovrak::generators {

struct GeneratorDirs {
  std::vector<std::string> plugins;
  std::vector<std::string> toxes;
  std::vector<std::string> isf;
  std::vector<std::string> videos;
};

// The generator files found in one folder, in the order found.
struct DirFiles {
  std::string dir;
  std::vector<std::string> files;
};

// A file of `dir` hidden by the same-named file of an earlier folder.
struct Shadowed {
  std::string fileName;
  std::string dir;
  std::string path;
  std::string winnerPath;
};

struct Resolution {
  std::vector<std::string> winners;
  std::vector<Shadowed> shadowed;
};

struct PluginStamp {
  std::string name;
  std::string path;
  std::int64_t modified = 0;
};

enum class ChangeKind : int { Missing = 0, Changed = 1, Moved = 2 };

struct GeneratorChange {
  ChangeKind kind = ChangeKind::Missing;
  std::size_t index = 0;
  std::string name;
  std::string newPath;  // Moved only
};

struct NameStamp {
  std::string name;
  std::int64_t stamp = 0;
};

// The file extension of a plug-in library here.
const char* pluginExtension();

// Folder lists from the four settings texts, the --plugins-dir folder and
// the delivered folders in use (an empty text: none of that kind).
struct DeliveredInUse {
  std::string plugins;
  std::string toxes;
  std::string isf;
};
GeneratorDirs formGeneratorDirs(const std::string& pluginText, const std::string& toxText, const std::string& isfText,
                                const std::string& videoText, const std::string& pluginOption,
                                const DeliveredInUse& delivered);
// The folders of `text`, with the delivered folder (when not empty) first and once.
std::vector<std::string> withBundledFirst(const std::string& delivered, const std::string& text);
std::vector<std::string> existingDirs(const std::vector<std::string>& dirs);
// One '1' or '0' per non-empty line: whether it names an existing folder.
std::string dirFlags(const std::string& text);
bool dirIsListed(const std::string& path, const std::vector<std::string>& dirs);
Resolution resolveAcrossFolders(const std::vector<DirFiles>& dirs);
std::vector<GeneratorChange> detectChanges(const std::vector<PluginStamp>& known,
                                           const std::vector<std::string>& winners,
                                           const std::function<std::int64_t(const std::string&)>& stamp);
std::vector<std::string> changedByStamp(const std::map<std::string, std::int64_t>& before,
                                        const std::vector<NameStamp>& now);
// The text after the last '/' or '\'.
std::string fileNameOf(const std::string& path);
// "<prefix><name> in "<dir>" is shadowed by "<winner>" (earlier directory wins)"
std::string shadowLine(const std::string& prefix, const std::string& fileName, const std::string& dir,
                       const std::string& winner);

}  // namespace ovrak::generators

namespace ovrak::fs {

// Seconds since the epoch; 0 when the file cannot be queried.
std::int64_t modifiedTime(const std::string& path);
std::int64_t modifiedTime(const std::filesystem::path& path);
std::string pathText(const std::filesystem::path& path);
// The whole file into `out`; false, `out` untouched, when it cannot be opened.
bool readWholeFile(const std::string& path, std::string& out);

}  // namespace ovrak::fs
