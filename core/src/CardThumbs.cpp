#include "ovrak/CardThumbs.h"

#include <utility>

namespace ovrak {

void CardThumbs::deliver(int deck, Entry entry) {
  if (deck < 0 || deck >= kDecks || entry.row >= kRows) return;
  {
    std::lock_guard<std::mutex> lock(mutex);
    Entry& slot = entry.row < 0 ? cards[std::size_t(deck)] : cells[std::size_t(deck * kRows + entry.row)];
    // The picture it replaces is freed after the unlock.
    std::swap(slot, entry);
  }
  entry.pixels.reset();
  serial.fetch_add(1);
  deliveries.fetch_add(1);
}

}  // namespace ovrak
