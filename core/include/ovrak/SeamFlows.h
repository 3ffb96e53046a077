#pragma once
// The three seam flows: the application's engine snapshot and interface
// answer, and the engine's working copy. These hold the pools, the filter,
// the staging tree and the oracles; the hand-over between threads (mailboxes,
// return slots) belongs to their owners.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <utility>
#include <vector>

#include "ovrak/Seams.h"
#include "ovrak/StateTree.h"

namespace ovrak {

// Application side of the engine snapshot. Owned and used by the application thread.
class EngineSnapshotSeam {
 public:
  static constexpr std::size_t kPoolSize = 3;

  // `syncEnabled` is `ovrak::seamSyncEnabled`, read once by the owner.
  explicit EngineSnapshotSeam(bool syncEnabled);

  // Boot: hidden keys are "presets", "settings", "engines" and "history", then
  // the services' engine-hidden root keys; commands-only keys are the services'
  // whole-copy root keys. Both in catalog order, each key once.
  void fillFilter(std::span<const KeyId> serviceEngineHidden, std::span<const KeyId> serviceWholeCopy);

  // A tree the engine handed back; kept while the pool holds fewer than 3.
  void takeBack(StateTree&& tree);

  // The filtered view of `tree` in the most recently returned tree (or a new one).
  StateTree build(const StateTree& tree);

  // A new snapshot when the filtered version differs from the last one built
  // here (always the first time); nothing otherwise.
  std::optional<StateTree> publishIfChanged(const StateTree& tree);

  const EngineTreeFilter& filter() const { return filter_; }
  SeamOracle& oracle() { return oracle_; }
  std::size_t pooled() const { return pool_.size(); }

 private:
  bool sync_;
  EngineTreeFilter filter_;
  SeamOracle oracle_;
  std::vector<StateTree> pool_;
  std::optional<std::uint64_t> lastVersion_;
};

// Application side of the interface answer: the staging copy of the tree and
// the forced-key list. Owned and used by the application thread.
class InterfaceAnswerSeam {
 public:
  explicit InterfaceAnswerSeam(bool syncEnabled);

  // Boot: the services' whole-copy root keys in catalog order; "history" follows.
  void setWholeCopyKeys(std::span<const KeyId> serviceWholeCopy);

  // The root child with this key is copied whole at the next publish.
  void queueWholeCopy(KeyId rootKey);
  // A value written in place without a version (an engine readout): the next
  // stage copies just it, and every tree filled after that stage takes it.
  void queueValue(PathId path);
  bool valueQueued(PathId path) const;

  // Brings the staging tree up to date from the authoritative tree. Every root
  // child but "presets" is synced, or taken whole (copied when it differs) with
  // its key then listed in forcedKeys.
  // The sync follows versions only: a value written in place without one
  // reaches the interface through queueValue, queueWholeCopy of its root
  // child, or, in a section taken whole, through the tree's quiet-write stamp. A section taken
  // whole is compared only when its version, its quiet stamp or the thread's
  // structure count moved since it was last compared, or it was queued; with
  // the oracle on, an unmoved one is compared too and a difference reported.
  void stage(const StateTree& authoritative);

  // A recycled snapshot tree receives the staging tree: incrementally (and
  // checked when the oracle is on) or, with the switch off, whole.
  // `filledAt` is the tree's own record of the last stage it received (0: none,
  // or unknown); root children copied whole since then are forced into it.
  void fill(StateTree& snapshotTree, std::uint64_t& filledAt);
  void fill(StateTree& snapshotTree);

  const StateTree& staging() const { return staging_; }
  const std::vector<KeyId>& forcedKeys() const { return forced_; }
  SeamOracle& oracle() { return oracle_; }

 private:
  bool copiedWhole(KeyId key, const StateNode& child) const;
  void markCopied(KeyId key);
  // What a section taken whole was last compared at.
  struct WholeSeen {
    KeyId key;
    std::uint64_t version = 0;
    std::uint64_t quiet = 0;
  };
  WholeSeen* wholeSeen(KeyId key);
  void copyQueuedValues(const StateTree& authoritative);
  void fillValues(StateTree& snapshotTree, std::uint64_t filledAt) const;
  // Each value ever queued, by path id: kept, so that queueing allocates
  // nothing once the readouts have all been seen.
  struct LiveValue {
    std::uint32_t id = 0;
    std::uint64_t copiedAt = 0;  // the stage that last copied it
    bool queued = false;
  };

  bool sync_;
  SeamOracle oracle_;
  StateTree staging_;
  std::vector<KeyId> wholeCopyKeys_;
  std::vector<KeyId> queued_;
  std::vector<KeyId> forced_;
  // The last stage that copied each root child whole; stages count from 1.
  std::uint64_t stages_ = 0;
  std::vector<std::pair<KeyId, std::uint64_t>> copiedAt_;
  std::vector<KeyId> fillForced_;  // kept for its capacity
  std::vector<KeyId> noLive_;
  std::vector<WholeSeen> wholeSeen_;
  std::vector<LiveValue> liveValues_;  // sorted by id
  bool valuesQueued_ = false;
  std::uint64_t structureSeen_ = ~std::uint64_t(0);
};

struct EngineRefreshTimes {
  float syncMs = 0.f;
};

// Engine thread: brings the engine's working tree up to date from the newest
// received snapshot, without live values. Whoever then writes into `working`
// in place clears the stamps along what it wrote (StateTree::invalidateSync).
EngineRefreshTimes refreshEngineTree(const StateTree& snapshot, StateTree& working);

}  // namespace ovrak
