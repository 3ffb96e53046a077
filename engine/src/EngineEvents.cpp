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

CompositorSlotRef compositorSlotOf(PathView path) {
  CompositorSlotRef ref;
  if (path.size() < 5 || !(path[0] == keys::compositor()) || !(path[1] == keys::decks())) return ref;
  std::size_t p = 0;
  int layerSlot = 0;
  if (schema::parseSlotPath(path, layerSlot, p)) {
    if (p < path.size() && path[p] == keys::effects()) {
      ref.target = 3 * layerSlot + 2;
      p += 1;
    } else if (p + 1 < path.size() && path[p + 1] == keys::effects()) {
      if (path[p] == keys::content()) {
        ref.target = 3 * layerSlot;
      } else if (path[p] == keys::mask()) {
        ref.target = 3 * layerSlot + 1;
      } else {
        return ref;
      }
      p += 2;
    } else {
      return ref;
    }
  } else {
    const int deck = keys::indexOf(path[2].key);
    if (deck < 0 || deck > 7) return ref;
    const std::size_t bank = path[3] == keys::preview() ? 1 : 0;
    if (path.size() < 5 + bank || !(path[3 + bank] == keys::master()) || !(path[4 + bank] == keys::effects()))
      return ref;
    ref.target = 768 + int(bank) * 8 + deck;
    p = 5 + bank;
  }
  if (p < path.size()) {
    if (path[p] == keys::slots() && p + 1 < path.size()) {
      const int slot = keys::indexOf(path[p + 1].key);
      if (slot < 0 || slot > 7) return ref;
      ref.slot = slot;
      p += 2;
      if (p < path.size()) {
        ref.key = path[p];
        p += 1;
      }
    } else {
      ref.key = path[p];
      p += 1;
    }
  }
  ref.ok = true;
  ref.consumed = p;
  return ref;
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
