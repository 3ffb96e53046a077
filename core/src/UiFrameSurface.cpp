#include "ovrak/UiFrameSurface.h"

#include <algorithm>

namespace ovrak {

int frameSurfaceSlot(std::uint64_t packed) {
  const unsigned kind = unsigned(packed & 0xFFu);
  const std::int64_t index = std::int32_t(std::uint32_t(packed >> 32));
  auto in = [index](std::int64_t last) { return index >= 0 && index <= last; };
  switch (kind) {
    case 1: return 0;
    case 2: return 1;
    case 3: return in(7) ? int(2 + index) : -1;
    case 4:
      if (index == 0) return 0;
      return in(7) ? int(10 + index) : -1;
    case 5: return in(7) ? int(18 + index) : -1;
    case 6: return in(7) ? int(26 + index) : -1;
    case 7: return in(255) ? int(34 + index) : -1;
    case 8: return in(511) ? int(290 + index) : -1;
    case 9: return 802;
    default: return -1;
  }
}

void SurfaceRequestList::note(int slot, int width, int height, bool live, double nowSeconds) {
  if (slot < 0 || slot > 802) return;
  const auto w = std::uint16_t(std::clamp(width, 0, 65535));
  const auto h = std::uint16_t(std::clamp(height, 0, 65535));
  for (Entry& e : entries_) {
    if (e.request.slot != slot) continue;
    // The largest size asked within the last 0.25 s: a larger ask older than
    // that gives way to the current one.
    if (nowSeconds - e.sizeAsked > 0.25) {
      e.request.width = w;
      e.request.height = h;
    } else {
      e.request.width = std::max(e.request.width, w);
      e.request.height = std::max(e.request.height, h);
    }
    if (w >= e.request.width && h >= e.request.height) e.sizeAsked = nowSeconds;
    e.request.live = live ? 1 : 0;
    e.lastDrawn = nowSeconds;
    return;
  }
  Entry e;
  e.request.slot = std::uint16_t(slot);
  e.request.width = w;
  e.request.height = h;
  e.request.live = live ? 1 : 0;
  e.lastDrawn = nowSeconds;
  e.sizeAsked = nowSeconds;
  entries_.push_back(e);
}

void SurfaceRequestList::gather(double nowSeconds, std::vector<FrameSurfaceRequest>& out) {
  out.clear();
  std::erase_if(entries_, [nowSeconds](const Entry& e) { return nowSeconds - e.lastDrawn > 0.25; });
  for (const Entry& e : entries_) out.push_back(e.request);
}

}  // namespace ovrak
