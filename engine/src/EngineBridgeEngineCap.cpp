// The TouchEngine cap: instances are expensive, so their number stays within
// the pool's cap. Program slots always get one, if need be by taking it from
// the preview slots that started theirs earliest; preview slots wait.
#include <algorithm>
#include <array>
#include <cstdint>
#include <iostream>
#include <string>

#include "ovrak/engine/EngineBridge.h"

namespace ovrak::engine {

std::string deckLabel(int deck, int bank) {
  std::string label;
  if (deck != 0) label = "D" + std::to_string(deck + 1) + " ";
  if (bank == 1) label += "Preview ";
  return label;
}

std::string slotLabel(int generatorSlot) {
  const int s = generatorSlot;
  return deckLabel((s % 256) / 32, s / 256) + "L" + std::to_string((s / 2) % 16 + 1) + (s % 2 ? " Mask" : " Content");
}

bool EngineBridge::mayTakeEngine(int slot) {
  if (static_cast<unsigned>(slot) >= unsigned(kSlotPairs)) return true;
  SlotRecord& rec = slotRecords[std::size_t(slot)];
  const auto allow = [&rec] {
    rec.toxWaiting = false;
    return true;
  };
  ToxPoolState state{0, 0, 8};
  if (!onToxPoolState || !onToxPoolState(state)) return allow();
  if (state.pooled < std::max(state.limit, 1)) return allow();
  if (slot >= 256) {
    rec.toxWaiting = true;
    return false;
  }
  if (!pairs) return allow();

  // Preview slots holding instances: {slot, load serial, instances}.
  struct Holder {
    std::int32_t slot = 0;
    std::uint64_t serial = 0;
    std::int32_t count = 0;
  };
  std::array<Holder, 256> holders;
  int holderCount = 0;
  bool built = false;
  for (int round = 0; round < 258; ++round) {
    if (round > 0 && state.pooled < std::max(state.limit, 1)) return allow();
    if (!built) {
      built = true;
      bool previewing = false;
      for (int d = 0; d < 8; ++d) {
        if (!hasPreview[std::size_t(d)] && !previewBusy[std::size_t(d)]) continue;
        previewing = true;
        for (int p = 256 + 32 * d; p < 256 + 32 * (d + 1); ++p) {
          int count = 0;
          for (const Source& src : pairs[p].sources)
            if (const GeneratorHost* h = src.host(); h && h->holdsEngine()) ++count;
          if (count != 0) holders[std::size_t(holderCount++)] = {p, slotRecords[std::size_t(p)].loadSerial, count};
        }
      }
      if (!previewing || holderCount == 0) return allow();
    }
    int held = 0;
    for (int i = 0; i < holderCount; ++i) held += holders[std::size_t(i)].count;
    const int cap = std::max(state.limit, 1);
    if (held < state.pooled - cap + 1) return allow();  // the preview cannot free enough
    int pick = -1;
    for (int i = 0; i < holderCount; ++i) {
      const Holder& h = holders[std::size_t(i)];
      if (h.count <= 0) continue;
      if (pick < 0) {
        pick = i;
        continue;
      }
      const Holder& best = holders[std::size_t(pick)];
      if (h.serial < best.serial || (h.serial == best.serial && h.slot < best.slot)) pick = i;
    }
    if (pick < 0) return allow();
    const int yielded = holders[std::size_t(pick)].slot;
    yieldEngine(yielded);
    int kept = 0;
    for (int i = 0; i < holderCount; ++i)
      if (holders[std::size_t(i)].slot != yielded) holders[std::size_t(kept++)] = holders[std::size_t(i)];
    holderCount = kept;
    if (!onToxPoolState(state)) return allow();
  }
  return allow();
}

void EngineBridge::yieldEngine(int slot) {
  if (slot < 256 || slot > 511 || !pairs) return;
  SlotPair& pair = pairs[slot];
  const bool wasLive = pair.onAirSource().hasPendingReady();
  std::cout << "EngineBridge: engine cap \xE2\x80\x94 " << slotLabel(slot) << " gives its engine to program and waits"
            << std::endl;
  pair.clear();
  SlotRecord& rec = slotRecords[std::size_t(slot)];
  rec.forceParams = false;
  rec.loading = false;
  rec.outgoingParams = StateNode{};
  rec.outgoingValid = false;
  rec.toxWaiting = true;
  ++stateSerial_;
  if (wasLive && onSlotDeactivated) onSlotDeactivated(slot, false);
}

}  // namespace ovrak::engine
