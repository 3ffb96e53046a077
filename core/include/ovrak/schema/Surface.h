#pragma once
// Control surfaces in the tree (surfaces/<i>, i 0..7): their declaration with
// defaults and ranges, the canvas and element reads, the element layout on
// the canvas with grid snapping, and the mapping between canvas and window.
// Declaring runs on the tree's owning thread; the rest only reads.
#include <array>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "ovrak/Keys.h"

namespace ovrak {
class StateTree;

// round(v / step) * step (halves away from zero) when step > 0, else v.
float snapToStep(float v, float step);
// The same, never below one step.
float snapToStepMin(float v, float step);

namespace keys {
const std::array<KeyId, 4>& surfaceRectKeys();  // x, y, w, h
const std::array<KeyId, 4>& surfaceUnitKeys();  // xUnit, yUnit, wUnit, hUnit
}  // namespace keys

// 0 "fader" .. 11 "thumbnail"; 6 and any other value "label".
const char* surfaceElementKindName(int kind);

namespace schema {

inline constexpr int kSurfaceElementsMax = 256;

const Path& surfaceWidthPath(int surface);   // surfaces/<i>/canvas/width
const Path& surfaceHeightPath(int surface);  // surfaces/<i>/canvas/height
const Path& surfaceGridPath(int surface);    // surfaces/<i>/canvas/grid
const Path& surfaceElementCountPath(int surface);
Path surfaceElementPath(int surface, int element);

struct CanvasSize {
  std::int32_t width = 1280;
  std::int32_t height = 720;
  std::int32_t grid = 16;
};

struct ElementPlacement {
  float x = 0.f;
  bool xFrac = false;
  float y = 0.f;
  bool yFrac = false;
  float w = 0.f;
  bool wFrac = false;
  float h = 0.f;
  bool hFrac = false;
};

struct CanvasRect {
  float x = 0.f, y = 0.f, w = 0.f, h = 0.f;
};

// screen = canvas * scale + offset
struct CanvasView {
  float scale = 0.f, offsetX = 0.f, offsetY = 0.f;
};

void declareSurface(StateTree& tree, int surface);
// Resets the element node at the path to its defaults (creating it when missing).
void declareSurfaceElement(StateTree& tree, PathView path);
void declareSurfaceElementAt(StateTree& tree, int surface, int element);

CanvasSize surfaceCanvasSize(const StateTree& tree, int surface);
int surfaceElementCount(const StateTree& tree, int surface);
ElementPlacement surfaceElementPlacement(const StateTree& tree, int surface, int element);
std::pair<float, float> surfaceElementDefaultSize(int kind);
const char* orientationName(int value);
const char* unitName(int value);

std::vector<CanvasRect> surfaceLayout(const StateTree& tree, int surface, bool snap);
CanvasRect placeElement(const CanvasRect& canvas, const ElementPlacement& e, float step);
CanvasView fitCanvas(float canvasWidth, float canvasHeight, float areaWidth, float areaHeight);
std::pair<float, float> toCanvas(const CanvasView& view, float screenX, float screenY);
CanvasRect toScreen(const CanvasView& view, const CanvasRect& r);

}  // namespace schema
}  // namespace ovrak
