#include "ovrak/services/ShowAdoption.h"

#include <algorithm>
#include <charconv>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "ovrak/StateTree.h"
#include "ovrak/schema/DeckDeclare.h"
#include "ovrak/schema/DeckQueries.h"

namespace ovrak::deck {

namespace {

// The child's "name" as a decimal integer in lo..hi, else -1.
int adoptNameNumber(const nlohmann::json& child, int lo, int hi) {
  const auto it = child.find("name");
  const std::string name = it != child.end() && it->is_string() ? it->get<std::string>() : std::string();
  int v = 0;
  const auto [end, ec] = std::from_chars(name.data(), name.data() + name.size(), v);
  if (name.empty() || ec != std::errc() || end != name.data() + name.size() || v < lo || v > hi) return -1;
  return v;
}

}  // namespace

const nlohmann::json* childNamed(const nlohmann::json& node, std::string_view name) {
  if (!node.is_object()) return nullptr;
  const auto children = node.find("children");
  if (children == node.end() || !children->is_array()) return nullptr;
  for (const nlohmann::json& c : *children) {
    if (!c.is_object()) continue;
    const auto n = c.find("name");
    if (n != c.end() && n->is_string() && n->get_ref<const std::string&>() == name) return &c;
  }
  return nullptr;
}

void adoptDecks(const nlohmann::json& show, StateTree& tree) {
  if (!show.is_object()) return;
  const auto root = show.find("root");
  if (root == show.end()) return;
  const nlohmann::json* compositor = childNamed(*root, "compositor");
  const nlohmann::json* decks = compositor ? childNamed(*compositor, "decks") : nullptr;
  if (!decks) return;
  const auto children = decks->find("children");
  if (children == decks->end() || !children->is_array()) return;
  for (const nlohmann::json& child : *children) {
    if (!child.is_object()) continue;
    const int d = adoptNameNumber(child, 0, 7);
    if (d < 0) continue;
    bool live = d == 0;
    const auto props = child.find("props");
    if (props != child.end() && props->is_array())
      for (const nlohmann::json& p : *props) {
        if (!p.is_object()) continue;
        const auto n = p.find("name");
        if (n == p.end() || !n->is_string() || n->get_ref<const std::string&>() != "live") continue;
        const auto f = p.find("fval");
        live = f != p.end() && f->is_number() && f->get<double>() != 0.0;
      }
    if (!live) continue;
    if (d > 0) schema::declareDeck(tree, d, 3);
    std::vector<int> slots;
    const nlohmann::json* layers = childNamed(child, "layers");
    const auto layerList = layers ? layers->find("children") : child.end();
    if (layers && layerList != layers->end() && layerList->is_array())
      for (const nlohmann::json& l : *layerList)
        if (l.is_object())
          if (const int s = adoptNameNumber(l, 0, 15); s >= 0) slots.push_back(s);
    if (slots.empty()) continue;
    for (int l = 0; l < 16; ++l)
      if (std::find(slots.begin(), slots.end(), l) == slots.end()) schema::removeLayer(tree, d, l, 0);
    for (int l : slots) schema::declareLayer(tree, d, l, 0);
  }
}

}  // namespace ovrak::deck
