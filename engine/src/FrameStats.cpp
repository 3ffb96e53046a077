// The figures of one engine frame's statistics record that come from its
// render plan and its deck sides. Engine thread, inside Engine::frame.
#include <algorithm>

#include "ovrak/engine/Engine.h"

namespace ovrak::engine {
namespace {

std::size_t uStats(int i) { return std::size_t(i); }

}  // namespace

void Engine::fillPlanStats(EngineFrameStats& s) {
  const RenderPlan& rp = *renderPlan_;
  const FramePictures& f = *pictures_;
  s.renderPlan = rp;

  s.programDecks = 0;
  for (const bool needed : rp.programNeeded) s.programDecks += needed ? 1 : 0;
  s.contentSlotsRendered.fill(0);
  s.maskSlotsRendered.fill(0);
  for (int slot = 0; slot < 256; ++slot) {
    if (!rp.renderOnAir[uStats(slot)] && !rp.renderStandby[uStats(slot)]) continue;
    std::array<std::uint16_t, 8>& bits = slot % 2 == 0 ? s.contentSlotsRendered : s.maskSlotsRendered;
    bits[uStats(slot / 32)] |= std::uint16_t(1u << ((slot / 2) % 16));
  }
  for (int d = 0; d < 8; ++d) s.deckCycles[uStats(d)] = std::uint8_t(rp.deckCycles[uStats(d)] & 0xff);
  s.routeTapCounters = {std::int32_t(routeTaps_->lookups()), std::int32_t(routeTaps_->misses()),
                        std::int32_t(routeTaps_->copies())};
  s.effectsRun = f.programEffects;

  // A master rack's GPU part counts only in frames its rack ran; it decays otherwise.
  const bool timing = gpuTimingEnabled();
  for (int d = 0; d < 8; ++d) {
    const float cpu = cpuSmooth(masterRackCpuMs_[uStats(d)], masterRackMs_[uStats(d)]);
    float g = 0.f;
    if (rp.effectMask[uStats(768 + d)] != 0) g = timing ? deckTimers_[uStats(d)].lastMs : -1.f;
    g = std::max(g, 0.f);
    float& gpu = masterRackGpuMs_[uStats(d)];
    gpu = 0.1f * g + 0.9f * gpu;
    s.masterRackMs[uStats(d)] = cpu + gpu;
  }
  s.probeValid = bridge_.workbench.probe.result(s.probePixel);
  if (!s.probeValid) s.probePixel = {};
}

void Engine::fillSideStats(EngineFrameStats& s) {
  const RenderPlan& rp = *renderPlan_;
  const bool timing = gpuTimingEnabled();
  auto timerMs = [timing](const GpuTimer& t) { return timing ? t.lastMs : -1.f; };

  // The program sides' GPU time is the sum over the sides this frame needed.
  float total = -1.f;
  for (int d = 0; d < 8; ++d) {
    if (!rp.programNeeded[uStats(d)]) continue;
    const float g = timerMs(sideTimers_[uStats(d)]);
    if (g >= 0.f) total = std::max(total, 0.f) + g;
  }
  s.deckPassGpuMs = gpuSmooth(deckPassGpuMs_, total);

  // A needed preview side costs its side pass and every slot and layer on it.
  for (int d = 0; d < 8; ++d) {
    if (!rp.previewNeeded[uStats(d)]) {
      s.previewDeckMs[uStats(d)] = 0.f;
      continue;
    }
    float sum = std::max(timerMs(sideTimers_[uStats(8 + d)]), 0.f) + previewDeckMs_[uStats(d)];
    for (int slot = 256 + 32 * d; slot < 288 + 32 * d; ++slot)
      sum += std::max(gpuSmooth(slotGpuMs_[uStats(slot)], timerMs(slotTimers_[uStats(slot)])), 0.f) + slotCpuMs_[uStats(slot)];
    for (int L = 128 + 16 * d; L < 144 + 16 * d; ++L)
      sum += std::max(gpuSmooth(layerGpuMs_[uStats(L)], timerMs(layerTimers_[uStats(L)])), 0.f) + layerCpuMs_[uStats(L)];
    s.previewDeckMs[uStats(d)] = sum;
  }
}

}  // namespace ovrak::engine
