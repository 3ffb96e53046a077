#pragma once
// The palette row: one place's palette (a layer, a deck master, an effect's
// palette parameter) drawn as colour bands; a click opens the picker, a
// right-click the palette menu. It reads the UiTree copy and changes it only
// through UiTree setters and command fires. Main thread, inside a window.
#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ovrak/Keys.h"

namespace ovrak {
class UiTree;
struct Palette;
struct PaletteSnapshotView;
}  // namespace ovrak

namespace ovrak::ui {

struct ControlCtx;

// A place's ten paths in this order: the palette text, Mode, amount, Keep
// brightness, Sorted, Stepped, Offset, Spread, Reverse, Blend wrap. Only the
// first is required; null leaves the items that need a path out.
struct PalettePaths {
  enum : int { text, mode, amount, keep, sorted, stepped, offset, spread, reverse, blendWrap };
  std::array<const Path*, 10> at{};
  const Path* operator[](int i) const { return at[std::size_t(i)]; }
};
// The ten keys of a layer slot or of one bank's deck master.
using PaletteKeySet = PalettePaths;
const PaletteKeySet& layerPaletteKeys(int layerSlot);       // 0..255
const PaletteKeySet& masterPaletteKeys(int deck, int bank);  // deck 0..7, bank 0..1

// A still of a place's live picture for the picker's preview; `path` and
// `pixels` point into the published view and live as long as it.
struct PaletteStill {
  std::uint64_t stamp = 0;
  std::string_view path;  // the place's path text
  int width = 0, height = 0;
  const std::uint8_t* pixels = nullptr;  // RGBA, width * height * 4
};
class PaletteStills {
 public:
  virtual ~PaletteStills() = default;
  // Asks for a still of the place at `palettePath`; the request's token.
  virtual std::uint64_t request(UiTree& tree, PathView palettePath) = 0;
  // The newest answer; all empty while none was published.
  virtual PaletteStill latest() const = 0;
  // Pixels to a texture id, 0 when there is nothing.
  virtual std::uint32_t upload(const std::uint8_t* rgba, int width, int height) = 0;
};

// Stills asked for through compositor/paletteSnapshot and answered by the
// published "paletteSnapshot" view. Made per frame over the window's still
// texture, which outlives it and which the window frees.
class TreePaletteStills final : public PaletteStills {
 public:
  // `view` may be null (nothing published); `texture` may be null (no uploads).
  TreePaletteStills(const PaletteSnapshotView* view, std::uint32_t* texture) : view_(view), texture_(texture) {}
  std::uint64_t request(UiTree& tree, PathView palettePath) override;
  PaletteStill latest() const override;
  std::uint32_t upload(const std::uint8_t* rgba, int width, int height) override;

 private:
  const PaletteSnapshotView* view_;
  std::uint32_t* texture_;
};

struct PaletteRowOptions {
  bool horizontal = false;                     // bands left to right, picker below
  std::optional<std::string_view> textOverride;  // shown instead of the value at path 0
  std::function<void(std::string_view)> onChoose;  // takes the chosen text instead of the tree
  bool full = false;                           // paths 1 to 9 given: the settings menu
};
// The options of the row being drawn; null outside any row.
extern const PaletteRowOptions* currentPaletteRow;

// The vertical strip's width: ten times the font size.
float fieldWidth();
void paletteRow(UiTree& tree, ControlCtx* controls, const PalettePaths& paths, float width, float height,
                PaletteStills* stills, const PaletteRowOptions& options);
// The deck windows' strip: vertical, full settings, at the field width.
void paletteRowDefault(UiTree& tree, ControlCtx& controls, const PaletteKeySet& keys, float height,
                       PaletteStills* stills);

// The row's choose action: the current row's callback, else the text written at path 0.
void choosePalette(UiTree& tree, const PalettePaths& paths, std::string_view text);
// The colours as "#rrggbb" joined by blanks, without the name.
void hexListInto(const Palette& palette, std::string& out);
// Whether the colours (names ignored) are those of a Curated palette.
bool isCuratedColours(const Palette& palette);

// One palette the picker offers.
struct PickerItem {
  std::string_view name, group, text;
  const Palette* palette = nullptr;
};
// The built-in Curated palettes by group (Duotones, Warm, Cold, Neon,
// Pastel, Earth, Ramps), made once.
const std::vector<PickerItem>& curatedItems();
// The picker popup's width, with or without a still preview beside the list.
float pickerWidth(bool withPreview);
// The popup "##palettepicker" of the row being drawn while it is open;
// `openAt` places it on the frame the row opened it.
void palettePicker(UiTree& tree, ControlCtx* controls, const PalettePaths& paths, std::string_view rowText,
                   PaletteStills* stills, const float* openAt);

}  // namespace ovrak::ui
