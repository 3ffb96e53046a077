#include "ProgramRun.h"

namespace ovrak::test {

const char* ovrakExecutable() { return OVRAK_EXECUTABLE; }

}  // namespace ovrak::test
