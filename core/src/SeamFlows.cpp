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

void InterfaceAnswerSeam::stage(const StateTree& authoritative) {
  static const KeyId presets = keys::intern("presets");
  ++stages_;
  forced_.clear();
  StateNode& root = staging_.root;
  staging_.version = authoritative.version;
  root.version = authoritative.root.version;
  root.props = authoritative.root.props;
  for (const auto& [key, src] : authoritative.root.children) {
    if (key == presets) continue;
    StateNode* dst = root.child(key);
    if (!dst) dst = &root.children.emplace_back(key, StateNode{}).second;
    if (copiedWhole(key, src)) {
      forced_.push_back(key);
      // Mostly nothing moved: reading both costs less than copying, and the
      // interface's trees need no copy either.
      if (sameSubtree(src, *dst)) continue;
      *dst = src;
      dst->invalidateSyncAll();
      markCopied(key);
    } else {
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
