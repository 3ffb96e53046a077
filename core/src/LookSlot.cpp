#include "ovrak/LookSlot.h"

#include <utility>

namespace ovrak::mcp {

std::optional<LookRequest> LookSlot::take() {
  std::lock_guard<std::mutex> lock(mutex);
  if (state != kRequested) return std::nullopt;
  return request;
}

bool LookSlot::stillWanted(std::uint64_t id) {
  std::lock_guard<std::mutex> lock(mutex);
  return state == kRequested && request.id == id;
}

void LookSlot::answer(std::uint64_t id, LookCaptureResult r) {
  {
    std::lock_guard<std::mutex> lock(mutex);
    if (state == kRequested && request.id == id) {
      result = std::move(r);
      state = kAnswered;
      return;
    }
  }
  // An answer nobody waits for: its pixels go here, outside the lock.
  r.pixels.reset();
}

}  // namespace ovrak::mcp
