#include "ovrak/dmx/DmxTypes.h"

#include <algorithm>
#include <bit>

namespace ovrak::dmx {

int ChannelMask::highest() const {
  for (int w = 7; w >= 0; --w)
    if (words[w]) return w * 64 + 64 - std::countl_zero(words[w]);
  return 0;
}

SendTiming defaultSendTiming(std::uint8_t protocol) {
  SendTiming t;
  t.fullUniverse = protocol == kSacn;
  t.evenLength = protocol != kSacn && protocol != kDdp;
  return t;
}

void sortUniverses(std::vector<std::uint16_t>& list) {
  std::sort(list.begin(), list.end());
  list.erase(std::unique(list.begin(), list.end()), list.end());
}

}  // namespace ovrak::dmx
