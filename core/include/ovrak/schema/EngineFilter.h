#pragma once
// Which root children of the tree the engine's copy leaves out or carries
// with their "commands" child only.
#include <vector>

#include "ovrak/Keys.h"
#include "ovrak/Seams.h"

namespace ovrak::schema {

// Hidden: "presets", "settings", "engines". Commands only: the services' first
// key lists (collected in service order), "history", then their second lists;
// each key once.
EngineTreeFilter engineTreeFilter(const std::vector<KeyId>& serviceKeysA, const std::vector<KeyId>& serviceKeysB);

}  // namespace ovrak::schema
