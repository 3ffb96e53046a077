#pragma once
// The LED output loop: a Part run by a PartWorker on the "led" thread. Each
// tick it takes the newest snapshot, settings and samples, runs the pixel
// pipeline over its own plan and hands the universes to one sink per controller.
// Everything but the mailboxes is touched only on the "led" thread.
#include <atomic>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <unordered_map>
#include <utility>
#include <vector>

#include "ovrak/Part.h"
#include "ovrak/led/DeskMerge.h"
#include "ovrak/led/LedHub.h"
#include "ovrak/led/LedSink.h"
#include "ovrak/led/OutputPlan.h"

namespace led_ent {

struct WorkerSettings {
  float level = 1.f;
  float blackout = 0.f;
  std::uint8_t freeze = 0;
  std::vector<float> groupLevels;
  std::vector<std::array<float, 4>> groupColours;
  std::vector<std::uint8_t> groupDirect;
  float cct = 0.f;
  std::uint8_t mode = 2;
  TestPattern test;
  float speed = 0.5f;
  std::int32_t fps = 44;
  std::vector<std::int32_t> groupSlots;
  float fadeSec = 0.5f;
  float delayMs = 0.f;
  std::int32_t monitorController = -1;
  std::int32_t monitorUniverse = 0;
  std::int32_t traceIndex = -1;
};

struct EngineGroup {
  float level = 1.f;
  std::array<float, 4> colour{};
  std::int32_t direct = 0;
};
struct EngineOutputState {
  std::int32_t mode = 0;
  float level = 1.f, blackout = 0.f;
  std::uint8_t freeze = 0;
  float cct = 0.f;
  std::array<EngineGroup, 32> groups{};
  std::uint8_t present = 0;
};

struct WorkerStatus {
  std::int64_t version = 0;
  std::optional<UniverseFrame> monitor;
  std::optional<PixelTrace> trace;  // of the pixel the settings ask to trace
  std::vector<float> fpsOut;
  std::vector<ovrak::dmx::ArtnetNodeInfo> nodes;
  std::uint8_t outputsActive = 0;
  float fps = 0.f, workMs = 0.f, workMsMax = 0.f;
  std::uint64_t hitches = 0;
  std::int32_t pixels = 0, universes = 0;
  double bytesPerSec = 0;
  std::uint64_t composeConflicts = 0;
  std::vector<ovrak::dmx::SenderStatus> nics;
  PowerLimiter power;  // the last frame's draw and limiting flags
};

using TransformMap = std::unordered_map<std::int32_t, zorp::led::Transform>;

class LedWorker final : public ovrak::Part {
 public:
  // `hub`: where samples, engine state and previews meet; the process hub when null.
  explicit LedWorker(SinkFactory factory, ovrak::LedHub* hub = nullptr);
  ~LedWorker() override;

  ovrak::TickColumns tickColumns() override;
  void start(ovrak::ProfileHistory& history) override { profile_ = &history; }
  ovrak::StepResult step(const ovrak::StepContext& ctx) override;
  void finish() override { stopOutputs(); }

  // Any thread.
  void postRig(std::shared_ptr<const Baked> baked);
  void postTransforms(std::shared_ptr<const TransformMap> transforms);
  void postSettings(WorkerSettings settings);
  std::optional<WorkerStatus> takeStatus();
  void requestStatsReset() { resetStatsRequest_.store(1); }

 private:
  struct ControllerInfo {
    std::string name;
    Endpoint address;
    SendParams send;
    int enabled = 1;
    int index = 0;
    std::uint8_t priority = 100;
  };
  struct ControllerSender {
    std::unique_ptr<LedSink> sink;
    std::set<std::uint8_t> declared;
    std::set<std::pair<std::uint8_t, std::uint16_t>> sent;
    std::map<std::pair<std::uint8_t, std::uint16_t>, MergeSetting> mergeState;
    double fps = 0;
  };

  void rebuild(std::shared_ptr<const Baked> baked);
  void deriveFrameSettings(double dt);
  double controllerDelay(std::int32_t id) const;
  void pushHistory(double now);
  std::int64_t submit(double dt);
  void stopOutputs();
  void bridge();
  void publishPreview(bool stopped);

  SinkFactory factory_;
  ovrak::LedHub& hub_;
  ovrak::ProfileHistory* profile_ = nullptr;

  std::mutex rigMutex_;
  std::shared_ptr<const Baked> rigMail_;
  bool rigFresh_ = false;
  std::mutex transformsMutex_;
  std::shared_ptr<const TransformMap> transformsMail_;
  std::mutex settingsMutex_;
  std::optional<WorkerSettings> settingsMail_;
  std::mutex statusMutex_;
  std::optional<WorkerStatus> statusMail_;
  std::atomic<std::uint8_t> resetStatsRequest_{0};

  std::shared_ptr<const Baked> baked_;
  std::shared_ptr<const TransformMap> transforms_;
  std::unique_ptr<OutputPlan> plan_;
  std::vector<UniverseFrame> frames_;
  SampleFrame samples_;
  WorkerSettings settings_;
  bool settingsReceived_ = false;
  EngineOutputState engine_;
  FrameSettings frameSettings_;
  float fadeLevel_ = -1.f;
  double lastNow_ = -1;
  double testPhase_ = 0;
  double bytesPerSec_ = 0;

  std::map<std::int32_t, ControllerInfo> controllers_;
  std::map<std::int32_t, ControllerSender> senders_;
  std::unique_ptr<LedSink> discoverySink_;
  std::deque<std::pair<double, std::vector<UniverseFrame>>> history_;
  std::vector<std::vector<UniverseFrame>> spareHistory_;
  std::map<std::int32_t, double> delays_;
  std::map<std::int32_t, MergeConfig> merges_;
  std::vector<BridgeRoute> routes_;
  ListenSet listen_;
  bool listenPosted_ = false;
  std::unique_ptr<LedSink> bridgeSink_;
  DeskBuffers desk_;
  std::set<std::pair<std::uint8_t, std::uint16_t>> sentNow_;
  std::vector<ovrak::dmx::ArtnetNodeInfo> nodes_;
  std::vector<ovrak::dmx::SenderStatus> nics_;
};

}  // namespace led_ent
