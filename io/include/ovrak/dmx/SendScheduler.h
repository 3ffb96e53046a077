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
#include "ovrak/dmx/UniverseTable.h"

namespace ovrak::dmx {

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
    OutputKey key;  // a copy of the map's key, reached from the flat lists
    Slots values{};
    int length = 0;
    std::uint8_t priority = 100;
    std::uint64_t version = 0;
    Slots lastSentValues{};
    std::uint16_t lastSentLength = 0;
    bool sentBefore = false;
    double lastSend = 0;
    // When the last changed frame was due: the rate cap counts from here.
    double cadence = 0;
    bool active = true;
    bool present = false;
    // Values may differ from the last sent ones (false: they surely do not).
    bool pendingChange = true;
    // A changed frame that a newer one replaced before it left: it goes first
    // when the rate allows, so a source that keeps the rate loses no frame.
    bool owed = false;
    int owedLength = 0;
    std::uint8_t owedPriority = 100;
    Slots owedValues{};
    // The earliest time plan has anything to decide for this output.
    double wake = 0;
    std::size_t index = 0;  // in order_ and wakes_
  };
  struct Burst {
    double windowStart = -1;
    std::int32_t count = 0;
  };

  SendRecord& append(std::vector<SendRecord>& records, std::uint8_t kind, const OutputKey& key);
  std::uint8_t peekSequence(std::uint8_t protocol, std::uint16_t universe) const;
  void refreshUniverse(const UniverseTable& table, const UniverseKey& key);
  // Takes one output's turn at `now`; false when it is to be erased.
  bool visit(Output& out, double now, std::vector<SendRecord>& records);
  // The output's packet cap at `now`: true, counted, when a packet may go.
  bool burstAllows(const OutputKey& key, const SendTiming& t, double now);
  void sendData(Output& out, const SendTiming& t, const Slots& values, int length, std::uint8_t priority,
                std::vector<SendRecord>& records);
  void setWake(Output& out, double wake);
  void reindex();

  std::map<OutputKey, Output> outputs_;
  // The outputs in key order with their wake times side by side, so a tick
  // scans a flat array; and (universe, output) pairs sorted by universe.
  // Rebuilt only when outputs come or go.
  std::vector<Output*> order_;
  std::vector<double> wakes_;
  std::vector<std::pair<UniverseKey, Output*>> byUniverse_;
  bool reindex_ = false;
  std::vector<Output*> erased_;
  std::map<TimingKey, SendTiming> timings_;
  std::map<TimingKey, Burst> bursts_;
  std::map<std::pair<std::uint8_t, std::uint16_t>, std::uint8_t> sequences_;
  std::vector<TimingKey> syncList_;
  OutputKey probe_;
  std::uint64_t seenChanges_ = ~std::uint64_t{0};
  std::uint64_t seenUpdates_ = ~std::uint64_t{0};
};

}  // namespace ovrak::dmx
