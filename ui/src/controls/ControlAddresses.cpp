#include "ovrak/ui/ControlAddresses.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <optional>
#include <string>

#include "ovrak/DeckSchema.h"
#include "ovrak/KeyCatalog.h"
#include "ovrak/SchemaPaths.h"
#include "ovrak/Selection.h"
#include "ovrak/StateTree.h"
#include "ovrak/schema/BridgePaths.h"
#include "ovrak/schema/DeckQueries.h"
#include "ovrak/schema/MirrorPaths.h"
#include "ovrak/schema/SlotIds.h"
#include "ovrak/ui/MacroPaths.h"

namespace ovrak::ui {
namespace {

// The number a key's text starts with, as std::stoi reads it; empty when none or too large.
std::optional<int> caNumber(KeyId key) {
  const std::string& text = keys::nameOf(key);
  const char* begin = text.c_str();
  char* end = nullptr;
  errno = 0;
  const long n = std::strtol(begin, &end, 10);
  if (end == begin || errno == ERANGE || n < INT32_MIN || n > INT32_MAX) return std::nullopt;
  return static_cast<int>(n);
}

bool caIn(KeyId key, std::initializer_list<Seg> set) {
  for (Seg s : set)
    if (s.key == key) return true;
  return false;
}
bool caLayerValueKey(KeyId k) {
  static const Seg blend(keys::intern("blendMode"));
  return caIn(k, {keys::opacity(), blend, keys::hue(), keys::saturation(), keys::paletteMode(), keys::paletteAmount()});
}
bool caFxKey(KeyId k) { return caIn(k, {keys::amount(), keys::character()}); }
bool caSwitchKey(KeyId k) { return caIn(k, {keys::bypass(), keys::mix()}); }

bool caExists(const StateTree& tree, const Path* p) { return p && tree.findProp(*p); }

struct CaAnswer {
  std::vector<ControlAddress> out;
  bool labels;
  void label0(std::string t) {
    if (labels) out[0].label = std::move(t);
  }
  void append(const Path& p, std::string t, bool twin = false) {
    out.push_back(ControlAddress{p, labels ? std::move(t) : std::string(), twin});
  }
};

}  // namespace

LayerTail parseLayerTail(const Path& p, std::size_t from) {
  LayerTail t;
  const std::size_t n = p.size();
  if (from >= n) return t;
  const std::size_t left = n - from;
  const Seg a = p[from];
  auto num = [&](std::size_t i) { return caNumber(p[i].key); };
  if (left == 1 && caLayerValueKey(a.key)) {
    t.kind = 1, t.key = a.key;
  } else if (left == 2 && a == keys::effects() && p[from + 1] == keys::enabled()) {
    t.kind = 5;
  } else if (left == 2 && (a == keys::content() || a == keys::mask()) && p[from + 1] == keys::opacity()) {
    t.kind = 2, t.part = a == keys::mask() ? 1 : 0;
  } else if (left == 3 && a == keys::fx() && caFxKey(p[from + 2].key)) {
    if (const auto i = num(from + 1); i && *i >= 0 && *i <= 3) t.kind = 3, t.index = *i, t.key = p[from + 2].key;
  } else if (left == 4 && a == keys::effects() && p[from + 1] == keys::slots() && caSwitchKey(p[from + 3].key)) {
    if (const auto s = num(from + 2); s && *s >= 0 && *s <= 7) t.kind = 4, t.target = 2, t.index = *s, t.key = p[from + 3].key;
  } else if (left == 5 && (a == keys::content() || a == keys::mask()) && p[from + 1] == keys::effects() &&
             p[from + 2] == keys::slots() && caSwitchKey(p[from + 4].key)) {
    if (const auto s = num(from + 3); s && *s >= 0 && *s <= 7)
      t.kind = 4, t.target = a == keys::mask() ? 1 : 0, t.index = *s, t.key = p[from + 4].key;
  }
  return t;
}

const Path* slotTailPath(int slot, const LayerTail& t, Path& scratch) {
  switch (t.kind) {
    case 1: return &schema::slotKeyPath(slot, Seg(t.key));
    case 2: return &schema::generatorKeyPath(slot * 2 + t.part, keys::opacity());
    case 3: return &schema::slotEffectKeyPath(slot, t.index, Seg(t.key));
    case 4:
      scratch = schema::effectSlotsPath(slot * 3 + t.target);
      scratch.push_back(Seg(keys::index(t.index)));
      scratch.push_back(Seg(t.key));
      return &scratch;
    case 5:
      scratch = schema::effectsEnabledPath(slot * 3 + 2);
      return &scratch;
    default: return nullptr;
  }
}

const Path* deckPosTailPath(int d, int p, const LayerTail& t) {
  switch (t.kind) {
    case 1: return &paths::deckPosKey(d, p, Seg(t.key));
    case 2: return &paths::deckPosPartOpacity(d, p, t.part);
    case 3: return &paths::deckPosFxKey(d, p, t.index, Seg(t.key));
    default: return nullptr;
  }
}

const Path* activePosTailPath(int p, const LayerTail& t) {
  switch (t.kind) {
    case 1: return &paths::activePosKey(p, Seg(t.key));
    case 2: return &paths::activePosPartOpacity(p, t.part);
    case 3: return &paths::activePosFxKey(p, t.index, Seg(t.key));
    case 4: return &paths::activePosEffectSwitch(p, t.target, t.index, Seg(t.key));
    case 5: return &paths::activePosEffectsEnabled(p);
    default: return nullptr;
  }
}

int activeDeckIndex(const StateTree& tree, const BindResolver* resolver) {
  const Property* p = tree.findProp(schema::activeDeckPath());
  if (!p) return -1;
  float x = p->fval;
  if (resolver && std::any_of(p->binds.begin(), p->binds.end(), [](PathId s) { return bool(s); })) {
    const BoundValue v = resolver->resolve(tree, *p);
    if (v.resolved) x = v.value;
  }
  return std::clamp(static_cast<int>(std::lroundf(x)), 0, 7);
}

bool isActiveMirrorPath(const Path& path) {
  return path.size() >= 2 && path[0] == keys::compositor() && path[1] == keys::active();
}

std::vector<ControlAddress> controlAddressesFor(const StateTree& tree, const BindResolver* resolver,
                                                const Path& P, bool withLabels) {
  CaAnswer a{{ControlAddress{P, {}, false}}, withLabels};
  const std::size_t n = P.size();
  const int A = activeDeckIndex(tree, resolver);
  auto deckName = [&](int d) { return withLabels ? deckDisplayName(tree, d) : std::string(); };
  auto num = [](std::size_t k) { return std::to_string(k); };

  // Rule 1: deck paths (pick and positions).
  if (n >= 4 && P[0] == keys::compositor() && P[1] == keys::decks()) {
    const std::optional<int> dn = caNumber(P[2].key);
    if (!dn) return std::move(a.out);
    const int d = *dn;
    if (d < 0 || d > 7) return std::move(a.out);
    const bool active = d == A;
    const bool pickStep = n == 4 || (n == 5 && P[3] == keys::preview() && P[4] == keys::pick());
    if (pickStep && (P[n - 1] == keys::pick() || (n == 4 && P[3] == keys::pickPos()))) {
      const bool pick = P[n - 1] == keys::pick();
      const Path& twin = pick ? paths::deckPickPos(d) : paths::deckPick(d);
      const Path twinCopy = twin;  // the accessor may answer from the scratch slot
      if (!tree.findProp(twinCopy)) return std::move(a.out);
      a.label0(pick ? "Pick by slot" : "Pick by position");
      a.append(twinCopy, pick ? "Pick by position" : "Pick by slot", true);
      if (active) {
        const Path& first = pick ? paths::activePick() : paths::activePickPos();
        const Path& second = pick ? paths::activePickPos() : paths::activePick();
        if (tree.findProp(first)) a.append(first, pick ? "Pick by slot (active deck)" : "Pick by position (active deck)");
        if (tree.findProp(second)) a.append(second, pick ? "Pick by position (active deck)" : "Pick by slot (active deck)");
      }
      return std::move(a.out);
    }
    if (n >= 5 && P[3] == keys::pos()) {
      const std::optional<int> pn = caNumber(P[4].key);
      if (!pn || *pn < 0 || *pn > 15) return std::move(a.out);
      const int p = *pn;
      if (!schema::isDeckLive(tree, d) || !schema::mainLayerOccupancy(tree, d)[static_cast<std::size_t>(p)])
        return std::move(a.out);
      const LayerTail t = parseLayerTail(P, 5);
      if (t.kind == 4 || t.kind == 5) return std::move(a.out);
      Path scratch;
      const Path* X = slotTailPath(d * 16 + p, t, scratch);
      if (!caExists(tree, X)) return std::move(a.out);
      const Path slotForm = *X;
      a.label0("Position " + num(p + 1) + " of " + deckName(d));
      a.append(slotForm, "This layer (slot " + num(p + 1) + ")", true);
      if (active)
        if (const Path* act = activePosTailPath(p, t); caExists(tree, act))
          a.append(*act, "Position " + num(p + 1) + " of the active deck");
      return std::move(a.out);
    }
  }

  // Rule 2: a source's macro value, while that source is the selection.
  {
    int g = -1, m = -1;
    if (schema::parseMacroValuePath(P, g, m)) {
      const Selection sel = readSelection(tree);
      const Path& pad = macroPadValuePath(m);
      if (sel.kind == 0 && sel.index == g && tree.findProp(pad)) {
        a.label0("Macro " + num(m + 1) + " of this source");
        a.append(pad, "Macro pad " + num(m + 1) + " (follows the selection)", true);
      }
      return std::move(a.out);
    }
  }

  // Rule 3: layer slots.
  {
    int slot = -1;
    std::size_t next = 0;
    if (schema::parseSlotPath(P, slot, next) && next < n) {
      const int l = slot % 16, d = (slot % 128) / 16, b = slot / 128;
      if (b == 1 && !schema::hasPreviewSide(tree, d)) return std::move(a.out);
      if (!schema::isDeckLive(tree, d) || !schema::layerOccupancy(tree, d, b)[static_cast<std::size_t>(l)])
        return std::move(a.out);
      const LayerTail t = parseLayerTail(P, next);
      if (t.kind == 4 || t.kind == 5) {
        const Path* X = d == A ? activePosTailPath(l, t) : nullptr;
        if (caExists(tree, X)) {
          std::string e;
          if (withLabels) {
            e = t.kind == 5 ? "Layer effects"
                            : std::string(t.target == 0 ? "Content" : t.target == 1 ? "Mask" : "Layer") +
                                  " effect " + num(t.index + 1) + " " + keys::nameOf(t.key);
          }
          a.label0(e + " of layer slot " + num(l + 1));
          a.append(*X, e + " at position " + num(l + 1) + " of the active deck");
        }
        return std::move(a.out);
      }
      const Path* X = deckPosTailPath(d, l, t);
      if (!X) return std::move(a.out);
      const Path twin = *X;
      a.label0("This layer (slot " + num(l + 1) + ")");
      a.append(twin, "Position " + num(l + 1) + " of " + deckName(d), true);
      if (d == A)
        if (const Path* act = activePosTailPath(l, t); caExists(tree, act))
          a.append(*act, "Position " + num(l + 1) + " of the active deck");
      return std::move(a.out);
    }
  }

  // Rule 5: the macro pad follows the selected source.
  {
    int m = -1;
    if (schema::parseMacroPath(P, m)) {
      const Selection sel = readSelection(tree);
      if (sel.kind == 0) {
        const Path& X = macroValuePath(sel.index, m);
        if (tree.findProp(X)) {
          const Path twin = X;
          a.label0("Macro pad " + num(m + 1) + " (follows the selection)");
          a.append(twin, "Macro " + num(m + 1) + " of this source", true);
        }
      }
    }
  }
  return std::move(a.out);
}

}  // namespace ovrak::ui
