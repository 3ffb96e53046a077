#include "ovrak/schema/DeckState.h"

#include <cmath>

#include "ovrak/DeckSchema.h"
#include "ovrak/KeyCatalog.h"
#include "ovrak/SchemaPaths.h"
#include "ovrak/StateTree.h"

namespace ovrak::schema {

namespace {

Seg keyOf(const char* text) { return Seg(keys::intern(text)); }

Seg kMasks() {
  static const Seg s = keyOf("masks");
  return s;
}
Seg kRouting() {
  static const Seg s = keyOf("routing");
  return s;
}
Seg kResMode() {
  static const Seg s = keyOf("resMode");
  return s;
}
Seg kDeckOverride() {
  static const Seg s = keyOf("deckOverride");
  return s;
}
Seg kLayer() {
  static const Seg s = keyOf("layer");
  return s;
}

const Path& soloPath() {
  static const Path p{keys::compositor(), keys::solo()};
  return p;
}

const Property* propOf(const StateNode* node, Seg key) { return node ? node->prop(key.key) : nullptr; }

bool inDeckRange(int deck) { return static_cast<unsigned>(deck) < 8u; }

const std::string& emptyText() {
  static const std::string s;
  return s;
}

}  // namespace

std::int32_t roundValue(float v) {
  if (!(v == v)) return 0;
  const float r = std::round(v);
  if (r >= 2147483647.f) return 2147483647;
  if (r <= -2147483648.f) return -2147483647 - 1;
  return static_cast<std::int32_t>(r);
}

const StateNode* deckLayers(const StateTree& tree, int deck) { return tree.findNode(deckLayersPath(deck)); }

bool deckHasLayers(const StateTree& tree, int deck) {
  if (!inDeckRange(deck)) return false;
  const StateNode* d = tree.findNode(deckPath(deck));
  const Property* live = propOf(d, keys::live());
  return live && live->fval >= 0.5f && d->child(keys::layers().key) != nullptr;
}

bool hasPreviewSide(const StateTree& tree, int deck) {
  return inDeckRange(deck) && tree.findNode(deckPreviewPath(deck)) != nullptr;
}

bool deckHasMasks(const StateTree& tree, int deck) {
  if (!inDeckRange(deck)) return true;
  if (deckMode(tree, deck) == 2) return false;
  const Property* p = propOf(tree.findNode(deckPath(deck)), kMasks());
  return !(p && p->fval == 0.f);
}

LayerOrder layerOrder(const StateTree& tree, int deck, int side) {
  LayerOrder o;
  if (static_cast<unsigned>(side) > 1u) return o;
  o.occupied = layerOccupancy(tree, deck, side);
  int n = 0;
  for (int l = 0; l < 16; ++l)
    if (o.occupied[l]) o.order[n++] = l;
  o.count = n;
  for (int l = 0; l < 16; ++l)
    if (!o.occupied[l]) o.order[n++] = l;
  o.packed = true;
  bool freeSeen = false;
  for (int l = 0; l < 16; ++l) {
    if (!o.occupied[l])
      freeSeen = true;
    else if (freeSeen) {
      o.packed = false;
      break;
    }
  }
  return o;
}

LayerOrder mainLayerOrder(const StateTree& tree, int deck) { return layerOrder(tree, deck, 0); }

int layerContentDeck(const StateTree& tree, int layerId) {
  if (static_cast<unsigned>(layerId) >= 256u) return -1;
  const StateNode* content = tree.findNode(generatorSlotPath(2 * layerId));
  const Property* p = propOf(content, keys::deck());
  if (!p) return -1;
  const int d = roundValue(p->fval);
  return inDeckRange(d) ? d : -1;
}

SoloState soloState(const StateTree& tree) {
  SoloState s;
  const StateNode* solo = tree.findNode(soloPath());
  const Property* active = propOf(solo, keys::active());
  if (!active || !(active->fval >= 0.5f)) return s;
  const Property* deck = propOf(solo, keys::deck());
  const Property* layer = propOf(solo, kLayer());
  if (!deck || !layer) return s;
  const int d = roundValue(deck->fval);
  const int l = roundValue(layer->fval);
  if (!inDeckRange(d) || static_cast<unsigned>(l) >= 16u || !deckHasLayers(tree, d)) return s;
  if (!layerOccupancy(tree, d, 0)[static_cast<std::size_t>(l)]) return s;
  s.active = true;
  s.deck = d;
  s.layer = l;
  s.slot = d * 16 + l;
  s.generatorSlot = 2 * s.slot;
  const Property* plugin = propOf(solo, keys::plugin());
  s.plugin = plugin ? &plugin->sval : &emptyText();
  return s;
}

bool isOutputLive(const StateTree& tree, int output) {
  if (static_cast<unsigned>(output) > 7u) return false;
  const Property* p = tree.findProp(outputKeyPath(output, keys::live()));
  if (!p) return output == 0;
  return p->fval >= 0.5f;
}

int outputDeck(const StateTree& tree, int output) {
  if (static_cast<unsigned>(output) > 7u) return 0;
  if (const Property* o = tree.findProp(outputKeyPath(output, kDeckOverride()))) {
    const int d = roundValue(o->fval);
    if (d >= 0) return d > 7 ? 7 : d;
  }
  const Property* p = tree.findProp(outputKeyPath(output, keys::deck()));
  if (!p) return 0;
  const int d = roundValue(p->fval);
  return d < 0 ? 0 : (d > 7 ? 7 : d);
}

bool outputFollowsDeck(const StateTree& tree, int output) {
  if (static_cast<unsigned>(output) > 7u) return false;
  const Property* routing = tree.findProp(outputKeyPath(output, kRouting()));
  if (!routing || roundValue(routing->fval) != 0) return false;
  const Property* res = tree.findProp(outputKeyPath(output, kResMode()));
  return !res || roundValue(res->fval) == 0;
}

Size2 outputOwnSize(const StateTree& tree, int output) {
  Size2 s;
  if (static_cast<unsigned>(output) > 7u) return s;
  const Property* w = tree.findProp(outputKeyPath(output, keys::width()));
  const Property* h = tree.findProp(outputKeyPath(output, keys::height()));
  if (w && h && w->fval > 0.f && h->fval > 0.f) {
    s.width = roundValue(w->fval);
    s.height = roundValue(h->fval);
  }
  return s;
}

}  // namespace ovrak::schema
