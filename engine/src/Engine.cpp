#include "ovrak/engine/Engine.h"

#include <GL/glew.h>
#include <time.h>

#include <cstdio>
#include <cstdlib>
#include <utility>

#include "GlLoader.h"
#include "ovrak/Clock.h"
#include "ovrak/PreviewPacing.h"
#include "ovrak/ProfileHistory.h"
#include "ovrak/engine/ProjectSettings.h"
#include "ovrak/engine/ToxPool.h"

namespace ovrak::engine {
namespace {

// How long an idle engine sleeps when nothing wakes it.
constexpr double kIdleWaitSeconds = 0.5;

void deleteSync(void* sync) {
  if (sync) glDeleteSync(static_cast<GLsync>(sync));
}

}  // namespace

Engine::Engine(GeneratorResolver& resolver)
    : resolver_(&resolver),
      slotPairs_(std::make_unique<std::array<SlotPair, kSlotPairs>>()),
      renderer_(std::make_unique<Renderer>()),
      bridge_(slotPairs_->data(), renderer_.get(), resolver_, &tempoClock_),
      renderPlan_(std::make_unique<RenderPlan>()),
      pictures_(std::make_unique<FramePictures>()),
      routeTaps_(std::make_unique<RouteTaps>()) {
  bridge_.routeTaps = routeTaps_.get();
  slotGpuMs_.fill(-1.f);
  layerGpuMs_.fill(-1.f);
  rackGpuMs_ = {};
  bridge_.imageTextures = &bridge_.imageCache;
  wireBridgeCallbacks();
}

Engine::~Engine() {
  // A run that never finished leaves its fences to the context's destruction.
  fences_.clear();
  if (compiler_) compiler_->stop();
}

TickColumns Engine::tickColumns() {
  TickColumns c;
  c.stages = {"snapshot adopt",
              "param events",
              "audio analysis",
              "bridge: feedback",
              "bridge: lifecycle",
              "bridge: generators",
              "bridge: resolve (tree copy)",
              "bridge: apply",
              "bridge: extract",
              "time/beat",
              "plugin process",
              "compositor passes",
              "output present",
              "fence + flush (gpu pressure)",
              "publish/blit",
              "sleep (requested)",
              "sleep (actual)"};
  c.subs = {"resolve.copy", "resolve.scan", "resolve.walk"};
  c.sleepRequestedColumn = 15;
  c.sleepActualColumn = 16;
  c.waitColumn = -1;
  return c;
}

void Engine::start(ProfileHistory& history) {
  profile_ = &history;
  {
    std::unique_lock<std::mutex> lock(handOverMutex_);
    handOver_.wait(lock, [this] { return requests_ == 0; });
    ownsContext_ = true;
  }
  std::string message;
  if (contextWindow_ == nullptr || !contextWindow_->makeCurrent()) {
    std::fprintf(stderr, "Engine: glewInit failed: no GL context could be made current\n");
    return;
  }
  if (!loadGlFunctions(message)) {
    std::fprintf(stderr, "Engine: glewInit failed: %s\n", message.c_str());
    return;
  }
  renderer_->initCancel = stopFlag;
  const bool rendererReady = renderer_->init();
  renderer_->initCancel = nullptr;
  if (!rendererReady) {
    if (!(stopFlag && stopFlag->load()))
      std::fprintf(stderr, "Engine: renderer init failed \xE2\x80\x94 engine idle\n");
    return;
  }
  if (compiler_) {
    compiler_->stop();
    compiler_.reset();
  }
  compiler_ = std::make_unique<IsfCompiler>(compilerWindow);
  compiler_->onDone = &wake_;  // a compile result may change what the next frame draws
  renderer_->setProgramCompiler(compiler_.get());
  bridge_.compiler = compiler_.get();
  bridge_.workbench.compiler = compiler_.get();
  bridge_.workbench.images = bridge_.imageTextures;
  bridge_.workbench.audio = bridge_.audioTextures;
  previewPlayer_.previewHandover = ShaderHandover{compiler_.get(), bridge_.imageTextures, bridge_.audioTextures, false, true};
  glGenFramebuffers(2, publishFbos_.data());
  publishPool_.governor.setFixed(thumbHzFixedFromEnvironment());
  ledSampler_.setExchange(&bridge_.ledExchange);
  if (features && bridge_.engineParts.entries.empty()) {
    bridge_.engineParts.create(*features);
    bridge_.engineParts.engine = {nullptr, &bridge_.ledExchange, &bridge_.tempoSnapshot, nullptr};
    for (const EngineEntities::Entry& part : bridge_.engineParts.entries)
      if (part.spec->id == "mapping") bridge_.slicePartHosted = true;
  }
  startTimeNs_ = steadyNowNs();
  ready_ = true;
}

void Engine::releaseContextForJobs() {
  contextWindow_->release();
  {
    std::unique_lock<std::mutex> lock(handOverMutex_);
    parked_ = true;
    handOver_.notify_all();
    handOver_.wait(lock, [this] { return requests_ == 0; });
    parked_ = false;
  }
  contextWindow_->makeCurrent();
}

StepResult Engine::step(const StepContext& ctx) {
  if (!ready_) {
    StepResult stop;
    stop.kind = std::uint8_t(StepKind::stop);
    stop.fps = 60.f;
    stop.until = 0.0;
    stop.budgetMs = 0.f;
    stop.flags = 0;
    stop.gpuMs = -1.f;
    return stop;
  }
  if (requested_.load()) releaseContextForJobs();

  if (!fences_.empty()) {
    const std::int64_t t = steadyNowNs();
    if (sweepFences(fences_, frameCounter(), lastFenceSweep_, deleteSync)) {
      publishPool_.collectRetired();
      fenceSweepMs_ += float(steadyNowNs() - t) / 1e6f;
    }
  }

  const float dt = lastStepTime_ < 0.0 ? 0.f : float(std::clamp(ctx.now - lastStepTime_, 0.0, 0.25));
  lastStepTime_ = ctx.now;
  lastDt_ = dt;

  profileRow_ = ctx.row;
  frame(dt);
  profileRow_ = nullptr;

  StepResult r;
  float presentRate = 0.f;
  if (pacedByOutput_ && outputs) {
    OutputWindow* out = (*outputs)[std::size_t(std::max(pacedOutput_, 0))];
    if (out) presentRate = out->status().presentRate;
  }
  r = pacingResult(pacedByOutput_, fpsTarget_, presentRate, schema::projectOverride(currentState_, 0, 60.f));
  if (frameStill_ && r.kind == std::uint8_t(StepKind::pace)) {
    // The pacer's spin before a frame is due keeps moving pictures on time; a
    // still frame sleeps its period out instead.
    r.kind = std::uint8_t(StepKind::waitUntil);
    r.until = ctx.now + 1.0 / double(std::max(r.fps, 1.f));
    if (mayIdle()) {
      // Nothing will change by itself: sleep until something arrives. The
      // bound only covers what cannot wake the engine (a shader file edited).
      idleEarliest_ = r.until;
      r.kind = std::uint8_t(StepKind::idle);
      r.until = ctx.now + kIdleWaitSeconds;
    }
  }
  if (!frameStill_ && newsSignal) newsSignal->raise();
  r.flags = hitchFlags_;
  hitchFlags_ = 0;
  r.gpuMs = gpuFrameMs_;

  // The CPU side of this frame for the GPU timeline.
  if (timeline_.hasCurrent() && profile_) {
    const int dominant = ctx.row ? dominantStage(ctx.row, kProfileStages, profile_->columns) : -1;
    const float fps = r.fps > 0.f ? r.fps : 1.f;
    const float target = r.budgetMs > 0.f ? r.budgetMs : 1000.f / fps;
    timeline_.completeCpu(frameMs_, target, frameStartNs_, dominant);
  }
  return r;
}

bool Engine::mayIdle() const {
  if (publishPool_.enabled || !fences_.empty()) return false;  // an interface asks for pictures by its acks
  if (outputs)
    for (const OutputWindow* o : *outputs)
      if (o && o->live()) return false;
  if (lookCapture.pending() || lookCapture.inFlight() || paletteSnapshot.pending()) return false;
  if (thumbCapture.inFlight() > 0 || thumbCapture.bank0Decks != 0 || thumbCapture.bank1Decks != 0) return false;
  if (ledSampler_.inFlight() > 0 || libraryPreview != nullptr) return false;
  if (!bridge_.imageCache.empty() || bridge_.beatFollower.running() || tempoClock_.linkActive()) return false;
  if (!bridge_.journal.entries().empty()) return false;  // signals move
  if (requested_.load()) return false;
  return true;
}

void Engine::waitIdle(double until) {
  const std::int64_t earliest = steadyNsOfSeconds(idleEarliest_);
  bool woken = false;
  // Never sooner than the engine's rate allows, so that a stream of new trees
  // paces the frames as before.
  while (steadyNowNs() < earliest && !(stopFlag && stopFlag->load())) woken |= wake_.waitUntil(earliest);
  if (woken || (stopFlag && stopFlag->load())) return;
  wake_.waitUntil(steadyNsOfSeconds(until));
}

void Engine::finish() {
  if (ready_) {
    if (outputs)
      for (OutputWindow* o : *outputs)
        if (o) o->releaseSinks();
    for (SlotPair& p : *slotPairs_) p.clear();
    bridge_.clearEffects();
    previewPlayer_.clearLibraryPreview();
    previewProbe_.release();
    bridge_.workbench.probe.release();
    bridge_.resetWorkbench();
    workbenchTimer_.release();
    shutdownToxPool();
    publishPool_.releaseAll();
    routeTaps_->release();
    releaseGpuTimers();
    fences_.forEach([](FenceEntry& f) { deleteSync(f.sync); });
    fences_.clear();
    glDeleteFramebuffers(2, publishFbos_.data());
    publishFbos_ = {};
    thumbCapture.release();
    lookCapture.release();
    paletteSnapshot.release();
    ledSampler_.release();
    releaseSlotFades();
    renderer_->shutdown();
    renderer_->setProgramCompiler(nullptr);
    bridge_.compiler = nullptr;
    bridge_.workbench.compiler = nullptr;
    previewPlayer_.previewHandover = ShaderHandover{};
    bridge_.imageCache.clear();
    if (compiler_) compiler_->stop();
    ready_ = false;
  }
  if (contextWindow_) contextWindow_->release();
  std::lock_guard<std::mutex> lock(handOverMutex_);
  ownsContext_ = false;
  handOver_.notify_all();
}

void Engine::withContextReleased(const std::function<void()>& job) {
  {
    std::unique_lock<std::mutex> lock(handOverMutex_);
    ++requests_;
    requested_ = true;
    wake_.raise();
    handOver_.wait(lock, [this] { return parked_ || !ownsContext_; });
  }
  struct Withdraw {
    Engine& e;
    ~Withdraw() {
      std::lock_guard<std::mutex> lock(e.handOverMutex_);
      if (--e.requests_ == 0) e.requested_ = false;
      e.handOver_.notify_all();
    }
  } withdraw{*this};
  job();
}

std::optional<StateTree> Engine::postSnapshot(StateTree tree) {
  std::unique_lock<std::mutex> lock(snapshotMutex_);
  if (!snapshot_) {
    snapshot_.emplace(std::move(tree));
    lock.unlock();
    wake_.raise();
    return std::nullopt;
  }
  std::swap(*snapshot_, tree);
  lock.unlock();
  wake_.raise();
  return std::optional<StateTree>(std::move(tree));
}

std::optional<StateTree> Engine::takeAnswer() {
  std::optional<StateTree> out;
  std::lock_guard<std::mutex> lock(answerMutex_);
  if (answer_) {
    out.emplace(std::move(*answer_));
    answer_.reset();
  }
  return out;
}

std::optional<EngineFrameStats> Engine::takeStats() {
  std::optional<EngineFrameStats> out;
  std::lock_guard<std::mutex> lock(statsMutex_);
  if (statsMailbox_) {
    out.emplace(std::move(*statsMailbox_));
    statsMailbox_.reset();
  }
  return out;
}

std::vector<EngineEvent> Engine::takeEvents() { return events_.takeAll(); }

std::uint64_t Engine::eventCount() { return events_.count(); }

void Engine::setHandle(BeatClockShare* share) { bridge_.beatClock = share; }

void Engine::resetPerfStats() {
  if (profile_) profile_->resetStats();
  timeline_.resetStats();
  peakFrameMs_ = 0.f;
  bridge_.peakLoads = 0;
  for (SlotPair& p : *slotPairs_) {
    if (GeneratorHost* h = p.onAirSource().host()) h->resetMissedFrames();
    if (pairHasPendingReady(p)) p.standby().host()->resetMissedFrames();
  }
  bridge_.forEachEffect([](int, Source& s) {
    if (GeneratorHost* h = s.host()) h->resetMissedFrames();
  });
}

bool Engine::pairHasPendingReady(const SlotPair& pair) {
  return pair.fadeState != 0 && pair.standby().hasPendingReady();
}

bool Engine::stateCensus(const StateNode& node, std::array<std::int32_t, 4>& counts) {
  counts[0] += 1;
  counts[1] += std::int32_t(node.props.size());
  bool live = false;
  bool bound = false;
  for (const auto& [key, p] : node.props) {
    if (p.signal || p.transient) live = true;
    if (!bound)
      for (PathId b : p.binds)
        if (b.value != 0) {
          bound = true;
          break;
        }
  }
  for (const auto& [key, child] : node.children)
    if (stateCensus(child, counts)) live = true;
  if (live) counts[2] += 1;
  if (bound) counts[3] += 1;
  return live;
}

std::int64_t Engine::threadCpuNs() {
  timespec ts{};
  if (clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts) != 0) return 0;
  return std::int64_t(ts.tv_sec) * 1000000000 + ts.tv_nsec;
}

