#pragma once
// The mapping tree paths read every frame and every tick, from tables built
// once (slots 0..7, slices 0..255, mask sides 0..1, masks 0..5); any other
// index builds its path into the calling thread's scratch slot, which the next
// built path on that thread replaces. Use a returned path at once. Readers of
// a slot's canvas and outputs beside them. Safe on every thread.
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "ovrak/Keys.h"

namespace ovrak {
class StateTree;
}

namespace ovrak::mapping {

const Path& outputPath(int slot);
const Path& canvasWidthPath(int slot);
const Path& canvasHeightPath(int slot);

const Path& sliceDeckPath(int slot, int slice);
const Path& sliceEnabledPath(int slot, int slice);
const Path& sliceFitPath(int slot, int slice);  // built on every call
const Path& sliceGeomPath(int slot, int slice);
const Path& sliceOpacityPath(int slot, int slice);
const Path& sliceNamePath(int slot, int slice);
const Path& sliceLeadPath(int slot, int slice);

// Side 1 is "outMasks", any other side "inMasks".
const Path& maskCountPath(int slot, int slice, int side);
const Path& maskPath(int slot, int slice, int side, int mask);  // built on every call
const Path& maskPathCached(int slot, int slice, int side, int mask);
const Path& maskPropPath(int slot, int slice, int side, int mask, std::string_view key);
const Path& maskFilePath(int slot, int slice, int side, int mask);
const Path& maskOpacityPath(int slot, int slice, int side, int mask);
const Path& maskInvertPath(int slot, int slice, int side, int mask);
const Path& maskThresholdPath(int slot, int slice, int side, int mask);
const Path& maskKindPath(int slot, int slice, int side, int mask);
const Path& maskShapePath(int slot, int slice, int side, int mask);
const Path& maskFacesPath(int slot, int slice, int side, int mask);
const Path& maskGroupsPath(int slot, int slice, int mask);  // input side

// The slot's slices count rounded and clamped to 0..256; 0 for a slot above 7.
int sliceCount(const StateTree& tree, int slot);

struct SlotCanvas {
  float width = 1920.f;
  float height = 1080.f;
  int output = -1;  // the attached live output, -1 none
};
// The attached output's width and height when both are 1 or more; with no
// output the slot's own canvas size when both are 1 or more; else 1920 x 1080.
SlotCanvas canvasSize(const StateTree& tree, int slot);
// outputs/<o>/live at 0.5 or more; without the value only output 0 is live.
bool outputIsLive(const StateTree& tree, int output);
std::pair<float, float> outputOwnSize(const StateTree& tree, int output);
// "Fit", "Fill", "Stretch", "1:1".
const std::vector<std::string>& fitOptionNames();
int uiSliceId(const StateTree& tree, int slot, int slice);
// The name, or "Slice " and the id when the name is empty.
std::string sliceDisplayName(const StateTree& tree, int slot, int slice);

}  // namespace ovrak::mapping
