#pragma once
// The engine's reports to the application: the queue they travel in, and the
// numbering helpers the records and their readers share.
#include "ovrak/DeckSchema.h"  // engine::compositorSlotOf
#include <cstdint>
#include <deque>
#include <mutex>
#include <vector>

#include "ovrak/Events.h"
#include "ovrak/Keys.h"

namespace ovrak::engine {

inline constexpr int kEffectTargets = 784;
inline constexpr int kEffectSlots = 6272;  // effect target * 8 + rack position

// A record with the "none" values of its indexes (-1); the rest as constructed.
EngineEvent makeEngineEvent(std::int32_t kind, std::int32_t swapSerial);

// Reports in posting order, from the engine thread to the application thread.
// Thread-safe: each operation holds the mutex only to move records.
class EngineEventQueue {
 public:
  void push(EngineEvent record);
  // Every waiting record in order; the queue is empty afterwards.
  std::vector<EngineEvent> takeAll();
  std::uint64_t count() const;

 private:
  mutable std::mutex mutex_;
  std::deque<EngineEvent> records_;
  std::uint64_t count_ = 0;
};

// Three counts of the TouchEngine warm pool, answered through the bridge.
struct ToxPoolState {
  std::int32_t pooled = 0;
  std::int32_t entries = 0;
  std::int32_t limit = 0;
};


// One engine slot as the interface and the engine name it.
struct EffectSlotRef {
  enum Kind : std::int32_t {
    kGeneratorSlot = 0,
    kLayer = 1,
    kLayerWhole = 2,
    kDeckSide = 3,
    kEffectSlot = 4,
    kWorkbench = 5,
  };
  std::int32_t kind = 0;
  std::int32_t index = 0;
  std::int32_t extra = 0;

  int bank() const;
  int deck() const;
};

}  // namespace ovrak::engine
