// Palette application: each layer's and deck side master's palette, faded
// over to a new palette within the deck's palette fade time.
#include <algorithm>

#include "ovrak/SchemaPaths.h"
#include "ovrak/StateTree.h"
#include "ovrak/engine/EngineBridge.h"
#include "ovrak/engine/PaletteFader.h"
#include "ovrak/schema/BridgePaths.h"
#include "ovrak/schema/DeckQueries.h"

namespace ovrak::engine {

namespace {

struct PaletteKeys {
  KeyId palette = keys::intern("palette");
  KeyId amount = keys::intern("paletteAmount");
  KeyId mode = keys::intern("paletteMode");
  KeyId keep = keys::intern("paletteKeep");
  KeyId sorted = keys::intern("paletteSorted");
  KeyId stepped = keys::intern("paletteStepped");
  KeyId offset = keys::intern("paletteOffset");
  KeyId spread = keys::intern("paletteSpread");
  KeyId reverse = keys::intern("paletteReverse");
  KeyId blendWrap = keys::intern("paletteBlendWrap");
  Seg fadeSec{keys::intern("paletteFadeSec")};
};

const PaletteKeys& paletteKeys() {
  static const PaletteKeys k;
  return k;
}

float paletteValueOr(const StateNode* n, KeyId key, float missing) {
  const Property* p = n ? n->prop(key) : nullptr;
  return p ? p->fval : missing;
}

bool flagOr(const StateNode* n, KeyId key, bool missing) {
  const Property* p = n ? n->prop(key) : nullptr;
  return p ? p->fval >= 0.5f : missing;
}

}  // namespace

Palette PaletteFader::parse(std::string_view text) {
  std::optional<Palette> p = parsePaletteText(text);
  return p ? std::move(*p) : Palette{};
}

void PaletteFader::reset() {
  initialised = false;
  fading = false;
  elapsed = 0.f;
  duration = 0.f;
}

PaletteDraw PaletteFader::update(std::string_view newText, const PaletteSettings& s, float dt) {
  if (!initialised) {
    text.assign(newText);
    builtSorted = s.sorted;
    current = parse(newText);
    currentBlock = palettes::makeUniforms(current, builtSorted);
    initialised = true;
    fading = false;
  } else {
    if (s.sorted != builtSorted) {
      builtSorted = s.sorted;
      currentBlock = palettes::makeUniforms(current, builtSorted);
      previousBlock = palettes::makeUniforms(previous, builtSorted);
      fading = false;
    }
    if (newText != text) {
      Palette next = parse(newText);
      text.assign(newText);
      if (s.fadeSec > 0.f) {
        if (next == current) {
          fading = false;
        } else {
          // Past half-way the picture is closer to the newer palette: fade from that one.
          if (!fading || elapsed >= duration * 0.5f) {
            previous = current;
            previousBlock = currentBlock;
          }
          fading = true;
          elapsed = 0.f;
          duration = s.fadeSec;
        }
      } else {
        fading = false;
      }
      current = std::move(next);
      currentBlock = palettes::makeUniforms(current, builtSorted);
    } else if (fading) {
      elapsed += std::max(dt, 0.f);
      if (elapsed >= duration) fading = false;
    }
  }

  PaletteDraw d;
  d.mode = std::clamp(s.mode, 0, 1);
  d.keep = s.keep;
  d.stepped = s.stepped;
  d.offset = s.offset;
  d.spread = s.spread;
  d.reverse = s.reverse;
  d.blendWrap = s.blendWrap;
  const float a = std::clamp(s.amount, 0.f, 1.f);
  const bool hasCurrent = currentBlock.info[0] >= 2.f;
  const bool hasPrevious = previousBlock.info[0] >= 2.f;
  if (fading && duration > 0.f) {
    const float h = std::clamp(elapsed / duration, 0.f, 1.f);
    if (hasCurrent && hasPrevious) {
      d.palette0 = &previousBlock;
      d.palette1 = &currentBlock;
      d.fade = h;
      d.amount = a;
    } else if (hasCurrent) {
      d.palette0 = &currentBlock;
      d.amount = h * a;
    } else if (hasPrevious) {
      d.palette0 = &previousBlock;
      d.amount = (1.f - h) * a;
    }
  } else if (hasCurrent) {
    d.palette0 = &currentBlock;
    d.amount = a;
  }
  if (!d.palette0 || !(d.amount > 0.f)) {
    d.palette0 = nullptr;
    d.palette1 = nullptr;
  }
  return d;
}

PaletteDraw PaletteInputs::node(const StateNode* target, int deck, PaletteFader& fader) const {
  const PaletteKeys& k = paletteKeys();
  PaletteSettings s;
  s.amount = paletteValueOr(target, k.amount, 1.f);
  s.mode = schema::roundedValue(paletteValueOr(target, k.mode, 0.f));
  s.keep = flagOr(target, k.keep, false);
  s.sorted = flagOr(target, k.sorted, true);
  s.stepped = flagOr(target, k.stepped, false);
  s.offset = paletteValueOr(target, k.offset, 0.f);
  s.spread = paletteValueOr(target, k.spread, 1.f);
  s.reverse = flagOr(target, k.reverse, false);
  s.blendWrap = flagOr(target, k.blendWrap, false);
  const Property* fade = tree.findProp(schema::deckKeyPath(deck, k.fadeSec));
  s.fadeSec = fade ? fade->fval : 0.f;
  const Property* text = target ? target->prop(k.palette) : nullptr;
  return fader.update(text ? std::string_view(text->sval) : std::string_view{}, s, dt);
}

PaletteDraw PaletteInputs::layer(int layerSlot, int deck, PaletteFader& fader) const {
  return node(tree.findNode(schema::slotPath(layerSlot)), deck, fader);
}

PaletteDraw PaletteInputs::deckMaster(int deck, PaletteFader& fader) const {
  return node(tree.findNode(schema::deckMasterPath(deck)), deck, fader);
}

PaletteDraw PaletteInputs::previewMaster(int deck, PaletteFader& fader) const {
  return node(tree.findNode(schema::masterPath(deck, 1)), deck, fader);
}

PaletteDraw EngineBridge::resolvePalette(const StateNode* target, int deck, PaletteFader& fader) {
  const PaletteDraw d = PaletteInputs{working_, frameDelta}.node(target, deck, fader);
  palettesFading_ = palettesFading_ || fader.fading;
  return d;
}

void EngineBridge::resetPalettes() {
  for (PaletteFader& f : layerPaletteFades) f.reset();
  for (PaletteFader& f : masterPaletteFades) f.reset();
}

}  // namespace ovrak::engine
