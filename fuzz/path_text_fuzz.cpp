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

  // Interning grows process-wide tables: only short texts, and only while the
  // tables have room (a full table maps new paths to the root by design).
  if (size <= 64 && PathId::count() < 1000000 && keys::tableSize() < 4000000) {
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