int Engine::dominantStage(const float* row, int count, const TickColumns& columns) {
  return perf::dominantStage(row, count, columns);
}

unsigned Engine::slotTextureOf(int deck, int kind, int layer) const {
  if (deck < 0 || deck > 7 || layer < 0 || layer > 15) return 0;
  const int onAir = 2 * (deck * 16 + layer);
  if (kind != 1) return slotTextures_[std::size_t(onAir)];
  const int preview = 256 + onAir;
  return slotTextures_[std::size_t(bridge_.previewSharesOnAir(preview) ? onAir : preview)];
}

double Engine::hostClock(const GeneratorHost& host) const {
  return host.usesUnscaledClock() ? unscaledClock_ : scaledClock_;
}

// ---- reports ----

void Engine::push(EngineEvent record) {
  events_.push(std::move(record));
  if (newsSignal) newsSignal->raise();
}

void Engine::wireBridgeCallbacks() {
  EngineBridge& b = bridge_;
  b.onSlotActivated = [this](int slot, SlotActivation a, bool solo) { postSlotActivated(slot, a, solo); };
  b.onSlotDeactivated = [this](int slot, bool solo) {
    EngineEvent e = makeEngineEvent(kEngineDeactivated, std::int32_t(bridge_.appliedSwapSerial));
    e.slot = slot;
    e.solo = solo;
    push(std::move(e));
  };
  b.onSlotFailed = [this](int slot, const std::string& message, bool solo) {
    EngineEvent e = makeEngineEvent(kEngineFailed, std::int32_t(bridge_.appliedSwapSerial));
    e.slot = slot;
    e.solo = solo;
    e.text = message;
    push(std::move(e));
  };
  b.onValueAdopted = [this](const Path& path, float value) {
    EngineEvent e = makeEngineEvent(kEngineValueAdopted, std::int32_t(bridge_.appliedSwapSerial));
    e.isEffect = compositorSlotOf(path).ok;
    e.path = path;
    e.value = value;
    push(std::move(e));
  };
  b.onTextAdopted = [this](const Path& path, const std::string& text) {
    EngineEvent e = makeEngineEvent(kEngineTextAdopted, std::int32_t(bridge_.appliedSwapSerial));
    e.isEffect = compositorSlotOf(path).ok;
    e.path = path;
    e.text = text;
    push(std::move(e));
  };
  b.onMetaAdopted = [this](const Path& path, const ParameterInfo& info) {
    EngineEvent e = makeEngineEvent(kEngineMetaAdopted, std::int32_t(bridge_.appliedSwapSerial));
    e.isEffect = compositorSlotOf(path).ok;
    e.path = path;
    e.param = info;
    push(std::move(e));
  };
  b.onEffectActivated = [this](int slot, SlotActivation a) { postEffectActivated(slot, a); };
  b.onEffectDeactivated = [this](int slot) {
    EngineEvent e = makeEngineEvent(kEngineDeactivated, std::int32_t(bridge_.appliedSwapSerial));
    e.isEffect = true;
    e.slot = slot;
    push(std::move(e));
  };
  b.onEffectFailed = [this](int slot, const std::string& message) {
    EngineEvent e = makeEngineEvent(kEngineFailed, std::int32_t(bridge_.appliedSwapSerial));
    e.isEffect = true;
    e.slot = slot;
    e.text = message;
    push(std::move(e));
  };
  b.onWorkbenchActivated = [this](SlotActivation a) { postWorkbenchActivated(a); };
  b.onWorkbenchDeactivated = [this] {
    EngineEvent e = makeEngineEvent(kEngineDeactivated, std::int32_t(bridge_.appliedSwapSerial));
    e.isWorkbench = true;
    push(std::move(e));
  };
  b.onWorkbenchFailed = [this](const std::string& message) {
    EngineEvent e = makeEngineEvent(kEngineFailed, std::int32_t(bridge_.appliedSwapSerial));
    e.isWorkbench = true;
    e.text = message;
    push(std::move(e));
  };
  b.onCardFadeDone = [this](int deck) {
    EngineEvent e = makeEngineEvent(kEngineCardFadeDone, std::int32_t(bridge_.appliedSwapSerial));
    e.deck = deck;
    push(std::move(e));
  };
  b.onRowFadeDone = [this](int deck, int row) {
    EngineEvent e = makeEngineEvent(kEngineRowFadeDone, std::int32_t(bridge_.appliedSwapSerial));
    e.deck = deck;
    e.row = row;
    push(std::move(e));
  };
  b.onToxPoolState = [](ToxPoolState& out) {
    int pooled = 0, entries = 0;
    toxPoolCounts(pooled, entries);
    out.pooled = pooled;
    out.entries = entries;
    out.limit = toxPoolLimit();
    return true;
  };
}

