#pragma once
// How a consumer names an engine picture it wants this frame, and the
// per-frame set of wanted pictures the engine renders in addition to what it
// would render anyway. Plain values; each demand belongs to one thread.
#include <cstdint>
#include <optional>
#include <string_view>

namespace ovrak {

// kind 0 the selection, 1 the active deck, 2 output <index>, 3 deck <index>,
// 4 deck <index>'s preview side, 5 the workbench; other kinds name nothing.
struct MonitorTarget {
  std::int32_t kind = 0;
  std::int32_t index = 0;
};

// "selection", "activeDeck", "workbench", or output:/deck:/preview: with an
// index below 8 in decimal digits only; letter case counts.
std::optional<MonitorTarget> parseMonitorTarget(std::string_view text);
std::optional<MonitorTarget> parseIndexedTarget(std::string_view text, std::string_view prefix, int bound,
                                                std::int32_t kind);

struct MonitorDemand {
  std::uint32_t outputs = 0;   // bit per output
  std::uint32_t decks = 0;     // bit per deck
  std::uint32_t previews = 0;  // bit per deck
  bool selection = false;
  bool activeDeck = false;
  bool workbench = false;

  // Indexes of 8 or more (negative ones included) change nothing.
  static void add(MonitorDemand& demand, const MonitorTarget& target);
};

}  // namespace ovrak
