#pragma once
// Opening FFGL plug-in libraries into shared records and listing the
// library files of a plug-in folder. Run on the generator worker thread
// (and once at boot); the records are then shared read-only.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "ovrak/GeneratorResolver.h"

namespace ovrak {

// Maps the library, takes its plugMain and reads its information and
// thumbnail. Never empty; `loaded` tells success, `error` why not.
std::shared_ptr<PluginInfo> loadPlugin(const std::string& path);

// The plug-in library files (".so") of a folder, in the order the system
// lists them; folders below are searched too when `recursive`.
std::vector<std::string> scanPluginFolder(const std::string& folder, bool recursive);

// Modification time of a file in seconds; 0 when it cannot be examined.
std::int64_t fileModifiedTime(const std::string& path);

}  // namespace ovrak
