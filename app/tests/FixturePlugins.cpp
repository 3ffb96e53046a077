// Only this unit names the build tree.
#include "FixturePlugins.h"

namespace ovrak::test {

std::string fixtureDir() { return OVRAK_FFGL_FIXTURE_DIR; }

}  // namespace ovrak::test
