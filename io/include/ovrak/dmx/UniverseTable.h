#pragma once
// What every client wants to send, merged per (protocol, universe), with a
// lighting desk's input mixed in by HTP or LTP where a client asked for it.
// Runs only on the DMX I/O thread.
#include <array>
#include <compare>
#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "ovrak/dmx/DmxTypes.h"

namespace ovrak::dmx {

struct UniverseKey {
  std::uint8_t protocol = 0;
  std::uint16_t universe = 0;
  auto operator<=>(const UniverseKey&) const = default;
};

struct ChannelConflict {
  UniverseKey key;
  std::uint16_t channel = 0;  // 1-based
  std::uint32_t firstClient = 0;
  std::uint32_t secondClient = 0;
  bool operator==(const ChannelConflict&) const = default;
};

using Destination = std::pair<std::string, std::string>;  // (address, interface)

struct MergedUniverse {
  Slots values{};
  ChannelMask mask;
  std::uint16_t length = 0;
  std::vector<Destination> destinations;  // sorted, distinct
  std::uint8_t maxPriority = 0;
  std::uint64_t version = 0;
};

class UniverseTable {
 public:
  void applyFrame(std::uint32_t client, const UniverseFrame& frame);
  void removeClient(std::uint32_t client);
  void setMerge(std::uint32_t client, const MergeSettings& settings);
  void clearMerge(std::uint32_t client, std::uint8_t protocol, std::uint16_t universe);
  void deskInput(std::uint8_t protocol, std::uint16_t universe, const std::uint8_t* slots, int count, double now);
  std::vector<UniverseKey> deskKeys() const;
  // Merges what changed; the conflicts of every universe in key order.
  const std::vector<ChannelConflict>& update(double now);

  const std::map<UniverseKey, MergedUniverse>& merged() const { return merged_; }
  // Grows whenever a merged universe is published anew or removed.
  std::uint64_t changes() const { return changes_; }
  // The universes the latest update published anew or removed, in key order,
  // so a reader that saw every update can follow just those.
  const std::vector<UniverseKey>& lastPublished() const { return published_; }
  std::uint64_t updates() const { return updates_; }
  // Merged universes of one protocol, without a walk of the table (numbers
  // past sACN count as DDP, the way the sender treats them).
  std::size_t mergedCount(std::uint8_t protocol) const { return perProtocol_[protocolSlot(protocol)]; }

 private:
  struct Contribution {
    std::string destination, interface;
    ChannelMask mask;
    Slots values{};
    std::uint8_t priority = 100;
    // Change memory for LTP, made by the first desk merge that sees it.
    bool remembered = false;
    ChannelMask previousMask;
    Slots previousValues{};
    std::array<double, kSlots> changedAt{};
  };
  struct OutputUniverse {
    std::map<std::uint32_t, Contribution> contributions;
    std::vector<ChannelConflict> conflicts;
    bool dirty = false;
  };
  struct DeskState {
    std::uint32_t owner = 0;
    MergeSettings settings;
    std::array<std::uint8_t, kSlots> modes{};
    Slots values{};
    std::uint16_t length = 0;
    bool active = false;
    double lastSeen = 0;
    std::array<double, kSlots> changedAt{};
  };

  static std::size_t protocolSlot(std::uint8_t protocol) { return protocol < kDdp ? protocol : std::size_t{kDdp}; }
  void markDirty(const UniverseKey& key);
  void markDirty(const UniverseKey& key, OutputUniverse& output);
  void merge(const UniverseKey& key, OutputUniverse& output, double now);
  void deskMerge(OutputUniverse& output, DeskState& desk, MergedUniverse& record, double now);

  std::map<UniverseKey, OutputUniverse> outputs_;
  std::map<UniverseKey, DeskState> desks_;
  std::map<UniverseKey, MergedUniverse> merged_;
  std::vector<ChannelConflict> conflicts_;
  MergedUniverse scratch_;
  std::uint64_t changes_ = 0;
  std::uint64_t updates_ = 0;
  std::vector<UniverseKey> published_;
  std::array<std::size_t, 3> perProtocol_{};
  std::vector<UniverseKey> dirtyKeys_;  // so update visits only what changed
};

}  // namespace ovrak::dmx
