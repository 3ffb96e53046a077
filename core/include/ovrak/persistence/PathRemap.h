#pragma once
// Path references that follow moved subtrees, and older names of tree paths.
// remapPath is pure; the alias registry is process-wide and safe on any thread.
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "ovrak/Keys.h"

namespace ovrak {

// The path with the old prefix of the first matching pair replaced by its new
// one (keys compared whole); nothing when no pair matches.
std::optional<Path> remapPath(PathView path, const std::vector<std::pair<Path, Path>>& pairs);

namespace pathAliases {
// Registers an older path name ("*" stands for one list index); the first
// registration of a pattern stands.
void add(std::string_view pattern, std::string_view target);
// The current path for an older name, or nothing.
std::optional<std::string> resolve(std::string_view text);
}  // namespace pathAliases

}  // namespace ovrak
