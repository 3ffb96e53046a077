#pragma once
// The compact one-line JSON description of a tree node for remote clients:
// version, properties with types, values, ranges, options, flags and binds,
// children down to a depth, and each declared list once by its item template.
// Built as text member by member. Pure functions; run them on the thread
// that owns the tree.
#include <memory>
#include <string>
#include <string_view>

#include "ovrak/Keys.h"

namespace ovrak {

struct ListSchemas;
struct Property;
struct StateNode;
class StateTree;

// The node record at `path`; empty when no node is there.
std::string compactTreeJsonAt(const StateTree& tree, PathView path, int depth);
// The node record of `node`, whose own path is `path` (extended and restored while descending).
std::string compactTreeJson(const StateNode& node, Path& path, int depth, const ListSchemas* lists);
std::string compactPropJson(const Property& prop);
std::string propValueJson(const Property& prop);
std::string jsonNumber(float value);
std::string plainNumber(float value);
std::string jsonQuote(std::string_view text);

}  // namespace ovrak
