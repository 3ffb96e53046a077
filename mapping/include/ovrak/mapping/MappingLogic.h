#pragma once
// The mapping feature's logic part on the application thread: one store of
// mapping sets per slot, all in the folder "mappings", each set shown in at
// most one slot.
#include <array>
#include <cstdint>
#include <memory>
#include <string>

#include "ovrak/EntityParts.h"
#include "ovrak/mapping/MappingStore.h"

namespace ovrak::mapping {

inline constexpr int kMappingSlotCount = 8;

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

 private:
  void resolveSetConflicts(StateTree& tree);

  std::array<std::unique_ptr<MappingStore>, kMappingSlotCount> stores_;
  std::array<std::uint64_t, kMappingSlotCount> seenLoads_{};
  StoreHub* hub_ = nullptr;
};

}  // namespace ovrak::mapping
