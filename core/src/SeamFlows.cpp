#include "ovrak/SeamFlows.h"

#include <algorithm>
#include <chrono>

namespace ovrak {

namespace {

bool contains(const std::vector<KeyId>& list, KeyId key) {
  return std::find(list.begin(), list.end(), key) != list.end();
}

// Equal as a whole copy would leave them, stamps and flags aside.
bool sameSubtree(const StateNode& a, const StateNode& b) {
  if (a.version != b.version || a.ownVersion != b.ownVersion || a.mark != b.mark ||
      a.props.size() != b.props.size() || a.children.size() != b.children.size())
    return false;
  for (std::size_t i = 0; i < a.props.size(); ++i)
    if (a.props[i].first != b.props[i].first || !seamDiffProp(a.props[i].second, b.props[i].second).empty())
      return false;
  for (std::size_t i = 0; i < a.children.size(); ++i)
    if (a.children[i].first != b.children[i].first || !sameSubtree(a.children[i].second, b.children[i].second))
      return false;
  return true;
}

}  // namespace

// ---- engine snapshot ----

EngineSnapshotSeam::EngineSnapshotSeam(bool syncEnabled) : sync_(syncEnabled), oracle_("engine snapshot") {
  pool_.reserve(kPoolSize);
}

void EngineSnapshotSeam::fillFilter(std::span<const KeyId> serviceEngineHidden,
                                    std::span<const KeyId> serviceWholeCopy) {
  filter_ = EngineTreeFilter{};
  for (const char* k : {"presets", "settings", "engines", "history"})
    EngineTreeFilter::addOnce(filter_.hiddenKeys, keys::intern(k));
  for (KeyId k : serviceEngineHidden) EngineTreeFilter::addOnce(filter_.hiddenKeys, k);
  for (KeyId k : serviceWholeCopy) EngineTreeFilter::addOnce(filter_.commandsOnlyKeys, k);
}

void EngineSnapshotSeam::takeBack(StateTree&& tree) {
  if (pool_.size() < kPoolSize) pool_.push_back(std::move(tree));
}

StateTree EngineSnapshotSeam::build(const StateTree& tree) {
  StateTree out;
  if (!pool_.empty()) {
    out = std::move(pool_.back());
    pool_.pop_back();
  }
  if (sync_) {
    syncFiltered(tree, filter_, out);
    if (oracle_.mode != SeamOracleMode::Off) {
      StateTree::copyFiltered(tree, filter_, oracle_.scratch);
      seamCheck(oracle_, oracle_.scratch, out);
    }
  } else {
    StateTree::copyFiltered(tree, filter_, out);
  }
  return out;
}

std::optional<StateTree> EngineSnapshotSeam::publishIfChanged(const StateTree& tree) {
  const std::uint64_t v = tree.filteredVersion(filter_);
  if (lastVersion_ && *lastVersion_ == v) return std::nullopt;
  lastVersion_ = v;
  return build(tree);
}

// ---- interface answer ----

InterfaceAnswerSeam::InterfaceAnswerSeam(bool syncEnabled) : sync_(syncEnabled), oracle_("interface answer") {}

void InterfaceAnswerSeam::setWholeCopyKeys(std::span<const KeyId> serviceWholeCopy) {
  wholeCopyKeys_.clear();
  for (KeyId k : serviceWholeCopy) EngineTreeFilter::addOnce(wholeCopyKeys_, k);
  EngineTreeFilter::addOnce(wholeCopyKeys_, keys::intern("history"));
}

void InterfaceAnswerSeam::queueWholeCopy(KeyId rootKey) { EngineTreeFilter::addOnce(queued_, rootKey); }

namespace {
template <class Values>
auto valueAt(Values& values, PathId path) {
  return std::lower_bound(values.begin(), values.end(), path.value,
                          [](const auto& v, std::uint32_t id) { return v.id < id; });
}
}  // namespace

void InterfaceAnswerSeam::queueValue(PathId path) {
  auto it = valueAt(liveValues_, path);
  if (it == liveValues_.end() || it->id != path.value) it = liveValues_.insert(it, LiveValue{path.value});
  it->queued = true;
  valuesQueued_ = true;
}

bool InterfaceAnswerSeam::valueQueued(PathId path) const {
  const auto it = valueAt(liveValues_, path);
  return it != liveValues_.end() && it->id == path.value && it->queued;
}

void InterfaceAnswerSeam::copyQueuedValues(const StateTree& authoritative) {
  valuesQueued_ = false;
  for (LiveValue& v : liveValues_) {
    if (!v.queued) continue;
    v.queued = false;
    const Path& path = PathId::entry(PathId(v.id)).segs;
    const Property* src = authoritative.findProp(path);
    Property* dst = staging_.findProp(path);
    if (!src || !dst) continue;  // new to the staging tree: its sync brings it
    dst->fval = src->fval;
    dst->gate = src->gate;
    if (dst->sval != src->sval) dst->sval = src->sval;
    v.copiedAt = stages_;
  }
}

void InterfaceAnswerSeam::fillValues(StateTree& snapshotTree, std::uint64_t filledAt) const {
  for (const LiveValue& v : liveValues_) {
    if (v.copiedAt <= filledAt) continue;
    const Path& path = PathId::entry(PathId(v.id)).segs;
    const Property* src = staging_.findProp(path);
    Property* dst = snapshotTree.findProp(path);
    if (!src || !dst) continue;
    dst->fval = src->fval;
    dst->gate = src->gate;
    if (dst->sval != src->sval) dst->sval = src->sval;
  }
}

bool InterfaceAnswerSeam::copiedWhole(KeyId key, const StateNode& child) const {
  static const KeyId always[] = {keys::intern("rhythmbox"), keys::intern("audio"), keys::intern("engines"),
                                 keys::intern("generators")};
  static const KeyId modulators = keys::intern("modulators");
  static const KeyId count = keys::intern("count");
  if (std::find(std::begin(always), std::end(always), key) != std::end(always)) return true;
  if (key == modulators) {
    const Property* c = child.prop(count);
    if (c && c->fval >= 0.5f) return true;
  }
  return contains(wholeCopyKeys_, key) || contains(queued_, key);
}

InterfaceAnswerSeam::WholeSeen* InterfaceAnswerSeam::wholeSeen(KeyId key) {
  for (WholeSeen& w : wholeSeen_)
    if (w.key == key) return &w;
  return nullptr;
}

void InterfaceAnswerSeam::stage(const StateTree& authoritative) {
  static const KeyId presets = keys::intern("presets");
  ++stages_;
  forced_.clear();
  // Anything added without a version step (declarations) may lie in a section
  // taken whole: then each is compared once.
  const bool structureMoved = structureCount() != structureSeen_;
  // Before the sections: a section taken whole then finds its values in place.
  if (valuesQueued_) copyQueuedValues(authoritative);
  StateNode& root = staging_.root;
  staging_.version = authoritative.version;
  root.version = authoritative.root.version;
  root.props = authoritative.root.props;
  for (const auto& [key, src] : authoritative.root.children) {
    if (key == presets) continue;
    StateNode* dst = root.child(key);
    const bool fresh = !dst;
    if (fresh) dst = &root.children.emplace_back(key, StateNode{}).second;
    if (copiedWhole(key, src)) {
      forced_.push_back(key);
      WholeSeen* seen = wholeSeen(key);
      const std::uint64_t quiet = authoritative.quietStamp(key);
      const bool moved = fresh || structureMoved || !seen || seen->version != src.version ||
                         seen->quiet != quiet || contains(queued_, key);
      if (!seen) seen = &wholeSeen_.emplace_back(WholeSeen{key});
      seen->version = src.version;
      seen->quiet = quiet;
      if (!moved) {
        if (oracle_.mode == SeamOracleMode::Off || sameSubtree(src, *dst)) continue;
        // A writer changed the section in place without noting it.
        StateTree section;
        section.root.children.emplace_back(key, src);
        StateTree staged;
        staged.root.children.emplace_back(key, *dst);
        seamCheck(oracle_, section, staged);
      } else if (sameSubtree(src, *dst)) {
        // Mostly nothing moved: reading both costs less than copying, and the
        // interface's trees need no copy either.
        continue;
      }
      *dst = src;
      dst->invalidateSyncAll();
      markCopied(key);
    } else {
      if (WholeSeen* seen = wholeSeen(key)) seen->version = kSyncAgain;
      // Unchanged subtrees are skipped whole: without their versions moving,
      // nothing in them did. A section whose stamps a whole copy cleared is
      // copied afresh, unversioned values too, so the interface's trees take
      // it whole as well.
      if (dst->syncStamp == kSyncAgain) markCopied(key);
      StateNode::syncInto(src, *dst, false, false);
    }
  }
  queued_.clear();
  std::erase_if(root.children, [&](const auto& c) { return !authoritative.root.child(c.first); });
  root.recomputeFlags();
  structureSeen_ = structureCount();
}

void InterfaceAnswerSeam::markCopied(KeyId key) {
  for (auto& [k, at] : copiedAt_)
    if (k == key) {
      at = stages_;
      return;
    }
  copiedAt_.emplace_back(key, stages_);
}

void InterfaceAnswerSeam::fill(StateTree& snapshotTree, std::uint64_t& filledAt) {
  if (!sync_) {
    snapshotTree = staging_;
    filledAt = stages_;
    return;
  }
  // A recycled tree missed the stages in between: what they copied whole
  // (values written in place, without a version) it takes whole too.
  fillForced_.clear();
  for (const auto& [k, at] : copiedAt_)
    if (at > filledAt) fillForced_.push_back(k);
  syncSnapshotTree(staging_, snapshotTree, fillForced_, &noLive_);
  fillValues(snapshotTree, filledAt);
  filledAt = stages_;
  if (oracle_.mode != SeamOracleMode::Off) seamCheck(oracle_, staging_, snapshotTree);
}

void InterfaceAnswerSeam::fill(StateTree& snapshotTree) {
  std::uint64_t unknown = 0;
  fill(snapshotTree, unknown);
}

// ---- engine working copy ----

EngineRefreshTimes refreshEngineTree(const StateTree& snapshot, StateTree& working) {
  using Clock = std::chrono::steady_clock;
  const auto t0 = Clock::now();
  StateTree::syncInto(snapshot, working, false, false);
  EngineRefreshTimes times;
  times.syncMs = std::chrono::duration<float, std::milli>(Clock::now() - t0).count();
  return times;
}

}  // namespace ovrak
