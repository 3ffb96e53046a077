#pragma once
// Hands the -c value to the configuration folder of the core.
#include <string>

namespace ovrak::startup {

// A leading "~" alone or before "/" becomes the home folder, blanks around
// the text and trailing separators go. False, and nothing changed, when
// nothing usable is left; otherwise the folder is set for the process.
bool useConfigFolder(const std::string& value);

}  // namespace ovrak::startup
