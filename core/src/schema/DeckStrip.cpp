#include <algorithm>

#include "DeclKeys.h"
#include "ovrak/SchemaPaths.h"
#include "ovrak/StateTree.h"
#include "ovrak/schema/DeckDeclare.h"

namespace ovrak::schema {

using namespace dk;

namespace {
void eraseChildKey(StateNode& node, KeyId key) {
  std::erase_if(node.children, [key](const auto& c) { return c.first == key; });
}
void eraseNonTriggers(StateNode& node) {
  std::erase_if(node.props, [](const auto& p) { return p.second.type != PropType::Trigger; });
}
}  // namespace

void pruneToTriggers(StateNode& node) {
  eraseNonTriggers(node);
  for (auto& [key, child] : node.children) pruneToTriggers(child);
  std::erase_if(node.children, [](const auto& c) { return c.second.props.empty() && c.second.children.empty(); });
}

void dropCardChildren(std::vector<std::pair<KeyId, StateNode>>& children, KeyId rowsKey) {
  const KeyId commands = keys::commands().key, pads = keys::pads().key, grid = keys::grid().key;
  std::erase_if(children, [&](const auto& c) {
    if (c.first == commands || c.first == pads || c.first == grid) return false;
    return !(c.first == rowsKey && !c.second.children.empty());
  });
}

void stripDeck(StateTree& tree, int deck) {
  const Path path = deckPath(deck);
  StateNode* node = tree.findNode(path);
  if (!node) return;
  for (Seg key : {order(), keys::layers(), keys::master(), keys::pos(), keys::preview()}) eraseChildKey(*node, key.key);

  if (StateNode* cards = node->child(keys::cards().key)) {
    cards->props.clear();
    if (StateNode* rowsNode = cards->child(keys::rows().key)) pruneToTriggers(*rowsNode);
    dropCardChildren(cards->children, keys::rows().key);
    if (cards->children.empty()) eraseChildKey(*node, keys::cards().key);
  }
  if (StateNode* pilot = node->child(keys::autopilot().key)) {
    eraseNonTriggers(*pilot);
    pilot->children.clear();
    if (pilot->props.empty()) eraseChildKey(*node, keys::autopilot().key);
  }
  const KeyId live = keys::live().key, name = keys::name().key;
  std::erase_if(node->props, [&](const auto& p) { return p.first != live && p.first != name; });
  tree.touch(path);
}

void removeLayer(StateTree& tree, int deck, int layer, int side) {
  if (StateNode* layers = tree.findNode(layersPath(deck, side == 1 ? 1 : 0)))
    eraseChildKey(*layers, keys::index(layer));
}

void removePreviewSide(StateTree& tree, int deck) {
  const Path path = deckPath(deck);
  StateNode* node = tree.findNode(path);
  if (!node || !node->child(keys::preview().key)) return;
  eraseChildKey(*node, keys::preview().key);
  tree.touch(path);
}

}  // namespace ovrak::schema
