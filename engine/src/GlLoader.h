#pragma once
#include <string>

namespace ovrak::engine {

// Loads the GL entry points on the current context and clears the error flag;
// false with the loader's message and code otherwise.
bool loadGlFunctions(std::string& message);

}  // namespace ovrak::engine
