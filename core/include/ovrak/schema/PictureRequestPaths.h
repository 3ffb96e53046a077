#pragma once
// Paths of the picture requests that the engine reads every frame: the card
// thumbnail request of each deck and the palette snapshot request. Built once
// per process, then shared read-only by every thread.
#include <array>

#include "ovrak/Keys.h"
#include "ovrak/schema/KeyPathTables.h"

namespace ovrak::schema {

// compositor/decks/<d>/cards/thumbRequest + "stamp", "id", "bank", "rows", 8 decks.
const std::array<paths::KeyPathTable, 8>& cardsThumbRequestKeyTable();
// compositor/decks/<d>/cards/thumbRequest/<key>; keys or decks outside the
// table are built on the fly into the calling thread's scratch slot.
const Path& cardsThumbRequestKeyPath(int deck, Seg key);
// compositor/paletteSnapshot/stamp
const Path& paletteSnapshotStampPath();

}  // namespace ovrak::schema
