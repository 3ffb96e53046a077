// Deck side look-ups and node declarations of the tree schema that the undo
// history relies on (see DeckSchema.h).
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "ovrak/DeckSchema.h"
#include "ovrak/KeyCatalog.h"
#include "ovrak/SchemaPaths.h"
#include "ovrak/StateTree.h"

namespace ovrak::schema {

namespace {

const StateNode* sideNode(const StateTree& tree, int deck, int side) {
  if (deck < 0 || deck > 7 || side < 0 || side > 1) return nullptr;
  return tree.findNode(side == 1 ? schema::deckPreviewPath(deck) : schema::deckPath(deck));
}

Property& addProp(StateNode& node, const char* key, PropType type, float value, float min, float max) {
  Property& p = node.ensureProp(keys::intern(key), type);
  p.fval = value;
  p.minValue = min;
  p.maxValue = max;
  return p;
}

void declareSlotProps(StateNode& n) {
  addProp(n, "state", PropType::Int, 0, 0, 8).bindable = false;
  n.ensureChild(keys::intern("route"));
  n.ensureChild(keys::params().key);
  n.ensureProp(keys::paramsFor().key, PropType::Text).bindable = false;
  n.ensureProp(keys::plugin().key, PropType::Text).bindable = false;
  n.ensureProp(keys::intern("pluginId"), PropType::Text).bindable = false;
  addProp(n, "bypass", PropType::Bool, 0, 0, 1);
  addProp(n, "mix", PropType::Float, 1, 0, 1);
  addProp(n, "generation", PropType::Int, 0, 0, 1e9f).bindable = false;
  n.ensureProp(keys::intern("openPreset"), PropType::Text).bindable = false;
}

}  // namespace

bool isDeckLive(const StateTree& tree, int deck) {
  if (deck < 0 || deck > 7) return false;
  static const Seg live = keys::live();
  const StateNode* n = tree.findNode(deckPath(deck));
  const Property* p = n ? n->prop(live.key) : nullptr;
  return p && p->fval >= 0.5f;
}

int deckMode(const StateTree& tree, int deck) {
  const StateNode* n = sideNode(tree, deck, 0);
  if (!n || !n->child(keys::layers().key)) return 0;
  const Property* p = n->prop(keys::mode().key);
  if (!p || !std::isfinite(p->fval)) return 0;
  const long m = std::lround(p->fval);
  return m >= 0 && m <= 2 ? static_cast<int>(m) : 0;
}

bool hasSide(const StateTree& tree, int deck, int side) {
  if (!isDeckLive(tree, deck) || (side != 0 && side != 1)) return false;
  const StateNode* main = sideNode(tree, deck, 0);
  if (!main || !main->child(keys::layers().key)) return false;
  return side == 0 || main->child(keys::preview().key);
}

std::array<bool, 16> layerOccupancy(const StateTree& tree, int deck, int side) {
  std::array<bool, 16> out{};
  if (!isDeckLive(tree, deck)) return out;
  const StateNode* s = sideNode(tree, deck, side);
  const StateNode* layers = s ? s->child(keys::layers().key) : nullptr;
  if (!layers) return out;
  for (int j = 0; j < 16; ++j) out[j] = layers->child(keys::index(j)) != nullptr;
  return out;
}

int layerCount(const StateTree& tree, int deck, int side) {
  int n = 0;
  for (bool b : layerOccupancy(tree, deck, side)) n += b ? 1 : 0;
  return n;
}

void declareLayer(StateTree& tree, int deck, int layer, int side) {
  if (deck < 0 || deck > 7 || layer < 0 || layer > 15 || side < 0 || side > 1) return;
  const Path& path = slotPath(side * 128 + deck * 16 + layer);
  NodeEditScope scope(tree, path);
  StateNode& n = scope.node();
  static const std::shared_ptr<std::vector<std::string>> blendModes =
      std::make_shared<std::vector<std::string>>(std::vector<std::string>{"Normal", "Add", "Multiply", "Screen"});
  Property& blend = addProp(n, "blendMode", PropType::Option, 0, 0, 3);
  blend.optionNames = blendModes;
  addProp(n, "opacity", PropType::Float, 1, 0, 1);
  addProp(n, "hue", PropType::Float, 0, 0, 1);
  addProp(n, "saturation", PropType::Float, 1, 0, 1);
  addProp(n, "transition", PropType::Int, 0, 0, 16);
  addProp(n, "fadeSec", PropType::Float, 0, 0, 60);
  addProp(n, "autoMask", PropType::Bool, 0, 0, 1);
  addProp(n, "ontoBelow", PropType::Bool, 0, 0, 1);
  declareSlotProps(n.ensureChild(keys::content().key));
}

void declareSlot(StateTree& tree, PathView path) {
  NodeEditScope scope(tree, Path(path.begin(), path.end()));
  declareSlotProps(scope.node());
}

void resetEffectRack(StateTree& tree, PathView path) {
  NodeEditScope scope(tree, Path(path.begin(), path.end()));
  StateNode& n = scope.node();
  Property& count = n.ensureProp(keys::count().key, PropType::Int);
  count.fval = 0;
  count.minValue = 0;
  count.maxValue = 8;
  n.ensureChild(keys::slots().key).children.clear();
  scope.changed = true;
}

void declareHistoryReadouts(StateTree& tree) {
  const Seg history = keys::history();
  for (const char* name : {"canUndo", "canRedo"}) {
    Property& p = tree.ensureProp(Path{history, Seg(keys::intern(name))}, PropType::Bool);
    p.fval = 0;
    p.bindable = false;
    p.transient = true;
    p.readout = true;
  }
  for (const char* name : {"undoLabel", "redoLabel"}) {
    tree.ensureProp(Path{history, Seg(keys::intern(name))}, PropType::Text);
  }
  Property& depth = tree.ensureProp(Path{history, Seg(keys::intern("depth"))}, PropType::Int);
  depth.minValue = 0;
  depth.maxValue = 200;
}

}  // namespace ovrak::schema
