#include "ovrak/app/Ovrak.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <future>
#include <iostream>
#include <thread>

#include "QuitSignal.h"
#include "ovrak/Clock.h"
#include "ovrak/Entities.h"
#include "ovrak/PartWorker.h"
#include "ovrak/TraceRecorder.h"
#include "ovrak/app/Application.h"
#include "ovrak/app/BundledDirs.h"
#include "ovrak/app/FeatureModules.h"
#include "ovrak/app/GeneratorRegistry.h"
#include "ovrak/CardThumbs.h"
#include "ovrak/LookSlot.h"
#include "ovrak/PaletteSnapshotMailbox.h"
#include "ovrak/app/Platform.h"
#include "ovrak/app/UiBridge.h"
#include "ovrak/app/Updater.h"
#include "ovrak/app/UserInterface.h"
#include "ovrak/engine/Engine.h"
#include "ovrak/hosts/Hosts.h"

namespace ovrak {
namespace {

// An output slot of the platform as the engine publishes to it (engine thread).
class EngineOutput final : public engine::OutputWindow {
 public:
  void set(ovrak::OutputWindow* slot) { slot_ = slot; }
  bool live() const override { return slot_->anyActive(); }
  engine::OutputPublishResult publish(unsigned texture, int width, int height, void* fence) override {
    const OutputDelivery d = slot_->publish(texture, width, height, static_cast<GlFence>(fence));
    engine::OutputPublishResult r;
    r.presented = d.delivered ? 1 : 0;
    r.paced = d.displayPaces ? 1 : 0;
    return r;
  }
  engine::OutputStatus status() const override {
    const ovrak::OutputStatus s = slot_->status();
    engine::OutputStatus r;
    r.kind = s.kind;
    r.presentRate = s.fps;
    r.width = s.width;
    r.height = s.height;
    return r;
  }
  void releaseSinks() override { slot_->releaseSinks(); }

 private:
  ovrak::OutputWindow* slot_ = nullptr;
};

// How long a quit waits for the engine's current step before it saves and leaves.
constexpr double kEngineStopSeconds = 0.25;
// Counted from the stop request; after a long save the engine still gets this.
constexpr double kEngineLastLookSeconds = 0.05;

// Stops the worker and waits at most `seconds` for its thread; false when it
// is still running then (the joining thread is left behind).
bool stopWithin(PartWorker& worker, double seconds) {
  worker.requestStop();
  if (!worker.thread.joinable()) return true;
  std::promise<void> joined;
  std::future<void> done = joined.get_future();
  std::thread joiner([&worker, j = std::move(joined)]() mutable {
    worker.thread.join();
    j.set_value();
  });
  if (done.wait_for(std::chrono::duration<double>(seconds)) == std::future_status::ready) {
    joiner.join();
    return true;
  }
  joiner.detach();
  return false;
}

ApplicationOptions optionsOf(const StartConfig& c) {
  ApplicationOptions o;
  o.apiPort = c.apiPort;
  o.perfLog = c.perfLog;
  o.show = c.show;
  o.firstRunSeed = c.firstRunSeed;
  o.mcpPort = c.mcpPort;
  o.thumbnailPriming = c.thumbnailPriming;
  o.pluginDirs = {absolutePluginsDir(c.pluginsDir)};
  return o;
}

// The delivered content folders, asked for only when the first-run seed may play them.
DeliveredFolders deliveredFolders(const StartConfig& c) {
  if (!c.firstRunSeed) return {};
  const generators::BundledDirs d = generators::bundledDirs();
  return DeliveredFolders{d.plugins, d.toxes, d.isf};
}

}  // namespace

// Declaration order is construction order; destruction runs backwards, so
// each worker stops before the part it drives goes away.
struct Ovrak::Parts {
  explicit Parts(const StartConfig& config)
      : registry(absolutePluginsDir(config.pluginsDir), deliveredFolders(config)),
        platform(bridge, perfStatsEpoch),
        engine(std::make_unique<engine::Engine>(registry)) {
    ApplicationWiring w;
    w.generators = &registry;
    w.entities = &entities;
    w.engine = engine.get();
    w.bridge = &bridge;
    w.perfStatsEpoch = &perfStatsEpoch;
    w.waker = &platform;
    w.traceRecorder = &traceRecorder;
    w.workbenchExchange = &registry.shaders;
    w.cardThumbExchange = &cardThumbExchange;
    w.lookRequests = &lookRequests;
    w.colourSamples = &colourSamples;
    application = std::make_unique<Application>(w, optionsOf(config));
    engineWorker = std::make_unique<PartWorker>(engine.get(), 0, "engine", true);
    appWorker = std::make_unique<PartWorker>(application.get(), 1, "app", false);
    if (!config.headless)
      userInterface = std::make_unique<UserInterface>(bridge, platform, entities, engine->publishPool());
  }