namespace {
void fillInfo(ActivatedGenerator& info, const GeneratorHost& host, std::string generatorId) {
  info.valid = true;
  info.generatorId = std::move(generatorId);
  info.name = host.name();
  info.identifier = host.identifier();
  info.pluginType = host.pluginType();
  info.minInputs = host.minInputs();
  info.maxInputs = host.maxInputs();
  info.parameters = host.parameters();
}
}  // namespace

void Engine::postSlotActivated(int slot, SlotActivation activation, bool solo) {
  hitchFlags_ |= kHitchReload;
  if (slot < 0 || slot >= kSlotPairs) return;
  const Source& onAir = (*slotPairs_)[std::size_t(slot)].onAirSource();
  if (onAir.holdsComponent()) hitchFlags_ |= kHitchTox;
  EngineEvent e = makeEngineEvent(kEngineActivated, std::int32_t(bridge_.appliedSwapSerial));
  e.slot = slot;
  e.activation = std::int32_t(activation);
  e.solo = solo;
  if (const GeneratorHost* h = onAir.host()) {
    fillInfo(e.generator, *h, bridge_.slotRecord(slot).id);
  } else {
    e.generator.valid = true;
    e.generator.generatorId = bridge_.slotRecord(slot).id;
  }
  push(std::move(e));
}

