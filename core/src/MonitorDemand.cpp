#include "ovrak/MonitorDemand.h"

namespace ovrak {

void MonitorDemand::add(MonitorDemand& demand, const MonitorTarget& target) {
  const std::uint32_t index = static_cast<std::uint32_t>(target.index);
  const std::uint32_t bit = index < 8 ? (1u << index) : 0u;
  switch (target.kind) {
    case 0: demand.selection = true; break;
    case 1: demand.activeDeck = true; break;
    case 2: demand.outputs |= bit; break;
    case 3: demand.decks |= bit; break;
    case 4: demand.previews |= bit; break;
    case 5: demand.workbench = true; break;
    default: break;
  }
}

}  // namespace ovrak
