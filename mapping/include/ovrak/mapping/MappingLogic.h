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
#include "ovrak/mapping/MappingStore.h"

namespace ovrak::mapping {

inline constexpr int kMappingSlotCount = 8;

// Index list texts of the commands: every digit run is one index (capped at
// 256), sorted, without repeats.
std::vector<int> parseSliceIndices(std::string_view text);
// "i" or "o" followed at once by digits names an in- or out-mask (index
// capped at 6); (side, index) pairs sorted, without repeats.
std::vector<std::pair<int, int>> parseMaskIndices(std::string_view text);

class MappingLogic final : public LogicPartBase {
 public:
  MappingLogic();
  ~MappingLogic() override;

  void registerStores(StoreHub& hub) override;
  void start(const LogicCtx& ctx) override;
  void tick(const LogicCtx& ctx) override;

  MappingStore& store(int slot) { return *stores_[std::size_t(slot)]; }
  // The lowest slot showing the set; -1 for an empty slug or none.
  int slotOfSet(const std::string& slug) const;
  // Every other slot showing the set gives it up to `slot`.
  void claimSet(StateTree& tree, int slot, const std::string& slug);

  using Commands = CommandSet<MappingLogic, LogicCtx>;
  static void describeCommands(Commands& set);

 private:
  void resolveSetConflicts(StateTree& tree);
  // Each slot drives at most one live output and each output one slot; the
  // newest claim wins.
  void arbitrateOutputs(StateTree& tree);

  Commands commands_;
  std::unique_ptr<nlohmann::json> sliceClipboard_;
  std::string sliceClipboardSlug_;
  int lastClipboardKind_ = 0;

  std::array<std::unique_ptr<MappingStore>, kMappingSlotCount> stores_;
  std::array<std::uint64_t, kMappingSlotCount> seenLoads_{};
  std::array<int, kMappingSlotCount> givenOutputs_{-1, -1, -1, -1, -1, -1, -1, -1};
  StoreHub* hub_ = nullptr;
};

}  // namespace ovrak::mapping
