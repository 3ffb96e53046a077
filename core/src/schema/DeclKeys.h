#pragma once
// Keys and a path buffer shared by the declarations. Every key is interned
// once per process; a KeyPath reuses its buffer for all paths under one base.
#include <initializer_list>

#include "ovrak/KeyCatalog.h"
#include "ovrak/Keys.h"

namespace ovrak::schema::dk {

#define OVRAK_DECL_KEY(name)                 \
  inline Seg name() {                        \
    static const Seg s(keys::intern(#name)); \
    return s;                                \
  }
OVRAK_DECL_KEY(canUndo)
OVRAK_DECL_KEY(selectionKind)
OVRAK_DECL_KEY(selectionIndex)
OVRAK_DECL_KEY(selectionSpan)
OVRAK_DECL_KEY(midiPort)
OVRAK_DECL_KEY(canRedo)
OVRAK_DECL_KEY(undoLabel)
OVRAK_DECL_KEY(redoLabel)
OVRAK_DECL_KEY(depth)
OVRAK_DECL_KEY(head)
OVRAK_DECL_KEY(layerA)
OVRAK_DECL_KEY(layerB)
OVRAK_DECL_KEY(routing)
OVRAK_DECL_KEY(resMode)
OVRAK_DECL_KEY(tap)
OVRAK_DECL_KEY(display)
OVRAK_DECL_KEY(vsync)
OVRAK_DECL_KEY(scaling)
OVRAK_DECL_KEY(filter)
OVRAK_DECL_KEY(pacing)
OVRAK_DECL_KEY(serverName)
OVRAK_DECL_KEY(deckOverride)
OVRAK_DECL_KEY(masks)
OVRAK_DECL_KEY(paletteFadeSec)
OVRAK_DECL_KEY(nextId)
OVRAK_DECL_KEY(onAirId)
OVRAK_DECL_KEY(previewId)
OVRAK_DECL_KEY(previewCell)
OVRAK_DECL_KEY(row)
OVRAK_DECL_KEY(previewOwner)
OVRAK_DECL_KEY(ready)
OVRAK_DECL_KEY(overrideSec)
OVRAK_DECL_KEY(nextColumn)
OVRAK_DECL_KEY(remaining)
OVRAK_DECL_KEY(progress)
OVRAK_DECL_KEY(holding)
OVRAK_DECL_KEY(reason)
OVRAK_DECL_KEY(gridState)
OVRAK_DECL_KEY(thumbRequest)
OVRAK_DECL_KEY(bank)
OVRAK_DECL_KEY(order)
OVRAK_DECL_KEY(blendMode)
OVRAK_DECL_KEY(ontoBelow)
OVRAK_DECL_KEY(route)
OVRAK_DECL_KEY(pluginId)
OVRAK_DECL_KEY(video)
OVRAK_DECL_KEY(position)
OVRAK_DECL_KEY(autoMask)
OVRAK_DECL_KEY(autoMaskThreshold)
OVRAK_DECL_KEY(autoMaskSoftness)
OVRAK_DECL_KEY(param)
OVRAK_DECL_KEY(openPreset)
OVRAK_DECL_KEY(toxWaiting)
OVRAK_DECL_KEY(palette)
OVRAK_DECL_KEY(paletteKeep)
OVRAK_DECL_KEY(paletteSorted)
OVRAK_DECL_KEY(paletteStepped)
OVRAK_DECL_KEY(paletteOffset)
OVRAK_DECL_KEY(paletteSpread)
OVRAK_DECL_KEY(paletteReverse)
OVRAK_DECL_KEY(paletteBlendWrap)
OVRAK_DECL_KEY(timing)
OVRAK_DECL_KEY(dwell)
OVRAK_DECL_KEY(jitter)
OVRAK_DECL_KEY(followDeck)
OVRAK_DECL_KEY(phrase)
OVRAK_DECL_KEY(rangeIn)
OVRAK_DECL_KEY(rangeOut)
OVRAK_DECL_KEY(skipBlank)
OVRAK_DECL_KEY(skipMissing)
OVRAK_DECL_KEY(preRoll)
OVRAK_DECL_KEY(lead)
OVRAK_DECL_KEY(fadeBeats)
OVRAK_DECL_KEY(followPick)
OVRAK_DECL_KEY(end)
OVRAK_DECL_KEY(endCard)
OVRAK_DECL_KEY(seed)
OVRAK_DECL_KEY(nextPos)
OVRAK_DECL_KEY(skip)
OVRAK_DECL_KEY(paletteSnapshot)
OVRAK_DECL_KEY(answered)
OVRAK_DECL_KEY(centre)
OVRAK_DECL_KEY(rows)
OVRAK_DECL_KEY(layer)
#undef OVRAK_DECL_KEY

// A key used by one file only: `name()` in that file's unnamed namespace.
#define OVRAK_LOCAL_SEG(name)                \
  Seg name() {                               \
    static const Seg s(keys::intern(#name)); \
    return s;                                \
  }

// Upper bound of the declared counters (serials, generations, positions).
inline constexpr float kCounterMax = 1000000000.f;

inline Seg idx(int n) { return Seg(keys::index(n)); }

// Paths under one base, built in one reused buffer: a returned view is valid
// until the next call on the same KeyPath. Used by one thread at a time.
class KeyPath {
 public:
  explicit KeyPath(std::initializer_list<Seg> base) : KeyPath(PathView(base.begin(), base.size())) {}
  explicit KeyPath(PathView base) {
    buf_.reserve(base.size() + 8);
    buf_.assign(base.begin(), base.end());
    base_ = buf_.size();
  }
  PathView operator()(std::initializer_list<Seg> more) {
    buf_.resize(base_);
    buf_.insert(buf_.end(), more.begin(), more.end());
    return buf_;
  }
  PathView base() {
    buf_.resize(base_);
    return buf_;
  }

 private:
  Path buf_;
  std::size_t base_ = 0;
};

}  // namespace ovrak::schema::dk
