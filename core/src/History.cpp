// Recording, merging, after-states, undo and redo of the undo history.
#include "ovrak/History.h"

#include <algorithm>
#include <array>
#include <cmath>

#include "ovrak/Commands.h"
#include "ovrak/DeckSchema.h"
#include "ovrak/EditLabels.h"
#include "ovrak/KeyCatalog.h"
#include "ovrak/SchemaPaths.h"
#include "ovrak/ShowLists.h"
#include "ovrak/TreeJson.h"
#include "CachedPath.h"

namespace ovrak {

namespace {

using Json = History::Json;

bool samePath(PathView a, PathView b) { return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin()); }

bool isUnder(PathView p, PathView prefix) {
  return p.size() >= prefix.size() && std::equal(prefix.begin(), prefix.end(), p.begin());
}

Json nodeDoc(const StateTree& tree, PathView path) {
  Json j = treejson::nodeJsonAt(tree, path);
  return j.is_object() ? j : Json::object();
}

bool hasDocs(std::int32_t kind) {
  return kind == EditScope::subtree || kind == EditScope::layerRemoval || kind == EditScope::subtrees;
}

bool mergeableEdit(std::int32_t k) {
  return k == static_cast<std::int32_t>(UiEditKind::setFloat) || k == static_cast<std::int32_t>(UiEditKind::setText) ||
         k == static_cast<std::int32_t>(UiEditKind::bindRange) ||
         k == static_cast<std::int32_t>(UiEditKind::bindThreshold);
}

std::array<const Path*, 2> swapArgs() {
  return {&OVRAK_PATH("compositor/commands/contentSwapA"), &OVRAK_PATH("compositor/commands/contentSwapB")};
}

// Maps every path under `from` to the same place under `to`.
History::PathMap movedUnder(Path from, Path to) {
  return [from = std::move(from), to = std::move(to)](const Path& p) {
    if (!isUnder(p, from)) return p;
    Path out = to;
    out.insert(out.end(), p.begin() + static_cast<std::ptrdiff_t>(from.size()), p.end());
    return out;
  };
}

int effectCountOf(const StateTree& tree, int t) {
  if (t < 0 || t > 783) return 0;
  const Property* p = tree.findProp(schema::effectCountPath(t));
  return p ? roundArg(p->fval) : 0;
}

// The slot id that slot s's path maps to, s when it maps to no layer slot.
int remappedSlot(const History::PathMap& mapping, int s) {
  if (s < 0 || s >= 256) return s;
  const Path mapped = mapping(schema::slotPath(s));
  int slot = 0;
  std::size_t next = 0;
  if (schema::parseSlotPath(mapped, slot, next) && next == mapped.size()) return slot;
  return s;
}

void remapEntry(History::Entry& e, const History::PathMap& mapping) {
  static const Path& deckArg = OVRAK_PATH("compositor/commands/layerDeck");
  static const Path& slotArg = OVRAK_PATH("compositor/commands/layerSlot");
  static const Path& toArg = OVRAK_PATH("compositor/commands/layerTo");
  static const Path& bankArg = OVRAK_PATH("compositor/commands/layerBank");
  if (e.kind == EditScope::value || e.kind == EditScope::subtree || e.kind == EditScope::layerRemoval)
    e.path = mapping(e.path);
  if (e.kind == EditScope::subtrees)
    for (Path& r : e.roots) r = mapping(r);
  if (e.kind == EditScope::layerRemoval) {
    int s = 0;
    std::size_t next = 0;
    if (schema::parseSlotPath(e.path, s, next) && next == e.path.size()) {
      setArg(e.args, deckArg, float((s % 128) / 16));
      setArg(e.args, slotArg, float(s % 16));
      setArg(e.args, bankArg, float(s / 128));
    }
  }
  if (e.kind != EditScope::reorder) return;
  if (samePath(e.path, OVRAK_PATH("compositor/commands/contentSwap"))) {
    for (const Path* a : swapArgs()) {
      const int v = storedArg(e.args, *a);
      const int r = remappedSlot(mapping, v);
      if (r != v) setArg(e.args, *a, float(r));
    }
  } else if (samePath(e.path, effectCommandPath("effectMove"))) {
    for (const Path* a : {&effectCommandPath("effectStack"), &effectCommandPath("effectToStack")}) {
      const int t = storedArg(e.args, *a);
      if (t < 0 || t > 783) continue;
      const Path mapped = mapping(schema::targetEffectsPath(t));
      const engine::CompositorSlot cs = engine::compositorSlotOf(mapped);
      if (cs.ok && cs.effectIndex < 0 && cs.key == 0 && cs.consumed == mapped.size() && cs.target != t)
        setArg(e.args, *a, float(cs.target));
    }
  } else if (samePath(e.path, OVRAK_PATH("compositor/commands/layerShift"))) {
    const int d = storedArg(e.args, deckArg);
    const int b = std::clamp(storedArg(e.args, bankArg), 0, 1);
    if (d < 0 || d > 7) return;
    const int r1 = remappedSlot(mapping, b * 128 + d * 16 + storedArg(e.args, slotArg));
    const int r2 = remappedSlot(mapping, b * 128 + d * 16 + storedArg(e.args, toArg));
    if (r1 < 0 || r2 < 0) return;
    setArg(e.args, deckArg, float((r1 % 128) / 16));
    setArg(e.args, slotArg, float(r1 % 16));
    setArg(e.args, toArg, float(r2 % 16));
    setArg(e.args, bankArg, float(r1 / 128));
  }
}

bool refersUnder(const History::Entry& e, const Path& prefix) {
  if (e.kind == EditScope::subtrees)
    return std::any_of(e.roots.begin(), e.roots.end(), [&](const Path& r) { return isUnder(r, prefix); });
  if (e.kind != EditScope::reorder) return isUnder(e.path, prefix);
  if (samePath(e.path, OVRAK_PATH("compositor/commands/contentSwap"))) {
    for (const Path* a : swapArgs()) {
      const int v = storedArg(e.args, *a);
      if (v >= 0 && v <= 255 && isUnder(schema::slotPath(v), prefix)) return true;
    }
    return false;
  }
  if (samePath(e.path, OVRAK_PATH("compositor/commands/layerShift"))) {
    const int d = storedArg(e.args, OVRAK_PATH("compositor/commands/layerDeck"));
    const int b = std::clamp(storedArg(e.args, OVRAK_PATH("compositor/commands/layerBank")), 0, 1);
    if (d < 0 || d > 7) return false;
    return isUnder(b == 1 ? schema::deckPreviewPath(d) : schema::deckPath(d), prefix);
  }
  if (samePath(e.path, effectCommandPath("effectMove"))) {
    for (const Path* a : {&effectCommandPath("effectStack"), &effectCommandPath("effectToStack")}) {
      const int t = storedArg(e.args, *a);
      if (t >= 0 && t <= 783 && isUnder(schema::targetEffectsPath(t), prefix)) return true;
    }
  }
  return false;
}

bool guardHolds(const StateTree& tree, const History::Entry& e) {
  if (e.guard.empty()) return true;
  const Property* p = tree.findProp(e.guard);
  return p && p->sval == e.guardText;
}

}  // namespace