  UiBridge bridge;
  PerfStatsEpoch perfStatsEpoch;
  perf::TraceRecorder traceRecorder;
  // Engine exchange blocks: the engine's picture captures write them, the
  // application's services and servers read them. The workbench's shader
  // record is exchanged through the registry's ISF catalogue.
  CardThumbs cardThumbExchange;
  mcp::LookSlot lookRequests;
  PaletteSnapshotMailbox colourSamples;
  GeneratorRegistry registry;
  EntityRegistry entities;
  Platform platform;
  std::array<EngineOutput, Platform::kOutputSlots> outputSlots;
  std::array<engine::OutputWindow*, Platform::kOutputSlots> outputs{};
  std::unique_ptr<engine::Engine> engine;
  std::unique_ptr<Application> application;
  std::unique_ptr<UserInterface> userInterface;  // none when headless
  std::unique_ptr<Updater> updater;              // only with an interface and updates on
  std::unique_ptr<PartWorker> engineWorker;
  std::unique_ptr<PartWorker> appWorker;
  // How far the boot went: a quit asked for during the boot stops it early.
  enum class Stage { none, platform, loaded, running } stage = Stage::none;
};

Ovrak::Ovrak(const StartConfig& cfg) : config(cfg), parts_(std::make_unique<Parts>(cfg)) {}

Ovrak::~Ovrak() = default;

bool Ovrak::boot() {
  Parts& p = *parts_;
  timeOriginNs();
  WindowRequest request;
  request.hasInterface = p.userInterface != nullptr;
  request.width = config.width;
  request.height = config.height;
  request.title = config.title;
  // Nothing is loaded or written before the application boots, and bringing
  // up the parts and the GL contexts can take a second on a busy machine: until
  // then a quit ends the process at once (the wake is set before the parts).
  app::setQuitSignalWake(app::quitAtOnceWake());
  const bool platformUp = p.platform.init(request);
  app::setQuitSignalWake({});
  if (!platformUp) return false;
  p.stage = Parts::Stage::platform;
  if (app::quitSignalRaised()) return true;  // nothing loaded yet, nothing to save
  hosts::installHostMakers();

  engine::Engine& eng = *p.engine;
  p.platform.setContextGate([&eng](const std::function<void()>& job) { eng.withContextReleased(job); });
  p.platform.uiHistory().trace = &p.traceRecorder;
  p.platform.uiHistory().perfLog = config.perfLog;
  if (p.userInterface && config.updates) {
    p.updater = makeUpdater();
    p.platform.setUpdater(p.updater.get(), UpdaterConfig{"stable", std::string(Application::kVersion), "2026.11.11", ""});
  }

  std::string reason;
  if (!entities::tickOrder(p.entities, entities::registeredSpecs(), &reason)) {
    std::cerr << "Ovrak: " << reason << std::endl;
    return false;
  }
  if (!p.application->boot(secondsSinceStart())) return false;
  p.stage = Parts::Stage::loaded;
  if (app::quitSignalRaised()) return true;

  p.appWorker->history.trace = &p.traceRecorder;
  p.appWorker->history.perfLog = config.perfLog;
  for (int i = 0; i < Platform::kOutputSlots; ++i) {
    p.outputSlots[std::size_t(i)].set(&p.platform.output(i));
    p.outputs[std::size_t(i)] = &p.outputSlots[std::size_t(i)];
  }
  eng.setContextWindow(p.platform.engineContext());
  eng.features = &p.entities;
  eng.compilerWindow = p.platform.compileContext();
  eng.outputs = &p.outputs;
  eng.statsToken = &p.perfStatsEpoch.value;
  eng.stopFlag = &p.engineWorker->stopRequested;
  eng.newsSignal = &p.application->wakeSignal;
  eng.publishPool().enabled = p.userInterface != nullptr;
  eng.thumbCapture.thumbs = &p.cardThumbExchange;
  eng.lookCapture.slot = &p.lookRequests;
  eng.paletteSnapshot.mailbox = &p.colourSamples;
  p.engineWorker->history.trace = &p.traceRecorder;

  p.engineWorker->start();
  p.appWorker->start();
  p.stage = Parts::Stage::running;
  // The interface waits for the application's first snapshot.
  return p.userInterface ? p.userInterface->init() : true;
}

int Ovrak::run() {
  if (!boot()) {
    std::cerr << "Failed to initialize Ovrak" << std::endl;
    return 1;
  }
  Parts& p = *parts_;
  if (p.stage != Parts::Stage::running) {
    // Interrupted during the boot: what the boot opened closes, what it
    // loaded is saved, and nothing more starts.
    std::cout << "ovrak: quit during start-up" << std::endl;
    if (p.stage == Parts::Stage::loaded) {
      p.application->finish();
      p.application->shutdown();
    }
    p.platform.shutdown(nullptr);
    return 0;
  }
  p.platform.run(p.userInterface.get());
  // Both workers stop at once: the engine ends its step while the
  // application ends its own and saves.
  const auto stopAsked = std::chrono::steady_clock::now();
  p.engineWorker->requestStop();
  joinWorker(*p.appWorker);
  if (Platform::displayLost()) {
    // A thread may wait forever on the dead connection: save first, then
    // give the engine a bounded time to stop.
    p.application->shutdown();
    if (!stopWithin(*p.engineWorker, 5.0)) {
      std::cerr << "ovrak: the engine did not stop after the display was lost" << std::endl;
      std::_Exit(1);
    }
    p.platform.shutdown(p.userInterface.get());
    return 1;  // saved, but not a quit the user asked for
  }
  p.application->shutdown();
  const double waited = std::chrono::duration<double>(std::chrono::steady_clock::now() - stopAsked).count();
  if (!stopWithin(*p.engineWorker, std::max(kEngineStopSeconds - waited, kEngineLastLookSeconds))) {
    // Still inside one long step (at start, the compile of its programs): the
    // quit does not wait for it. All is saved: leave without tearing it down.
    leftEngineRunning_ = true;
    return 0;
  }
  p.platform.shutdown(p.userInterface.get(), Platform::Teardown::leaveHiddenContexts);
  return 0;
}

}  // namespace ovrak
