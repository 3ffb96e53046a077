#pragma once
// A loaded show's decks become the tree's deck structure: every live deck of
// the document is declared and its bank 0 holds exactly the layer slots the
// document lists. Reads the document only. Application thread.
#include <nlohmann/json_fwd.hpp>
#include <string_view>

namespace ovrak {
class StateTree;
}

namespace ovrak::deck {

// The element of node document's "children" named `name`, or null.
const nlohmann::json* childNamed(const nlohmann::json& node, std::string_view name);
void adoptDecks(const nlohmann::json& show, StateTree& tree);

}  // namespace ovrak::deck