void History::captureBefore(StateTree& tree, const UiEdit& edit, const EditScope& scope, Entry& e, bool& keep) {
  static const Path& deckArg = OVRAK_PATH("compositor/commands/layerDeck");
  static const Path& slotArg = OVRAK_PATH("compositor/commands/layerSlot");
  static const Path& toArg = OVRAK_PATH("compositor/commands/layerTo");
  static const Path& bankArg = OVRAK_PATH("compositor/commands/layerBank");
  auto keepArg = [&](const Path& p) { setArg(e.args, p, editArgFloat(tree, edit, p)); };
  keep = true;
  switch (scope.kind) {
    case EditScope::value: {
      e.path = edit.path;
      const Property* p = tree.findProp(e.path);
      if (!p) {
        keep = false;
        return;
      }
      e.before = PropValue::of(*p);
      return;
    }
    case EditScope::subtree:
      e.path = scope.root;
      e.beforeDoc = nodeDoc(tree, e.path);
      e.needsAfter = true;
      return;
    case EditScope::layerRemoval: {
      e.path = scope.root;
      e.beforeDoc = nodeDoc(tree, e.path);
      for (const Path* a : {&deckArg, &slotArg, &bankArg}) keepArg(*a);
      const int d = storedArg(e.args, deckArg);
      if (d >= 0 && d <= 7 && schema::deckMode(tree, d) == 2) {
        setArg(e.args, bankArg, 0.f);
        captureGridRemoval(tree, d, storedArg(e.args, slotArg), e);
      }
      e.count = schema::layerCount(tree, d, storedArg(e.args, bankArg));
      e.ontoBelow = ontoBelowFlags(tree, d, storedArg(e.args, bankArg));
      e.needsAfter = true;
      return;
    }
    case EditScope::reorder: {
      e.path = edit.path;
      if (samePath(edit.path, OVRAK_PATH("compositor/commands/layerShift"))) {
        for (const Path* a : {&deckArg, &slotArg, &toArg, &bankArg}) keepArg(*a);
        const int d = storedArg(e.args, deckArg);
        if (d >= 0 && d <= 7 && schema::deckMode(tree, d) == 2) {
          setArg(e.args, bankArg, 0.f);
          e.grid = true;
          if (schema::hasSide(tree, d, 1)) e.previewOntoBelow = ontoBelowFlags(tree, d, 1);
        }
        e.ontoBelow = ontoBelowFlags(tree, d, storedArg(e.args, bankArg));
      } else if (samePath(edit.path, effectCommandPath("effectMove"))) {
        for (const char* name :
             {"effectStack", "effectFrom", "effectCount", "effectToStack", "effectToPos", "effectInsert"})
          keepArg(effectCommandPath(name));
        e.count = effectCountOf(tree, storedArg(e.args, effectCommandPath("effectToStack")));
      } else {
        keepArg(OVRAK_PATH("compositor/commands/contentSwapA"));
        keepArg(OVRAK_PATH("compositor/commands/contentSwapB"));
      }
      return;
    }
    case EditScope::subtrees:
      if (scope.roots.empty()) {
        keep = false;
        return;
      }
      e.path = scope.roots.front();
      e.beforeDoc = Json::array();
      for (const Path& r : scope.roots) e.beforeDoc.push_back(nodeDoc(tree, r));
      e.roots = scope.roots;
      e.needsAfter = true;
      return;
    default:
      keep = false;
      return;
  }
}

