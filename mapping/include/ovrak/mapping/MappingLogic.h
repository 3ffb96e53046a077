#pragma once
// The mapping feature's logic part on the application thread: one store of
// mapping sets per slot, all in the folder "mappings", each set shown in at
// most one slot.
#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "ovrak/Commands.h"
#include "ovrak/EntityParts.h"
#include "ovrak/mapping/MappingHistory.h"
#include "ovrak/mapping/MappingStore.h"
#include "ovrak/mapping/RouterFeed.h"
#include "ovrak/mapping/SliceLeads.h"
#include "ovrak/persistence/SetListReadout.h"

namespace ovrak::mapping {

inline constexpr int kMappingSlotCount = 8;

// Index list texts of the commands: every digit run is one index (capped at
// 256), sorted, without repeats.
std::vector<int> parseSliceIndices(std::string_view text);
// "i" or "o" followed at once by digits names an in- or out-mask (index
// capped at 6); (side, index) pairs sorted, without repeats.
std::vector<std::pair<int, int>> parseMaskIndices(std::string_view text);

// What the Mapping windows read of the eight slots, published each tick.
struct MappingSetsSection {
  struct Sets {
    std::vector<std::pair<std::string, std::string>> sets;  // slug, name in display order
    std::string activeSlug;
    std::string activeName;
    bool canUndo = false;
    bool canRedo = false;
    std::int32_t attachedOutput = -1;
    bool outputRouting = false;
    friend bool operator==(const Sets&, const Sets&) = default;
  };
  std::array<Sets, kMappingSlotCount> slots;
  std::int32_t sliceClipboard = 0;
  std::int32_t maskClipboardIn = 0;
  std::int32_t maskClipboardOut = 0;
  std::int32_t lastClipboardKind = 0;  // 0 none, 1 slices, 2 masks
  std::int32_t placementClipboard = 0;
  friend bool operator==(const MappingSetsSection&, const MappingSetsSection&) = default;
};

class MappingLogic final : public LogicPartBase {
 public:
  MappingLogic();
  ~MappingLogic() override;

  void registerStores(StoreHub& hub) override;
  void start(const LogicCtx& ctx) override;
  void tick(const LogicCtx& ctx) override;
  void publishViews(const FeatureSpec* spec, ViewTable& views) override;
  void currentView(void* out) override;
  const MappingSetsSection& view() const { return view_; }
  const RouterFeed& routerFeed() const { return feed_; }
  SetListReadout& setList() { return readout_; }

  MappingStore& store(int slot) { return *stores_[std::size_t(slot)]; }
  MappingHistory& history(int slot) { return histories_[std::size_t(slot)]; }
  // The lowest slot showing the set; -1 for an empty slug or none.
  int slotOfSet(const std::string& slug) const;
  // Every other slot showing the set gives it up to `slot`.
  void claimSet(StateTree& tree, int slot, const std::string& slug);

  using Commands = CommandSet<MappingLogic, LogicCtx>;
  static void describeCommands(Commands& set);
  // The placement commands, declared in their place among the others.
  static void describePlacementCommands(Commands& set, const IntArg& slotArg);

 private:
  void resolveSetConflicts(StateTree& tree);
  // Each slot drives at most one live output and each output one slot; the
  // newest claim wins.
  void arbitrateOutputs(StateTree& tree);
  void fillView(StateTree& tree);
  // Followers catch up with their leaders after the slot's slices changed.
  void watchSlices(StateTree& tree, int slot);

  Commands commands_;
  std::unique_ptr<nlohmann::json> sliceClipboard_;
  std::unique_ptr<nlohmann::json> maskClipboard_;
  std::unique_ptr<nlohmann::json> placementClipboard_;
  std::string placementClipboardSlug_;
  std::string sliceClipboardSlug_;
  int lastClipboardKind_ = 0;

  std::array<std::unique_ptr<MappingStore>, kMappingSlotCount> stores_;
  std::array<MappingHistory, kMappingSlotCount> histories_;
  MappingSetsSection view_;
  std::shared_ptr<const MappingSetsSection> published_;
  SetListReadout readout_;
  std::vector<std::string> holders_;  // the slots' active slugs, for the readout
  RouterFeed feed_;
  std::array<std::uint64_t, kMappingSlotCount> seenLoads_{};
  std::array<int, kMappingSlotCount> givenOutputs_{-1, -1, -1, -1, -1, -1, -1, -1};
  std::array<std::uint64_t, kMappingSlotCount> watchedSlices_{};
  std::array<std::uint64_t, kMappingSlotCount> watchedLoads_{};
  std::array<LeadMemory, kMappingSlotCount> leadMemory_;
  StoreHub* hub_ = nullptr;
};

}  // namespace ovrak::mapping
