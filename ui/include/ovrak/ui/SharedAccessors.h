#pragma once
// Small lookups shared by the interface's windows: the texture pairs of its
// picture caches and the published views it reads by name and type.
#include <cstdint>

#include "ovrak/InterfaceViews.h"

namespace ovrak {

class ViewTable;

// The view named "presets" when it is a PresetsView, else null.
const PresetsView* findPresetsView(const ViewTable& views);
// That view's record of generator slot g (0..511), else null.
const PresetsView::Entry* findPresetsSlot(const ViewTable& views, int g);
// The view named "paletteSnapshot" when it is a PaletteSnapshotView, else null.
const PaletteSnapshotView* findPaletteSnapshotView(const ViewTable& views);

}  // namespace ovrak

namespace ovrak::ui {

// How a picture cache makes and frees its GL textures; replaceable where no
// GL context exists.
struct TextureCallbacks {
  // 8-bit RGBA into `texture`, a new one when 0; returns the texture name.
  std::uint32_t (*upload)(std::uint32_t texture, int width, int height, const void* pixels) = nullptr;
  void (*release)(std::uint32_t texture) = nullptr;
};

// Decoded picture files: rows at GL's default 4-byte alignment.
const TextureCallbacks& imageTextureCallbacks();
// Tightly packed rows of any width (palette stills).
const TextureCallbacks& packedTextureCallbacks();

}  // namespace ovrak::ui
