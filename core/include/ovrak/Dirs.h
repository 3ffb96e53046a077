#pragma once
// The program's folders: the configuration folder under which every store
// keeps its files, the application folder, the home and temporary folders,
// and the user-edited folder lists of the settings (one folder per line).
// Paths are UTF-8 with '/' separators. Nothing here creates a folder.
// Stateless except the configuration folder (one process-wide value behind a
// lock) and the executable folder (computed once).
#include <functional>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "ovrak/schema/ExecutableDir.h"

namespace ovrak {

// A copy without white space (space, tab, CR, LF, VT, FF) at either end.
std::string trimmed(const std::string& text);

}  // namespace ovrak

namespace ovrak::dirs {

// Trailing CR/LF/blank/tab and leading blank/tab removed, '\' turned into
// '/', trailing '/' removed except on a root ("/", "C:/").
std::string cleanPath(std::string path);
// USERPROFILE, else HOME (the first set and non-empty), cleaned; else empty.
std::string homeDir();
// The platform's temporary folder; on failure `error` is set and the result empty.
std::string tempDir(std::error_code& error);
// The cleaned path with a lone "~" or a leading "~/" replaced by the home folder.
std::string expandUserPath(std::string path);

// OVRAK_CONFIG_DIR, else APPDATA + "/ovrak", else home + "/.ovrak", else the
// temporary folder + "/ovrak", else "ovrak". Never empty; nothing is created.
// A non-empty `commandLineFolder` wins over all of these.
std::string resolveConfigDir(const std::string& commandLineFolder = {});
// The process-wide configuration folder; resolved on the first call that finds it empty.
std::string configDir();
// Replaces the configuration folder with the expanded value; false, changing
// nothing, when the value is empty or blank.
bool setConfigDirOverride(std::string value);
// Sets the folder given on the command line; empty forgets the folder so the
// next configDir resolves again.
void setConfigDir(std::string folder);

// The application folder: the bundle's Resources folder, the folder that
// holds a mounted AppImage, else the executable folder.
std::string appDir();
// The application folder computed from explicit inputs (what appDir uses).
std::string appDirFrom(const std::string& executableFolder, const std::string& appImage, const std::string& appDirEnv);

// A user-entered folder made absolute (relative to the application folder) and clean.
std::string normalizeUserPath(std::string path);
// "." segments dropped, "name/.." pairs dropped, separators collapsed; no disk access.
std::string lexicalNormal(const std::string& path);

std::vector<std::string> splitLines(const std::string& text);
std::string joinLines(const std::vector<std::string>& lines);
// The normalised folders of a folder list, first occurrence kept.
std::vector<std::string> parseDirList(const std::string& text);
// folder + "/" + name for the first listed folder where that entry exists; else empty.
std::string findInSearchPath(const std::string& dirList, const std::string& name);

// True when the folder is the built-in folder `name` of this or another installation.
bool isBuiltinFolder(const std::string& folder, std::string_view name);
bool isBuiltinFolderIn(const std::string& folder, std::string_view name, const std::string& app,
                       const std::function<std::string(const std::string&)>& canon);

}  // namespace ovrak::dirs
