#pragma once
// Process-wide rewrite rules for path texts that moved between document
// versions ("*" stands for one list index level). Safe from any thread.
#include <optional>
#include <string>
#include <string_view>

namespace ovrak::paths {

// The first matching rule's rewrite of `text`; empty when no rule applies.
std::optional<std::string> applyAlias(std::string_view text);
// Appends a rule unless one with the same "from" segments exists.
void registerAlias(std::string_view from, std::string_view to);

}  // namespace ovrak::paths
