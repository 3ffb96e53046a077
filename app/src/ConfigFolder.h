#pragma once
// The configuration folder as the start-up sees it: the -c value when one was
// given, else the fallback order of the environment. The persistence layer
// will own this folder; the start-up only hands the option over and prints it.
#include <string>

namespace ovrak::startup {

// Takes the -c value: a leading "~" alone or before "/" becomes the home
// folder. False, and nothing changed, when nothing usable is left.
bool useConfigFolder(const std::string& value);

// The folder in use: the -c value, else $OVRAK_CONFIG_DIR, else $APPDATA/ovrak,
// else $HOME/.ovrak, else the temporary folder's ovrak, else "ovrak".
// Resolved on the first call and kept. Thread-safe.
std::string configFolder();

}  // namespace ovrak::startup
