#include "ovrak/schema/LayerNumbers.h"

#include <cmath>
#include <set>

#include "ovrak/KeyCatalog.h"
#include "ovrak/SchemaPaths.h"
#include "ovrak/StateTree.h"
#include "ovrak/schema/LayerRenumber.h"

namespace ovrak::schema {

namespace {

constexpr int kLayers = 16;

bool isLayer(std::int64_t layer) { return layer >= 0 && layer < kLayers; }

// Nearest integer, halves away from zero; 0 for values no int holds.
std::int32_t roundId(float v) {
  if (!std::isfinite(v) || v >= 2147483647.5f || v <= -2147483648.5f) return 0;
  return static_cast<std::int32_t>(std::lround(v));
}

}  // namespace

std::vector<std::string_view> splitOn(std::string_view text, char sep) {
  std::vector<std::string_view> pieces;
  std::size_t start = 0;
  for (;;) {
    const std::size_t at = text.find(sep, start);
    if (at == std::string_view::npos) {
      pieces.push_back(text.substr(start));
      return pieces;
    }
    pieces.push_back(text.substr(start, at - start));
    start = at + 1;
  }
}

std::optional<std::int32_t> parseDecimal(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r')) text.remove_suffix(1);
  bool negative = false;
  if (!text.empty() && text.front() == '-') {
    negative = true;
    text.remove_prefix(1);
  }
  if (text.empty()) return std::nullopt;
  std::int64_t v = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    v = v * 10 + (c - '0');
    if (v > 2147483648LL) return std::nullopt;
  }
  if (negative) v = -v;
  if (v > 2147483647LL) return std::nullopt;
  return static_cast<std::int32_t>(v);
}

std::optional<std::pair<std::int32_t, std::int32_t>> parseNumberPair(std::string_view text) {
  const std::size_t colon = text.find(':');
  if (colon == std::string_view::npos) return std::nullopt;
  const auto a = parseDecimal(text.substr(0, colon));
  if (!a) return std::nullopt;
  const auto b = parseDecimal(text.substr(colon + 1));
  if (!b) return std::nullopt;
  return std::pair{*a, *b};
}

LayerNumbers parseLayerNumbers(std::string_view text) {
  LayerNumbers numbers;
  if (text.empty()) return numbers;
  for (std::string_view piece : splitOn(text, ',')) {
    const auto pair = parseNumberPair(piece);
    if (pair && isLayer(pair->first) && pair->second > 0) numbers.emplace(pair->first, pair->second);
  }
  return numbers;
}

std::string formatLayerNumbers(const LayerNumbers& numbers) {
  std::string text;
  for (const auto& [layer, value] : numbers) {
    if (!isLayer(layer) || value <= 0) continue;
    if (!text.empty()) text += ',';
    text += std::to_string(layer);
    text += ':';
    text += std::to_string(value);
  }
  return text;
}

std::int32_t layerNumber(std::string_view text, int layer) {
  const LayerNumbers numbers = parseLayerNumbers(text);
  const auto it = numbers.find(layer);
  return it == numbers.end() ? 0 : it->second;
}

std::string withLayerNumber(std::string_view text, int layer, std::int32_t value) {
  LayerNumbers numbers = parseLayerNumbers(text);
  if (isLayer(layer)) {
    if (value <= 0)
      numbers.erase(layer);
    else
      numbers[layer] = value;
  }
  return formatLayerNumbers(numbers);
}

std::int32_t takeLayerNumber(std::string& text, int layer) {
  if (!isLayer(layer)) return 0;
  const std::int32_t value = layerNumber(text, layer);
  removeLayerFromMap(text, layer);
  return value;
}

void moveLayerNumber(std::string& text, int from, int to) {
  if (from != to && isLayer(from) && isLayer(to)) applyLayerMoveToMap(text, from, to);
}

std::vector<GridCellRef> parseCellList(std::string_view text) {
  std::set<GridCellRef> cells;
  if (!text.empty())
    for (std::string_view piece : splitOn(text, ',')) {
      const auto pair = parseNumberPair(piece);
      if (pair && isLayer(pair->first) && pair->second >= 0) cells.insert(GridCellRef{pair->first, pair->second});
    }
  return {cells.begin(), cells.end()};
}

std::string formatCellList(const std::vector<GridCellRef>& list) {
  std::set<GridCellRef> cells;
  for (const GridCellRef& c : list)
    if (isLayer(c.slot) && c.column >= 0) cells.insert(c);
  std::string text;
  for (const GridCellRef& c : cells) {
    if (!text.empty()) text += ',';
    text += std::to_string(c.slot);
    text += ':';
    text += std::to_string(c.column);
  }
  return text;
}

std::map<std::int32_t, std::int32_t> rowStampsByCard(const StateTree& tree, int deck, int layer) {
  std::map<std::int32_t, std::int32_t> stamps;
  if (static_cast<unsigned>(deck) > 7u) return stamps;
  const StateNode* list = tree.findNode(cardsListPath(deck));
  if (!list) return stamps;
  for (const auto& [key, card] : list->children) {
    const Property* text = card.prop(keys::cellStamps().key);
    if (!text || text->sval.empty()) continue;
    const std::int32_t stamp = layerNumber(text->sval, layer);
    if (stamp <= 0) continue;
    const Property* id = card.prop(keys::id().key);
    stamps[id ? roundId(id->fval) : 0] = stamp;
  }
  return stamps;
}

}  // namespace ovrak::schema
