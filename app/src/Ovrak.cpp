#include "ovrak/app/Ovrak.h"

#include <filesystem>
#include <iostream>

#include "ovrak/Clock.h"
#include "ovrak/Entities.h"
#include "ovrak/PartWorker.h"
#include "ovrak/TraceRecorder.h"
#include "ovrak/app/Application.h"
#include "ovrak/app/Platform.h"
#include "ovrak/app/UiBridge.h"
#include "ovrak/engine/Generators.h"

namespace ovrak {
namespace {

// Until the generator catalogues are wired in, the engine resolves no generators.
class NoGenerators final : public engine::GeneratorResolver {
 public:
  bool hasComponents() const override { return false; }
  std::vector<std::shared_ptr<const engine::IsfInfo>> takeShaderChanges() override { return {}; }
};

std::string absoluteFolder(const std::string& folder) {
  if (folder.empty()) return {};
  std::error_code ec;
  std::filesystem::path p = std::filesystem::absolute(folder, ec);
  return ec ? folder : p.lexically_normal().string();
}

ApplicationOptions optionsOf(const StartConfig& c) {
  ApplicationOptions o;
  o.apiPort = c.apiPort;
  o.perfLog = c.perfLog;
  o.show = c.show;
  o.firstRunSeed = c.firstRunSeed;
  o.mcpPort = c.mcpPort;
  o.thumbnailPriming = c.thumbnailPriming;
  o.pluginDirs = {absoluteFolder(c.pluginsDir)};
  return o;
}

}  // namespace

// Declaration order is construction order; destruction runs backwards, so
// the worker stops before the part it drives goes away. The render engine
// joins here with its own worker once its library links beside the core.
struct Ovrak::Parts {
  explicit Parts(const StartConfig& config) : platform(bridge, perfStatsEpoch) {
    ApplicationWiring w;
    w.generators = &registry;
    w.entities = &entities;
    w.bridge = &bridge;
    w.perfStatsEpoch = &perfStatsEpoch;
    w.waker = &platform;
    w.traceRecorder = &traceRecorder;
    application = std::make_unique<Application>(w, optionsOf(config));
    appWorker = std::make_unique<PartWorker>(application.get(), 1, "app", false);
  }

  UiBridge bridge;
  PerfStatsEpoch perfStatsEpoch;
  perf::TraceRecorder traceRecorder;
  NoGenerators registry;
  EntityRegistry entities;
  Platform platform;
  std::unique_ptr<Application> application;
  std::unique_ptr<PartWorker> appWorker;
};

Ovrak::Ovrak(const StartConfig& cfg) : config(cfg), parts_(std::make_unique<Parts>(cfg)) {}

Ovrak::~Ovrak() = default;

bool Ovrak::boot() {
  Parts& p = *parts_;
  timeOriginNs();
  WindowRequest request;
  request.hasInterface = false;  // no user interface part exists yet
  request.width = config.width;
  request.height = config.height;
  request.title = config.title;
  if (!p.platform.init(request)) return false;

  std::string reason;
  if (!entities::tickOrder(p.entities, {}, &reason)) {
    std::cerr << "Ovrak: " << reason << std::endl;
    return false;
  }
  if (!p.application->boot(secondsSinceStart())) return false;

  p.appWorker->history.trace = &p.traceRecorder;
  p.appWorker->history.perfLog = config.perfLog;
  p.appWorker->start();
  return true;
}

int Ovrak::run() {
  if (!boot()) {
    std::cerr << "Failed to initialize Ovrak" << std::endl;
    return 1;
  }
  Parts& p = *parts_;
  p.platform.run(nullptr);
  joinWorker(*p.appWorker);
  p.application->shutdown();
  p.platform.shutdown(nullptr);
  return 0;
}

}  // namespace ovrak
