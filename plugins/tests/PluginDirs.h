#pragma once
// Where the plug-in tests find the delivered libraries and their own fixture.
#include <string>

namespace ovrak::test {

// The build's plugins folder (the one the program reads).
std::string deliveredPluginDir();
// The folder of the test-only plug-in.
std::string tablePluginPath();

}  // namespace ovrak::test
