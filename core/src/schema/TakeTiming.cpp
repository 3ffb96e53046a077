#include "ovrak/schema/TakeTiming.h"

#include <algorithm>
#include <bit>

#include "ovrak/SchemaPaths.h"
#include "ovrak/StateTree.h"
#include "ovrak/schema/CardTransition.h"
#include "ovrak/schema/DeckQueries.h"

namespace ovrak::schema {

namespace {

struct TimingKeys {
  Seg transition{keys::intern("transition")};
  Seg fadeSec{keys::intern("fadeSec")};
  Seg columnLevel{keys::intern("columnLevel")};
  Seg overrideSec{keys::intern("overrideSec")};
  KeyId id = keys::intern("id");
  KeyId transitionKey = keys::intern("transition");
  KeyId fadeSecKey = keys::intern("fadeSec");
};
const TimingKeys& timingKeys() {
  static const TimingKeys k;
  return k;
}

float readFloat(const Property* p, float fallback) { return p ? p->fval : fallback; }
int readInt(const Property* p, int fallback) { return p ? roundedValue(p->fval) : fallback; }

}  // namespace

std::uint64_t pickTakeTiming(TakeCandidate first, TakeCandidate second, TakeCandidate fallback, int defaultKind,
                             float defaultFadeSec, float overrideSec) {
  const int transition = first.transition > 0    ? first.transition
                         : second.transition > 0 ? second.transition
                                                 : fallback.transition;
  const float fade = first.fadeSec >= 0.f ? first.fadeSec : second.fadeSec >= 0.f ? second.fadeSec : fallback.fadeSec;
  const std::uint64_t r = resolveTransition(transition, fade, defaultKind, defaultFadeSec);
  if (!(overrideSec >= 0.f)) return r;
  const float f = std::min(overrideSec, kMaxCardFadeSec);
  return (r & 0xffffffffULL) | (std::uint64_t{std::bit_cast<std::uint32_t>(f)} << 32);
}

std::uint64_t rowTakeTiming(const StateTree& tree, int deck, int row) {
  if (static_cast<unsigned>(deck) > 7u || static_cast<unsigned>(row) > 15u) return resolveTransition(0, -1.f, 1, 1.f);
  const TimingKeys& k = timingKeys();
  const int previewContent = ((deck + 8) * 16 + row) * 2;
  TakeCandidate first{readInt(tree.findProp(generatorKeyPath(previewContent, k.transition)), 0),
                      readFloat(tree.findProp(generatorKeyPath(previewContent, k.fadeSec)), -1.f)};
  TakeCandidate second;
  const int card = readInt(tree.findProp(cardsRowKeyPath(deck, row, k.columnLevel)), -1);
  if (card >= 0)
    if (const StateNode* list = tree.findNode(cardsListPath(deck)))
      for (const auto& [key, c] : list->children) {
        const Property* id = c.prop(k.id);
        if (!id || roundedValue(id->fval) != card) continue;
        second = {readInt(c.prop(k.transitionKey), 0), readFloat(c.prop(k.fadeSecKey), -1.f)};
        break;
      }
  const int layerSlot = deck * 16 + row;
  TakeCandidate fallback{readInt(tree.findProp(slotKeyPath(layerSlot, k.transition)), 0),
                         readFloat(tree.findProp(slotKeyPath(layerSlot, k.fadeSec)), -1.f)};
  const float overrideSec = readFloat(tree.findProp(cardsRowKeyPath(deck, row, k.overrideSec)), -1.f);
  const float defaultFade = readFloat(tree.findProp(deckCardFadeSecPath(deck)), 1.f);
  const int defaultKind = readInt(tree.findProp(deckCardTransitionPath(deck)), 1);
  return pickTakeTiming(first, second, fallback, defaultKind, defaultFade, overrideSec);
}

}  // namespace ovrak::schema
