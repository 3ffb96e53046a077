#pragma once
// Paths of the deck position mirrors (compositor/decks/<d>/pos/...) and the
// active-deck mirrors (compositor/active/...), read for every bindable control
// each frame and declared for every deck at boot. In range they answer a path
// built once per process (same address for its life, no allocation, no
// interning); out of range the same form is built and parked in the calling
// thread's scratch slot (see SchemaPaths.h): copy it before the next accessor.
#include <array>
#include <string_view>

#include "ovrak/Keys.h"

namespace ovrak::paths {

// Key lists of the mirror key tables.
inline constexpr std::array<std::string_view, 6> kLayerValueKeys = {"opacity", "blendMode",   "hue",
                                                                    "saturation", "paletteMode", "paletteAmount"};
inline constexpr std::array<std::string_view, 4> kMasterColourMirrorKeys = {"hue", "saturation", "paletteMode",
                                                                            "paletteAmount"};
inline constexpr std::array<std::string_view, 2> kFxItemKeys = {"amount", "character"};

// 0 for "bypass", 1 for "mix", -1 for any other key.
int effectSwitchIndex(Seg key);

const Path& decks();                                    // compositor/decks
const Path& deckPosRoot(int d);                         // compositor/decks/<d>/pos
const Path& deckPos(int d, int p);                      // .../pos/<p>
const Path& deckPosPartOpacity(int d, int p, int part); // .../pos/<p>/<content|mask>/opacity
const Path& deckPosFx(int d, int p);                    // .../pos/<p>/fx
const Path& deckPosFxItem(int d, int p, int i);         // .../pos/<p>/fx/<i>
const Path& deckPosKey(int d, int p, Seg key);          // .../pos/<p>/<key>, layer value keys cached
const Path& deckPosFxKey(int d, int p, int i, Seg key); // .../pos/<p>/fx/<i>/<key>, FX item keys cached
const Path& deckPick(int d);                            // compositor/decks/<d>/pick
const Path& deckPickPos(int d);                         // compositor/decks/<d>/pickPos
const Path& deckCardPadSelect(int d, int pad);          // compositor/decks/<d>/cards/pads/<pad>/select

const Path& activeMaster();                             // compositor/active/master
const Path& activeMasterKey(Seg key);                   // .../master/<key>
const Path& activeMasterFx(int i);                      // .../master/fx/<i>
const Path& activeMasterFxKey(int i, Seg key);          // .../master/fx/<i>/<key>
const Path& activeMasterEffectSwitch(int s, Seg key);   // .../master/effects/slots/<s>/<key>
const Path& activePosRoot();                            // compositor/active/pos
const Path& activePos(int p);                           // .../pos/<p>
const Path& activePosKey(int p, Seg key);               // .../pos/<p>/<key>, layer value keys cached
const Path& activePosPartOpacity(int p, int part);      // .../pos/<p>/<content|mask>/opacity
const Path& activePosFx(int p, int i);                  // .../pos/<p>/fx/<i>
const Path& activePosFxKey(int p, int i, Seg key);      // .../pos/<p>/fx/<i>/<key>
// Target 2: .../pos/<p>/effects/slots/<s>/<key>; 0 and 1: .../pos/<p>/<content|mask>/effects/slots/<s>/<key>.
const Path& activePosEffectSwitch(int p, int target, int s, Seg key);
const Path& activePosEffectsEnabled(int p);             // .../pos/<p>/effects/enabled
const Path& activePick();                               // compositor/active/pick
const Path& activePickPos();                            // compositor/active/pickPos
const Path& activeCardPadSelect(int pad);               // compositor/active/cards/pads/<pad>/select
const Path& activeTakeCommand();                        // compositor/active/cards/commands/take

}  // namespace ovrak::paths
