#pragma once
// Default values of listed properties: the schema defaults tree holds one
// entry of a list, so a missing list index is answered by a sibling index.
// Reads only; any thread that keeps the tree unchanged.
#include <cstdint>
#include <optional>

#include "ovrak/Keys.h"

namespace ovrak {

struct Property;
struct StateNode;

// A key whose text is one or more decimal digits ("0", "007"; not "-1", "").
bool isIndexKey(KeyId key);
// The property at path[depth..] below `node`; at each index key the exact
// index first, then the sibling index keys in child order.
const Property* findPropAnyIndex(const StateNode& node, PathView path, std::uint64_t depth);
// The numeric default at `path`: float, int, bool and option properties; none otherwise.
std::optional<float> schemaDefaultAt(const StateNode& root, PathView path);

}  // namespace ovrak
