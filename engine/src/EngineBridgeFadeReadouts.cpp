// Card and row fade readouts: how far each deck's card take and each grid
// row's take has got, written into the engine's published tree and sampled
// into the frame's signal journal, with the same 30-frame change hold as the
// other readouts. Engine thread, after the frame ticked the fades.
#include <array>

#include "ovrak/KeyCatalog.h"
#include "ovrak/SchemaPaths.h"
#include "ovrak/engine/EngineBridge.h"

namespace ovrak::engine {

namespace {

constexpr int kHoldFrames = 30;

bool differs(float a, float b) { return !(a == b); }

Path withKeys(const Path& base, std::initializer_list<const char*> names) {
  Path p = base;
  for (const char* n : names) p.push_back(Seg(keys::intern(n)));
  return p;
}

// compositor/decks/<d>/cards/fade/{ready, live, mix, armed}, in publishing order.
const std::array<std::array<Path, 4>, 8>& cardFadePaths() {
  static const auto table = [] {
    std::array<std::array<Path, 4>, 8> t;
    for (int d = 0; d < 8; ++d) {
      const Path& cards = schema::deckCardsPath(d);
      std::size_t k = 0;
      for (const char* key : {"ready", "live", "mix", "armed"}) t[std::size_t(d)][k++] = withKeys(cards, {"fade", key});
    }
    return t;
  }();
  return table;
}

// compositor/decks/<d>/cards/rows/<r>/{next, armed, ready, mix}, in publishing order.
const std::array<std::array<Path, 4>, 128>& rowFadePaths() {
  static const auto table = [] {
    std::array<std::array<Path, 4>, 128> t;
    for (int i = 0; i < 128; ++i) {
      const Path& row = schema::cardsRowPath(i / 16, i % 16);
      std::size_t k = 0;
      for (const char* key : {"next", "armed", "ready", "mix"}) t[std::size_t(i)][k++] = withKeys(row, {key});
    }
    return t;
  }();
  return table;
}

}  // namespace

void EngineBridge::publishCardFades(StateTree& published) {
  const auto& paths = cardFadePaths();
  for (int d = 0; d < 8; ++d) {
    const std::size_t i = std::size_t(d);
    if (!deckLive[i]) continue;  // an idle deck keeps its stored values
    const CardFade& f = cardFades[i];
    CardFadeReadout now{f.armed && f.ready, f.target == 1 || f.from == 1, f.armed, f.sideOneWeight()};
    CardFadeReadout& last = cardReadouts[i];
    if (now.ready != last.ready || now.live != last.live || now.armed != last.armed || differs(now.mix, last.mix)) {
      last = now;
      cardReadoutHolds[i] = kHoldFrames;
    }
    if (cardReadoutHolds[i] <= 0) continue;
    --cardReadoutHolds[i];
    const float values[4] = {now.ready ? 1.f : 0.f, now.live ? 1.f : 0.f, now.mix, now.armed ? 1.f : 0.f};
    for (std::size_t k = 0; k < 4; ++k) publishValue(published, paths[i][k], cardReadoutIds_[i][k], values[k]);
  }
}

void EngineBridge::publishRowFades(StateTree& published) {
  const auto& paths = rowFadePaths();
  for (int d = 0; d < 8; ++d) {
    if (!deckLive[std::size_t(d)]) continue;
    for (int r = 0; r < 16; ++r) {
      const std::size_t i = std::size_t(16 * d + r);
      const RowFade& f = rowFades[i];
      RowFadeReadout now{rowNext[i], f.armed, f.armed && f.ready, f.sideOneWeight()};
      RowFadeReadout& last = rowReadouts[i];
      if (now.next != last.next || now.armed != last.armed || now.ready != last.ready || differs(now.mix, last.mix)) {
        last = now;
        rowReadoutHolds[i] = kHoldFrames;
      }
      if (rowReadoutHolds[i] <= 0) continue;
      --rowReadoutHolds[i];
      const float values[4] = {float(now.next), now.armed ? 1.f : 0.f, now.ready ? 1.f : 0.f, now.mix};
      for (std::size_t k = 0; k < 4; ++k) publishValue(published, paths[i][k], rowReadoutIds_[i][k], values[k]);
    }
  }
}

}  // namespace ovrak::engine
