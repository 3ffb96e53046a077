// Built on its own: it names the source tree, and the cache keeps the rest
// checkout-free.
#include "ovrak/remote/Help.h"

namespace ovrak::help {

std::string sourceRoot() { return OVRAK_SOURCE_ROOT; }

}  // namespace ovrak::help
