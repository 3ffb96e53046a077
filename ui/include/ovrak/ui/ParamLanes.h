#pragma once
// Pieces the deck windows share: the driven lanes under a loaded effect, the
// companions of a palette parameter, the clip chosen among dropped files and
// the clip playhead's parameter. Main thread, inside an interface frame.
#include <array>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "ovrak/Keys.h"

struct ParameterInfo;

namespace ovrak {
class UiTree;
struct StateNode;
class ViewTable;
}  // namespace ovrak

namespace ovrak::ui {

struct ControlCtx;
struct PalettePaths;

// The lanes of one effect slot: each draws at (x, y) and moves y down.
struct FxLaneCtx {
  int id = 0;
  float x = 0.f, y = 0.f, width = 1.f;
  ControlCtx* controls = nullptr;
  UiTree* tree = nullptr;
  PathView slotPath;           // compositor/effects/<t>/slots/<s>
  std::string_view generatorId;  // the loaded effect's id: tells the Router's source apart
  int effectSlot = -1;         // t * 8 + s
  const ViewTable* views = nullptr;
  std::uint32_t* stillTexture = nullptr;  // the window's palette still texture; null: palette rows without stills
  bool selectRequest = false;  // a lane was clicked: select the slot
  bool dim = false;            // the layer's effects are off
  bool narrow = false;         // no text
};

float laneHeight();
// A bound value as the fill of its lane, 0..1: toggles, events and colour
// parts span 0..1, an option list its indices, any other type its own range.
float drivenLaneValue(const ParameterInfo& parameter, float bound);
// One lane filled to `value` (0..1, clamped) with its label; a click asks to select the slot.
void drivenLane(FxLaneCtx& lane, const Path& p, std::string_view label, float value);
// The Router's source under its effect: its label, and a click picks another.
void routerSourceLane(FxLaneCtx& lane, const ParameterInfo& parameter);
// The lanes of `slot`, in the order of its parameter list when the effect is
// loaded: a router source row for the Router's source, a palette row for each
// palette parameter, a driven lane for each
// parameter and the mix that binds drive; the height used.
float drivenLanes(FxLaneCtx& lane, const StateNode* slot, const std::vector<ParameterInfo>* parameters);

// The parameter named base + word ("Tint Palette": "Tint Mode"), first match; empty when none.
std::string findCompanionParam(const std::vector<std::string>& names, std::string_view paletteName,
                               std::string_view word);
// The row's paths of an effect's palette parameter: its own path, the slot's
// mix as the strength, and the companions found by name; valid until the next call.
const PalettePaths& paletteParamPaths(const std::vector<ParameterInfo>& parameters, PathView slotPath,
                                      const ParameterInfo& parameter);
// The palette row of a palette parameter, as a horizontal strip one lane
// tall; with the lane's still texture the picker gets stills of the place.
void paletteLane(FxLaneCtx& lane, const std::vector<ParameterInfo>& parameters, const ParameterInfo& parameter);
// "Mode", "Keep Brightness", "Sorted", "Stepped", "Offset", "Spread", "Reverse", "Blend Wrap".
const std::array<const char*, 8>& paletteCompanionWords();

struct DroppedClip {
  int kind = 0;  // 0 nothing dropped, 1 a clip found, 2 none usable
  std::string path;
};
// The first dropped path that is a clip and that `reject` (may be empty) lets through.
DroppedClip firstDroppedClip(const std::vector<std::string>& dropped,
                             const std::function<bool(const std::string&)>& reject);
bool isDirectoryPath(const std::string& path);

// params/ovrak.position of a generator slot: what a scrub writes.
const Path& clipPositionParamPath(int generatorSlot);
// The playhead bar at the foot of a content cell at (x, y); while the cell is
// held after a press on the bar, the pointer seeks the clip.
void clipScrubBar(UiTree& tree, int target, float x, float y, float width, float height, bool held, bool pressed);
// x on a bar from left to right as 0..1; 0 for a bar without width.
float unitPosition(float x, float left, float right);

}  // namespace ovrak::ui
