// Take, pick and grid-row inputs of the layer sync: the request flags,
// serials and durations that the cards service writes, the resets of takes
// that can no longer finish, and the preview sides' picks and masters.
#include <algorithm>

#include "ovrak/KeyCatalog.h"
#include "ovrak/SchemaPaths.h"
#include "ovrak/engine/EngineBridge.h"
#include "ovrak/schema/BridgePaths.h"
#include "ovrak/schema/CardTransition.h"
#include "ovrak/schema/DeckQueries.h"
#include "ovrak/schema/TakeTiming.h"

namespace ovrak::engine {

namespace {

struct TakeKeys {
  KeyId fade = keys::intern("fade");
  KeyId taking = keys::intern("taking");
  KeyId armSerial = keys::intern("armSerial");
  KeyId previewOwner = keys::intern("previewOwner");
  KeyId previewCell = keys::intern("previewCell");
  KeyId row = keys::intern("row");
  KeyId rows = keys::intern("rows");
  KeyId column = keys::intern("column");
  KeyId effect = keys::effect().key;
  KeyId amount = keys::amount().key;
  KeyId character = keys::character().key;
};

const TakeKeys& takeKeys() {
  static const TakeKeys k;
  return k;
}

const StateNode* takeChildOf(const StateNode* n, KeyId key) { return n ? n->child(key) : nullptr; }
const Property* takePropOf(const StateNode* n, KeyId key) { return n ? n->prop(key) : nullptr; }
float takeValueOr(const StateNode* n, KeyId key, float missing) {
  const Property* p = takePropOf(n, key);
  return p ? p->fval : missing;
}
std::int32_t roundedOr(const StateNode* n, KeyId key, std::int32_t missing) {
  const Property* p = takePropOf(n, key);
  return p ? schema::roundedValue(p->fval) : missing;
}

// The seconds of a grid row's next take; a cut takes none.
float rowTakeSeconds(const StateTree& tree, int deck, int row) {
  const std::uint64_t t = schema::rowTakeTiming(tree, deck, row);
  return schema::transitionKind(t) == 0 ? 0.f : schema::transitionFade(t);
}

}  // namespace

void EngineBridge::updatePickFade(int side, std::int32_t want, float seconds) {
  if (static_cast<unsigned>(side) > 15u) return;
  const std::size_t s = std::size_t(side);
  Fade& f = pickFades[s];
  f.update(want, seconds, frameDelta);
  plan_.pickTarget[s] = f.target < 0 ? 0 : f.target;
  plan_.pickFrom[s] = f.from;
  plan_.pickProgress[s] = f.progress;
}

void EngineBridge::syncTakes(const StateTree& working) {
  const TakeKeys& k = takeKeys();

  // A new card cut abandons every running take.
  const Property* cut = working.findProp(schema::cardCutPath());
  const std::int32_t cutValue = cut ? schema::roundedValue(cut->fval) : 0;
  if (cardCutKnown && cutValue != cardCutLast) {
    cardFades.fill(CardFade{});
    rowFades.fill(RowFade{});
  }
  cardCutLast = cutValue;
  cardCutKnown = true;

  for (int d = 0; d < 8; ++d) {
    const std::size_t ds = std::size_t(d);
    const bool p = hasPreview[ds];
    const StateNode* cards = working.findNode(schema::deckCardsPath(d));
    const StateNode* fadeNode = takeChildOf(cards, k.fade);
    CardFade& card = cardFades[ds];
    plan_.deckPreview[ds] = p;
    plan_.cardTaking[ds] = p && takeValueOr(fadeNode, k.taking, 0.f) >= 0.5f;
    cardArmSerial[ds] = roundedOr(fadeNode, k.armSerial, 0);
    // A take whose preview side is gone can never finish.
    if (!p && !card.atRest()) card = CardFade{};
    plan_.cardFading[ds] = !card.atRest();
    plan_.previewOwned[ds] = p && roundedOr(cards, k.previewOwner, 0) == 1;
    cardFadeSeconds[ds] = p && (plan_.cardTaking[ds] || !card.atRest()) ? cardTransitionSeconds(working, d) : 0.f;

    const std::size_t side = 8 + ds;
    if (p) {
      updatePickFade(8 + d, schema::pickedLayer(working, d, 1), schema::deckFadeSec(working, d));
      const StateNode* master = working.findNode(schema::masterPath(d, 1));
      const StateNode* fx = takeChildOf(master, keys::fx().key);
      for (int i = 0; i < 4; ++i) {
        const StateNode* e = takeChildOf(fx, keys::index(i));
        const std::size_t n = std::size_t(i);
        plan_.masterFxKind[side][n] = std::clamp(roundedOr(e, k.effect, 0), 0, 11);
        plan_.masterFxAmount[side][n] = takeValueOr(e, k.amount, 0.f);
        plan_.masterFxCharacter[side][n] = takeValueOr(e, k.character, 0.5f);
      }
      plan_.masterHue[side] = takeValueOr(master, keys::hue().key, 0.f);
      plan_.masterSaturation[side] = takeValueOr(master, keys::saturation().key, 1.f);
      plan_.masterPalette[side] = resolvePalette(master, d, masterPaletteFades[side]);
      plan_.layerCount[side] = layerCounts[1][ds];
    } else {
      masterPaletteFades[side].reset();
      plan_.masterPalette[side] = PaletteDraw{};
      pickFades[side] = Fade{};
    }
  }

  // Grid rows.
  for (int d = 0; d < 8; ++d) {
    const std::size_t ds = std::size_t(d);
    const bool g = gridDecks[ds];
    const bool p = hasPreview[ds];
    const bool c = gridPreviewCard[ds];
    plan_.deckGrid[ds] = g;
    plan_.gridCellPreview[ds] = c;
    const StateNode* cards = working.findNode(schema::deckCardsPath(d));
    std::int32_t cellRow = -1;
    if (g && p && !c) cellRow = roundedOr(takeChildOf(cards, k.previewCell), k.row, -1);
    plan_.previewCellRow[ds] = cellRow >= 0 && cellRow <= 15 ? cellRow : -1;
    const StateNode* rows = takeChildOf(cards, k.rows);
    for (int r = 0; r < 16; ++r) {
      const std::size_t l = std::size_t(d * 16 + r);
      RowFade& f = rowFades[l];
      if (!g || !occupancy[0][ds][std::size_t(r)]) {
        if (!f.atRest() || f.armed) f = RowFade{};
        rowTaking[l] = false;
        rowSeconds[l] = 0.f;
        rowNext[l] = -1;
        plan_.rowActive[l] = false;
        continue;
      }
      const StateNode* rowNode = takeChildOf(rows, keys::index(r));
      const bool rowPreview = p && occupancy[1][ds][std::size_t(r)];
      const bool taking = rowPreview && takeValueOr(rowNode, k.taking, 0.f) >= 0.5f;
      rowTaking[l] = taking;
      rowArmSerial[l] = roundedOr(rowNode, k.armSerial, 0);
      if (!rowPreview && !f.atRest()) f = RowFade{};
      const bool active = taking || !f.atRest();
      plan_.rowActive[l] = active;
      rowSeconds[l] = active ? rowTakeSeconds(working, d, r) : 0.f;
      if (!rowPreview) {
        rowNext[l] = -1;
      } else {
        const int previewLayer = 128 + int(l);
        const Property* plugin = working.findProp(schema::generatorPluginPath(2 * previewLayer));
        if (taking && (!plugin || plugin->sval.empty()))
          rowNext[l] = -2;
        else
          rowNext[l] = roundedOr(working.findNode(schema::slotPath(previewLayer)), k.column, -1);
      }
    }
  }
}

}  // namespace ovrak::engine
