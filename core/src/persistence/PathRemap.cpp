#include "ovrak/persistence/PathRemap.h"

#include "ovrak/PathAlias.h"

namespace ovrak {

std::optional<Path> remapPath(PathView path, const std::vector<std::pair<Path, Path>>& pairs) {
  for (const auto& [from, to] : pairs) {
    if (from.size() > path.size()) continue;
    bool match = true;
    for (std::size_t i = 0; i < from.size() && match; ++i) match = from[i] == path[i];
    if (!match) continue;
    Path out = to;
    out.insert(out.end(), path.begin() + static_cast<std::ptrdiff_t>(from.size()), path.end());
    return out;
  }
  return std::nullopt;
}

namespace pathAliases {
// The registry lives with the tree's JSON reader, which resolves through it.
void add(std::string_view pattern, std::string_view target) { paths::registerAlias(pattern, target); }
std::optional<std::string> resolve(std::string_view text) { return paths::applyAlias(text); }
}  // namespace pathAliases

}  // namespace ovrak
