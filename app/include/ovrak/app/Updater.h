#pragma once
// The program's own updater and whether a run makes one.
#include <memory>

#include "ovrak/Updater.h"
#include "ovrak/app/StartConfig.h"

namespace ovrak {

// The updater the program holds: the built-in check, which owns the native
// updater and runs it where it can work.
std::unique_ptr<Updater> makeUpdater();

// The top-level object makes an updater only for a run with an interface and
// updates on (no --no-updates, no OVRAK_NO_UPDATES).
bool updaterWanted(const StartConfig& config);

}  // namespace ovrak
