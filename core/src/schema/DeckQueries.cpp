#include "ovrak/schema/DeckQueries.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "DeclKeys.h"
#include "ovrak/SchemaPaths.h"
#include "ovrak/StateTree.h"

namespace ovrak::schema {

using namespace dk;

namespace {

bool deckInRange(int d) { return static_cast<unsigned>(d) < 8u; }

bool finite(const Property* p) { return p && std::isfinite(p->fval); }
bool atLeastHalf(const Property* p) { return finite(p) && p->fval >= 0.5f; }
bool isOff(const Property* p) { return finite(p) && p->fval == 0.f; }
bool isOn(const Property* p) { return finite(p) && p->fval != 0.f; }

const StateNode* decksNode(const StateTree& tree) {
  static const Path path{keys::compositor(), keys::decks()};
  return tree.findNode(path);
}

// The deck's node; any index (the range is the caller's business).
const StateNode* deckNode(const StateTree& tree, int d) {
  if (d < 0) return nullptr;
  const StateNode* decks = decksNode(tree);
  return decks ? decks->child(keys::index(d)) : nullptr;
}

const Property* deckProp(const StateTree& tree, int d, Seg key) {
  if (!deckInRange(d)) return nullptr;
  const StateNode* n = deckNode(tree, d);
  return n ? n->prop(key.key) : nullptr;
}

const StateNode* previewNode(const StateTree& tree, int d) {
  if (!deckInRange(d)) return nullptr;
  const StateNode* n = deckNode(tree, d);
  return n ? n->child(keys::preview().key) : nullptr;
}

const StateNode* soloNode(const StateTree& tree) {
  static const Path path{keys::compositor(), keys::solo()};
  return tree.findNode(path);
}

const Property* soloProp(const StateTree& tree, Seg key) {
  const StateNode* n = soloNode(tree);
  return n ? n->prop(key.key) : nullptr;
}

const Property* outputProp(const StateTree& tree, int o, Seg key) {
  if (static_cast<unsigned>(o) >= 8u) return nullptr;
  return tree.findProp(outputKeyPath(o, key));
}

const std::array<KeyId, 16>& slotKeys() {
  static const auto table = [] {
    std::array<KeyId, 16> t{};
    for (int i = 0; i < 16; ++i) t[static_cast<std::size_t>(i)] = keys::index(i);
    return t;
  }();
  return table;
}

void markOccupied(const StateNode* layers, std::array<bool, 16>& out) {
  if (!layers) return;
  const auto& ids = slotKeys();
  for (const auto& c : layers->children)
    for (std::size_t i = 0; i < ids.size(); ++i)
      if (c.first == ids[i]) out[i] = true;
}

PixelSize sizeOf(const Property* w, const Property* h) {
  if (!finite(w) || !finite(h)) return {};
  const std::int32_t width = roundedValue(w->fval), height = roundedValue(h->fval);
  if (width <= 0 || height <= 0) return {};
  return {width, height};
}

}  // namespace

std::int32_t roundedValue(float v) {
  if (!std::isfinite(v)) return 0;
  const double r = std::round(static_cast<double>(v));
  return static_cast<std::int32_t>(std::clamp(r, -2147483648.0, 2147483647.0));
}

bool isDeckLive(const StateTree& tree, int deck) { return atLeastHalf(deckProp(tree, deck, keys::live())); }

const StateNode* deckLayers(const StateTree& tree, int deck) {
  const StateNode* n = deckNode(tree, deck);
  return n ? n->child(keys::layers().key) : nullptr;
}

bool deckHasLayers(const StateTree& tree, int deck) {
  return deckInRange(deck) && isDeckLive(tree, deck) && deckLayers(tree, deck) != nullptr;
}

bool deckHasLayerNode(const StateTree& tree, int deck) {
  return deckInRange(deck) && deckLayers(tree, deck) != nullptr;
}

bool hasPreviewSide(const StateTree& tree, int deck) { return previewNode(tree, deck) != nullptr; }

bool hasSide(const StateTree& tree, int deck, int side) {
  if (side == 0) return deckHasLayers(tree, deck);
  if (side == 1) return deckHasLayers(tree, deck) && hasPreviewSide(tree, deck);
  return false;
}

std::uint32_t liveDeckMask(const StateTree& tree) {
  std::uint32_t mask = 0;
  for (int d = 0; d < 8; ++d)
    if (deckHasLayers(tree, d)) mask |= 1u << d;
  return mask;
}

int deckMode(const StateTree& tree, int deck) {
  if (!deckHasLayers(tree, deck)) return 0;
  const Property* p = deckProp(tree, deck, keys::mode());
  if (!finite(p)) return 0;
  const std::int32_t m = roundedValue(p->fval);
  return m == 1 || m == 2 ? m : 0;
}

bool deckFxOn(const StateTree& tree, int deck) { return !isOff(deckProp(tree, deck, keys::fx())); }

bool deckHasMasks(const StateTree& tree, int deck) {
  if (deckMode(tree, deck) == 2) return false;
  return !isOff(deckProp(tree, deck, masks()));
}

float deckFadeSec(const StateTree& tree, int deck) {
  const Property* p = deckProp(tree, deck, keys::fadeSec());
  return finite(p) ? std::clamp(p->fval, 0.f, 10.f) : 0.f;
}

std::array<bool, 16> layerOccupancy(const StateTree& tree, int deck, int side) {
  std::array<bool, 16> out{};
  if (static_cast<unsigned>(side) > 1u || !isDeckLive(tree, deck)) return out;
  if (side == 0) {
    markOccupied(deckLayers(tree, deck), out);
  } else if (const StateNode* preview = previewNode(tree, deck)) {
    markOccupied(preview->child(keys::layers().key), out);
  }
  return out;
}

std::array<bool, 16> mainLayerOccupancy(const StateTree& tree, int deck) { return layerOccupancy(tree, deck, 0); }

int layerCount(const StateTree& tree, int deck, int side) {
  if (static_cast<unsigned>(side) > 1u || !deckHasLayers(tree, deck)) return 0;
  if (side == 1 && !hasPreviewSide(tree, deck)) return 0;
  const auto occ = layerOccupancy(tree, deck, side);
  return static_cast<int>(std::count(occ.begin(), occ.end(), true));
}

int deckLayerCount(const StateTree& tree, int deck) { return layerCount(tree, deck, 0); }

LayerOrder layerOrder(const StateTree& tree, int deck, int side) {
  LayerOrder out;
  if (static_cast<unsigned>(side) > 1u) return out;
  out.occupied = layerOccupancy(tree, deck, side);
  std::size_t at = 0;
  for (int pass = 0; pass < 2; ++pass)
    for (int l = 0; l < 16; ++l)
      if (out.occupied[static_cast<std::size_t>(l)] == (pass == 0)) out.order[at++] = l;
  out.count = static_cast<std::int32_t>(std::count(out.occupied.begin(), out.occupied.end(), true));
  out.packed = true;
  bool freeSeen = false;
  for (bool occ : out.occupied) {
    if (!occ) {
      freeSeen = true;
    } else if (freeSeen) {
      out.packed = false;
      break;
    }
  }
  return out;
}

LayerOrder mainLayerOrder(const StateTree& tree, int deck) { return layerOrder(tree, deck, 0); }

int firstLayerSlot(const StateTree& tree, int deck) {
  const auto occ = layerOccupancy(tree, deck, 0);
  for (int l = 0; l < 16; ++l)
    if (occ[static_cast<std::size_t>(l)]) return l;
  return 0;
}

LayerStack layerStack(const StateTree& tree, int deck, int side) {
  LayerStack out;
  out.layers = layerOrder(tree, deck, side);
  for (int i = 0; i < out.layers.count; ++i) {
    const int slot = (deck + 8 * side) * 16 + out.layers.order[static_cast<std::size_t>(i)];
    out.ontoBelow[static_cast<std::size_t>(i)] = isOn(tree.findProp(slotOntoBelowPath(slot)));
  }
  return out;
}

int ontoBelowRefusal(const StateTree& tree, int layer, bool turningOn) {
  if (layer < 0 || layer > 255) return 1;
  return ontoBelowRefusal(layerStack(tree, (layer % 128) / 16, layer / 128), layer % 16, turningOn);
}

int ontoBelowRefusal(const LayerStack& stack, int slot, bool turningOn) {
  int at = -1;
  for (int i = 0; i < stack.layers.count; ++i)
    if (stack.layers.order[static_cast<std::size_t>(i)] == slot) at = i;
  if (at < 0) return 1;
  if (!turningOn) return 0;
  const auto on = [&](int i) { return stack.ontoBelow[static_cast<std::size_t>(i)]; };
  if (on(at)) return 0;
  if (at == 0) return 2;
  if (on(at - 1)) return 3;
  if (at + 1 < stack.layers.count && on(at + 1)) return 4;
  return 0;
}

int layerContentDeck(const StateTree& tree, int layer) {
  if (layer < 0 || layer > 255) return -1;
  const StateNode* slot = tree.findNode(slotPath(layer));
  const StateNode* content = slot ? slot->child(keys::content().key) : nullptr;
  const Property* p = content ? content->prop(keys::deck().key) : nullptr;
  if (!finite(p)) return -1;
  const std::int32_t d = roundedValue(p->fval);
  return deckInRange(d) ? d : -1;
}

namespace {
int pickOf(const Property* p, const std::array<bool, 16>& occupied) {
  if (!finite(p)) return -1;
  const std::int32_t l = roundedValue(p->fval);
  if (l < 0 || l > 15 || !occupied[static_cast<std::size_t>(l)]) return -1;
  return l;
}
}  // namespace

int deckPick(const StateTree& tree, int deck) {
  return pickOf(deckProp(tree, deck, keys::pick()), layerOccupancy(tree, deck, 0));
}

int pickedLayer(const StateTree& tree, int deck, int side) {
  if (side == 0) return deckPick(tree, deck);
  if (side != 1) return -1;
  const StateNode* preview = previewNode(tree, deck);
  return pickOf(preview ? preview->prop(keys::pick().key) : nullptr, layerOccupancy(tree, deck, 1));
}

PixelSize deckSize(const StateTree& tree, int deck) {
  return sizeOf(deckProp(tree, deck, keys::width()), deckProp(tree, deck, keys::height()));
}

PixelSize deckRenderSize(const StateTree& tree, int deck) {
  if (atLeastHalf(soloProp(tree, keys::active()))) {
    const Property* d = soloProp(tree, keys::deck());
    const Property* w = soloProp(tree, keys::width());
    const Property* h = soloProp(tree, keys::height());
    if (finite(d) && finite(w) && finite(h) && roundedValue(d->fval) == deck && w->fval >= 16.f && h->fval >= 16.f)
      return {roundedValue(w->fval), roundedValue(h->fval)};
  }
  return deckSize(tree, deck);
}

SoloState soloState(const StateTree& tree) {
  static const std::string kNoPlugin;  // the view never holds a null pointer
  SoloState out;
  out.plugin = kNoPlugin;
  const StateNode* solo = soloNode(tree);
  if (!solo || !atLeastHalf(solo->prop(keys::active().key))) return out;
  const Property* dp = solo->prop(keys::deck().key);
  const Property* lp = solo->prop(layer().key);
  if (!finite(dp) || !finite(lp)) return out;
  const std::int32_t d = roundedValue(dp->fval), l = roundedValue(lp->fval);
  if (!deckInRange(d) || l < 0 || l > 15 || !deckHasLayers(tree, d)) return out;
  if (!layerOccupancy(tree, d, 0)[static_cast<std::size_t>(l)]) return out;
  out.active = true;
  out.deck = d;
  out.layer = l;
  out.slot = d * 16 + l;
  out.generatorSlot = 2 * out.slot;
  if (const Property* plugin = solo->prop(keys::plugin().key)) out.plugin = plugin->sval;
  return out;
}

bool soloTargetGone(const StateTree& tree) {
  return atLeastHalf(soloProp(tree, keys::active())) && !soloState(tree).active;
}

bool isOutputLive(const StateTree& tree, int output) {
  if (static_cast<unsigned>(output) >= 8u) return false;
  const Property* p = outputProp(tree, output, keys::live());
  return p ? atLeastHalf(p) : output == 0;
}

int outputDeck(const StateTree& tree, int output) {
  if (const Property* o = outputProp(tree, output, deckOverride()); finite(o)) {
    const std::int32_t v = roundedValue(o->fval);
    if (v >= 0) return std::min(v, 7);
  }
  const Property* p = outputProp(tree, output, keys::deck());
  return finite(p) ? std::clamp(roundedValue(p->fval), 0, 7) : 0;
}

bool outputFollowsDeckSize(const StateTree& tree, int output) {
  const Property* routingProp = outputProp(tree, output, routing());
  if (!finite(routingProp) || roundedValue(routingProp->fval) != 0) return false;
  const Property* res = outputProp(tree, output, resMode());
  return !finite(res) || roundedValue(res->fval) == 0;
}

PixelSize outputOwnSize(const StateTree& tree, int output) {
  return sizeOf(outputProp(tree, output, keys::width()), outputProp(tree, output, keys::height()));
}

PixelSize outputSize(const StateTree& tree, int output) {
  if (static_cast<unsigned>(output) >= 8u) return {};
  if (outputFollowsDeckSize(tree, output)) return deckRenderSize(tree, outputDeck(tree, output));
  return outputOwnSize(tree, output);
}

}  // namespace ovrak::schema
