#include "ovrak/schema/PictureRequestPaths.h"

#include <string_view>

#include "ovrak/KeyCatalog.h"
#include "ovrak/SchemaPaths.h"

namespace ovrak::schema {
namespace {

Seg thumbRequestKey() {
  static const Seg k{keys::intern("thumbRequest")};
  return k;
}

}  // namespace

const std::array<paths::KeyPathTable, 8>& cardsThumbRequestKeyTable() {
  static const auto tables = [] {
    static constexpr std::string_view names[] = {"stamp", "id", "bank", "rows"};
    std::array<paths::KeyPathTable, 8> t;
    for (int d = 0; d < 8; ++d) t[std::size_t(d)] = paths::keyPathTable(cardsKeyPath(d, thumbRequestKey()), names);
    return t;
  }();
  return tables;
}

const Path& cardsThumbRequestKeyPath(int deck, Seg key) {
  if (deck >= 0 && deck < 8)
    if (const Path* p = paths::findKeyPath(cardsThumbRequestKeyTable()[std::size_t(deck)], key)) return *p;
  Path base = paths::withSeg(deckCardsPath(deck), thumbRequestKey());
  return paths::scratch(paths::withSeg(base, key));
}

const Path& paletteSnapshotStampPath() {
  static const Path p = paletteSnapshotKeyPath(keys::stamp());
  return p;
}

}  // namespace ovrak::schema
