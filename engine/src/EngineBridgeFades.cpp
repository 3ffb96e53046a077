// Card, row and flow fades: the two-sided fade, the take handshake (arm,
// wait for the preview, fade, report once, settle on the answering swap)
// and the flow entries' fades between mapping groups.
#include <algorithm>

#include "ovrak/KeyCatalog.h"
#include "ovrak/SchemaPaths.h"
#include "ovrak/engine/EngineBridge.h"
#include "ovrak/schema/BridgePaths.h"
#include "ovrak/schema/CardTransition.h"

namespace ovrak::engine {

namespace {

constexpr float kReadyWaitSeconds = 2.f;

struct CardKeys {
  Seg fade{keys::intern("fade")};
  KeyId overrideSec = keys::intern("overrideSec");
  KeyId previewId = keys::intern("previewId");
  KeyId list = keys::intern("list");
  KeyId id = keys::intern("id");
  KeyId transition = keys::intern("transition");
  KeyId fadeSec = keys::intern("fadeSec");
  Seg cardTransition{keys::intern("cardTransition")};
  Seg cardFadeSec{keys::intern("cardFadeSec")};
  Seg previewTransition{keys::intern("transition")};
  Seg previewFadeSec{keys::intern("fadeSec")};
};

const CardKeys& cardKeys() {
  static const CardKeys k;
  return k;
}

float valueOr(const Property* p, float missing) { return p ? p->fval : missing; }
std::int32_t roundedOr(const Property* p, std::int32_t missing) {
  return p ? schema::roundedValue(p->fval) : missing;
}

}  // namespace

void Fade::update(std::int32_t want, float s, float delta) {
  if (want == target) {
    if (from >= 0) {
      progress += seconds > 0.f ? delta / seconds : 1.f;
      if (progress >= 1.f) {
        from = -1;
        progress = 1.f;
      }
    }
    return;
  }
  if (target < 0 || !(s > 0.f)) {
    progress = 1.f;
    from = -1;
    target = want;
    return;
  }
  seconds = s;
  progress = want == from ? 1.f - progress : 0.f;
  from = target;
  target = want;
}

std::int32_t CardFade::disarm() {
  armed = ready = reported = consumed = false;
  waited = 0.f;
  return 0;
}

std::int32_t CardFade::takeWant(bool readyNow, float delta, std::int32_t serial) {
  if (!armed) {
    if (consumed && serial == lastSerial) return 0;  // this arming was already served
    ready = target == 1 || from == 1;  // re-armed mid-fade: carry on
    armed = true;
    reported = consumed = false;
    waited = 0.f;
  }
  armSerial = serial;
  if (ready || readyNow || waited >= kReadyWaitSeconds) {
    ready = true;
    return 1;
  }
  waited += delta;
  return 0;
}

bool CardFade::completeOnce() {
  if (!armed || !ready || reported || target != 1 || from != -1) return false;
  reported = true;
  return true;
}

bool CardFade::tick(bool armRequest, bool readyNow, float s, float delta, std::int32_t serial) {
  const std::int32_t want = armRequest ? takeWant(readyNow, delta, serial) : disarm();
  update(want, s, delta);
  return completeOnce();
}

void CardFade::settleAfterSwap() {
  target = 0;
  from = -1;
  progress = 1.f;
  armed = ready = reported = false;
  consumed = true;
  lastSerial = armSerial;
  waited = 0.f;
}

Transition resolveTransition(std::int32_t cardTransition, float cardSeconds, std::int32_t deckTransition,
                             float deckSeconds) {
  const std::uint64_t packed = schema::resolveTransition(cardTransition, cardSeconds, deckTransition, deckSeconds);
  return {schema::transitionKind(packed), schema::transitionFade(packed)};
}

float EngineBridge::cardTransitionSeconds(const StateTree& tree, int deck) {
  const CardKeys& k = cardKeys();
  const StateNode* cards = tree.findNode(schema::deckCardsPath(deck));
  const StateNode* fade = cards ? cards->child(k.fade.key) : nullptr;
  const float overrideSec = valueOr(fade ? fade->prop(k.overrideSec) : nullptr, -1.f);
  const std::int32_t previewId = roundedOr(cards ? cards->prop(k.previewId) : nullptr, -1);
  const StateNode* entry = nullptr;
  if (previewId >= 0)
    if (const StateNode* list = cards->child(k.list))
      for (const auto& [key, card] : list->children)
        if (roundedOr(card.prop(k.id), -1) == previewId) {
          entry = &card;
          break;
        }
  Transition t;
  if (entry) {
    t = resolveTransition(roundedOr(entry->prop(k.transition), 0), valueOr(entry->prop(k.fadeSec), -1.f),
                          roundedOr(tree.findProp(schema::deckKeyPath(deck, k.cardTransition)), 1),
                          valueOr(tree.findProp(schema::deckKeyPath(deck, k.cardFadeSec)), 1.f));
  } else {
    t = resolveTransition(0, -1.f, roundedOr(tree.findProp(schema::deckPreviewKeyPath(deck, k.previewTransition)), 1),
                          valueOr(tree.findProp(schema::deckPreviewKeyPath(deck, k.previewFadeSec)), 1.f));
  }
  if (t.index == 0) return 0.f;
  return overrideSec >= 0.f ? std::min(overrideSec, schema::kMaxCardFadeSec) : t.seconds;
}

bool EngineBridge::tickCardFade(int deck, bool readyNow) {
  if (static_cast<unsigned>(deck) > 7u) return false;
  const std::size_t d = std::size_t(deck);
  CardFade& f = cardFades[d];
  const CardFade before = f;
  const bool done = f.tick(plan_.cardTaking[d], readyNow, cardFadeSeconds[d], frameDelta, cardArmSerial[d]);
  if (before != f) ++stateSerial_;  // the plan's card flags follow the fade
  if (done && onCardFadeDone) onCardFadeDone(deck);
  return f.target == 1 && f.from == -1;
}

bool EngineBridge::rowReady(int deck, int row, const std::array<bool, kSlotPairs>& renderOnAir,
                            const std::array<unsigned, kSlotPairs>& slotTextures) const {
  if (static_cast<unsigned>(deck) > 7u || static_cast<unsigned>(row) > 15u) return true;
  const std::size_t d = std::size_t(deck);
  const int p = 256 + 32 * deck + 2 * row;
  if (!hasPreview[d] || !occupancy[1][d][std::size_t(row)] || previewSharesOnAir(p)) return true;
  const SlotRecord& rec = slotRecords[std::size_t(p)];
  if (rec.id.empty() || rec.id == rec.failedId) return true;
  if ((heldRows[d] >> row) & 1) return false;
  if (!pairs || !pairs[p].onAirSource().hasPendingReady()) return false;
  if (renderOnAir[std::size_t(p)] && slotTextures[std::size_t(p)] == 0) return false;
  return true;
}

void EngineBridge::tickRowFades(const std::array<bool, kSlotPairs>& renderOnAir,
                                const std::array<unsigned, kSlotPairs>& slotTextures) {
  for (int d = 0; d < 8; ++d) {
    if (!gridDecks[std::size_t(d)]) continue;
    for (int r = 0; r < 16; ++r) {
      if (!occupancy[0][std::size_t(d)][std::size_t(r)]) continue;
      const std::size_t l = std::size_t(d * 16 + r);
      RowFade& f = rowFades[l];
      const RowFade before = f;
      const bool taking = rowTaking[l];
      const bool readyNow = taking && rowReady(d, r, renderOnAir, slotTextures);
      if (f.target < 0) {
        f.target = 0;
        f.from = -1;
        f.progress = 1.f;
      }
      if (!taking) {
        if (f.target == 1 || f.from == 1 || f.level < 1.f || f.armed) f.update(f.disarm(), rowSeconds[l], frameDelta);
      } else {
        f.update(f.takeWant(readyNow, frameDelta, rowArmSerial[l]), rowSeconds[l], frameDelta);
      }
      const bool done = f.completeOnce();
      if (!f.armed && f.target != 1 && f.from != 1) f.level = 1.f;
      if (before != f) ++stateSerial_;
      if (done && onRowFadeDone) onRowFadeDone(d, r);
    }
  }
}

bool EngineBridge::rowWeights(int deck, int row, float& main, float& preview) const {
  main = 1.f;
  preview = 0.f;
  if (static_cast<unsigned>(deck) > 7u || static_cast<unsigned>(row) > 15u || !gridDecks[std::size_t(deck)])
    return false;
  const RowFade& f = rowFades[std::size_t(deck * 16 + row)];
  if (f.target != 1 && f.from != 1 && f.level >= 1.f) return false;
  preview = f.sideOneWeight();
  main = (1.f - preview) * f.level;
  return true;
}

void EngineBridge::tickFlowFades(const StateTree& tree) {
  const std::int32_t cut = roundedOr(tree.findProp(schema::flowCutPath()), 0);
  if (flowCutKnown && cut != flowCutLast) {
    flowFades.fill(Fade{});
    flowReadoutsPrimed = false;  // publish every flow value again
  }
  flowCutLast = cut;
  flowCutKnown = true;
  for (int i = 0; i < 8; ++i) {
    const std::size_t n = std::size_t(i);
    const bool on = valueOr(tree.findProp(schema::flowItemKeyPath(i, keys::mode())), 0.f) >= 0.5f;
    const std::int32_t groups = std::clamp(roundedOr(tree.findProp(schema::mappingGroupCountPath(i)), 0), 1, 64);
    const std::int32_t index =
        std::clamp(roundedOr(tree.findProp(schema::flowItemKeyPath(i, keys::active())), 0), 0, groups - 1);
    float seconds = valueOr(tree.findProp(schema::flowItemKeyPath(i, keys::fadeSec())), 0.5f);
    seconds = seconds == seconds ? std::clamp(seconds, 0.f, 10.f) : 0.f;
    Fade& f = flowFades[n];
    f.update(on ? index : 64, seconds, frameDelta);
    flowDrives[n] = {!(f.target == 64 && f.from < 0), f.from, f.target, f.progress};
  }
}

bool EngineBridge::fadesInMotion() const {
  if (palettesFading_) return true;
  for (const Fade& f : pickFades)
    if (f.from >= 0) return true;
  for (const Fade& f : flowFades)
    if (f.from >= 0) return true;
  for (const CardFade& f : cardFades)
    if (!f.atRest() || f.armed) return true;
  for (const RowFade& f : rowFades)
    if (!f.atRest() || f.armed) return true;
  return false;
}

}  // namespace ovrak::engine
