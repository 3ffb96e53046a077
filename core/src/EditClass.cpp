#include "ovrak/EditClass.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <initializer_list>

#include "ovrak/Commands.h"
#include "ovrak/DeckSchema.h"
#include "ovrak/KeyCatalog.h"
#include "ovrak/SchemaPaths.h"
#include "ovrak/ShowLists.h"
#include "ovrak/StateTree.h"
#include "ovrak/UiEdit.h"
#include "CachedPath.h"

namespace ovrak {

namespace {

// A path text interned once per call site.
// Keys without a catalog accessor, interned once.
Seg setKey() {
  static const Seg k(keys::intern("set"));
  return k;
}
Seg elementsKey() {
  static const Seg k(keys::intern("elements"));
  return k;
}
Seg autoKey() {
  static const Seg k(keys::intern("auto"));
  return k;
}

bool equals(PathView a, PathView b) { return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin()); }

bool startsWith(PathView p, PathView prefix) {
  return p.size() >= prefix.size() && std::equal(prefix.begin(), prefix.end(), p.begin());
}

// Index of `k` when it is an index key below n, else -1.
int indexBelow(KeyId k, int n) {
  const int i = keys::indexOf(k);
  return i >= 0 && i < n ? i : -1;
}

bool textEmpty(const StateTree& tree, PathView path) {
  const Property* p = tree.findProp(path);
  return !p || p->sval.empty();
}

// Ids of a fixed list of names, interned once, compared key by key.
template <std::size_t N>
struct NameSet {
  explicit NameSet(const std::array<std::string_view, N>& names) : texts(names) {
    for (std::size_t i = 0; i < N; ++i) ids[i] = keys::intern(names[i]);
  }
  std::string_view find(KeyId k) const {
    for (std::size_t i = 0; i < N; ++i)
      if (ids[i] == k) return texts[i];
    return {};
  }
  bool has(KeyId k) const { return !find(k).empty(); }
  std::array<std::string_view, N> texts;
  std::array<KeyId, N> ids{};
};

// <owner>/commands/<x> with x in `names`.
template <std::size_t N>
std::string_view commandOf(PathView path, Seg owner, const NameSet<N>& names) {
  if (path.size() != 3 || !(path[0] == owner) || !(path[1] == keys::commands())) return {};
  return names.find(path[2].key);
}

const NameSet<10>& cueNames() {
  static const NameSet<10> s({"cueAdd", "cueRemove", "cueDuplicate", "cueRename", "cueRenumber", "cueStepAdd",
                              "cueStepRemove", "cueStepMove", "cueStepSet", "cueImport"});
  return s;
}
const NameSet<4>& tripwireNames() {
  static const NameSet<4> s({"tripwireAdd", "tripwireRemove", "tripwireArm", "tripwireDisarm"});
  return s;
}
const NameSet<28>& ledNames() {
  static const NameSet<28> s(
      {"ledFixtureAdd", "ledFixtureRemove", "ledFixtureDuplicate", "ledFixtureMove", "ledFixtureConvertToPoints",
       "ledFixtureDetach", "ledFixtureSplit", "ledFixtureJoin", "ledChainNew", "ledChainAppend", "ledChainRemove",
       "ledPatchShift", "ledPatchSwapPorts", "ledControllerAdd", "ledControllerAdopt", "ledControllerRemove",
       "ledGroupAdd", "ledGroupRemove", "ledGroupMembers", "ledKitDrop", "ledFixtureGeom", "ledFixtureArray",
       "ledFixtureEdit", "ledGroupAssign", "ledGroupMove", "ledFixtureSource", "ledFixturePatch",
       "ledImportResolume"});
  return s;
}
const NameSet<7>& surfaceCommandNames() {
  static const NameSet<7> s({"surfaceElementAdd", "surfaceElementRemove", "surfaceElementDuplicate",
                             "surfaceElementMove", "surfaceClear", "surfaceElementPlace", "surfaceElementPaste"});
  return s;
}
const NameSet<8>& stackCommandNames() {
  static const NameSet<8> s({"effectSlotAdd", "effectSlotRemove", "effectClear", "effectCut", "effectPaste",
                             "effectDuplicate", "effectLoad", "effectPasteAll"});
  return s;
}
const NameSet<14>& timelineNames() {
  static const NameSet<14> s({"timelineAdd", "timelineRemove", "timelineSetSide", "markerAdd", "markerRemove",
                              "laneAdd", "laneRemove", "timelineImport", "timelineRename", "timelineSetClock",
                              "markerMove", "markerSet", "laneRename", "lanePoints"});
  return s;
}

int effectCount(const StateTree& tree, int t) {
  if (t < 0 || t > 783) return 0;
  const Property* p = tree.findProp(schema::effectCountPath(t));
  return p ? roundArg(p->fval) : 0;
}

// Rule A: command fires.
EditScope classifyFire(const StateTree& tree, const UiEdit& e) {
  EditScope s;
  const PathView path = e.path;
  auto arg = [&](const Path& p) { return editArgInt(tree, e, p); };
  const int bank = std::clamp(arg(OVRAK_PATH("compositor/commands/layerBank")), 0, 1);
  auto sideOf = [&](int d) { return schema::deckMode(tree, d) == 2 ? 0 : bank; };

  if (equals(path, OVRAK_PATH("compositor/commands/layerAdd"))) {
    const int d = arg(OVRAK_PATH("compositor/commands/layerDeck"));
    if (d < 0 || d > 7) return s;
    const int side = sideOf(d);
    if (!schema::hasSide(tree, d, side)) return s;
    s.kind = EditScope::subtree;
    s.root = side == 1 ? schema::deckPreviewPath(d) : schema::deckPath(d);
    return s;
  }
  if (equals(path, OVRAK_PATH("compositor/commands/layerRemove"))) {
    const int d = arg(OVRAK_PATH("compositor/commands/layerDeck"));
    const int p = arg(OVRAK_PATH("compositor/commands/layerSlot"));
    if (d < 0 || d > 7 || p < 0 || p > 15) return s;
    const int side = sideOf(d);
    if (!schema::hasSide(tree, d, side)) return s;
    if (!schema::layerOccupancy(tree, d, side)[p] || schema::layerCount(tree, d, side) <= 1) return s;
    s.kind = EditScope::layerRemoval;
    s.root = schema::slotPath(side * 128 + d * 16 + p);
    return s;
  }
  if (equals(path, OVRAK_PATH("compositor/commands/layerShift"))) {
    const int d = arg(OVRAK_PATH("compositor/commands/layerDeck"));
    const int p = arg(OVRAK_PATH("compositor/commands/layerSlot"));
    const int q = arg(OVRAK_PATH("compositor/commands/layerTo"));
    if (d < 0 || d > 7 || p == q || p < 0 || p > 15 || q < 0 || q > 15) return s;
    const int side = sideOf(d);
    if (!schema::hasSide(tree, d, side)) return s;
    const auto occupied = schema::layerOccupancy(tree, d, side);
    if (!occupied[p] || !occupied[q]) return s;
    s.kind = EditScope::reorder;
    return s;
  }
  if (equals(path, OVRAK_PATH("compositor/commands/slotClear"))) {
    int g = arg(OVRAK_PATH("compositor/commands/clearSlot"));
    if (g < 0) return s;
    if (g < 256) g += 256 * bank;
    if (g > 511 || !tree.findNode(schema::generatorSlotPath(g))) return s;
    s.kind = EditScope::subtree;
    s.root = schema::generatorSlotPath(g);
    return s;
  }
  static const Path& effectsCommands = OVRAK_PATH("effects/commands");
  if (path.size() == 3 && startsWith(path, effectsCommands) && stackCommandNames().has(path[2].key)) {
    const int t = arg(effectCommandPath("effectStack"));
    if (t < 0 || t > 783 || !tree.findNode(schema::targetEffectsPath(t))) return s;
    s.kind = EditScope::subtree;
    s.root = schema::targetEffectsPath(t);
    return s;
  }
  if (equals(path, effectCommandPath("effectMove"))) {
    const int st = arg(effectCommandPath("effectStack"));
    const int f = arg(effectCommandPath("effectFrom"));
    const int n = arg(effectCommandPath("effectCount"));
    const int s2 = arg(effectCommandPath("effectToStack"));
    const int p = arg(effectCommandPath("effectToPos"));
    if (st < 0 || st > 783 || s2 < 0 || s2 > 783 || n < 1 || f < 0 || p < 0) return s;
    if (!tree.findNode(schema::targetEffectsPath(st)) || !tree.findNode(schema::targetEffectsPath(s2))) return s;
    const int countS = effectCount(tree, st);
    if (f + n > countS || p + n > 8) return s;
    if (st == s2) {
      if (f == p || p + n > countS) return s;
    } else if (editArgFloat(tree, e, effectCommandPath("effectInsert")) > 0.f) {
      const int countS2 = effectCount(tree, s2);
      if (p > countS2 || countS2 + n > 8) return s;
    }
    s.kind = EditScope::reorder;
    return s;
  }
  static const Path& surfacesCommands = OVRAK_PATH("surfaces/commands");
  if (path.size() == 3 && startsWith(path, surfacesCommands) && surfaceCommandNames().has(path[2].key)) {
    const int i = arg(OVRAK_PATH("surfaces/commands/surfaceSlot"));
    if (i < 0 || i > 7) return s;
    const Path surface{keys::surfaces(), Seg(keys::index(i))};
    if (!tree.findNode(surface)) return s;
    Path guard = paths::withSeg(surface, setKey());
    if (textEmpty(tree, guard)) return s;
    s.kind = EditScope::subtree;
    s.root = surface;
    s.settleAfterLogic = true;
    s.guard = std::move(guard);
    return s;
  }
  if (!ledCommandOf(path).empty()) {
    static const Path& rig = OVRAK_PATH("led/rig");
    if (textEmpty(tree, rig)) return s;
    s.kind = EditScope::subtrees;
    s.roots = {OVRAK_PATH("led/fixtures"), OVRAK_PATH("led/chains"), OVRAK_PATH("led/controllers"),
               OVRAK_PATH("led/groups"), OVRAK_PATH("led/defs")};
    s.settleAfterLogic = true;
    s.guard = rig;
    return s;
  }
  static const Path& timers = OVRAK_PATH("clocks/timers");
  auto freeTimer = [&] {
    const StateNode* n = tree.findNode(timers);
    if (!n) return false;
    for (int i = 0; i < 16; ++i)
      if (!n->child(keys::index(i))) return true;
    return false;
  };
  const bool timerAdd = equals(path, OVRAK_PATH("clocks/commands/timerAdd"));
  if (timerAdd || equals(path, OVRAK_PATH("clocks/commands/timerRemove"))) {
    if (!tree.findNode(timers)) return s;
    if (timerAdd) {
      if (!freeTimer()) return s;
    } else {
      const int t = arg(OVRAK_PATH("clocks/commands/timer"));
      if (t < 0 || t > 15 || !tree.findNode(paths::withSeg(timers, Seg(keys::index(t))))) return s;
    }
    s.kind = EditScope::subtree;
    s.root = timers;
    s.settleAfterLogic = true;
    return s;
  }
  static const Path& timelinesCommands = OVRAK_PATH("timelines/commands");
  if (path.size() == 3 && startsWith(path, timelinesCommands) && timelineNames().has(path[2].key)) {
    const std::string_view name = timelineNames().find(path[2].key);
    static const Path& timelines = OVRAK_PATH("timelines");
    if (name == "timelineAdd" || name == "timelineImport") {
      if (paths::timelineSlotFree(tree, 0) < 0 || !tree.findNode(timelines)) return s;
      s.kind = EditScope::subtree;
      s.root = timelines;
      s.settleAfterLogic = true;
      return s;
    }
    const int i = arg(OVRAK_PATH("timelines/commands/timeline"));
    const int side = arg(OVRAK_PATH("timelines/commands/side")) == 1 ? 1 : 0;
    if (i < 0 || i >= (side == 1 ? 8 : 16) || !tree.findNode(paths::timeline(side, i))) return s;
    s.settleAfterLogic = true;
    if (name == "timelineRemove") {
      s.kind = EditScope::subtree;
      s.root = side == 1 ? OVRAK_PATH("timelines/rig") : timelines;
    } else if (name == "timelineSetSide") {
      if (paths::timelineSlotFree(tree, 1 - side) < 0) {
        s.settleAfterLogic = false;
        return s;
      }
      s.kind = EditScope::subtrees;
      s.roots = {timelines, OVRAK_PATH("ui/timelines")};
    } else {
      s.kind = EditScope::subtree;
      s.root = paths::timeline(side, i);
    }
    return s;
  }
  if (equals(path, OVRAK_PATH("clocks/commands/timerPromote"))) {
    const int i = arg(OVRAK_PATH("clocks/commands/timeline"));
    if (i < 0 || i > 23) return s;
    const Path& tl = i >= 16 ? paths::timeline(1, i - 16) : paths::timeline(0, i);
    if (!tree.findNode(paths::withSeg(tl, keys::timer())) || !freeTimer()) return s;
    s.kind = EditScope::subtrees;
    s.roots = {timers, tl};
    s.settleAfterLogic = true;
    return s;
  }
  static const Path& cueList = OVRAK_PATH("cues/list");
  static const Path& cueRig = OVRAK_PATH("cues/rig");
  if (equals(path, cueCommandPath("cueSetSide"))) {
    const cues::Found c = cues::findByNumber(tree, arg(cueCommandPath("cue")));
    const int target = arg(cueCommandPath("side")) == 1 ? 1 : 0;
    if (!c.found || c.side == target || cues::firstFreeIndex(tree, target == 1) < 0) return s;
    if (!tree.findNode(cueList) || !tree.findNode(cueRig)) return s;
    s.kind = EditScope::subtrees;
    s.roots = {cueList, cueRig};
    return s;
  }
  if (const std::string_view name = tripwireCommandOf(path); !name.empty()) {
    static const Path& wires = OVRAK_PATH("cues/tripwires");
    const StateNode* list = tree.findNode(wires);
    if (!list) return s;
    if (name == "tripwireAdd") {
      bool free = false;
      for (int i = 0; i < 32 && !free; ++i) free = !list->child(keys::index(i));
      if (!free) return s;
      static const Path& signalArg = cueCommandPath("signal");
      const std::string* text = nullptr;
      for (const UiArgEdit& a : e.args)
        if (a.isText && equals(a.path, signalArg)) text = &a.text;
      const std::string signal = text ? *text : readText(tree, signalArg);
      if (signal.empty()) return s;
      const std::optional<Path> target = paths::find(signal);
      const Property* prop = target ? tree.findProp(*target) : nullptr;
      if (!prop || !prop->signal) return s;
      s.kind = EditScope::subtree;
      s.root = wires;
      return s;
    }
    const int t = arg(cueCommandPath("tripwire"));
    if (t < 0 || t > 31 || !list->child(keys::index(t))) return s;
    s.kind = EditScope::subtree;
    s.root = name == "tripwireRemove" ? wires : paths::withSeg(wires, Seg(keys::index(t)));
    return s;
  }
  if (const std::string_view name = cueCommandOf(path); !name.empty()) {
    if (name == "cueAdd" || name == "cueImport") {
      if (!tree.findNode(cueList)) return s;
      s.kind = EditScope::subtree;
      s.root = cueList;
      return s;
    }
    const cues::Found c = cues::findByNumber(tree, arg(cueCommandPath("cue")));
    if (!c.found) return s;
    s.kind = EditScope::subtree;
    if (name == "cueRemove" || name == "cueDuplicate")
      s.root = c.side == 1 ? cueRig : cueList;
    else
      s.root = cues::cuePath(c.side, c.index);
    return s;
  }
  if (equals(path, OVRAK_PATH("compositor/commands/contentSwap"))) {
    const int a = arg(OVRAK_PATH("compositor/commands/contentSwapA"));
    const int b = arg(OVRAK_PATH("compositor/commands/contentSwapB"));
    if (a == b || a < 0 || a > 255 || b < 0 || b > 255 || a / 128 != b / 128) return s;
    if (a / 128 == 1 && (a % 128) / 16 != (b % 128) / 16) return s;
    if (!tree.findNode(schema::slotPath(a)) || !tree.findNode(schema::slotPath(b))) return s;
    if (schema::layerInMode2Deck(tree, a, b)) return s;
    s.kind = EditScope::reorder;
    return s;
  }
  return s;
}

// One to six decimal digits, else -1.
int digitsOf(KeyId k) {
  const std::string& t = keys::nameOf(k);
  if (t.empty() || t.size() > 6) return -1;
  int v = 0;
  for (char c : t) {
    if (c < '0' || c > '9') return -1;
    v = v * 10 + (c - '0');
  }
  return v;
}

// Rule B.1: properties under compositor/decks.
EditScope classifyDeckProp(const UiEdit& e) {
  EditScope s;
  const PathView path = e.path;
  const int d = path.size() >= 3 ? indexBelow(path[2].key, 8) : -1;
  const bool cardAuto = path.size() == 8 && d >= 0 && path[3] == keys::cards() && path[4] == keys::list() &&
                        path[6] == autoKey();
  if (!cardAuto) {
    if (path.size() == 4 && path[3] == keys::live()) return s;
    if (path.size() == 4 && d >= 0 && path[3] == keys::card()) return s;
    if (path.size() == 4 && path[3] == keys::cardSelect()) return s;
    if (path.size() >= 4 && path[3] == keys::cards()) return s;
  }
  const Seg last = path.back();
  s.kind = EditScope::value;
  if (!(last == keys::plugin()) && !(last == keys::deck())) return s;
  if (e.kind != UiEditKind::setFloat && e.kind != UiEditKind::setText) return s;
  if (const int g = generatorSlotOfProp(path); g >= 0) {
    s.kind = EditScope::subtree;
    s.root = schema::generatorSlotPath(g);
    return s;
  }
  int slot = 0;
  if (e.kind == UiEditKind::setText && schema::effectSlotKeyOf(path, keys::plugin().key, slot)) {
    s.kind = EditScope::subtree;
    s.root = schema::targetEffectsPath(slot / 8);
    s.root.push_back(keys::slots());
    s.root.push_back(Seg(keys::index(slot % 8)));
  }
  return s;
}

bool timelineSetting(PathView path) {
  static const Seg timelines = keys::timelines();
  if (path.size() < 3 || !(path[0] == timelines)) return false;
  std::size_t at = 0;
  if (path[1] == keys::rig()) {
    if (indexBelow(path[2].key, 8) < 0) return false;
    at = 3;
  } else {
    if (indexBelow(path[1].key, 16) < 0) return false;
    at = 2;
  }
  const std::size_t r = path.size() - at;
  static const NameSet<8> single({"name", "color", "clock", "mode", "length", "start", "enabled", "quantize"});
  static const NameSet<3> timerKeys({"unit", "length", "mode"});
  static const NameSet<4> markerKeys({"pos", "wait", "hold", "cue"});
  static const NameSet<2> laneKeys({"name", "points"});
  if (r == 1) return single.has(path[at].key);
  if (r == 2) return path[at] == keys::timer() && timerKeys.has(path[at + 1].key);
  if (r == 3) {
    if (path[at] == keys::markers()) return markerKeys.has(path[at + 2].key);
    if (path[at] == keys::lanes()) return laneKeys.has(path[at + 2].key);
  }
  return false;
}

// Rule B: value and bind edits.
EditScope classifyProp(const StateTree& tree, const UiEdit& e) {
  EditScope s;
  const PathView path = e.path;
  const Property* prop = tree.findProp(path);
  if (!prop || prop->transient) return s;
  if (path.size() >= 2 && path[0] == keys::compositor() && path[1] == keys::decks()) return classifyDeckProp(e);
  if (equals(path, OVRAK_PATH("project/background"))) {
    s.kind = EditScope::value;
    return s;
  }
  if (path.size() == 3 && path[0] == keys::outputs() && digitsOf(path[1].key) >= 0) {
    static const NameSet<4> outputKeys({"kind", "mode", "display", "deck"});
    if (outputKeys.has(path[2].key)) {
      s.kind = EditScope::value;
      return s;
    }
  }
  if (isLedPath(path)) {
    static const Path& rig = OVRAK_PATH("led/rig");
    if (textEmpty(tree, rig)) return s;
    s.guard = rig;
    if (path.size() == 3 && path[2] == keys::count()) {
      s.kind = EditScope::subtree;
      s.root = Path{path[0], path[1]};
      s.settleAfterLogic = true;
    } else {
      s.kind = EditScope::value;
    }
    return s;
  }
  if (path.size() == 4 && path[0] == keys::cues()) {
    const bool list = path[1] == keys::list() && indexBelow(path[2].key, 256) >= 0;
    const bool rig = path[1] == keys::rig() && indexBelow(path[2].key, 64) >= 0;
    if (list || rig) {
      static const NameSet<5> cueKeys({"name", "color", "fade", "quantize", "steps"});
      if (cueKeys.has(path[3].key)) s.kind = EditScope::value;
      return s;
    }
    if (path[1] == keys::tripwires() && indexBelow(path[2].key, 32) >= 0) {
      static const NameSet<7> wireKeys({"signal", "level", "hysteresis", "rearmSec", "direction", "cue", "armed"});
      if (wireKeys.has(path[3].key)) s.kind = EditScope::value;
      return s;
    }
  }
  KeyId timerKey = 0;
  if (timerOfPath(path, &timerKey) >= 0) {
    static const NameSet<4> timerKeys({"name", "unit", "mode", "length"});
    if (timerKeys.has(timerKey)) {
      s.kind = EditScope::value;
      return s;
    }
  }
  if (timelineSetting(path)) {
    s.kind = EditScope::value;
    return s;
  }
  if (const int i = surfaceOfPath(path); i >= 0) {
    const Path surface{keys::surfaces(), Seg(keys::index(i))};
    Path guard = paths::withSeg(surface, setKey());
    if (textEmpty(tree, guard)) return s;
    int si = 0, el = 0;
    if (path.size() == 4 && path[2] == elementsKey() && path[3] == keys::count()) {
      s.kind = EditScope::subtree;
      s.root = surface;
      s.settleAfterLogic = true;
      s.guard = std::move(guard);
    } else if (surfaceElementOfPath(path, si, el) || (path.size() == 4 && path[2] == keys::canvas())) {
      s.kind = EditScope::value;
      s.guard = std::move(guard);
    }
    return s;
  }
  return s;
}

}  // namespace

