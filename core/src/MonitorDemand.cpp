#include "ovrak/MonitorDemand.h"

#include <charconv>

namespace ovrak {

std::optional<MonitorTarget> parseIndexedTarget(std::string_view text, std::string_view prefix, int bound,
                                                std::int32_t kind) {
  if (text.size() <= prefix.size() + 1 || !text.starts_with(prefix) || text[prefix.size()] != ':')
    return std::nullopt;
  const std::string_view digits = text.substr(prefix.size() + 1);
  for (const char ch : digits)
    if (ch < '0' || ch > '9') return std::nullopt;
  std::int32_t value = 0;
  const auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
  if (ec != std::errc() || end != digits.data() + digits.size() || value >= bound) return std::nullopt;
  return MonitorTarget{kind, value};
}

std::optional<MonitorTarget> parseMonitorTarget(std::string_view text) {
  if (text == "selection") return MonitorTarget{0, 0};
  if (text == "activeDeck") return MonitorTarget{1, 0};
  if (text == "workbench") return MonitorTarget{5, 0};
  if (auto t = parseIndexedTarget(text, "output", 8, 2)) return t;
  if (auto t = parseIndexedTarget(text, "deck", 8, 3)) return t;
  return parseIndexedTarget(text, "preview", 8, 4);
}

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
