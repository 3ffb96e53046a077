#include "DeclKeys.h"
#include "ovrak/StateTree.h"
#include "ovrak/schema/DeckDeclare.h"
#include "ovrak/schema/Declare.h"

namespace ovrak::schema {

using namespace dk;

namespace {
// Four FX carriers under base/fx: amount then character.
void declareFxCarriers(StateTree& tree, PathView base) {
  KeyPath p(base);
  for (int k = 0; k < 4; ++k) {
    declareValue(tree, p({keys::fx(), idx(k), keys::amount()}), PropType::Float, 0, 0, 1);
    declareValue(tree, p({keys::fx(), idx(k), keys::character()}), PropType::Float, 0.5f, 0, 1);
  }
}

// Bypass and mix carriers of the eight slots of the rack under base.
void declareRackCarriers(StateTree& tree, PathView rack) {
  KeyPath b(rack), m(rack);
  for (int i = 0; i < 8; ++i)
    declareBypassMix(tree, b({keys::slots(), idx(i), keys::bypass()}), m({keys::slots(), idx(i), keys::mix()}));
}
}  // namespace

void declareActiveDeckControls(StateTree& tree) {
  static const Path compositor{keys::compositor()};
  static const Path active{keys::compositor(), keys::active()};
  KeyPath c(compositor);
  declareValue(tree, c({keys::activeDeck()}), PropType::Int, 0, 0, 7);
  tree.ensureNode(active);
  KeyPath p(active), q(active);
  declareValue(tree, p({keys::pick()}), PropType::Int, 0, 0, 15);
  declareValue(tree, p({keys::pickPos()}), PropType::Int, 0, 0, 15);
  declareValue(tree, p({keys::fadeSec()}), PropType::Float, 0.5f, 0, 10);
  declareValue(tree, p({keys::card()}), PropType::Int, 0, 0, 0);
  declareValue(tree, p({keys::cardSelect()}), PropType::Int, 0, 0, 0);
  declareOption(tree, p({keys::cardTransition()}), 1, transitionOptions());
  declareValue(tree, p({keys::cardFadeSec()}), PropType::Float, 1, 0, 10);
  declareHueSaturation(tree, p({keys::master(), keys::hue()}), q({keys::master(), keys::saturation()}));
  declarePaletteMode(tree, p({keys::master(), keys::paletteMode()}), q({keys::master(), keys::paletteAmount()}));
  declareFxCarriers(tree, p({keys::master()}));

  for (int j = 0; j < 16; ++j) {
    KeyPath pos(p({keys::pos(), idx(j)}));
    KeyPath pos2(pos.base());
    declareValue(tree, pos({keys::opacity()}), PropType::Float, 1, 0, 1);
    declareBlendMode(tree, pos({blendMode()}));
    declareHueSaturation(tree, pos({keys::hue()}), pos2({keys::saturation()}));
    declarePaletteMode(tree, pos({keys::paletteMode()}), pos2({keys::paletteAmount()}));
    declareFxCarriers(tree, pos.base());
    declareValue(tree, pos({keys::content(), keys::opacity()}), PropType::Float, 1);
    declareValue(tree, pos({keys::mask(), keys::opacity()}), PropType::Float, 1);
    declareRackCarriers(tree, pos({keys::content(), keys::effects()}));
    declareRackCarriers(tree, pos({keys::mask(), keys::effects()}));
    declareRackCarriers(tree, pos({keys::effects()}));
    declareValue(tree, pos({keys::effects(), keys::enabled()}), PropType::Bool, 1);
  }
  declareRackCarriers(tree, p({keys::master(), keys::effects()}));
  declareActivePacing(tree, true);
}

}  // namespace ovrak::schema