float editArgFloat(const StateTree& tree, const UiEdit& edit, PathView path) {
  for (auto it = edit.args.rbegin(); it != edit.args.rend(); ++it)
    if (!it->isText && equals(it->path, path)) return it->value;
  const Property* p = tree.findProp(path);
  return p ? p->fval : 0.f;
}

std::int32_t editArgInt(const StateTree& tree, const UiEdit& edit, PathView path) {
  return roundArg(editArgFloat(tree, edit, path));
}

std::string editArgText(const StateTree& tree, const UiEdit& edit, PathView path) {
  for (auto it = edit.args.rbegin(); it != edit.args.rend(); ++it) {
    if (!it->isText || !equals(it->path, path)) continue;
    if (!it->text.empty()) return it->text;
    break;
  }
  return readText(tree, path);
}

const Path& effectCommandPath(std::string_view name) {
  static const std::array<std::string_view, 18> names = {
      "effectSlotAdd", "effectSlotRemove", "effectClear",  "effectMove",    "effectCopy",    "effectCut",
      "effectPaste",   "effectDuplicate",  "effectLoad",   "effectPasteAll", "effectStack",  "effectAt",
      "effectFrom",    "effectCount",      "effectToStack", "effectToPos",  "effectPlugin", "effectInsert"};
  static const auto table = [] {
    std::array<Path, 18> t;
    for (std::size_t i = 0; i < names.size(); ++i)
      t[i] = Path{keys::effects(), keys::commands(), Seg(keys::intern(names[i]))};
    return t;
  }();
  static const Path empty;
  for (std::size_t i = 0; i < names.size(); ++i)
    if (names[i] == name) return table[i];
  return empty;
}

