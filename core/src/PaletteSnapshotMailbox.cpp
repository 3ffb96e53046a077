#include "ovrak/PaletteSnapshotMailbox.h"

#include <utility>

namespace ovrak {

void PaletteSnapshotMailbox::put(PaletteSnapshotAnswer answer) {
  const bool picture = answer.pixels != nullptr;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    std::swap(stored_, answer);
  }
  if (picture) pictures.fetch_add(1);
  answers.fetch_add(1);
}

PaletteSnapshotAnswer PaletteSnapshotMailbox::peek() {
  std::lock_guard<std::mutex> lock(mutex_);
  return stored_;
}

}  // namespace ovrak