void History::recordEdits(StateTree& tree, const UiEdit& edit, double now) {
  pending_.reset();
  if (suspended_) return;
  const EditScope scope = classifyEdit(tree, edit);
  if (scope.kind == EditScope::none) return;

  Path movedFrom, movedTo;
  if (samePath(edit.path, OVRAK_PATH("timelines/commands/timelineSetSide"))) {
    const int i = editArgInt(tree, edit, OVRAK_PATH("timelines/commands/timeline"));
    const int s = editArgInt(tree, edit, OVRAK_PATH("timelines/commands/side")) == 1 ? 1 : 0;
    if (i >= 0 && i < (s == 1 ? 8 : 16) && tree.findNode(paths::timeline(s, i))) {
      const int f = paths::timelineSlotFree(tree, 1 - s);
      if (f >= 0) {
        movedFrom = paths::timeline(s, i);
        movedTo = paths::timeline(1 - s, f);
      }
    }
  } else if (samePath(edit.path, cueCommandPath("cueSetSide"))) {
    const int t = editArgInt(tree, edit, cueCommandPath("side")) == 1 ? 1 : 0;
    const cues::Found c = cues::findByNumber(tree, editArgInt(tree, edit, cueCommandPath("cue")));
    const int f = cues::firstFreeIndex(tree, t == 1);
    if (c.found && f >= 0) {
      movedFrom = cues::cuePath(c.side, c.index);
      movedTo = cues::cuePath(t, f);
    }
  }
  if (!movedFrom.empty()) remapPaths(movedUnder(movedFrom, movedTo));

  Entry e;
  e.kind = scope.kind;
  e.editKind = static_cast<std::int32_t>(edit.kind);
  e.movedFrom = std::move(movedFrom);
  e.movedTo = std::move(movedTo);
  e.time = now;
  e.label = editLabel(tree, edit, scope);
  e.settleAfterLogic = scope.settleAfterLogic;
  if (!scope.guard.empty()) {
    e.guard = scope.guard;
    e.guardText = readText(tree, e.guard);
  }
  bool keep = false;
  captureBefore(tree, edit, scope, e, keep);
  if (keep) pending_ = std::move(e);
}

void History::finishEdit(StateTree& tree, const UiEdit&) {
  if (!pending_) return;
  Entry e = std::move(*pending_);
  pending_.reset();
  if (e.kind == EditScope::value) {
    const Property* p = tree.findProp(e.path);
    if (!p) return;
    e.after = PropValue::of(*p);
    if (e.after == e.before) return;
  }
  if (mergeableEdit(e.editKind) && !undo_.empty()) {
    Entry& newest = undo_.back();
    if (newest.kind == e.kind && newest.editKind == e.editKind && samePath(newest.path, e.path) &&
        newest.time <= e.time && e.time <= newest.time + kMergeWindow) {
      newest.time = e.time;
      newest.label = std::move(e.label);
      if (e.kind == EditScope::value) {
        newest.after = std::move(e.after);
        if (newest.after == newest.before) undo_.pop_back();
      } else {
        newest.needsAfter = true;
      }
      redo_.clear();
      return;
    }
  }
  push(std::move(e));
}

void History::push(Entry entry) {
  redo_.clear();
  undo_.push_back(std::move(entry));
  while (undo_.size() > kMaxEntries) undo_.pop_front();
}

std::uint64_t History::capture(StateTree& tree, std::vector<Path> roots, std::string label) {
  if (suspended_ || roots.empty()) return 0;
  Entry e;
  e.kind = EditScope::subtrees;
  e.editKind = static_cast<std::int32_t>(UiEditKind::fire);
  e.label = std::move(label);
  e.path = roots.front();
  e.beforeDoc = Json::array();
  for (const Path& r : roots) e.beforeDoc.push_back(captureDoc(tree, r));
  e.roots = std::move(roots);
  e.needsAfter = true;
  e.waitSettle = true;
  e.settleStart = lastNow_;
  e.captureId = nextCaptureId_++;
  const std::uint64_t id = e.captureId;
  push(std::move(e));
  return id;
}

