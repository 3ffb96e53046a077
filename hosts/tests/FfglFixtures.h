#pragma once
// Where the host tests find their fixture plug-ins.
#include <string>

#include "TempFolder.h"

namespace ovrak::test {

// The folder the fixture plug-ins are built into (its path lives in one unit,
// so that the other test units do not depend on where the build tree is).
std::string fixtureDir();

inline std::string fixturePlugin(const std::string& stem) { return fixtureDir() + "/" + stem + ".so"; }

}  // namespace ovrak::test
