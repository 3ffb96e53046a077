#pragma once
// Per-layer facts in text: the layer number list ("0:3,5:12", at most one
// positive number per layer slot 0..15, e.g. a card's "cellStamps") and the
// cell list ("3:2,3:10", layer slot and card id pairs). Stateless; any thread.
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "ovrak/schema/GridCellRef.h"

namespace ovrak {
class StateTree;

namespace schema {

using LayerNumbers = std::map<std::int32_t, std::int32_t>;  // layer -> value, ascending

// The pieces between separators, empty pieces kept: n separators give n + 1 pieces.
std::vector<std::string_view> splitOn(std::string_view text, char sep);
// Optional "-" and decimal digits, blanks and tabs around (and a trailing CR)
// ignored; no value when anything else is there or it overflows 32 bits.
std::optional<std::int32_t> parseDecimal(std::string_view text);
// Two decimals around the first ":".
std::optional<std::pair<std::int32_t, std::int32_t>> parseNumberPair(std::string_view text);

// Well-formed entries with layer 0..15 and value >= 1; the first entry of a layer wins.
LayerNumbers parseLayerNumbers(std::string_view text);
// Entries of layers 0..15 with values >= 1, ascending, "," between.
std::string formatLayerNumbers(const LayerNumbers& numbers);
// The layer's value, 0 when the list has none.
std::int32_t layerNumber(std::string_view text, int layer);
// The list with the layer set (value >= 1) or removed (value <= 0), in normal
// form; a layer outside 0..15 changes no entry.
std::string withLayerNumber(std::string_view text, int layer, std::int32_t value);
// Takes the layer's entry out and moves higher layers down one; its old value.
std::int32_t takeLayerNumber(std::string& text, int layer);
// Moves the layer's entry from one slot to another, shifting those between.
void moveLayerNumber(std::string& text, int from, int to);

// Pairs with slot 0..15 and column >= 0, ordered by slot then column, no duplicates.
std::vector<GridCellRef> parseCellList(std::string_view text);
std::string formatCellList(const std::vector<GridCellRef>& cells);

// card id -> stamp of the layer, over the deck's cards that carry one.
std::map<std::int32_t, std::int32_t> rowStampsByCard(const StateTree& tree, int deck, int layer);

}  // namespace schema
}  // namespace ovrak
