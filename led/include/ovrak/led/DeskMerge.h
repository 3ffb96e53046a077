#pragma once
// A lighting desk in the LED output: a controller's "merge" key asks the DMX
// hub to merge desk input into what we send it (HTP or LTP per range); a
// fixture's "source" key takes its channels from a desk universe instead of
// the picture, copied by the worker's bridge. Readers never throw.
#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "ovrak/led/LedSink.h"
#include "ovrak/led/OutputPlan.h"

namespace led_ent {

struct MergeConfig {
  std::uint8_t mode = 0;  // 0 HTP, 1 LTP
  std::vector<MergeRange> ranges;
  double timeoutSec = 10.0;
};

struct DmxSource {
  std::uint8_t protocol = 0;  // 0 Art-Net, 1 sACN
  std::uint16_t universe = 0;
  std::int32_t start = 0;  // channel - 1
};

struct BridgeRoute {
  std::uint8_t protocol = 0;
  std::uint16_t universe = 0;  // desk side
  std::int32_t from = 0;       // first desk channel, 0-based
  std::int32_t frame = 0;      // output frame index
  std::int32_t to = 0;         // first output channel, 0-based
  std::int32_t count = 0;
  bool operator==(const BridgeRoute&) const = default;
};

bool readMergeRanges(const nlohmann::json& value, std::vector<MergeRange>& out, std::string& message);
std::optional<MergeConfig> readMergeConfig(const zorp::led::Controller& controller);
std::optional<DmxSource> readDmxSource(const nlohmann::json& value, std::string& message);
std::optional<DmxSource> fixtureSource(const zorp::led::Fixture& fixture, std::string* message = nullptr);

std::vector<BridgeRoute> buildBridgeRoutes(const zorp::led::Rig& rig, const Patch& patch,
                                           const std::vector<UniverseFrame>& frames);
ListenSet listenSetOf(const std::vector<BridgeRoute>& routes);

// The last desk values heard per (protocol, universe).
using DeskBuffers = std::map<std::pair<std::uint8_t, std::uint16_t>, std::array<std::uint8_t, 512>>;
// Every received universe overwrites its desk buffer (512 bytes cleared, then its values).
void takeDeskInput(const std::vector<ovrak::dmx::InputFrame>& input, DeskBuffers& desk);
// Copies the routed desk channels into the frames, scaled by 1 - blackout.
void bridgeDesk(const std::vector<BridgeRoute>& routes, const DeskBuffers& desk, float blackout,
                std::vector<UniverseFrame>& frames);

}  // namespace led_ent
