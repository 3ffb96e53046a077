#pragma once
// The host tests' FFGL fixture plug-ins, for the generator catalogue tests.
#include <string>

namespace ovrak::test {

std::string fixtureDir();
inline std::string fixturePluginFile(const std::string& stem) { return fixtureDir() + "/" + stem + ".so"; }

}  // namespace ovrak::test
