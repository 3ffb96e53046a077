#pragma once
// The LED feature's only code on the "engine" thread: each frame it publishes
// the LED output settings to the worker, hands new taps to the engine's LED
// sampler, switches sampling on or off and passes the read-back samples on.
#include <array>
#include <cstdint>

#include "ovrak/EntityParts.h"
#include "ovrak/Keys.h"
#include "ovrak/engine/LedExchange.h"
#include "ovrak/led/LedHub.h"

namespace ovrak {

class LedEnginePart final : public EnginePartBase {
 public:
  // `hub`: null for the process hub.
  explicit LedEnginePart(LedHub* hub = nullptr);

  // The engine's LED exchange; frames without one publish settings only.
  void setExchange(engine::LedExchange* exchange) { exchange_ = exchange; }
  void frame(const EngineFrame& frame) override;
  // One step on the tree the engine sees.
  void step(const StateTree& tree);

  static float halfToFloat(std::uint16_t h);

 private:
  LedHub& hub_;
  engine::LedExchange* exchange_ = nullptr;
  std::array<std::array<Path, 6>, 32> look_;
  Path mode_, master_, blackout_, freeze_, cct_, led_;
  std::int32_t tapCount_ = 0;
  // Buffers traded back and forth, so a warm frame allocates nothing.
  engine::LedSampleResult result_;
  LedSampledFrame spare_;
};

}  // namespace ovrak
