#include "PluginDirs.h"

namespace ovrak::test {

std::string deliveredPluginDir() { return OVRAK_DELIVERED_PLUGIN_DIR; }
std::string tablePluginPath() { return OVRAK_TABLE_PLUGIN; }

}  // namespace ovrak::test
