#include "ovrak/schema/Surface.h"

#include <algorithm>
#include <cmath>

#include "ovrak/SchemaPaths.h"
#include "ovrak/StateTree.h"
#include "ovrak/schema/Declare.h"
#include "ovrak/schema/DeckQueries.h"

namespace ovrak {

float snapToStep(float v, float step) { return step > 0.f ? std::round(v / step) * step : v; }

float snapToStepMin(float v, float step) { return step > 0.f ? std::max(std::round(v / step) * step, step) : v; }

namespace keys {
const std::array<KeyId, 4>& surfaceRectKeys() {
  static const std::array<KeyId, 4> k{intern("x"), intern("y"), intern("w"), intern("h")};
  return k;
}
const std::array<KeyId, 4>& surfaceUnitKeys() {
  static const std::array<KeyId, 4> k{intern("xUnit"), intern("yUnit"), intern("wUnit"), intern("hUnit")};
  return k;
}
}  // namespace keys

const char* surfaceElementKindName(int kind) {
  static constexpr const char* names[] = {"fader", "button", "toggle", "selector", "numberBox", "xy",
                                          "label", "readout", "meter", "lamp", "scope", "thumbnail"};
  return static_cast<unsigned>(kind) < 12u ? names[kind] : "label";
}

namespace schema {

namespace {

struct SurfaceKeys {
  KeyId surfaces = keys::intern("surfaces");
  KeyId canvas = keys::intern("canvas");
  KeyId width = keys::intern("width");
  KeyId height = keys::intern("height");
  KeyId grid = keys::intern("grid");
  KeyId elements = keys::intern("elements");
  KeyId count = keys::intern("count");
  KeyId set = keys::intern("set");
};
const SurfaceKeys& surfaceKeys() {
  static const SurfaceKeys k;
  return k;
}

Path surfaceKey(int i, std::initializer_list<KeyId> rest) {
  Path p{Seg(surfaceKeys().surfaces), Seg(keys::index(i))};
  for (KeyId k : rest) p.push_back(Seg(k));
  return p;
}

const OptionNames& kindOptions() {
  static const OptionNames o = optionNames(12, [](int i) { return std::string(surfaceElementKindName(i)); });
  return o;
}
const OptionNames& orientationOptions() {
  static const OptionNames o = sharedOptionList({"vertical", "horizontal"});
  return o;
}
const OptionNames& unitOptions() {
  static const OptionNames o = sharedOptionList({"px", "frac"});
  return o;
}

const Property* elementProp(const StateNode* element, KeyId key) { return element ? element->prop(key) : nullptr; }

}  // namespace

#define OVRAK_SURFACE_TABLE(fn, ...)                                                      \
  const Path& fn(int i) {                                                                 \
    static const std::array<Path, 8> table = [] {                                         \
      std::array<Path, 8> t;                                                              \
      for (int s = 0; s < 8; ++s) t[static_cast<std::size_t>(s)] = surfaceKey(s, {__VA_ARGS__}); \
      return t;                                                                           \
    }();                                                                                  \
    if (static_cast<unsigned>(i) < 8u) return table[static_cast<std::size_t>(i)];        \
    return paths::scratch(surfaceKey(i, {__VA_ARGS__}));                                  \
  }

OVRAK_SURFACE_TABLE(surfaceWidthPath, surfaceKeys().canvas, surfaceKeys().width)
OVRAK_SURFACE_TABLE(surfaceHeightPath, surfaceKeys().canvas, surfaceKeys().height)
OVRAK_SURFACE_TABLE(surfaceGridPath, surfaceKeys().canvas, surfaceKeys().grid)
OVRAK_SURFACE_TABLE(surfaceElementCountPath, surfaceKeys().elements, surfaceKeys().count)
#undef OVRAK_SURFACE_TABLE

Path surfaceElementPath(int surface, int element) {
  Path p = surfaceKey(surface, {surfaceKeys().elements});
  p.push_back(Seg(keys::intern(std::to_string(element))));
  return p;
}

void declareSurface(StateTree& tree, int surface) {
  declareText(tree, surfaceKey(surface, {surfaceKeys().set}), "", kNoBind);
  declareValue(tree, surfaceWidthPath(surface), PropType::Float, 1280.f, 16.f, 16384.f, kNoBind);
  declareValue(tree, surfaceHeightPath(surface), PropType::Float, 720.f, 16.f, 16384.f, kNoBind);
  declareValue(tree, surfaceGridPath(surface), PropType::Float, 16.f, 1.f, 512.f, kNoBind);
  declareValue(tree, surfaceElementCountPath(surface), PropType::Float, 0.f, 0.f, 256.f, kNoBind);
}

void declareSurfaceElement(StateTree& tree, PathView path) {
  NodeEditScope scope(tree, Path(path.begin(), path.end()));
  scope.changed = true;
  StateNode& n = scope.node();
  const auto option = [&n](const char* key, const OptionNames& names) {
    Property& p = n.ensureProp(keys::intern(key), PropType::Option);
    p.fval = 0.f;
    p.optionNames = names;
    p.bindable = false;
  };
  const auto number = [&n](const char* key, PropType type, float value, float min, float max) {
    Property& p = n.ensureProp(keys::intern(key), type);
    p.fval = value;
    p.minValue = min;
    p.maxValue = max;
    p.bindable = false;
  };
  const auto text = [&n](const char* key) {
    Property& p = n.ensureProp(keys::intern(key), PropType::Text);
    p.sval.clear();
    p.bindable = false;
  };
  option("kind", kindOptions());
  number("x", PropType::Float, 0.f, -16384.f, 16384.f);
  number("y", PropType::Float, 0.f, -16384.f, 16384.f);
  number("w", PropType::Float, 64.f, -16384.f, 16384.f);
  number("h", PropType::Float, 64.f, -16384.f, 16384.f);
  for (const char* unit : {"xUnit", "yUnit", "wUnit", "hUnit"}) option(unit, unitOptions());
  text("label");
  text("color");
  text("target");
  option("orientation", orientationOptions());
  number("showValue", PropType::Bool, 1.f, 0.f, 1.f);
  text("format");
  number("min", PropType::Float, 0.f, -1000000.f, 1000000.f);
  number("max", PropType::Float, 1.f, -1000000.f, 1000000.f);
  number("seconds", PropType::Float, 4.f, 0.25f, 60.f);
}

void declareSurfaceElementAt(StateTree& tree, int surface, int element) {
  declareSurfaceElement(tree, surfaceElementPath(surface, element));
}

CanvasSize surfaceCanvasSize(const StateTree& tree, int surface) {
  CanvasSize c;
  if (static_cast<unsigned>(surface) > 7u) return c;
  if (const Property* p = tree.findProp(surfaceWidthPath(surface))) c.width = roundedValue(p->fval);
  if (const Property* p = tree.findProp(surfaceHeightPath(surface))) c.height = roundedValue(p->fval);
  if (const Property* p = tree.findProp(surfaceGridPath(surface))) c.grid = roundedValue(p->fval);
  return c;
}

int surfaceElementCount(const StateTree& tree, int surface) {
  if (static_cast<unsigned>(surface) > 7u) return 0;
  const Property* p = tree.findProp(surfaceElementCountPath(surface));
  return p ? std::clamp(roundedValue(p->fval), 0, kSurfaceElementsMax) : 0;
}

ElementPlacement surfaceElementPlacement(const StateTree& tree, int surface, int element) {
  ElementPlacement e;
  const StateNode* node = tree.findNode(surfaceElementPath(surface, element));
  if (!node) return e;
  const auto& rect = keys::surfaceRectKeys();
  const auto& unit = keys::surfaceUnitKeys();
  float* values[] = {&e.x, &e.y, &e.w, &e.h};
  bool* fracs[] = {&e.xFrac, &e.yFrac, &e.wFrac, &e.hFrac};
  for (std::size_t i = 0; i < 4; ++i) {
    if (const Property* p = elementProp(node, rect[i])) *values[i] = p->fval;
    if (const Property* p = elementProp(node, unit[i])) *fracs[i] = roundedValue(p->fval) == 1;
  }
  return e;
}

std::pair<float, float> surfaceElementDefaultSize(int kind) {
  static constexpr float sizes[12][2] = {{48, 192}, {96, 48},  {96, 48}, {160, 32}, {96, 32},  {192, 192},
                                         {160, 32}, {128, 32}, {32, 160}, {32, 32}, {256, 96}, {256, 144}};
  if (static_cast<unsigned>(kind) >= 12u) return {64.f, 64.f};
  return {sizes[kind][0], sizes[kind][1]};
}

const char* orientationName(int value) { return value == 1 ? "horizontal" : "vertical"; }
const char* unitName(int value) { return value == 1 ? "frac" : "px"; }

CanvasRect placeElement(const CanvasRect& canvas, const ElementPlacement& e, float step) {
  CanvasRect r;
  r.x = canvas.x + (e.xFrac ? canvas.w * e.x : snapToStep(e.x, step));
  r.y = canvas.y + (e.yFrac ? canvas.h * e.y : snapToStep(e.y, step));
  r.w = e.wFrac ? canvas.w * e.w : snapToStepMin(e.w, step);
  r.h = e.hFrac ? canvas.h * e.h : snapToStepMin(e.h, step);
  return r;
}

std::vector<CanvasRect> surfaceLayout(const StateTree& tree, int surface, bool snap) {
  const int count = surfaceElementCount(tree, surface);
  const CanvasSize size = surfaceCanvasSize(tree, surface);
  const CanvasRect canvas{0.f, 0.f, static_cast<float>(size.width), static_cast<float>(size.height)};
  const float step = snap ? static_cast<float>(size.grid) : 0.f;
  std::vector<CanvasRect> out;
  out.reserve(static_cast<std::size_t>(count));
  for (int e = 0; e < count; ++e) out.push_back(placeElement(canvas, surfaceElementPlacement(tree, surface, e), step));
  return out;
}

CanvasView fitCanvas(float cw, float ch, float aw, float ah) {
  CanvasView v;
  if (cw > 0.f && ch > 0.f && aw > 0.f && ah > 0.f) {
    v.scale = std::min(ah / ch, aw / cw);
    v.offsetX = (aw - v.scale * cw) / 2.f;
    v.offsetY = (ah - v.scale * ch) / 2.f;
  } else {
    v.offsetX = std::max(aw, 0.f) / 2.f;
    v.offsetY = std::max(ah, 0.f) / 2.f;
  }
  return v;
}

std::pair<float, float> toCanvas(const CanvasView& view, float sx, float sy) {
  if (!(view.scale > 0.f)) return {0.f, 0.f};
  return {(sx - view.offsetX) / view.scale, (sy - view.offsetY) / view.scale};
}

CanvasRect toScreen(const CanvasView& view, const CanvasRect& r) {
  return {r.x * view.scale + view.offsetX, r.y * view.scale + view.offsetY, r.w * view.scale, r.h * view.scale};
}

}  // namespace schema
}  // namespace ovrak