const Path& cueCommandPath(std::string_view name) {
  static const std::array<std::string_view, 21> names = {
      "cueAdd",      "cueRemove",   "cueDuplicate", "cueRename",     "cueRenumber",    "cueStepAdd",
      "cueStepRemove", "cueStepMove", "cueStepSet", "cueImport",     "cueSetSide",     "tripwireAdd",
      "tripwireRemove", "tripwireArm", "tripwireDisarm", "cue",      "side",           "number",
      "signal",      "tripwire",    "selected"};
  static const auto table = [] {
    std::array<Path, 21> t;
    for (std::size_t i = 0; i < names.size(); ++i)
      t[i] = Path{keys::cues(), keys::commands(), Seg(keys::intern(names[i]))};
    return t;
  }();
  for (std::size_t i = 0; i < names.size(); ++i)
    if (names[i] == name) return table[i];
  // Other names are built on the fly; valid until the next such call on this thread.
  return paths::scratch(Path{keys::cues(), keys::commands(), Seg(keys::intern(name))});
}

std::string_view cueCommandOf(PathView path) { return commandOf(path, keys::cues(), cueNames()); }
std::string_view tripwireCommandOf(PathView path) { return commandOf(path, keys::cues(), tripwireNames()); }
std::string_view ledCommandOf(PathView path) { return commandOf(path, keys::led(), ledNames()); }

