#pragma once
// Decides once per tick which merged universes leave, to which destinations,
// with which header values: rate limits, keep-alives, sequences, sync, blank
// and stop orders. Runs only on the DMX I/O thread.
#include <cstdint>
#include <map>
#include <string>
#include <tuple>
#include <vector>

#include "ovrak/dmx/DmxTypes.h"

namespace ovrak::dmx {

class UniverseTable;

class SendScheduler {
 public:
  void setTiming(const std::string& destination, const std::string& interface, std::uint8_t protocol,
                 const SendTiming& timing);
  SendTiming timingFor(std::uint8_t protocol, const std::string& destination, const std::string& interface) const;
  std::uint8_t nextSequence(std::uint8_t protocol, std::uint16_t universe);

  void refresh(const UniverseTable& table);
  // Fills `records` (cleared first; its storage is reused).
  void plan(double now, std::vector<SendRecord>& records);
  bool holdsOutputs() const { return !outputs_.empty(); }

 private:
  struct OutputKey {
    std::string destination, interface;
    std::uint8_t protocol = 0;
    std::uint16_t universe = 0;
    bool operator<(const OutputKey& o) const {
      return std::tie(destination, interface, protocol, universe) <
             std::tie(o.destination, o.interface, o.protocol, o.universe);
    }
  };
  struct TimingKey {
    std::uint8_t protocol = 0;
    std::string destination, interface;
    bool operator<(const TimingKey& o) const {
      return std::tie(destination, interface, protocol) < std::tie(o.destination, o.interface, o.protocol);
    }
    bool operator==(const TimingKey&) const = default;
  };
  struct Output {
    Slots values{};
    int length = 0;
    std::uint8_t priority = 100;
    std::uint64_t version = 0;
    Slots lastSentValues{};
    std::uint16_t lastSentLength = 0;
    bool sentBefore = false;
    double lastSend = 0;
    bool active = true;
    bool present = false;
  };
  struct Burst {
    double windowStart = -1;
    std::int32_t count = 0;
  };

  SendRecord& append(std::vector<SendRecord>& records, std::uint8_t kind, const OutputKey& key);
  std::uint8_t peekSequence(std::uint8_t protocol, std::uint16_t universe) const;

  std::map<OutputKey, Output> outputs_;
  std::map<TimingKey, SendTiming> timings_;
  std::map<TimingKey, Burst> bursts_;
  std::map<std::pair<std::uint8_t, std::uint16_t>, std::uint8_t> sequences_;
  std::vector<TimingKey> syncList_;
  OutputKey probe_;
  std::uint64_t seenChanges_ = ~std::uint64_t{0};
};

}  // namespace ovrak::dmx
