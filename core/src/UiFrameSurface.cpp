#include "ovrak/UiFrameSurface.h"

#include <algorithm>
#include <cmath>

namespace ovrak {

int frameSurfaceSlot(FrameSurfaceId id) {
  const std::uint32_t i = id.index;
  switch (id.kind) {
    case 1: return 0;
    case 2: return 1;
    case 3: return i <= 7 ? int(2 + i) : -1;
    case 4:
      if (i == 0) return 0;
      return i <= 7 ? int(10 + i) : -1;
    case 5: return i <= 7 ? int(18 + i) : -1;
    case 6: return i <= 7 ? int(26 + i) : -1;
    case 7: return i <= 255 ? int(34 + i) : -1;
    case 8: return i <= 511 ? int(290 + i) : -1;
    case 9: return 802;
    default: return -1;
  }
}

namespace {

std::uint16_t askedPixels(float v) {
  if (!(v > 0.f)) return 0;  // NaN too
  return std::uint16_t(std::min(std::ceil(v), 65535.f));
}

}  // namespace

void requestFrameSurface(FrameRequestTable& table, FrameSurfaceId id, FrameSurfaceRequest request) {
  const int slot = frameSurfaceSlot(id);
  if (slot < 0) return;
  const std::uint16_t w = askedPixels(request.width), h = askedPixels(request.height);
  FrameRequestTable::Entry& e = table.entries[std::size_t(slot)];
  if (!e.asked) {
    e.askFlag = request.flag;
    e.asked = 1;
    e.askWidth = w;
    e.askHeight = h;
    table.askedSlots.push_back(std::uint16_t(slot));
    return;
  }
  e.askWidth = std::max(e.askWidth, w);
  e.askHeight = std::max(e.askHeight, h);
  e.askFlag = (e.askFlag || request.flag) ? 1 : 0;
}

void publishFrameRequests(FrameRequestTable& table, double now, std::vector<FrameRequest>& out) {
  for (std::uint16_t s : table.askedSlots) {
    FrameRequestTable::Entry& e = table.entries[s];
    if (!e.active) {
      e.active = 1;
      table.activeSlots.push_back(s);
    }
    e.width = e.askWidth;
    e.height = e.askHeight;
    e.flag = e.askFlag;
    e.lastAsked = now;
    e.asked = 0;
  }
  table.askedSlots.clear();
  out.clear();
  std::vector<std::uint16_t>& active = table.activeSlots;
  for (std::size_t i = 0; i < active.size();) {
    FrameRequestTable::Entry& e = table.entries[active[i]];
    if (now - e.lastAsked > 0.25) {
      e.active = 0;
      active[i] = active.back();
      active.pop_back();
      continue;
    }
    out.push_back(FrameRequest{active[i], e.width, e.height, e.flag});
    ++i;
  }
  std::sort(out.begin(), out.end(), [](const FrameRequest& a, const FrameRequest& b) { return a.slot < b.slot; });
}

}  // namespace ovrak