std::int32_t timerOfPath(PathView path, KeyId* k) {
  if (path.size() != 4 || !(path[0] == keys::clocks()) || !(path[1] == keys::timers())) return -1;
  const int i = indexBelow(path[2].key, 16);
  if (i >= 0 && k) *k = path[3].key;
  return i;
}

std::int32_t surfaceOfPath(PathView path) {
  if (path.size() < 2 || !(path[0] == keys::surfaces())) return -1;
  return indexBelow(path[1].key, 8);
}

bool surfaceElementOfPath(PathView path, std::int32_t& surface, std::int32_t& element) {
  if (path.size() != 5 || !(path[2] == elementsKey())) return false;
  const int i = surfaceOfPath(path);
  const int j = indexBelow(path[3].key, 256);
  if (i < 0 || j < 0) return false;
  surface = i;
  element = j;
  return true;
}

bool isLedPath(PathView path) {
  static const std::array<Seg, 7> sections = {keys::fixtures(), keys::chains(), keys::controllers(), keys::groups(),
                                              keys::correction(), keys::power(), keys::defs()};
  if (path.size() < 3 || !(path[0] == keys::led())) return false;
  return std::find(sections.begin(), sections.end(), path[1]) != sections.end();
}

std::int32_t generatorSlotOfProp(PathView path) {
  int g = 0;
  std::size_t next = 0;
  if (!schema::matchSlotPart(path, g, next) || path.size() != next + 1) return -1;
  return g;
}

EditScope classifyEdit(const StateTree& tree, const UiEdit& edit) {
  if (edit.path.empty()) return {};
  return edit.kind == UiEditKind::fire ? classifyFire(tree, edit) : classifyProp(tree, edit);
}

}  // namespace ovrak
