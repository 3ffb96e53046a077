#include "ovrak/ui/ControlAddresses.h"

#include <array>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <optional>
#include <string>
#include <type_traits>

#include "ovrak/DeckSchema.h"
#include "ovrak/KeyCatalog.h"
#include "ovrak/SchemaPaths.h"
#include "ovrak/Selection.h"
#include "ovrak/StateTree.h"
#include "ovrak/schema/BridgePaths.h"
#include "ovrak/schema/DeckDeclare.h"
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
  // A label is built only when labels are asked for: `t` is a C string or
  // a callable that gives the text.
  template <class T>
  std::string text(T&& t) const {
    if (!labels) return {};
    if constexpr (std::is_invocable_v<T>) return t();
    else return std::string(t);
  }
  template <class T>
  void label0(T&& t) {
    if (labels) out[0].label = text(t);
  }
  template <class T>
  void append(const Path& p, T&& t, bool twin = false) {
    out.push_back(ControlAddress{p, text(t), twin});
  }
};

// A number segment read the way labels and ranges need it; `stop` is set when
// the key does not start with a number that fits, which ends the whole answer.
int caNumberOr(KeyId key, bool& stop) {
  const std::optional<int> v = caNumber(key);
  if (!v) stop = true;
  return v.value_or(-1);
}

// compositor/active/<k> for the keys with an active-deck label.
const Path* caActiveKeyPath(KeyId k) {
  static const std::array<Path, 5> table = [] {
    std::array<Path, 5> t;
    const Seg ks[5] = {keys::fadeSec(), keys::card(), keys::cardSelect(), keys::cardTransition(), keys::cardFadeSec()};
    for (int i = 0; i < 5; ++i) {
      t[std::size_t(i)] = schema::activePath();
      t[std::size_t(i)].push_back(ks[i]);
    }
    return t;
  }();
  for (const Path& p : table)
    if (p.back().key == k) return &p;
  return nullptr;
}

// compositor/decks/<d>/cards/commands/take, d 0..7.
const Path& caDeckTakePath(int d) {
  static const std::array<Path, 8> table = [] {
    std::array<Path, 8> t;
    for (int i = 0; i < 8; ++i) {
      t[std::size_t(i)] = schema::deckCardsPath(i);
      t[std::size_t(i)].push_back(keys::commands());
      t[std::size_t(i)].push_back(keys::take());
    }
    return t;
  }();
  return table[std::size_t(d)];
}

// The master label of P at o: "Master hue", "Deck effect 2 mix" or "Master FX 1 amount".
std::string caMasterLabel(const Path& P, std::size_t o) {
  const std::size_t n = P.size();
  if (n == o + 2) return "Master " + keys::nameOf(P[o + 1].key);
  if (P[o + 1] == keys::effects())
    return "Deck effect " + std::to_string(caNumber(P[o + 3].key).value_or(0) + 1) + " " + keys::nameOf(P[o + 4].key);
  return "Master FX " + std::to_string(caNumber(P[o + 2].key).value_or(0) + 1) + " " + keys::nameOf(P[o + 3].key);
}

// The effect label of a tail of kind 4 or 5.
std::string caEffectLabel(const LayerTail& t) {
  if (t.kind == 5) return "Layer effects";
  return std::string(t.target == 0 ? "Content" : t.target == 1 ? "Mask" : "Layer") + " effect " +
         std::to_string(t.index + 1) + " " + keys::nameOf(t.key);
}

}  // namespace

