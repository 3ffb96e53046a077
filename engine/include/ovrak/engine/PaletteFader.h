#pragma once
// The palette of one layer or deck side master as the compositor draws it:
// the palette in force, the fade over to a new one, and the prepared uniform
// blocks that the frame's PaletteDraw points into. Engine thread.
#include <cstdint>
#include <string>
#include <string_view>

#include "ovrak/engine/CompositorPlan.h"
#include "ovrak/palettes/PaletteUniforms.h"

namespace ovrak {
class StateTree;
struct StateNode;
}

namespace ovrak::engine {

// A target's palette settings, read fresh every frame.
struct PaletteSettings {
  float amount = 1.f;
  std::int32_t mode = 0;  // 0 Map, 1 Snap (rounded, clamped when used)
  bool keep = false;
  bool sorted = true;
  bool stepped = false;
  float offset = 0.f;
  float spread = 1.f;
  bool reverse = false;
  bool blendWrap = false;
  float fadeSec = 0.f;  // the deck's "paletteFadeSec"
};

struct alignas(32) PaletteFader {
  std::string text;
  bool initialised = false;
  bool builtSorted = true;
  Palette current;
  Palette previous;
  ZcPalette currentBlock{};
  ZcPalette previousBlock{};
  bool fading = false;
  float elapsed = 0.f;
  float duration = 0.f;

  // The result points into this fader; valid until its next update, reset or move.
  PaletteDraw update(std::string_view text, const PaletteSettings& settings, float dt);
  // The next update takes its text as the palette in force, without a fade.
  void reset();
  // An unreadable text is the empty palette.
  static Palette parse(std::string_view text);
};

// Reads a target's palette keys from a tree (binds already baked) and runs its fader.
struct PaletteInputs {
  const StateTree& tree;
  float dt = 0.f;

  PaletteDraw layer(int layerSlot, int deck, PaletteFader& fader) const;
  PaletteDraw deckMaster(int deck, PaletteFader& fader) const;
  PaletteDraw previewMaster(int deck, PaletteFader& fader) const;
  // The same for a target node already found (null: every key missing).
  PaletteDraw node(const StateNode* target, int deck, PaletteFader& fader) const;
};

}  // namespace ovrak::engine
