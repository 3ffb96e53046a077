// Arbitrary bytes through every reader of path and key texts.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "ovrak/Keys.h"

using namespace ovrak;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);

  (void)paths::split(text);
  (void)paths::unescapeSeg(text);
  (void)keys::indexOfText(text);
  (void)RemotePathApi::unescapeText(text);
  if (auto found = paths::find(text)) (void)paths::toText(*found);

  // Interning grows process-wide tables that are never emptied: only short
  // texts, and only up to caps that keep a long run far below -rss_limit_mb=2048
  // (the tables' own limits are tested with the library).
  if (size <= 64 && PathId::count() < 200000 && keys::tableSize() < 400000) {
    const Path p = paths::parse(text);
    const PathId id = PathId::fromText(text);
    if (!(PathId::entry(id).segs == p)) std::abort();
    // The text form of a parsed path parses back to the same path.
    if (!(paths::parse(paths::toText(p)) == p)) std::abort();
    const int idx = keys::indexOfText(text);
    if (idx >= 0 && keys::indexOf(keys::index(idx)) != idx) std::abort();
  }
  return 0;
}
