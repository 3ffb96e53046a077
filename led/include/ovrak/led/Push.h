#pragma once
// Controller configuration push: what the rig wants of one controller (the
// plan), the adapters that read, compare and write a controller (WLED over
// its JSON API, Art-Net nodes through ArtAddress), and the one job thread
// every controller's I/O runs on, so the logic thread never waits on a network.
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "ovrak/dmx/DmxIo.h"
#include "ovrak/led/Patch.h"
#include "ovrak/led/Rig.h"

namespace led_ent {

struct PortPlan {
  std::int32_t port = 0;
  std::int32_t pixels = 0;
  std::int32_t nulls = 0;
  std::string order;  // three letters of R, G, B; empty: leave the controller's alone
  bool hasWhite = false;
  std::int32_t universe = -1;
  std::string pixelType;
  bool operator==(const PortPlan&) const = default;
};

struct PushPlan {
  std::int32_t controllerId = -1;
  std::string kind;  // "wled", "artaddress"; empty: cannot be pushed
  std::string ip;
  std::uint16_t httpPort = 80;
  std::string name;
  std::vector<PortPlan> ports;
  std::vector<std::string> notes;
  bool operator==(const PushPlan&) const = default;
};

PushPlan planPush(const zorp::led::Rig& rig, const Patch& patch, const zorp::led::Library& library,
                  std::int32_t controllerIndex, std::string& error);

struct WledLetters {
  std::string letters;
  bool hasWhite = false, inexpressible = false;
};
WledLetters wledOrderLetters(const zorp::led::PixelType& type);
// WLED's colour order code of three letters; -1 for none.
int wledOrderCode(const std::string& letters);
// The letters of a WLED code; "?" for a code it does not have.
std::string wledOrderName(int code);
// After a WLED push the rig takes over what the controller now does; the lines to log.
std::vector<std::string> adoptPushedSettings(zorp::led::Rig& rig, const PushPlan& plan);

struct PushChange {
  std::string field, current, rig;
  bool operator==(const PushChange&) const = default;
};

inline constexpr std::size_t kPushLogLines = 12;

struct PushState {
  std::uint64_t token = 0;
  bool busy = false;
  bool hasChanges = false;
  std::string state = "idle";
  PushPlan plan;
  std::vector<PushChange> changes;
  std::string diffText = "[]";
  std::vector<std::string> log;
};
void appendPushLog(PushState& state, std::string line);
std::string pushChangesJson(const std::vector<PushChange>& changes);

// A node as discovery heard it: its address, names and port addresses.
using DiscoveredNode = ovrak::dmx::ArtnetNodeInfo;

struct PushJob {
  int kind = 0;  // 0 read and diff, 1 push
  std::uint64_t token = 0;
  PushPlan plan;
  std::vector<DiscoveredNode> nodes;
  std::vector<PushChange> changes;
};

struct PushResult {
  int kind = 0;
  std::uint64_t token = 0;
  std::int32_t controllerId = -1;
  bool ok = false, stale = false;
  std::string message;
  std::vector<PushChange> changes;
  std::vector<std::string> notes;
};

class LedPushAdapter {
 public:
  virtual ~LedPushAdapter() = default;
  virtual bool read(const PushPlan& plan, const std::vector<DiscoveredNode>& nodes, nlohmann::json& config,
                    std::string& error) = 0;
  virtual std::vector<PushChange> diff(const PushPlan& plan, const nlohmann::json& config,
                                       std::vector<std::string>& notes) = 0;
  virtual bool push(const PushPlan& plan, const nlohmann::json& config, std::string& error) = 0;
};

using PushAdapterFactory = std::function<std::unique_ptr<LedPushAdapter>(const std::string& kind)>;
// "wled" and "artaddress"; nothing for any other name.
PushAdapterFactory defaultPushAdapters(const ovrak::dmx::DmxIoConfig& dmx);

PushResult runPushJob(LedPushAdapter& adapter, const PushJob& job);

class PushQueue {
 public:
  explicit PushQueue(PushAdapterFactory factory) : factory_(std::move(factory)) {}
  ~PushQueue() { stop(); }
  PushQueue(const PushQueue&) = delete;
  PushQueue& operator=(const PushQueue&) = delete;

  void submit(PushJob job);
  std::vector<PushResult> takeResults();
  // The running job finishes; queued jobs and untaken results are dropped.
  void stop();

 private:
  void run();

  PushAdapterFactory factory_;
  std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<PushJob> jobs_;
  std::vector<PushResult> results_;
  bool stop_ = false;
  std::thread thread_;
};

// WLED: GET and POST "/json/cfg".
class WledAdapter final : public LedPushAdapter {
 public:
  explicit WledAdapter(int timeoutMs = 3000) : timeoutMs_(timeoutMs) {}
  bool read(const PushPlan& plan, const std::vector<DiscoveredNode>& nodes, nlohmann::json& config,
            std::string& error) override;
  std::vector<PushChange> diff(const PushPlan& plan, const nlohmann::json& config,
                               std::vector<std::string>& notes) override;
  bool push(const PushPlan& plan, const nlohmann::json& config, std::string& error) override;

 private:
  int timeoutMs_;
};
// The member as an integer: booleans 0 or 1, numbers converted, the fallback otherwise.
std::int32_t jsonInt(const nlohmann::json& object, const char* key, std::int32_t fallback);
// "if"/"live"/"dmx"/"uni"; -1 when a step is missing.
std::int32_t wledLiveUniverse(const nlohmann::json& config);
// The partial configuration a push posts.
nlohmann::json buildWledConfig(const PushPlan& plan, const nlohmann::json& config);

// Art-Net nodes: read from their last ArtPollReply, written with ArtAddress.
class ArtAddressAdapter final : public LedPushAdapter {
 public:
  explicit ArtAddressAdapter(ovrak::dmx::DmxIoConfig dmx) : dmx_(std::move(dmx)) {}
  bool read(const PushPlan& plan, const std::vector<DiscoveredNode>& nodes, nlohmann::json& config,
            std::string& error) override;
  std::vector<PushChange> diff(const PushPlan& plan, const nlohmann::json& config,
                               std::vector<std::string>& notes) override;
  bool push(const PushPlan& plan, const nlohmann::json& config, std::string& error) override;

 private:
  ovrak::dmx::DmxIoConfig dmx_;
};
// Port plan indexes on their group's Net / Sub-Net; the others noted when `notes` is given.
std::vector<std::size_t> artPushablePorts(const PushPlan& plan, std::vector<std::string>* notes);
std::vector<ovrak::dmx::ArtAddressRequest> buildArtAddressRequests(const PushPlan& plan, const nlohmann::json& config);

}  // namespace led_ent