void Engine::postEffectActivated(int slot, SlotActivation activation) {
  hitchFlags_ |= kHitchReload;
  if (slot < 0 || slot >= kEffectSlots) return;
  const Source* source = bridge_.effectSource(slot);
  if (!source || source->host() == nullptr) return;
  EngineEvent e = makeEngineEvent(kEngineActivated, std::int32_t(bridge_.appliedSwapSerial));
  e.isEffect = true;
  e.slot = slot;
  e.activation = std::int32_t(activation);
  fillInfo(e.generator, *source->host(), bridge_.effectRecord(slot).id);
  push(std::move(e));
}

void Engine::postWorkbenchActivated(SlotActivation activation) {
  const GeneratorHost* h = bridge_.workbench.host.get();
  if (h == nullptr) return;
  EngineEvent e = makeEngineEvent(kEngineActivated, std::int32_t(bridge_.appliedSwapSerial));
  e.isWorkbench = true;
  e.activation = std::int32_t(activation);
  fillInfo(e.generator, *h, std::string());
  const bool filter = bridge_.workbench.filter;
  e.generator.pluginType = filter ? 0 : 1;
  e.generator.minInputs = filter ? 1 : 0;
  e.generator.maxInputs = filter ? 1 : 0;
  push(std::move(e));
}

}  // namespace ovrak::engine
