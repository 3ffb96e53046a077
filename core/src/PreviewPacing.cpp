#include "ovrak/PreviewPacing.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

namespace ovrak {

RequestedSize requestedSurfaceSize(const SurfaceTable& table, unsigned slot) {
  if (slot >= kSurfaceSlots || !table.entries[slot].valid) return {};
  const SurfaceEntry& e = table.entries[slot];
  return {float(e.width), float(e.height), false};
}

void markSurfaceDelivered(SurfaceTable& table, unsigned slot) {
  if (slot >= kSurfaceSlots || table.entries[slot].delivered) return;
  table.entries[slot].delivered = true;
  table.deliveredSlots.push_back(std::uint16_t(slot));  // reserved for every slot: no allocation
}

int parseThumbHz(const char* text) {
  if (text == nullptr) return -1;
  if (std::strcmp(text, "60") == 0) return 0;
  if (std::strcmp(text, "30") == 0) return 1;
  if (std::strcmp(text, "15") == 0) return 2;
  return -1;
}

int thumbHzFixedFromEnvironment() { return parseThumbHz(std::getenv("OVRAK_THUMB_HZ_FIXED")); }

void ThumbRateGovernor::update(float workMs, float budgetMs, double frameDtSeconds) {
  // A long stall counts as a quarter second so one hitch cannot flip the level.
  const double dt = std::clamp(std::isnan(frameDtSeconds) ? 0.0 : frameDtSeconds, 0.0, 0.25);
  const float ratio = (workMs > 0.f && budgetMs > 0.f) ? std::min(workMs / budgetMs, 4.f) : 0.f;
  load += float(1.0 - std::exp(-2.0 * dt)) * (ratio - load);  // time constant 0.5 s

  overSeconds = load > 0.25f ? overSeconds + dt : 0.0;
  underSeconds = load < 0.1f ? underSeconds + dt : 0.0;

  if (probeSeconds >= 0) {
    probeSeconds += dt;
    if (probeSeconds > 10.0) {  // the faster level held
      holdSeconds = 4;
      probeSeconds = -1;
    }
  }
  if (fixedLevel >= 0) {
    level = fixedLevel;
    return;
  }
  if (overSeconds >= 1.0 && level < 2) {
    ++level;
    ++changes;
    overSeconds = underSeconds = 0;
    if (probeSeconds >= 0) {  // the faster level did not hold: wait longer next time
      holdSeconds = std::min(2 * holdSeconds, 64.0);
      probeSeconds = -1;
    }
    return;
  }
  if (underSeconds >= holdSeconds && level > 0) {
    --level;
    ++changes;
    overSeconds = underSeconds = 0;
    probeSeconds = 0;
  }
}

void ThumbRateGovernor::setFixed(int fixedTo) {
  if (fixedTo < 0) {
    fixedLevel = -1;
    return;
  }
  level = fixedLevel = std::min(fixedTo, 2);
}

void ThumbSchedule::update(std::uint64_t frame, const SurfaceTable& table, int newPeriod,
                           bool force) {
  lastFrame = newestFrame;
  newestFrame = std::max(newestFrame, frame);
  if (!force && newPeriod == period) return;
  period = std::max(newPeriod, 1);
  int count = 0;
  for (unsigned s = kFirstPacedSurface; s <= kLastPacedSurface; ++s) {
    const SurfaceEntry& e = table.entries[s];
    if (e.valid && !e.alwaysFresh) {
      phase[s] = std::uint8_t(count % period);
      ++count;
    }
  }
}

bool ThumbSchedule::isDue(unsigned slot, bool hasPicture, const SurfaceTable& table) const {
  if (slot >= kSurfaceSlots) return false;
  if (slot < kFirstPacedSurface || slot > kLastPacedSurface) return true;
  const SurfaceEntry& e = table.entries[slot];
  if ((e.valid && e.alwaysFresh) || !hasPicture || period == 1) return true;
  if (newestFrame <= lastFrame) return false;
  const std::uint64_t p = std::uint64_t(period);
  if (newestFrame - lastFrame >= p) return true;
  // The first frame after lastFrame that falls on the slot's phase.
  const std::uint64_t next = lastFrame + 1;
  const std::uint64_t due = next + ((phase[slot] % p + p - next % p) % p);
  return due <= newestFrame;
}

void ThumbCaptureSlot::clearResults() {
  outcome = 0;
  resultWidth = 0;
  resultHeight = 0;
  resultPixels.clear();
  resultText.clear();
}

bool ThumbCaptureSlot::requestSlot(int layerSlot, float wait) {
  if (state.load(std::memory_order_acquire) != kIdle) return false;
  kind = kLayerSlot;
  slot = layerSlot;
  name.clear();
  waitSeconds = wait;
  clearResults();
  state.store(kRequested, std::memory_order_release);
  return true;
}

bool ThumbCaptureSlot::requestNamed(std::string_view generatorName, float wait) {
  if (generatorName.empty() || state.load(std::memory_order_acquire) != kIdle) return false;
  kind = kNamedGenerator;
  slot = -1;
  name.assign(generatorName);
  waitSeconds = wait;
  clearResults();
  state.store(kRequested, std::memory_order_release);
  return true;
}

void ThumbCaptureSlot::clear() { state.store(kIdle, std::memory_order_release); }

void ThumbCaptureSlot::complete(std::uint8_t result) {
  outcome = result;
  state.store(kDone, std::memory_order_release);
}

}  // namespace ovrak
