// One engine frame: adopt the newest tree, ease the throttle, run the bridge,
// advance the clocks, gather what must be rendered, present and publish.
#include <GL/glew.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <utility>

#include "ovrak/ProfileHistory.h"
#include "ovrak/engine/Engine.h"
#include "ovrak/engine/ProjectSettings.h"
#include "ovrak/engine/ToxPool.h"

namespace ovrak::engine {
namespace {

std::int64_t steadyNs() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

float msBetween(std::int64_t from, std::int64_t to) { return float(to - from) / 1e6f; }

}  // namespace

void Engine::adoptSnapshot() {
  std::optional<StateTree> taken;
  {
    std::lock_guard<std::mutex> lock(snapshotMutex_);
    if (snapshot_) {
      taken.emplace(std::move(*snapshot_));
      snapshot_.reset();
    }
  }
  if (!taken) return;
  std::swap(*taken, currentState_);
  {
    // An answer the application has not taken is destroyed after the unlock.
    std::unique_lock<std::mutex> lock(answerMutex_);
    if (answer_) {
      std::swap(*answer_, *taken);
    } else {
      answer_.emplace(std::move(*taken));
      taken.reset();
    }
  }
  taken.reset();
  startTimeNs_ = steadyNs();
  hitchFlags_ |= kHitchAdopt;
  stateCensus_ = {};
  stateCensus(currentState_.root, stateCensus_);
}

void Engine::pollParameterEvents() {
  auto pollPair = [](SlotPair& p) {
    if (GeneratorHost* h = p.onAirSource().host()) h->pollParameterEvents();
    if (pairHasPendingReady(p)) p.standby().host()->pollParameterEvents();
  };
  for (int s = 0; s < 256; ++s) pollPair((*slotPairs_)[std::size_t(s)]);
  for (int d = 0; d < 8; ++d) {
    if (!bridge_.hasPreview[std::size_t(d)] && !bridge_.banksSwapped[std::size_t(d)]) continue;
    for (int s = 256 + 32 * d; s < 256 + 32 * (d + 1); ++s) pollPair((*slotPairs_)[std::size_t(s)]);
  }
  bridge_.forEachEffect([](int, Source& src) {
    if (GeneratorHost* h = src.host()) h->pollParameterEvents();
  });
}

void Engine::feedClocks(double unscaled, double scaled, float bpm, float barPhase, double beats) {
  auto feed = [&](GeneratorHost& h) {
    h.setTime(h.usesUnscaledClock() ? unscaled : scaled);
    h.setBeatInfo(bpm, barPhase, beats);
  };
  auto feedPair = [&](SlotPair& p) {
    GeneratorHost* h = p.onAirSource().host();
    if (h && h->isLoaded()) feed(*h);
    if (pairHasPendingReady(p)) feed(*p.standby().host());
  };
  for (int s = 0; s < 256; ++s) feedPair((*slotPairs_)[std::size_t(s)]);
  for (int d = 0; d < 8; ++d) {
    if (!bridge_.hasPreview[std::size_t(d)] && !bridge_.banksSwapped[std::size_t(d)]) continue;
    for (int s = 256 + 32 * d; s < 256 + 32 * (d + 1); ++s) feedPair((*slotPairs_)[std::size_t(s)]);
  }
  bridge_.forEachEffect([&](int, Source& src) {
    GeneratorHost* h = src.host();
    if (h && h->isLoaded()) feed(*h);
  });
}

void Engine::requestChangedShaders() {
  if (!compiler_ || resolver_ == nullptr) return;
  for (const std::shared_ptr<const IsfInfo>& info : resolver_->takeShaderChanges()) {
    if (!info) continue;
    bool played = false;
    for (const SlotPair& p : *slotPairs_) {
      for (const Source& s : p.sources)
        if (s.kind() == GeneratorKind::Shader && s.shaderPath() == info->path) played = true;
      if (played) break;
    }
    if (played) continue;
    // Nobody plays it: compile in the background so that a later play finds it warm.
    IsfCompileJob job;
    job.identity = info->path;
    job.secondIdentity = info->stem;
    job.vertexName = info->vertexPath;
    job.fragmentSource = info->fragmentSource;
    job.vertexSource = info->vertexSource;
    job.noTicket = true;
    compiler_->request(std::move(job));
  }
}

void Engine::postCompileResults() {
  if (!compiler_) return;
  for (IsfCompileResult& r : compiler_->takeResults()) {
    EngineEvent e = makeEngineEvent(kEngineCompiled, std::int32_t(bridge_.appliedSwapSerial));
    e.name = std::move(r.identity);
    e.text = std::move(r.error);
    e.ok = r.ok;
    e.isWorkbench = r.workbench;
    push(std::move(e));
  }
}

void Engine::followSwaps() {
  for (const EngineBridge::SwapRecord& s : bridge_.swapsThisFrame) {
    if (s.a < 0 || s.b < 0 || s.a >= kLayerIds || s.b >= kLayerIds) continue;
    if (s.layer) {
      std::swap(layerCpuMs_[std::size_t(s.a)], layerCpuMs_[std::size_t(s.b)]);
      std::swap(layerGpuMs_[std::size_t(s.a)], layerGpuMs_[std::size_t(s.b)]);
      if (s.a < 16 && s.b < 16) {
        std::swap(rackCpuMs_[std::size_t(s.a)], rackCpuMs_[std::size_t(s.b)]);
        std::swap(rackGpuMs_[std::size_t(s.a)], rackGpuMs_[std::size_t(s.b)]);
      }
    }
    if (s.content) {
      std::swap(slotCpuMs_[std::size_t(2 * s.a)], slotCpuMs_[std::size_t(2 * s.b)]);
      std::swap(slotGpuMs_[std::size_t(2 * s.a)], slotGpuMs_[std::size_t(2 * s.b)]);
    }
    if (s.mask) {
      std::swap(slotCpuMs_[std::size_t(2 * s.a + 1)], slotCpuMs_[std::size_t(2 * s.b + 1)]);
      std::swap(slotGpuMs_[std::size_t(2 * s.a + 1)], slotGpuMs_[std::size_t(2 * s.b + 1)]);
    }
  }
}

void Engine::frame(float dt) {
  float scratchRow[kStageColumns] = {};
  float* row = profileRow_ ? profileRow_ : scratchRow;

  // "snapshot adopt"
  const std::int64_t t0 = steadyNs();
  const std::int64_t cpu0 = threadCpuNs();
  const std::int64_t adoptStart = steadyNs();
  if (statsToken) {
    const std::uint64_t token = statsToken->load(std::memory_order_relaxed);
    if (token != lastStatsToken_) {
      lastStatsToken_ = token;
      resetPerfStats();
    }
  }
  bridge_.beginJournalBatch(dt);
  adoptSnapshot();
  const std::int64_t adoptEnd = steadyNs();
  row[0] = msBetween(adoptStart, adoptEnd);

  // "param events"
  const float stored = readFloat(currentState_, schema::projectThrottlePath(), 100.f);
  const float throttle = throttle_.update(throttleTarget(bridge_.readSetting(schema::projectThrottlePath(), stored)), dt);
  pollParameterEvents();
  const std::int64_t paramEnd = steadyNs();
  row[1] = msBetween(adoptEnd, paramEnd);

  // Untimed: the warm pool, the bridge, shader changes, compile results, swaps.
  const ToxSettings tox = readToxSettings(currentState_);
  const bool components = resolver_ && resolver_->hasComponents();
  tickToxPool(components ? tox.warm : 0, components ? tox.minimum : 0, tox.maximum, dt);
  const CompositorPlan& plan = bridge_.tickEntities(currentState_, dt, throttle);
  requestChangedShaders();
  postCompileResults();
  followSwaps();
  const float audioMs = std::min(bridge_.spans[2], bridge_.enginePartMs("audio"));
  row[2] = audioMs;
  row[3] = bridge_.spans[0];
  row[4] = bridge_.spans[1];
  row[5] = bridge_.spans[2] - audioMs;
  row[6] = bridge_.spans[3];
  row[7] = bridge_.spans[4];
  row[8] = bridge_.spans[5];
  if (profile_)
    for (int i = 0; i < 3; ++i) profile_->subTimes.set(i, bridge_.resolveMs[std::size_t(i)]);
  const std::int64_t beatStart = steadyNs();

  // "time/beat"
  for (int d = 0; d < 8; ++d) {
    const RenderSize size = renderer_->deckRenderSize(d);
    if (watchDeckSize(size.width, size.height, lastDeckWidth_[std::size_t(d)], lastDeckHeight_[std::size_t(d)],
                      previousDeckOutput_[std::size_t(d)]))
      hitchFlags_ |= kHitchResolution;
  }
  scaledClock_ += double(dt * throttle);
  unscaledClock_ += double(dt);
  const float bpm = tempoClock_.bpm;
  const double beats = tempoClock_.beats;
  const float barPhase = float(beats * 0.25 - std::floor(beats * 0.25));
  feedClocks(unscaledClock_, scaledClock_, bpm, barPhase, beats);
  const std::int64_t beatEnd = steadyNs();
  row[9] = msBetween(beatStart, beatEnd);

  // "plugin process": what is watched decides what renders.
  renderer_->setBackgroundType(plan.background);
  renderer_->resetPassCounts();
  renderNeeds_ = gatherRenderNeeds(plan, publishPool_.enabled, bridge_.workbench.isReady());
  const std::int64_t pluginEnd = steadyNs();
  row[10] = msBetween(beatEnd, pluginEnd);

  // "compositor passes"
  const std::int64_t passesEnd = steadyNs();
  row[11] = msBetween(pluginEnd, passesEnd);

  // "output present"
  ++frameCounter_;
  const float fenceMs = fenceSweepMs_;
  fenceSweepMs_ = 0.f;
  pacedByOutput_ = false;
  pacedOutput_ = -1;
  const float outputFenceMs = 0.f;
  const std::int64_t presentEnd = steadyNs();
  row[12] = std::max(0.f, msBetween(passesEnd, presentEnd) - outputFenceMs);

  publishStats(dt, t0, cpu0, fenceMs + outputFenceMs);
  (void)presentEnd;
}

void Engine::publishStats(float dt, std::int64_t frameStartNs, std::int64_t cpuStartNs, float fenceMs) {
  float scratchRow[kStageColumns] = {};
  float* row = profileRow_ ? profileRow_ : scratchRow;
  const std::int64_t t12 = steadyNs();
  const std::int64_t c12 = threadCpuNs();

  EngineFrameStats& s = stats_;
  s.frame = frameCounter_;
  s.fence = nullptr;
  s.surfaces.fill(0);
  s.signals.assign(bridge_.journal.entries().begin(), bridge_.journal.entries().end());
  s.bpm = tempoClock_.bpm;
  s.beats = tempoClock_.beats;
  s.linkPeers = 0;
  s.linkActive = false;
  s.clockAlive = tempoClock_.isAlive();
  s.clockLost = tempoClock_.isLost();
  int loaded = 0;
  bridge_.forEachEffect([&](int, Source& src) {
    if (src.hasPendingReady()) ++loaded;
  });
  s.loadedEffects = loaded;
  s.workbenchReady = bridge_.workbench.isReady();
  s.workbenchWidth = bridge_.workbench.width;
  s.workbenchHeight = bridge_.workbench.height;
  s.workbenchFrames = bridge_.workbench.frames;
  for (int p = 0; p < kSlotPairs; ++p) {
    const GeneratorHost* h = (*slotPairs_)[std::size_t(p)].onAirSource().host();
    s.playheads[std::size_t(p)] = h ? float(h->playhead()) : -1.f;
  }
  s.output0 = OutputStatus{};
  if (outputs && (*outputs)[0]) s.output0 = (*outputs)[0]->status();

  // Close the frame: one fence for the interface's consumers, then the flush.
  const std::int64_t flushStart = steadyNs();
  if (publishPool_.enabled) s.fence = glFenceSync(GL_SYNC_GPU_COMMANDS_COMPLETE, 0);
  glFlush();
  s.finalFlushMs = msBetween(flushStart, steadyNs());
  row[13] = fenceMs + s.finalFlushMs;
  if (s.fence) fences_.push_back(FenceEntry{frameCounter_, s.fence});

  // Frame times and the preview governor: time off the CPU outside "output present".
  const std::int64_t now = steadyNs();
  frameMs_ = msBetween(frameStartNs, now);
  peakFrameMs_ = std::max(peakFrameMs_, frameMs_);
  const float frameCpuMs = float(threadCpuNs() - cpuStartNs) / 1e6f;
  const float presentWall = 0.f;
  const float presentCpu = 0.f;
  (void)c12;
  const float previewCost = std::max(0.f, (frameMs_ - presentWall) - (frameCpuMs - presentCpu));
  publishPool_.governor.update(previewCost, 1000.f / std::max(fpsTarget_, 1.f), double(dt));
  s.previewCostMs = previewCost;
  s.thumbnailHz = publishPool_.governor.refreshHz();
  s.governorLoad = publishPool_.governor.load;
  s.governorChanges = publishPool_.governor.changes;
  s.frameMs = frameMs_;
  s.peakFrameMs = peakFrameMs_;
  s.adoptionAgeMs = msBetween(startTimeNs_, now);
  s.treeVersion = currentState_.version;
  if (profile_) {
    s.hitches = profile_->hitches;
    s.worst = profile_->worst;
    s.worstCount = profile_->worstCount;
  }
  s.gpuFrameMs = gpuFrameMs_;
  s.peakLoads = bridge_.peakLoads;
  s.plays = bridge_.plays;
  s.triggerFires = bridge_.triggerFires;
  s.stateCensus = stateCensus_;

  row[14] = std::max(0.f, msBetween(t12, steadyNs()) - s.finalFlushMs);

  // The application sees only the newest record; a waiting one is replaced and
  // destroyed after the unlock.
  std::optional<EngineFrameStats> copy(s);
  {
    std::lock_guard<std::mutex> lock(statsMutex_);
    std::swap(statsMailbox_, copy);
  }
}

}  // namespace ovrak::engine
