// The LED engine part: settings out to the worker, taps in to the sampler,
// samples back to the worker.
#include "ovrak/led/LedEnginePart.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "ovrak/StateTree.h"
#include "ovrak/engine/LedExchange.h"

namespace ovrak {

namespace {

float lepNumber(const StateTree& t, const Path& p, float fallback) {
  const Property* prop = t.findProp(p);
  return prop ? prop->fval : fallback;
}

}  // namespace

LedEnginePart::LedEnginePart(LedHub* hub) : hub_(hub ? *hub : LedHub::instance()) {
  static constexpr const char* kKeys[6] = {"level", "r", "g", "b", "w", "colorMode"};
  for (int i = 0; i < 32; ++i)
    for (int k = 0; k < 6; ++k) look_[i][k] = paths::parse("led/look/" + std::to_string(i) + "/" + kKeys[k]);
  mode_ = paths::parse("led/mode");
  master_ = paths::parse("led/master");
  blackout_ = paths::parse("led/blackout");
  freeze_ = paths::parse("led/freeze");
  cct_ = paths::parse("led/cct");
  led_ = paths::parse("led");
}

float LedEnginePart::halfToFloat(std::uint16_t h) {
  const std::uint32_t sign = static_cast<std::uint32_t>(h & 0x8000u) << 16;
  std::uint32_t exponent = (h >> 10) & 0x1Fu;
  std::uint32_t mantissa = h & 0x3FFu;
  std::uint32_t bits;
  if (exponent == 0x1F) {
    bits = sign | 0x7F800000u | (mantissa << 13);
  } else if (exponent == 0) {
    if (mantissa == 0) {
      bits = sign;
    } else {  // subnormal: normalise
      int e = -1;
      do {
        ++e;
        mantissa <<= 1;
      } while (!(mantissa & 0x400u));
      bits = sign | static_cast<std::uint32_t>(127 - 15 - e) << 23 | (mantissa & 0x3FFu) << 13;
    }
  } else {
    bits = sign | (exponent + 112) << 23 | mantissa << 13;
  }
  float f;
  std::memcpy(&f, &bits, sizeof f);
  return f;
}

void LedEnginePart::frame(const EngineFrame& frame) {
  if (frame.engine[1]) exchange_ = static_cast<engine::LedExchange*>(frame.engine[1]);
  const StateTree* tree = frame.bridgeTree && frame.bridgeTree->findNode(led_) ? frame.bridgeTree : frame.tree;
  if (tree) step(*tree);
}

void LedEnginePart::step(const StateTree& tree) {
  LedOutputSettings s;
  const float mode = lepNumber(tree, mode_, 0);
  s.mode = std::isfinite(mode) ? std::clamp(static_cast<int>(std::lround(mode)), 0, 2) : 0;
  s.master = lepNumber(tree, master_, 1);
  s.blackout = lepNumber(tree, blackout_, 0) >= 0.5f ? 1.f : 0.f;
  s.freeze = lepNumber(tree, freeze_, 0) >= 0.5f;
  s.colourTemperature = lepNumber(tree, cct_, 0);
  for (int i = 0; i < 32; ++i) {
    LedLookSlot& slot = s.look[i];
    slot.level = lepNumber(tree, look_[i][0], 1);
    slot.red = lepNumber(tree, look_[i][1], 0);
    slot.green = lepNumber(tree, look_[i][2], 0);
    slot.blue = lepNumber(tree, look_[i][3], 0);
    slot.white = lepNumber(tree, look_[i][4], 0);
    slot.colourMode = lepNumber(tree, look_[i][5], 0) >= 0.5f ? 1 : 0;
  }
  hub_.writeOutputSettings(s);
  if (!exchange_) return;
  if (auto taps = hub_.taps.take(); taps && *taps) {
    tapCount_ = static_cast<std::int32_t>((*taps)->taps.size());
    exchange_->putTaps(std::move(*taps));
  }
  exchange_->active.store(s.mode != 0 && tapCount_ > 0, std::memory_order_relaxed);
  if (exchange_->takeResult(result_)) {
    LedSampledFrame f;
    if (auto back = hub_.sampledBack.take()) {
      f = std::move(*back);
    } else {
      f = std::move(spare_);
    }
    f.planSerial = result_.listIdentity;
    const auto quads = static_cast<std::int32_t>(result_.values.size() / 4);
    f.pixelCount = std::max(0, std::min(quads, result_.tapCount));
    f.samples.resize(static_cast<std::size_t>(f.pixelCount) * 4);
    for (std::int32_t i = 0; i < f.pixelCount; ++i)
      for (int c = 0; c < 4; ++c)
        f.samples[static_cast<std::size_t>(c) * f.pixelCount + i] = halfToFloat(result_.values[i * 4 + c]);
    if (auto displaced = hub_.sampled.put(std::move(f))) spare_ = std::move(*displaced);
  }
  hub_.droppedSampleFrames.store(exchange_->dropped.load(std::memory_order_relaxed), std::memory_order_relaxed);
  hub_.sampledGroups.store(static_cast<std::int32_t>(exchange_->groupsDrawn.load(std::memory_order_relaxed)),
                           std::memory_order_relaxed);
}

}  // namespace ovrak
