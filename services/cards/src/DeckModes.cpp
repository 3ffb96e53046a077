// Deck modes: the check, the change with the conversion of the deck's cards,
// layer slots, masks and columns, and the filter on direct "mode" writes.
#include "ovrak/cards/DeckModes.h"

#include <array>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>

#include "ovrak/History.h"
#include "ovrak/KeyCatalog.h"
#include "ovrak/SchemaPaths.h"
#include "ovrak/StateTree.h"
#include "ovrak/UiEdit.h"
#include "ovrak/cards/CardRecord.h"
#include "ovrak/cards/Looks.h"
#include "ovrak/schema/BridgePaths.h"
#include "ovrak/schema/DeckDeclare.h"
#include "ovrak/schema/DeckQueries.h"
#include "ovrak/schema/NameText.h"

namespace ovrak::cards {

namespace {

using Json = nlohmann::json;

constexpr int kModeGrid = 2;

struct DeckModeKeys {
  Seg mode{keys::intern("mode")};
  Seg taking{keys::intern("taking")};
  Seg fade{keys::intern("fade")};
  Seg column{keys::intern("column")};
  Seg deck{keys::intern("deck")};
  Seg plugin{keys::intern("plugin")};
};
const DeckModeKeys& modeKeys() {
  static const DeckModeKeys k;
  return k;
}

std::string modeDeckLabel(int deck) { return "Deck " + std::to_string(deck + 1); }

const Path& modePathOf(int deck) { return schema::deckKeyPath(deck, modeKeys().mode); }

bool modeFlagOn(const StateTree& tree, PathView path) {
  const Property* p = tree.findProp(path);
  return p && p->fval >= 0.5f;
}

// Sets an existing property when its value differs.
void modeSetIfDiffers(StateTree& tree, PathView path, float v) {
  const Property* p = tree.findProp(path);
  if (p && p->fval != v) tree.setFloat(path, v);
}

bool modeAddLayer(StateTree& tree, int deck) {
  const auto occupied = schema::mainLayerOccupancy(tree, deck);
  for (int l = 0; l < 16; ++l)
    if (!occupied[static_cast<std::size_t>(l)]) {
      schema::declareLayer(tree, deck, l, 0);
      tree.touch(schema::deckLayersPath(deck));
      return true;
    }
  return false;
}

void modeClearSource(StateTree& tree, int generatorSlot) {
  if (tree.findProp(schema::generatorPluginPath(generatorSlot))) tree.setText(schema::generatorPluginPath(generatorSlot), "");
  if (tree.findProp(schema::paramsForPath(generatorSlot))) tree.setText(schema::paramsForPath(generatorSlot), "");
  if (StateNode* params = tree.findNode(schema::generatorParamsPath(generatorSlot)); params && !params->children.empty()) {
    params->children.clear();
    params->props.clear();
    tree.touch(schema::generatorParamsPath(generatorSlot));
  }
  schema::resetTargetRack(tree, 3 * (generatorSlot / 2) + 1);
}

// Rewrites the state of every card whose stored text reads as content.
template <class Rewrite>
void modeRewriteStates(StateTree& tree, int deck, Rewrite&& rewrite) {
  std::vector<CardRecord> cards = readCard(tree, deck);
  bool changed = false;
  for (CardRecord& c : cards) {
    if (c.state.empty()) continue;
    const Json doc = parseContent(c.state);
    if (doc.is_null()) continue;
    std::string text = contentText(rewrite(doc, c));
    if (text != c.state) {
      c.state = std::move(text);
      changed = true;
    }
  }
  if (changed) writeCards(tree, deck, cards);
}

}  // namespace

std::shared_ptr<const std::vector<std::string>> deckModeNames() {
  static const std::shared_ptr<const std::vector<std::string>> names =
      schema::sharedOptionList({"Layers", "Routing", "Grid"});
  return names;
}

const std::string& deckModeName(int mode) { return (*deckModeNames())[static_cast<std::size_t>(mode)]; }

bool isTaking(const StateTree& tree, int deck) {
  if (static_cast<unsigned>(deck) > 7u) return false;
  const auto& k = modeKeys();
  // Asked every tick by the autopilots: the paths are built once.
  static const auto fadeTaking = [] {
    std::array<Path, 8> out;
    for (int d = 0; d < 8; ++d)
      out[static_cast<std::size_t>(d)] = paths::withSeg(schema::cardsKeyPath(d, modeKeys().fade), modeKeys().taking);
    return out;
  }();
  if (modeFlagOn(tree, fadeTaking[static_cast<std::size_t>(deck)])) return true;
  if (schema::deckMode(tree, deck) != kModeGrid) return false;
  for (int r = 0; r < 16; ++r)
    if (modeFlagOn(tree, schema::cardsRowKeyPath(deck, r, k.taking))) return true;
  return false;
}

DeckModeCheck checkDeckModeChange(const StateTree& tree, int deck, int mode) {
  DeckModeCheck c;
  if (static_cast<unsigned>(deck) > 7u || !schema::isDeckLive(tree, deck) || !schema::deckHasLayers(tree, deck)) {
    c.message = "Deck " + std::to_string(deck + 1) + " does not exist \u2014 no mode change";
    return c;
  }
  if (mode < 0 || mode > 2) {
    c.message = modeDeckLabel(deck) + ": no mode " + std::to_string(mode);
    return c;
  }
  if (schema::deckMode(tree, deck) == mode) {
    c.resultOk = true;
    c.message = modeDeckLabel(deck) + " is already " + deckModeName(mode);
    return c;
  }
  if (isTaking(tree, deck)) {
    c.message = modeDeckLabel(deck) + ": a Take is in flight \u2014 the mode changes after it lands";
    return c;
  }
  c.ok = c.resultOk = true;
  c.plan = schema::planDeckModeChange(tree, deck, mode);
  return c;
}

std::string setDeckMode(StateTree& tree, int deck, const DeckModeCheck& check, History* history,
                        const DeckModeHooks& hooks) {
  const int to = check.plan.to;
  if (convertDeckMode(tree, deck, to, hooks) && history) history->forgetUnder(schema::deckPath(deck));
  std::string sentence = "Deck " + std::to_string(deck + 1) + " is now " + deckModeName(std::clamp(to, 0, 2)) + ".";
  if (const std::string more = schema::describeDeckModeChange(check.plan); !more.empty()) sentence += " " + more;
  return sentence;
}

bool convertDeckMode(StateTree& tree, int deck, int mode, const DeckModeHooks& hooks) {
  if (static_cast<unsigned>(deck) > 7u || static_cast<unsigned>(mode) > 2u || !schema::deckHasLayers(tree, deck))
    return false;
  const int from = schema::deckMode(tree, deck);
  if (from == mode) return false;
  if (mode == kModeGrid) {
    if (from == 0) {
      int target = 0;
      for (const CardRecord& c : readCard(tree, deck)) {
        if (c.state.empty()) continue;
        const Json doc = Json::parse(c.state, nullptr, false);
        if (!doc.is_discarded()) target = std::max(target, schema::cellLayerCount(doc));
      }
      target = std::min(target, 16);
      while (schema::layerCount(tree, deck, 0) < target && (hooks.addLayer ? hooks.addLayer(tree, deck) : modeAddLayer(tree, deck))) {
      }
    }
    clearMasksForGrid(tree, deck, hooks);
    writeDeckMode(tree, deck, kModeGrid);
    if (from == 0) fitCardsToGrid(tree, deck);
    const float onAir = static_cast<float>(onAirId(tree, deck));
    for (int l : deckLayerIndexes(tree, deck, 0)) modeSetIfDiffers(tree, schema::slotColumnPath(deck * 16 + l), onAir);
    return true;
  }
  if (from == kModeGrid) {
    if (mode == 0) cardsFromGrid(tree, deck);
    std::vector<CardRecord> cards = readCard(tree, deck);
    if (const int i = indexOfCard(cards, onAirId(tree, deck)); i >= 0 && !cards[static_cast<std::size_t>(i)].state.empty()) {
      cards[static_cast<std::size_t>(i)].state.clear();
      writeCards(tree, deck, cards);
    }
  }
  writeDeckMode(tree, deck, mode);
  return true;
}

void writeDeckMode(StateTree& tree, int deck, int mode) {
  if (static_cast<unsigned>(deck) <= 7u) {
    tree.setFloat(modePathOf(deck), static_cast<float>(mode));
    return;
  }
  const Path other{keys::compositor(), keys::decks(), Seg(keys::index(deck)), modeKeys().mode};
  tree.setFloat(other, static_cast<float>(mode));
}

void clearMasksForGrid(StateTree& tree, int deck, const DeckModeHooks& hooks) {
  if (static_cast<unsigned>(deck) > 7u) return;
  const auto& k = modeKeys();
  for (int l : deckLayerIndexes(tree, deck, 0)) {
    const int g = (deck * 16 + l) * 2 + 1;
    const Property* plugin = tree.findProp(schema::generatorPluginPath(g));
    const Property* ref = tree.findProp(schema::generatorKeyPath(g, k.deck));
    const bool routed = ref && schema::roundedValue(ref->fval) >= 0;
    if (!(plugin && !plugin->sval.empty()) && !routed) continue;
    if (hooks.clearSource)
      hooks.clearSource(tree, g);
    else
      modeClearSource(tree, g);
    if (routed) tree.setFloat(schema::generatorKeyPath(g, k.deck), -1.f);
  }
}

void fitCardsToGrid(StateTree& tree, int deck) {
  modeRewriteStates(tree, deck, [&](const Json& doc, const CardRecord&) { return contentForDeck(tree, deck, doc); });
}

void cardsFromGrid(StateTree& tree, int deck) {
  modeRewriteStates(tree, deck, [&](const Json&, const CardRecord& c) {
    Json look = columnLook(tree, deck, gridCardLook(tree, deck, c.id));
    look.erase("column");
    return look;
  });
}

Json columnContent(const StateTree& tree, int deck, int cardId) {
  const std::vector<CardRecord> cards = readCard(tree, deck);
  const int p = indexOfCard(cards, cardId);
  if (p < 0) return schema::gridContent();
  Json stored = parseContent(cards[static_cast<std::size_t>(p)].state);
  if (!isFilledCard(stored)) stored = schema::gridContent();
  std::vector<schema::GridCellContent> live[2];
  for (int bank = 0; bank < 2; ++bank) {
    if (bank == 1 && !schema::hasPreviewSide(tree, deck)) break;
    for (int r = 0; r < 16; ++r) {
      const int slot = bank * 128 + deck * 16 + r;
      const Property* column = tree.findProp(schema::slotColumnPath(slot));
      if (!column || schema::roundedValue(column->fval) != cardId) continue;
      LayerContent cell = layerContentDoc(tree, deck, r, bank);
      if (cell.content.is_null()) continue;
      live[bank].push_back({r, cardId, std::move(cell.content), std::move(cell.modulators)});
    }
  }
  return schema::columnDocFromCells(stored, cardId, live[0], live[1]);
}

Json gridCardLook(const StateTree& tree, int deck, int cardId) { return columnContent(tree, deck, cardId); }

bool isDeckModePath(PathView path) {
  return path.size() == 4 && path[0] == keys::compositor() && path[1] == keys::decks() && path[3] == modeKeys().mode;
}

EditVerdict deckModeEditFilter(StateTree& tree, const UiEdit& edit) {
  if (edit.kind != UiEditKind::setFloat) return EditVerdict::accepted();
  int deck = -1;
  for (int d = 0; d < 8 && deck < 0; ++d)
    if (std::equal(edit.path.begin(), edit.path.end(), modePathOf(d).begin(), modePathOf(d).end())) deck = d;
  if (deck < 0) return EditVerdict::accepted();
  const int rounded = std::isfinite(edit.value) ? schema::roundedValue(edit.value) : 0;
  const int to = rounded == 1 ? 1 : rounded == 2 ? 2 : 0;
  const bool nowGrid = schema::deckMode(tree, deck) == kModeGrid;
  if (nowGrid == (to == kModeGrid)) return EditVerdict::accepted();
  std::fprintf(stderr, "Mode write refused: %s%s Grid converts its cards \u2014 use cards/commands/deckMode\n",
               modeDeckLabel(deck).c_str(), to == kModeGrid ? " into" : " out of");
  return EditVerdict::refused();
}

}  // namespace ovrak::cards