void History::recordPaths(StateTree& tree, std::vector<Path> roots, std::string label) {
  const std::uint64_t id = capture(tree, std::move(roots), std::move(label));
  if (id == 0) return;
  for (auto it = undo_.rbegin(); it != undo_.rend(); ++it)
    if (it->captureId == id) {
      it->waitSettle = false;
      return;
    }
}

void History::settle(StateTree& tree, std::uint64_t id) {
  if (id == 0) return;
  for (auto it = undo_.begin(); it != undo_.end(); ++it) {
    if (it->captureId != id || !it->waitSettle) continue;
    it->waitSettle = false;
    captureAfter(tree, *it);
    if (it->beforeDoc == it->afterDoc) undo_.erase(it);
    return;
  }
}

void History::tick(StateTree& tree, int phase, double now) {
  if (now >= 0) lastNow_ = now;
  for (Entry& e : undo_) {
    if (!e.needsAfter) continue;
    if (!e.waitSettle) {
      if (e.settleAfterLogic == (phase == 1)) {
        captureAfter(tree, e);
        e.capturedThisTick = true;
      }
    } else if (now >= 0) {
      if (e.settleStart < 0) {
        e.settleStart = now;
      } else if (now - e.settleStart > kSettleTimeout) {
        e.waitSettle = false;
        captureAfter(tree, e);
        e.capturedThisTick = true;
      }
    }
  }
  std::erase_if(undo_, [](const Entry& e) {
    return e.capturedThisTick && hasDocs(e.kind) && e.beforeDoc == e.afterDoc;
  });
  for (Entry& e : undo_) e.capturedThisTick = false;
}

void History::publishReadouts(StateTree& tree) {
  // In place: the readouts neither raise the tree's version nor mark.
  static const Path& canUndo = OVRAK_PATH("history/canUndo");
  static const Path& canRedo = OVRAK_PATH("history/canRedo");
  static const Path& undoLabel = OVRAK_PATH("history/undoLabel");
  static const Path& redoLabel = OVRAK_PATH("history/redoLabel");
  static const Path& depth = OVRAK_PATH("history/depth");
  tree.putQuiet(canUndo, undo_.empty() ? 0.f : 1.f);
  tree.putQuiet(canRedo, redo_.empty() ? 0.f : 1.f);
  tree.putQuietText(undoLabel, undo_.empty() ? std::string_view() : std::string_view(undo_.back().label));
  tree.putQuietText(redoLabel, redo_.empty() ? std::string_view() : std::string_view(redo_.back().label));
  tree.putQuiet(depth, static_cast<float>(undo_.size()));
}

bool History::undo(StateTree& tree) {
  while (!undo_.empty()) {
    Entry e = std::move(undo_.back());
    undo_.pop_back();
    if (!guardHolds(tree, e)) continue;
    if (e.needsAfter) {
      captureAfter(tree, e);
      if (e.beforeDoc == e.afterDoc) continue;
    }
    applyEntry(*this, tree, e, true);
    redo_.push_back(std::move(e));
    const Entry& done = redo_.back();
    if (!done.movedFrom.empty()) remapPaths(movedUnder(done.movedTo, done.movedFrom));
    return true;
  }
  return false;
}

bool History::redo(StateTree& tree) {
  while (!redo_.empty()) {
    Entry e = std::move(redo_.back());
    redo_.pop_back();
    if (!guardHolds(tree, e)) continue;
    applyEntry(*this, tree, e, false);
    undo_.push_back(std::move(e));
    const Entry& done = undo_.back();
    if (!done.movedFrom.empty()) remapPaths(movedUnder(done.movedFrom, done.movedTo));
    return true;
  }
  return false;
}

std::uint64_t History::forgetUnder(const Path& prefix) {
  std::uint64_t removed = 0;
  for (std::deque<Entry>* stack : {&undo_, &redo_})
    removed += std::erase_if(*stack, [&](const Entry& e) { return refersUnder(e, prefix); });
  if (pending_ && refersUnder(*pending_, prefix)) {
    pending_.reset();
    ++removed;
  }
  return removed;
}

void History::remapPaths(const PathMap& mapping) {
  for (Entry& e : undo_) remapEntry(e, mapping);
  for (Entry& e : redo_) remapEntry(e, mapping);
  if (pending_) remapEntry(*pending_, mapping);
}

void History::clear() {
  undo_.clear();
  redo_.clear();
  pending_.reset();
}

}  // namespace ovrak
