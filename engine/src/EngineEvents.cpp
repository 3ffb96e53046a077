#include "ovrak/engine/EngineEvents.h"

#include <utility>

#include "ovrak/KeyCatalog.h"
#include "ovrak/schema/SlotIds.h"

namespace ovrak::engine {

EngineEvent makeEngineEvent(std::int32_t kind, std::int32_t swapSerial) {
  EngineEvent e;
  e.kind = kind;
  e.frame = swapSerial;
  e.slot = -1;
  e.deck = -1;
  e.row = -1;
  return e;
}

void EngineEventQueue::push(EngineEvent record) {
  std::lock_guard<std::mutex> lock(mutex_);
  records_.push_back(std::move(record));
  ++count_;
}

std::vector<EngineEvent> EngineEventQueue::takeAll() {
  std::deque<EngineEvent> taken;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    taken.swap(records_);
    count_ = 0;
  }
  std::vector<EngineEvent> out;
  out.reserve(taken.size());
  for (EngineEvent& e : taken) out.push_back(std::move(e));
  return out;
}

std::uint64_t EngineEventQueue::count() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return count_;
}


int EffectSlotRef::bank() const {
  switch (kind) {
    case kGeneratorSlot:
      return index / 256;
    case kLayer:
    case kLayerWhole:
      return index / 128;
    case kDeckSide:
      return index / 8;
    case kEffectSlot:
      return schema::targetBank(index / 8);
    default:
      return 0;
  }
}

int EffectSlotRef::deck() const {
  switch (kind) {
    case kGeneratorSlot:
      return (index % 256) / 32;
    case kLayer:
    case kLayerWhole:
      return (index % 128) / 16;
    case kDeckSide:
      return index % 8;
    case kEffectSlot:
      return schema::targetDeck(index / 8);
    default:
      return 0;
  }
}

}  // namespace ovrak::engine