bool isAutopilotSetting(KeyId k) {
  static const Seg timing(keys::intern("timing")), dwell(keys::intern("dwell")), jitter(keys::intern("jitter")),
      followDeck(keys::intern("followDeck"));
  return caIn(k, {keys::enabled(), keys::mode(), timing, dwell, jitter, followDeck, keys::nextGate()});
}
bool isAutopilotAction(KeyId k) {
  static const Seg skip(keys::intern("skip"));
  return caIn(k, {keys::next(), skip, keys::hold()});
}
bool isMasterColourKey(KeyId k) {
  return caIn(k, {keys::hue(), keys::saturation(), keys::paletteMode(), keys::paletteAmount()});
}
int deckIndexOfKey(KeyId k) { return schema::indexOfIndexKey(k, 8); }
const char* activeKeyLabel(KeyId k) {
  if (k == keys::fadeSec().key) return "Pick fade";
  if (k == keys::card().key) return "Card";
  if (k == keys::cardSelect().key) return "Card select";
  if (k == keys::cardTransition().key) return "Card transition";
  if (k == keys::cardFadeSec().key) return "Card fade";
  return nullptr;
}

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
    bool stop = false;
    // Autopilot settings and actions.
    if (n == 5 && P[3] == keys::autopilot() && (isAutopilotSetting(P[4].key) || isAutopilotAction(P[4].key))) {
      if (active)
        if (const Path& X = schema::activePilotKeyPath(keys::nameOf(P[4].key)); tree.findProp(X)) {
          const Path x = X;
          const auto L = [&] { return "Autopilot " + keys::nameOf(P[4].key); };
          a.label0([&] { return L() + " of " + deckName(d); });
          a.append(x, [&] { return L() + " of the active deck"; });
        }
      return std::move(a.out);
    }
    // Card pads.
    if (n == 7 && P[3] == keys::cards() && P[4] == keys::pads() && P[6] == keys::select()) {
      const int pad = schema::indexOfIndexKey(P[5].key, 32);
      if (pad >= 0 && active)
        if (const Path& X = paths::activeCardPadSelect(pad); tree.findProp(X)) {
          const Path x = X;
          a.label0([&] { return "Card " + num(pad + 1) + " of " + deckName(d); });
          a.append(x, [&] { return "Card " + num(pad + 1) + " of the active deck"; });
        }
      return std::move(a.out);
    }
    // Take.
    if (n == 6 && P[3] == keys::cards() && P[4] == keys::commands() && P[5] == keys::take() &&
        deckIndexOfKey(P[2].key) == d) {
      if (active && tree.findProp(paths::activeTakeCommand())) {
        a.label0([&] { return "Take of " + deckName(d); });
        a.append(paths::activeTakeCommand(), [] { return std::string("Take of the active deck"); });
      }
      return std::move(a.out);
    }
    // Deck keys with an active-deck mirror.
    if (n == 4)
      if (const char* N = activeKeyLabel(P[3].key)) {
        if (const Path* X = caActiveKeyPath(P[3].key); active && caExists(tree, X)) {
          a.label0([&] { return std::string(N) + " of " + deckName(d); });
          a.append(*X, [&] { return std::string(N) + " of the active deck"; });
        }
        return std::move(a.out);
      }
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
    // Master effect switches of the deck (or of its preview side).
    const std::size_t o = n >= 5 && P[3] == keys::preview() ? 4 : 3;
    if (n == o + 5 && P[o] == keys::master() && P[o + 1] == keys::effects() && P[o + 2] == keys::slots()) {
      const int s = caNumberOr(P[o + 3].key, stop);
      if (stop) return std::move(a.out);
      const Seg k = P[o + 4];
      if (s >= 0 && s <= 7 && caSwitchKey(k.key) && active && (o == 3 || schema::hasPreviewSide(tree, d)))
        if (const Path& X = paths::activeMasterEffectSwitch(s, k); tree.findProp(X)) {
          const Path x = X;
          a.label0([&] { return caMasterLabel(P, o) + " of " + deckName(d); });
          a.append(x, [&] { return caMasterLabel(P, o) + " of the active deck"; });
        }
      return std::move(a.out);
    }
    // Master colour and FX values.
    if (P[3] == keys::master() && (n == 5 || (n == 7 && P[4] == keys::fx()))) {
      const Path* X = nullptr;
      if (n == 5) {
        if (!isMasterColourKey(P[4].key)) return std::move(a.out);
        X = &paths::activeMasterKey(P[4]);
      } else {
        const int i = caNumberOr(P[5].key, stop);
        if (stop || i < 0 || i > 3 || !caFxKey(P[6].key)) return std::move(a.out);
        X = &paths::activeMasterFxKey(i, P[6]);
      }
      if (active && caExists(tree, X)) {
        const Path x = *X;
        a.label0([&] { return caMasterLabel(P, 3) + " of " + deckName(d); });
        a.append(x, [&] { return caMasterLabel(P, 3) + " of the active deck"; });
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
      a.label0([&] { return "Position " + num(p + 1) + " of " + deckName(d); });
      a.append(slotForm, [&] { return "This layer (slot " + num(p + 1) + ")"; }, true);
      if (active)
        if (const Path* act = activePosTailPath(p, t); caExists(tree, act))
          a.append(*act, [&] { return "Position " + num(p + 1) + " of the active deck"; });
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
        a.label0([&] { return "Macro " + num(m + 1) + " of this source"; });
        a.append(pad, [&] { return "Macro pad " + num(m + 1) + " (follows the selection)"; }, true);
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
          a.label0([&] { return e + " of layer slot " + num(l + 1); });
          a.append(*X, [&] { return e + " at position " + num(l + 1) + " of the active deck"; });
        }
        return std::move(a.out);
      }
      const Path* X = deckPosTailPath(d, l, t);
      if (!X) return std::move(a.out);
      const Path twin = *X;
      a.label0([&] { return "This layer (slot " + num(l + 1) + ")"; });
      a.append(twin, [&] { return "Position " + num(l + 1) + " of " + deckName(d); }, true);
      if (d == A)
        if (const Path* act = activePosTailPath(l, t); caExists(tree, act))
          a.append(*act, [&] { return "Position " + num(l + 1) + " of the active deck"; });
      return std::move(a.out);
    }
  }

  // Active-deck mirrors lead back to the active deck's own paths.
  if (isActiveMirrorPath(P)) {
    if (A < 0 || !schema::isDeckLive(tree, A)) return std::move(a.out);
    bool stop = false;
    const int i = n >= 4 && P[2] == keys::pos() ? schema::indexOfIndexKey(P[3].key, 16) : -1;
    if (i >= 0) {
      if (!schema::mainLayerOccupancy(tree, A)[static_cast<std::size_t>(i)]) return std::move(a.out);
      const LayerTail t = parseLayerTail(P, 4);
      Path scratch;
      const Path* X = slotTailPath(A * 16 + i, t, scratch);
      if (!caExists(tree, X)) return std::move(a.out);
      const Path slotForm = *X;
      if (t.kind == 4 || t.kind == 5) {
        a.label0([&] { return caEffectLabel(t) + " at position " + num(i + 1) + " of the active deck"; });
        a.append(slotForm, [&] { return caEffectLabel(t) + " of layer slot " + num(i + 1); });
      } else {
        a.label0([&] { return "Position " + num(i + 1) + " of the active deck"; });
        a.append(slotForm, [&] { return "This layer (slot " + num(i + 1) + ")"; });
        if (const Path* pos = deckPosTailPath(A, i, t); caExists(tree, pos))
          a.append(Path(*pos), [&] { return "Position " + num(i + 1) + " of " + deckName(A); });
      }
      return std::move(a.out);
    }
    // Lists another path under the active deck with the label `N`, then the active deck's own.
    const auto mirror = [&](const Path& X, auto N) {
      a.label0([&] { return N() + " of the active deck"; });
      a.append(X, [&] { return N() + " of " + deckName(A); });
    };
    if (n == 4 && P[2] == keys::autopilot() && (isAutopilotSetting(P[3].key) || isAutopilotAction(P[3].key))) {
      if (const Path& X = schema::deckPilotKeyPath(A, keys::nameOf(P[3].key)); tree.findProp(X))
        mirror(Path(X), [&] { return "Autopilot " + keys::nameOf(P[3].key); });
      return std::move(a.out);
    }
    if (n == 6 && P[2] == keys::cards() && P[3] == keys::pads() && P[5] == keys::select()) {
      const int pad = schema::indexOfIndexKey(P[4].key, 32);
      if (pad >= 0)
        if (const Path& X = paths::deckCardPadSelect(A, pad); tree.findProp(X))
          mirror(Path(X), [&] { return "Card " + num(pad + 1); });
      return std::move(a.out);
    }
    if (P == paths::activeTakeCommand()) {
      if (tree.findProp(caDeckTakePath(A))) mirror(caDeckTakePath(A), [] { return std::string("Take"); });
      return std::move(a.out);
    }
    if (n == 3) {
      const KeyId k = P[2].key;
      if (P[2] == keys::pick() || P[2] == keys::pickPos()) {
        const bool pick = P[2] == keys::pick();
        const Path own = pick ? paths::deckPick(A) : paths::deckPickPos(A);
        if (!tree.findProp(own)) return std::move(a.out);
        const Path other = pick ? paths::deckPickPos(A) : paths::deckPick(A);
        const char* ownLabel = pick ? "Pick by slot" : "Pick by position";
        const char* otherLabel = pick ? "Pick by position" : "Pick by slot";
        a.label0([&] { return std::string(ownLabel) + " (active deck)"; });
        a.append(own, [&] { return std::string(ownLabel); });
        if (tree.findProp(other)) a.append(other, [&] { return std::string(otherLabel); });
        if (const Path& act = pick ? paths::activePickPos() : paths::activePick(); tree.findProp(act))
          a.append(act, [&] { return std::string(otherLabel) + " (active deck)"; });
      } else if (const char* N = activeKeyLabel(k)) {
        if (const Path& X = schema::deckKeyPath(A, P[2]); tree.findProp(X)) mirror(Path(X), [&] { return std::string(N); });
      }
      return std::move(a.out);
    }
    if (n == 7 && P[2] == keys::master() && P[3] == keys::effects() && P[4] == keys::slots()) {
      const int s = caNumberOr(P[5].key, stop);
      if (!stop && s >= 0 && s <= 7 && caSwitchKey(P[6].key)) {
        const Path X = schema::effectSlotKeyPath(schema::kMasterTargetBase + A, s, P[6]);
        if (tree.findProp(X)) mirror(X, [&] { return caMasterLabel(P, 2); });
      }
      return std::move(a.out);
    }
    if (n >= 3 && P[2] == keys::master() && (n == 4 || (n == 6 && P[3] == keys::fx()))) {
      const Path* X = nullptr;
      if (n == 4) {
        if (!isMasterColourKey(P[3].key)) return std::move(a.out);
        X = &schema::deckMasterKeyPath(A, P[3]);
      } else {
        const int i = caNumberOr(P[4].key, stop);
        if (stop || i < 0 || i > 3 || !caFxKey(P[5].key)) return std::move(a.out);
        X = &schema::masterEffectKeyPath(A, i, P[5]);
      }
      if (caExists(tree, X)) mirror(Path(*X), [&] { return caMasterLabel(P, 2); });
      return std::move(a.out);
    }
    return std::move(a.out);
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
          a.label0([&] { return "Macro pad " + num(m + 1) + " (follows the selection)"; });
          a.append(twin, [&] { return "Macro " + num(m + 1) + " of this source"; }, true);
        }
      }
    }
  }
  return std::move(a.out);
}

}  // namespace ovrak::ui
