#include <algorithm>
#include <string>

#include "DeclKeys.h"
#include "ovrak/SchemaPaths.h"
#include "ovrak/StateTree.h"
#include "ovrak/schema/DeckDeclare.h"
#include "ovrak/schema/Declare.h"

namespace ovrak::schema {

using namespace dk;

namespace {

void declareDeckSettings(StateTree& tree, KeyPath& p) {
  static const OptionNames modeList = sharedOptionList({"Layers", "Routing", "Grid"});
  declareValue(tree, p({keys::width()}), PropType::Int, 1920, 16, 16384, kNoBind);
  declareValue(tree, p({keys::height()}), PropType::Int, 1080, 16, 16384, kNoBind);
  declareValue(tree, p({masks()}), PropType::Bool, 1, kNoBind);
  declareValue(tree, p({keys::fx()}), PropType::Bool, 1, kNoBind);
  declareOption(tree, p({keys::mode()}), 0, modeList, kNoBind);
  declareValue(tree, p({keys::pick()}), PropType::Int, 0, 0, 15);
  declareValue(tree, p({keys::pickPos()}), PropType::Int, 0, 0, 15);
  declareValue(tree, p({keys::fadeSec()}), PropType::Float, 0.5f, 0, 10);
  declareValue(tree, p({paletteFadeSec()}), PropType::Float, 0, 0, 10, kNoBind);
  declareValue(tree, p({keys::card()}), PropType::Int, 0, 0, 0);
  declareValue(tree, p({keys::cardSelect()}), PropType::Int, 0, 0, 0);
  declareOption(tree, p({keys::cardTransition()}), 1, transitionOptions());
  declareValue(tree, p({keys::cardFadeSec()}), PropType::Float, 1, 0, 10);
}

void declareCardSection(StateTree& tree, KeyPath& p) {
  static const OptionNames ownerList = sharedOptionList({"Operator", "Autopilot"});
  constexpr DeclFlags ro = kReadoutFlags;
  constexpr DeclFlags live = kReadoutFlags | kEngineOut;
  const Seg cards = keys::cards(), fade = keys::fade();
  declareValue(tree, p({cards, nextId()}), PropType::Int, 1, 1, kCounterMax, kNoBind);
  declareValue(tree, p({cards, onAirId()}), PropType::Int, -1, -1, kCounterMax, kNoBind);
  declareValue(tree, p({cards, previewId()}), PropType::Int, -1, -1, kCounterMax, kNoBind);
  declareValue(tree, p({cards, previewCell(), row()}), PropType::Int, -1, -1, 15, kNoBind);
  declareValue(tree, p({cards, previewCell(), keys::column()}), PropType::Int, -1, -1, kCounterMax, kNoBind);
  declareOption(tree, p({cards, previewOwner()}), 0, ownerList, ro);
  declareValue(tree, p({cards, keys::count()}), PropType::Int, 0, 0, kCounterMax, ro);
  declareValue(tree, p({cards, fade, keys::live()}), PropType::Bool, 0, live);
  declareValue(tree, p({cards, fade, keys::mix()}), PropType::Float, 0, 0, 1, live);
  declareValue(tree, p({cards, fade, keys::taking()}), PropType::Bool, 0, ro);
  declareValue(tree, p({cards, fade, ready()}), PropType::Bool, 0, live);
  declareValue(tree, p({cards, fade, keys::armed()}), PropType::Bool, 0, live);
  declareValue(tree, p({cards, fade, keys::armSerial()}), PropType::Int, 0, 0, kCounterMax, ro);
  declareValue(tree, p({cards, fade, overrideSec()}), PropType::Float, -1, -1, 10, ro);

  for (int r = 0; r < 16; ++r) {
    const Seg rs = idx(r), rowsKey = keys::rows(), pilot = keys::autopilot();
    declareValue(tree, p({cards, rowsKey, rs, keys::taking()}), PropType::Bool, 0, ro);
    declareValue(tree, p({cards, rowsKey, rs, keys::armSerial()}), PropType::Int, 0, 0, kCounterMax, ro);
    declareValue(tree, p({cards, rowsKey, rs, overrideSec()}), PropType::Float, -1, -1, 10, ro);
    declareValue(tree, p({cards, rowsKey, rs, keys::columnLevel()}), PropType::Int, -1, -1, kCounterMax, ro);
    declareValue(tree, p({cards, rowsKey, rs, keys::next()}), PropType::Int, -1, -2, kCounterMax, live);
    declareValue(tree, p({cards, rowsKey, rs, keys::armed()}), PropType::Bool, 0, live);
    declareValue(tree, p({cards, rowsKey, rs, ready()}), PropType::Bool, 0, live);
    declareValue(tree, p({cards, rowsKey, rs, keys::mix()}), PropType::Float, 0, 0, 1, live);
    declareValue(tree, p({cards, rowsKey, rs, pilot, nextColumn()}), PropType::Int, -1, -1, kCounterMax, ro);
    declareValue(tree, p({cards, rowsKey, rs, pilot, remaining()}), PropType::Float, -1, -1, kCounterMax, ro);
    declareValue(tree, p({cards, rowsKey, rs, pilot, progress()}), PropType::Float, 0, 0, 1, ro);
    declareValue(tree, p({cards, rowsKey, rs, pilot, keys::pass()}), PropType::Int, 0, 0, kCounterMax, ro);
    declareValue(tree, p({cards, rowsKey, rs, pilot, holding()}), PropType::Bool, 0, ro);
    declareText(tree, p({cards, rowsKey, rs, pilot, reason()}), "", ro);
  }

  declareText(tree, p({cards, gridState()}), "", ro);
  declareValue(tree, p({cards, thumbRequest(), keys::id()}), PropType::Int, -1, -1, kCounterMax, ro);
  declareValue(tree, p({cards, thumbRequest(), keys::stamp()}), PropType::Int, 0, 0, kCounterMax, ro);
  declareValue(tree, p({cards, thumbRequest(), bank()}), PropType::Int, 0, 0, 1, ro);
  declareValue(tree, p({cards, thumbRequest(), keys::rows()}), PropType::Int, 0, 0, 65535, ro);
}

void declarePositions(StateTree& tree, PathView deck) {
  KeyPath p(deck);
  for (int j = 0; j < 16; ++j) {
    KeyPath pos(p({keys::pos(), idx(j)}));
    KeyPath pos2(pos.base());
    declareValue(tree, pos({keys::opacity()}), PropType::Float, 1, 0, 1);
    declareBlendMode(tree, pos({blendMode()}));
    declareHueSaturation(tree, pos({keys::hue()}), pos2({keys::saturation()}));
    declarePaletteMode(tree, pos({keys::paletteMode()}), pos2({keys::paletteAmount()}));
    for (int k = 0; k < 4; ++k) {
      declareValue(tree, pos({keys::fx(), idx(k), keys::amount()}), PropType::Float, 0, 0, 1);
      declareValue(tree, pos({keys::fx(), idx(k), keys::character()}), PropType::Float, 0.5f, 0, 1);
    }
    declareValue(tree, pos({keys::content(), keys::opacity()}), PropType::Float, 1);
    declareValue(tree, pos({keys::mask(), keys::opacity()}), PropType::Float, 1);
  }
}
}  // namespace

void declareDeck(StateTree& tree, int deck, int n) {
  n = std::clamp(n, 1, 16);
  KeyPath p(deckPath(deck));
  declareDeckSettings(tree, p);
  declareCardSection(tree, p);
  tree.ensureNode(p({keys::cards(), keys::list()})).children.clear();
  declareDeckAutopilot(tree, deck);

  if (StateNode* node = tree.findNode(p.base())) {
    const KeyId orderKey = order().key;
    std::erase_if(node->children, [orderKey](const auto& c) { return c.first == orderKey; });
  }
  if (StateNode* layers = tree.findNode(p({keys::layers()})))
    std::erase_if(layers->children, [n](const auto& c) { return leadingNumber(keys::nameOf(c.first)) >= n; });
  for (int l = 0; l < n; ++l) declareLayer(tree, deck, l, 0);

  declareFxItems(tree, FxItemRef{-1, deck, 0});
  {
    KeyPath m(deckMasterPath(deck)), m2(deckMasterPath(deck));
    declareHueSaturation(tree, m({keys::hue()}), m2({keys::saturation()}));
  }
  declareMasterPalette(tree, deck);
  resetTargetRack(tree, 768 + deck);
  declarePositions(tree, p.base());
}

void declareCompositor(StateTree& tree) {
  static const Path decks{keys::compositor(), keys::decks()};
  tree.ensureNode(decks);
  for (int d = 0; d < 8; ++d) {
    KeyPath p(deckPath(d));
    declareValue(tree, p({keys::live()}), PropType::Bool, d == 0 ? 1.f : 0.f, kNoBind);
    declareText(tree, p({keys::name()}), "Deck " + std::to_string(d + 1), kNoBind);
  }
  declareDeck(tree, 0, 3);
  declareActiveDeckControls(tree);

  static const Path snapshot{keys::compositor(), paletteSnapshot()};
  KeyPath s(snapshot);
  declareText(tree, s({keys::target()}), "", kReadoutFlags);
  declareValue(tree, s({keys::stamp()}), PropType::Int, 0, 0, 1000000000.f, kReadoutFlags);
  declareValue(tree, s({answered()}), PropType::Int, 0, 0, 1000000000.f, kReadoutFlags);
  declareValue(tree, s({keys::width()}), PropType::Int, 0, 0, 4096, kReadoutFlags);
  declareValue(tree, s({keys::height()}), PropType::Int, 0, 0, 4096, kReadoutFlags);
  declareText(tree, s({centre()}), "", kReadoutFlags);
}

}  // namespace ovrak::schema
