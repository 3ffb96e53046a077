// One engine frame: adopt the newest tree, ease the throttle, run the bridge,
// advance the clocks, gather what must be rendered, present and publish.
#include <GL/glew.h>

#include <algorithm>
#include <cmath>
#include <utility>

#include "ovrak/Clock.h"
#include "ovrak/ProfileHistory.h"
#include "ovrak/engine/Engine.h"
#include "ovrak/engine/ProjectSettings.h"
#include "ovrak/engine/ShaderPrecompile.h"
#include "ovrak/engine/ToxPool.h"

namespace ovrak::engine {
namespace {

float frameMsBetween(std::int64_t from, std::int64_t to) { return float(to - from) / 1e6f; }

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
  startTimeNs_ = steadyNowNs();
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

void Engine::requestChangedShaders() {
  if (!compiler_ || resolver_ == nullptr) return;
  for (const std::shared_ptr<const IsfInfo>& info : resolver_->takeShaderChanges()) {
    if (!info) continue;
    bool played = false;
    for (const SlotPair& p : *slotPairs_) {
      for (const Source& s : p.sources) {
        if (s.kind() != GeneratorKind::Shader || s.shaderPath() != info->path || !s.host()) continue;
        played = true;
        // The host keeps its last good program until the new one compiles.
        if (hostMakers().shaderReload) hostMakers().shaderReload(*s.host(), *info);
      }
    }
    // The others are compiled once for their result.
    if (!played) requestShaderPrecompile(compiler_.get(), info);
  }
}

void Engine::postCompileResults() {
  if (!compiler_) return;
  for (IsfCompileResult& r : compiler_->takeResults()) {
    if (renderer_->takeCompiledProgram(r)) continue;  // the renderer's own programs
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
  const std::int64_t t0 = steadyNowNs();
  slotTextures_.fill(0);
  frameSurfaces_.clear();
  pictures_->workbench = SizedPicture{};
  const std::int64_t cpu0 = threadCpuNs();
  const std::int64_t adoptStart = steadyNowNs();
  if (statsToken) {
    const std::uint64_t token = statsToken->load(std::memory_order_relaxed);
    if (token != lastStatsToken_) {
      lastStatsToken_ = token;
      resetPerfStats();
    }
  }
  frameStartNs_ = t0;
  // After a still frame the next one most likely draws nothing either: it is not timed.
  glGpuQueries().held = frameStill_;
  openGpuFrame(t0);
  bridge_.beginJournalBatch(dt);
  adoptSnapshot();
  const std::int64_t adoptEnd = steadyNowNs();
  row[0] = frameMsBetween(adoptStart, adoptEnd);

  // "param events"
  const float stored = readFloat(currentState_, schema::projectThrottlePath(), 100.f);
  const float throttle = throttle_.update(throttleTarget(bridge_.readSetting(schema::projectThrottlePath(), stored)), dt);
  pollParameterEvents();
  const std::int64_t paramEnd = steadyNowNs();
  row[1] = frameMsBetween(adoptEnd, paramEnd);

  // Untimed: the warm pool, the bridge, shader changes, compile results, swaps.
  const ToxSettings tox = readToxSettings(currentState_);
  const bool components = resolver_ && resolver_->hasComponents();
  tickToxPool(components ? tox.warm : 0, components ? tox.minimum : 0, tox.maximum, dt);
  const std::uint64_t idleTicksBefore = bridge_.idleTicks;
  const CompositorPlan& plan = bridge_.tickEntities(currentState_, dt, throttle);
  const bool planRepeats = bridge_.idleTicks != idleTicksBefore;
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
  const std::int64_t beatStart = steadyNowNs();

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
  const float barPhase = barPhaseOf(beats);
  feedHostClocks(bpm, barPhase, beats);
  feedEffectClocks(bpm, barPhase, beats);
  const std::int64_t beatEnd = steadyNowNs();
  row[9] = frameMsBetween(beatStart, beatEnd);

  // "plugin process": what is watched decides what renders.
  frameTimer_.begin();
  renderer_->setBackgroundType(plan.background);
  renderer_->resetPassCounts();
  buildFramePlan(plan);
  processSlots(plan);
  const std::int64_t pluginEnd = steadyNowNs();
  row[10] = frameMsBetween(beatEnd, pluginEnd);

  // "compositor passes"
  const bool wasStill = frameStill_;
  renderer_->setPicturesRepeat(wasStill && planRepeats && hitchFlags_ == 0 && frameIsStill(plan));
  compositeFrame(plan);
  frameStill_ = frameIsStill(plan);
  // Two still frames from the same plan and working tree draw the same
  // passes from the same inputs: every picture is what it was.
  picturesRepeat_ = frameStill_ && wasStill && planRepeats && hitchFlags_ == 0;
  const std::int64_t passesEnd = steadyNowNs();
  row[11] = frameMsBetween(pluginEnd, passesEnd);
  presentStartNs_ = passesEnd;
  presentStartCpuNs_ = threadCpuNs();

  // "output present"
  frameCounter_.fetch_add(1, std::memory_order_relaxed);
  const float fenceMs = fenceSweepMs_;
  fenceSweepMs_ = 0.f;
  presentOutputs(plan);
  const float outputFenceMs = pictures_->outputFenceMs;
  const std::int64_t presentEnd = steadyNowNs();
  row[12] = std::max(0.f, frameMsBetween(passesEnd, presentEnd) - outputFenceMs);

  publishStats(dt, t0, cpu0, fenceMs + outputFenceMs);
}

bool Engine::frameIsStill(const CompositorPlan& plan) const {
  if (!renderer_->shortcuts() || workbenchRendered_) return false;
  for (unsigned t : slotTextures_)
    if (t != 0) return false;
  for (std::uint8_t m : renderPlan_->effectMask)
    if (m != 0) return false;
  for (int side = 0; side < 16; ++side) {
    if (!renderPlan_->sideNeeded(side)) continue;
    for (int i = 0; i < 4; ++i) {
      const int e = plan.masterFxKind[std::size_t(side)][std::size_t(i)];
      const bool moving = e == int(FxEffect::Wave) || e == int(FxEffect::Shake) || e == int(FxEffect::Feedback);
      if (moving && plan.masterFxAmount[std::size_t(side)][std::size_t(i)] > 0.f) return false;
    }
  }
  return true;
}

// Thumbnails, the palette snapshot and the look capture add the deck sides
// (and the selection or workbench) they need before the render plan is built.
void Engine::addPictureRequests(const CompositorPlan& plan, double nowSeconds) {
  RenderNeeds& n = renderNeeds_;
  thumbCapture.scanRequests(currentState_, bridge_.hasPreview, nowSeconds);
  n.watchedDecks |= thumbCapture.bank0Decks;
  n.watchedPreviews |= thumbCapture.bank1Decks;
  paletteSnapshot.scanRequest(currentState_, nowSeconds);
  n.watchedDecks |= paletteSnapshot.bank0Decks;
  n.watchedPreviews |= paletteSnapshot.bank1Decks;
  lookDemand_ = MonitorDemand{};
  lookCapture.accept(currentState_, bridge_.activeDeck, lookDemand_, nowSeconds);
  if (!lookCapture.pending() || lookCapture.inFlight()) return;
  MonitorDemand& d = lookDemand_;
  if (d.activeDeck && lookCapture.activeDeck() >= 0 && lookCapture.activeDeck() <= 7)
    d.decks |= 1u << lookCapture.activeDeck();
  n.watchedOutputs |= d.outputs;
  n.watchedDecks |= d.decks | d.previews;
  n.watchedPreviews |= d.previews;
  if (d.selection) {
    // The selection's deck bits were added by gatherRenderNeeds already.
    n.hasWatchedTarget = plan.selection.kind != EffectSlotRef::kWorkbench;
    n.watchedKind = plan.selection.kind;
    n.watchedIndex = plan.selection.index;
  }
  if (bridge_.workbench.isReady() && (d.workbench || (d.selection && plan.selectionIsWorkbench)) &&
      !n.workbenchRenders) {
    n.workbenchRenders = true;
    if ((plan.workbenchInput.kind == 1 || plan.workbenchInput.kind == 2) && plan.workbenchInput.deck >= 0 &&
        plan.workbenchInput.deck <= 7)
      n.watchedDecks |= 1u << plan.workbenchInput.deck;
  }
}

void Engine::openGpuFrame(std::int64_t frameStartNs) {
  // The worker records a frame's row after its step: the row of the previous
  // frame is new here. Note which hitch entry it made, if any.
  if (profile_ && profile_->count > 0 && profile_->lastFrameEnd != seenRowEnd_) {
    seenRowEnd_ = profile_->lastFrameEnd;
    const bool hitch = profile_->hitches.sequence != seenHitchSequence_;
    seenHitchSequence_ = profile_->hitches.sequence;
    rowHitch_[std::size_t(timelineRows_.head)] = hitch ? profile_->hitches.sequence : 0;
    timelineRows_.pushRow(profile_->lastFrameMs, 0);
  }
  const std::array<std::uint8_t, GpuTimelineRows::kRing> before = timelineRows_.flags;
  timeline_.beginFrame(frameStartNs, timelineRows_);
  if (!profile_) return;
  // A row the timeline found GPU-bound shows the "gpu" cause in its hitch entry.
  HitchRing& ring = profile_->hitches;
  for (std::size_t i = 0; i < before.size(); ++i) {
    if (!(timelineRows_.flags[i] & kHitchGpu) || (before[i] & kHitchGpu) || rowHitch_[i] == 0) continue;
    const std::uint64_t back = ring.sequence - rowHitch_[i];
    if (back >= std::uint64_t(ring.count)) continue;
    const int index = ((ring.head - 1 - int(back)) % kHitchRingSize + kHitchRingSize) % kHitchRingSize;
    ring.entries[std::size_t(index)].flags |= kHitchGpu;
  }
}

void Engine::collectGpuTimers() {
  frameTimer_.end();
  frameTimer_.collect();
  auto sideWatched = [this](int d) { return bridge_.hasPreview[std::size_t(d)] || bridge_.banksSwapped[std::size_t(d)]; };
  for (int s = 0; s < 256; ++s) slotTimers_[std::size_t(s)].collect();
  for (int d = 0; d < 8; ++d)
    if (sideWatched(d))
      for (int s = 256 + 32 * d; s < 256 + 32 * (d + 1); ++s) slotTimers_[std::size_t(s)].collect();
  for (int l = 0; l < 128; ++l) layerTimers_[std::size_t(l)].collect();
  for (int d = 0; d < 8; ++d)
    if (sideWatched(d))
      for (int l = 128 + 16 * d; l < 128 + 16 * (d + 1); ++l) layerTimers_[std::size_t(l)].collect();
  for (int d = 0; d < 8; ++d) {
    sideTimers_[std::size_t(d)].collect();
    deckTimers_[std::size_t(d)].collect();
    if (sideWatched(d)) sideTimers_[std::size_t(8 + d)].collect();
  }
  for (GpuTimer& t : rackTimers_) t.collect();
  outputTimer_.collect();
  if (workbenchRendered_) workbenchTimer_.collect();
}

void Engine::fillTimingStats(EngineFrameStats& s) {
  const bool timing = gpuTimingEnabled();
  auto timerMs = [timing](const GpuTimer& t) { return timing ? t.lastMs : -1.f; };

  const GpuFrameTimeline& tl = timeline_;
  s.gpuMaxGapMs = tl.measuredFrames == 0 ? -1.f : tl.maxGapMs;
  s.gpuMaxWorkMs = tl.measuredFrames == 0 ? -1.f : tl.maxWorkMs;
  s.gpuLimitedFrames = tl.gpuLimitedFrames;
  s.gpuMaxLimitedMs = tl.maxGpuLimitedMs;
  s.gpuOverruns = tl.overruns;
  s.gpuWorst = tl.worst;
  s.gpuWorstCount = tl.worstCount;

  for (int d = 0; d < 8; ++d) s.deckPasses[std::size_t(d)] = std::uint16_t(std::min(renderer_->deckPassCount(d), 65535));

  // The racks of deck 0's program-side layers as this frame ran them.
  for (int r = 0; r < 48; ++r) {
    float& cpu = rackCpuMs_[std::size_t(r / 3)][std::size_t(r % 3)];
    float& gpu = rackGpuMs_[std::size_t(r / 3)][std::size_t(r % 3)];
    s.rackCpuMs[std::size_t(r)] = cpuSmooth(cpu, pictures_->rackMs[std::size_t(r)]);
    s.rackGpuMs[std::size_t(r)] =
        gpuAverage(gpu, timerMs(rackTimers_[std::size_t(r)]), pictures_->rackMeasured[std::size_t(r)]);
  }
  // The workbench times decay in frames in which it did not render.
  s.workbenchRendered = workbenchRendered_;
  s.workbenchCpuMs = cpuSmooth(workbenchCpuMs_, workbenchFrameMs_);
  s.workbenchGpuMs = gpuAverage(workbenchGpuMs_, timerMs(workbenchTimer_), workbenchRendered_);

  for (int slot = 0; slot < 256; ++slot) {
    SlotStats& out = s.programSlots[std::size_t(slot)];
    out.cpuMs = slotCpuMs_[std::size_t(slot)];
    out.gpuMs = gpuSmooth(slotGpuMs_[std::size_t(slot)], timerMs(slotTimers_[std::size_t(slot)]));
    const GeneratorHost* h = (*slotPairs_)[std::size_t(slot)].onAirSource().host();
    out.hostFrameMs = h ? h->frameMs() : -1.f;
    out.missedFrames = h ? h->missedFrames() : 0;
    out.hardwareDecoding = h ? h->hardwareDecoding() : -1;
  }
  for (int l = 0; l < 128; ++l) {
    s.layerCpuMs[std::size_t(l)] = layerCpuMs_[std::size_t(l)];
    s.layerGpuMs[std::size_t(l)] = gpuSmooth(layerGpuMs_[std::size_t(l)], timerMs(layerTimers_[std::size_t(l)]));
  }

  // A deck whose preview side went away starts its preview figures from 0.
  for (int d = 0; d < 8; ++d) {
    const bool has = bridge_.hasPreview[std::size_t(d)];
    if (!has && hadPreview_[std::size_t(d)]) {
      for (int slot = 256 + 32 * d; slot < 256 + 32 * (d + 1); ++slot) {
        slotCpuMs_[std::size_t(slot)] = 0.f;
        slotGpuMs_[std::size_t(slot)] = 0.f;
      }
      for (int l = 128 + 16 * d; l < 128 + 16 * (d + 1); ++l) {
        layerCpuMs_[std::size_t(l)] = 0.f;
        layerGpuMs_[std::size_t(l)] = 0.f;
      }
      previewDeckMs_[std::size_t(d)] = 0.f;
    }
    hadPreview_[std::size_t(d)] = has;
    s.previewDeckMs[std::size_t(d)] = 0.f;
  }

  s.deckPassCpuMs = deckPassCpuMs_;
  s.deckPassGpuMs = deckPassGpuMs_;
  s.mappingCpuMs = mappingCpuMs_;
  s.mappingGpuMs = gpuSmooth(mappingGpuMs_, timerMs(outputTimer_));
}

void Engine::releaseGpuTimers() {
  for (GpuTimer& t : slotTimers_) t.release();
  for (GpuTimer& t : layerTimers_) t.release();
  for (GpuTimer& t : sideTimers_) t.release();
  for (GpuTimer& t : deckTimers_) t.release();
  for (GpuTimer& t : rackTimers_) t.release();
  outputTimer_.release();
  frameTimer_.release();
  workbenchTimer_.release();
  timeline_.release();
}

void Engine::publishStats(float dt, std::int64_t frameStartNs, std::int64_t cpuStartNs, float fenceMs) {
  float scratchRow[kStageColumns] = {};
  float* row = profileRow_ ? profileRow_ : scratchRow;
  const std::int64_t t12 = steadyNowNs();
  const std::int64_t c12 = threadCpuNs();

  EngineFrameStats& s = stats_;
  s.frame = frameCounter();
  s.fence = nullptr;
  s.signals.assign(bridge_.journal.entries().begin(), bridge_.journal.entries().end());
  s.bpm = tempoClock_.currentBpm;
  s.beats = tempoClock_.beats;
  s.transportRunning = bridge_.beatFollower.running();
  s.linkPeers = tempoClock_.linkPeers();
  s.linkActive = tempoClock_.linkActive();
  s.clockAlive = tempoClock_.inSync();
  s.clockLost = tempoClock_.clockLost();
  s.clockFlag = tempoClock_.source == 2;
  s.clockValue = tempoClock_.sampleSeen ? tempoClock_.lastSampleTime : -1.0;
  s.masterWidth = pictures_->master.width;
  s.masterHeight = pictures_->master.height;
  fillPlanStats(s);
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
  // The surfaces the interface asked for, then the pool's counters.
  publishPool_.beginPublish(frameCounter(), double(t12) / 1e9, picturesRepeat_);
  selectPicture();
  fillFrameSurfaces();
  publishFrameSurfaces(publishPool_, frameSurfaces_, bridge_.plan(),
                       renderNeeds_.watchedDecks & ~renderNeeds_.workbenchDeckBit, renderNeeds_.watchedPreviews,
                       publishFbos_[0], publishFbos_[1], s.surfaces);
  serveLookCapture(double(steadyNowNs()) / 1e9);
  s.publishBlits = publishPool_.blits;
  s.publishStarved = publishPool_.starved;
  s.consumedAtPublish = publishPool_.consumedAtPublish;
  s.previewBlits = publishPool_.previewBlits;
  s.outputBlits = publishPool_.outputBlits;
  s.previewBytes = publishPool_.previewBytes;
  s.outputBytes = publishPool_.outputBytes;
  s.publishResizes = publishPool_.resizes;
  s.publishReuses = publishPool_.reuses;
  s.output0 = OutputStatus{};
  if (outputs && (*outputs)[0]) s.output0 = (*outputs)[0]->status();

  int pooled = 0, entries = 0;
  toxPoolCounts(pooled, entries);
  s.toxPooled = pooled;
  s.toxEntries = entries;
  s.toxStatus = toxStatus(s.toxText);
  s.toxPool = toxPoolEntries();

  // Close the frame: its GPU end, one fence for the interface's consumers, the flush.
  const std::int64_t flushStart = steadyNowNs();
  if (publishPool_.enabled) s.fence = glFenceSync(GL_SYNC_GPU_COMMANDS_COMPLETE, 0);
  timeline_.endFrame(steadyNowNs());
  glFlush();
  s.finalFlushMs = frameMsBetween(flushStart, steadyNowNs());
  row[13] = fenceMs + s.finalFlushMs;
  if (s.fence) fences_.push_back(FenceEntry{frameCounter(), s.fence});
  collectGpuTimers();
  gpuFrameMs_ = gpuSmooth(gpuFrameMs_, gpuTimingEnabled() ? frameTimer_.lastMs : -1.f);

  // Frame times and the preview governor: time off the CPU outside "output present".
  const std::int64_t now = steadyNowNs();
  frameMs_ = frameMsBetween(frameStartNs, now);
  peakFrameMs_ = std::max(peakFrameMs_, frameMs_);
  const float frameCpuMs = float(threadCpuNs() - cpuStartNs) / 1e6f;
  const float presentWall = frameMsBetween(presentStartNs_, t12);
  const float presentCpu = float(c12 - presentStartCpuNs_) / 1e6f;
  const float previewCost = std::max(0.f, (frameMs_ - presentWall) - (frameCpuMs - presentCpu));
  publishPool_.governor.update(previewCost, 1000.f / std::max(fpsTarget_, 1.f), double(dt));
  s.previewCostMs = previewCost;
  s.thumbnailHz = publishPool_.governor.refreshHz();
  s.governorLoad = publishPool_.governor.load;
  s.governorChanges = publishPool_.governor.changes;
  s.frameMs = frameMs_;
  s.peakFrameMs = peakFrameMs_;
  s.adoptionAgeMs = frameMsBetween(startTimeNs_, now);
  s.treeVersion = currentState_.version;
  if (profile_) {
    s.profileFps = profile_->fps;
    s.profileWorkMs = profile_->lastWorkMs;
    s.profileWorstFrameMs = profile_->worstFrameMs;
    s.profileRows = profile_->rows;
    s.profileHead = profile_->head;
    s.profileCount = profile_->count;
    s.stageNames = profile_->stageNames;
    s.subNames = profile_->subNames;
    s.hitches = profile_->hitches;
    s.worst = profile_->worst;
    s.worstCount = profile_->worstCount;
  }
  fillTimingStats(s);
  fillSideStats(s);
  s.gpuFrameMs = gpuFrameMs_;
  s.peakLoads = bridge_.peakLoads;
  s.plays = bridge_.plays;
  s.triggerFires = bridge_.triggerFires;
  s.stateCensus = stateCensus_;

  row[14] = std::max(0.f, frameMsBetween(t12, steadyNowNs()) - s.finalFlushMs);

  // The application sees only the newest record; a waiting one is replaced and
  // destroyed after the unlock.
  std::optional<EngineFrameStats> copy(s);
  {
    std::lock_guard<std::mutex> lock(statsMutex_);
    std::swap(statsMailbox_, copy);
  }
}

}  // namespace ovrak::engine
