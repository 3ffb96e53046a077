#pragma once
// The program's folders.
#include <string>

namespace ovrak::dirs {

// The configuration folder, without a trailing separator: the folder set by the
// program (the -c option), else OVRAK_CONFIG_DIR (a leading "~" is the home
// folder), else "ovrak" under APPDATA, else ".ovrak" under the home folder,
// else "ovrak" under the temporary folder, else the relative "ovrak".
// Resolved at the first call and kept; thread-safe.
std::string configDir();

// Sets the folder given with -c; empty for none. The next configDir resolves again.
void setConfigDir(std::string folder);

// The resolution configDir caches, from the current environment.
std::string resolveConfigDir(const std::string& commandLineFolder);

}  // namespace ovrak::dirs
