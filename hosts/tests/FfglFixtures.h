#pragma once
// Where the host tests find their fixture plug-ins.
#include <string>

#include "TempFolder.h"

namespace ovrak::test {

inline std::string fixturePlugin(const std::string& stem) {
  return std::string(OVRAK_FFGL_FIXTURE_DIR) + "/" + stem + ".so";
}

}  // namespace ovrak::test
