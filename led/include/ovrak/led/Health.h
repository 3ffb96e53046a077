#pragma once
// The live LED readouts the logic thread makes of each worker status: the
// packet monitor, the pixel probe, each controller's last answer and the
// health list of plain-language checks. Application thread only.
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "ovrak/led/LedWorker.h"

namespace ovrak {
class StateTree;
}

namespace led_ent {

// What the status step keeps between ticks; owned by the logic part.
struct StatusCache {
  std::int64_t lastHealth = 0, lastProbe = 0, lastMonitor = 0;  // steady clock, ns
  std::string monitorData, monitorMask;
  std::string healthJson;
  std::map<std::string, std::int64_t> lastSeen;  // address → when it last answered a poll (ns)
};

// (level, text); level is "info", "warn" or "error".
using HealthItem = std::pair<std::string, std::string>;

// `now` is the steady clock in nanoseconds; the sections run on their own intervals.
void publishLedStatus(StatusCache& cache, ovrak::StateTree& tree, const Baked* baked, const WorkerStatus& status,
                      const std::vector<std::string>& answered, bool installOk, std::int64_t now);
void publishLedStatus(StatusCache& cache, ovrak::StateTree& tree, const Baked* baked, const WorkerStatus& status,
                      const std::vector<std::string>& answered, bool installOk);
std::vector<HealthItem> healthIssues(const ovrak::StateTree& tree, const Baked* baked, const WorkerStatus& status,
                                     const std::vector<std::string>& answered, bool installOk,
                                     std::int32_t* offline = nullptr);
// "eth0 — 10.0.0.2" when up, its problem text when not; empty for no such interface.
std::string nicStateText(const std::string& name, const std::vector<ovrak::dmx::SenderStatus>& nics);
std::string controllerLabel(const zorp::led::Rig& rig, std::int32_t index);
std::string hexBytes(const std::uint8_t* bytes, std::size_t count);

}  // namespace led_ent
