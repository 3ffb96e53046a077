#pragma once
// The LED output worker's only way onto the network. `DmxIoSink` is a client
// of the process-wide DMX hub: every call converts and queues, never blocks.
// A sink is used by one thread (the "led" thread).
#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "ovrak/dmx/DmxIo.h"
#include "ovrak/led/Rig.h"

namespace led_ent {

struct SinkFrame {
  std::uint8_t protocol = 0;
  std::uint16_t universe = 0;
  std::string destination;
  std::string interface;
  std::array<std::uint64_t, 8> used{};  // bit n: channel n + 1
  std::array<std::uint8_t, 512> data{};
  std::uint8_t priority = 100;
};

struct Endpoint {
  std::string destination;
  std::string interface;
};

struct SendParams {
  double minIntervalSec = 1.0 / 44.0;
  double keepaliveSec = 1.0;
  std::uint8_t fullFrames = 0, evenLength = 1, sequence = 1;
  std::int32_t maxUniversesPerBurst = 0;
  double burstGapSec = 0;
  double maxRateHz = 0;
  std::uint8_t blankOnStop = 0, sync = 0;
};

SendParams sendParamsOf(const zorp::led::Profile& profile, std::int32_t universeCount);

struct MergeRange {
  std::uint16_t first = 1, last = 512;
  std::uint8_t mode = 0;
  bool operator==(const MergeRange&) const = default;
};
struct MergeSetting {
  std::uint8_t protocol = 0;
  std::uint16_t universe = 0;
  std::uint8_t mode = 0;  // 0 HTP, 1 LTP
  std::vector<MergeRange> ranges;
  double timeoutSec = 10.0;
  bool operator==(const MergeSetting&) const = default;
};
struct ListenSet {
  std::uint8_t active = 0;
  std::vector<std::uint16_t> artnetUniverses, sacnUniverses;
  std::uint8_t valid = 0;
};

class LedSink {
 public:
  virtual ~LedSink() = default;
  virtual void sendUniverse(const SinkFrame& frame) = 0;
  virtual void blankUniverse(std::uint8_t protocol, std::uint16_t universe) = 0;
  virtual void declareEndpoint(const Endpoint& endpoint, std::uint8_t protocol, const SendParams& params) = 0;
  virtual void setPolling(bool enabled, double intervalSec) = 0;
  virtual std::optional<ovrak::dmx::NodeSnapshot> takeStatus() = 0;
  virtual std::uint64_t composeConflicts() = 0;
  virtual std::optional<std::vector<ovrak::dmx::SenderStatus>> takeNics() = 0;
  virtual void setMerge(const MergeSetting& setting) = 0;
  virtual void clearMerge(std::uint8_t protocol, std::uint16_t universe) = 0;
  virtual void setInputs(const ListenSet& inputs) = 0;
  virtual std::vector<ovrak::dmx::InputFrame> takeInput() = 0;
};

using SinkFactory = std::function<std::unique_ptr<LedSink>(const std::string& name)>;

class DmxIoSink final : public LedSink {
 public:
  DmxIoSink(std::shared_ptr<ovrak::dmx::DmxIo> hub, std::unique_ptr<ovrak::dmx::DmxClient> client)
      : client_(std::move(client)), hub_(std::move(hub)) {}
  ~DmxIoSink() override { client_.reset(); }

  void sendUniverse(const SinkFrame& frame) override;
  void blankUniverse(std::uint8_t protocol, std::uint16_t universe) override;
  void declareEndpoint(const Endpoint& endpoint, std::uint8_t protocol, const SendParams& params) override;
  void setPolling(bool enabled, double intervalSec) override;
  std::optional<ovrak::dmx::NodeSnapshot> takeStatus() override { return client_->takeStatus(); }
  std::uint64_t composeConflicts() override { return hub_->conflictCount(); }
  std::optional<std::vector<ovrak::dmx::SenderStatus>> takeNics() override { return client_->takeSenders(); }
  void setMerge(const MergeSetting& setting) override;
  void clearMerge(std::uint8_t protocol, std::uint16_t universe) override { client_->clearMerge(protocol, universe); }
  void setInputs(const ListenSet& inputs) override;
  std::vector<ovrak::dmx::InputFrame> takeInput() override { return client_->takeInput(); }

 private:
  std::unique_ptr<ovrak::dmx::DmxClient> client_;  // destroyed first: it leaves the hub
  std::shared_ptr<ovrak::dmx::DmxIo> hub_;
};

// Acquires the hub with `config` (made when none is alive) and registers `name`.
std::unique_ptr<LedSink> makeDmxIoSink(const std::string& name, const ovrak::dmx::DmxIoConfig& config);

}  // namespace led_ent
