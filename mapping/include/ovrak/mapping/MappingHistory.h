#pragma once
// Undo and redo of one mapping slot: whole snapshots of the active set's
// slices, groups and placements with their id counters, one history per set
// so switching sets keeps each set's steps. A gesture (a drag) is one step.
// Application thread only.
#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include <nlohmann/json_fwd.hpp>

namespace ovrak {
class StateTree;
}

namespace ovrak::mapping {

class MappingStore;

inline constexpr std::size_t kMaxMappingUndoSteps = 100;

struct MappingSnapshot {
  std::shared_ptr<const nlohmann::json> slices;
  int sliceCounter = 0;
  std::vector<std::pair<int, std::string>> groups;
  int groupCounter = 0;
  std::shared_ptr<const nlohmann::json> placements;
  int placementCounter = 0;
  float pxPerMetre = 100.f;

  bool sameAs(const MappingSnapshot& other) const;
};

MappingSnapshot takeSnapshot(const StateTree& tree, const MappingStore& store);

struct SetHistory {
  std::deque<MappingSnapshot> undoStack;  // oldest first
  std::deque<MappingSnapshot> redoStack;
  MappingSnapshot current;
};

class MappingHistory {
 public:
  explicit MappingHistory(int slot = 0) : slot_(slot) {}

  void setSlot(int slot) { slot_ = slot; }
  void tick(StateTree& tree, const MappingStore& store);
  // An automatic change (followers catching up with their lead) joins the
  // current state instead of becoming a step, unless a user edit is pending.
  void foldAutomaticChange(const StateTree& tree, const MappingStore& store, std::uint64_t slicesVersionBefore);
  void undo(StateTree& tree, MappingStore& store);
  void redo(StateTree& tree, MappingStore& store);
  bool canUndo() const;
  bool canRedo() const;
  void forgetSet(const std::string& slug) { sets_.erase(slug); }

  void setGestureOpen(bool open) { gestureOpen_ = open; }
  bool gestureOpen() const { return gestureOpen_; }
  const std::string& activeSlug() const { return activeSlug_; }
  // The history of a set; null when it has none.
  const SetHistory* setHistory(const std::string& slug) const;

 private:
  struct Watched {
    std::uint64_t slices = 0, groups = 0, fixtures = 0;
    int sliceCount = 0, fixtureCount = 0;
    float pxPerMetre = 0.f;
    bool sameAs(const Watched& o) const;
  };
  Watched readWatched(const StateTree& tree) const;
  void restore(StateTree& tree, MappingStore& store, const MappingSnapshot& snapshot);
  SetHistory* active();
  const SetHistory* active() const;

  std::unordered_map<std::string, SetHistory> sets_;
  std::string activeSlug_;
  std::uint64_t storeLoads_ = ~std::uint64_t(0);
  Watched seen_;
  bool gestureOpen_ = false;
  bool changePending_ = false;
  int slot_ = 0;
};

}  // namespace ovrak::mapping
