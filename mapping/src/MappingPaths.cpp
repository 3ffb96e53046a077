#include "ovrak/mapping/MappingPaths.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <memory>

#include "ovrak/ListSchemas.h"
#include "ovrak/SchemaPaths.h"
#include "ovrak/StateTree.h"
#include "ovrak/mapping/MappingFeed.h"
#include "ovrak/mapping/MappingSchema.h"
#include "ovrak/schema/DeckQueries.h"

namespace ovrak::mapping {
namespace {

constexpr int kMpSlots = 8;
constexpr int kMpSlices = 256;
constexpr int kMpMasks = 6;
constexpr const char* kMpMaskKeys[] = {"file", "opacity", "invert", "threshold", "kind", "shape",
                                       "faces", "rectX",   "rectY",  "rectW",     "rectH"};
constexpr int kMpMaskKeyCount = 11;

const char* mpSide(int side) { return side == 1 ? "outMasks" : "inMasks"; }

Path mpSlot(int slot, std::initializer_list<const char*> keys) {
  Path p = slot >= 0 && slot < kMpSlots ? schema::mappingPath(slot) : paths::parse("mapping/" + std::to_string(slot));
  for (const char* k : keys) p.push_back(Seg(keys::intern(k)));
  return p;
}

Path mpSlice(int slot, int slice, std::initializer_list<const char*> keys) {
  Path p = paths::withIndex(mpSlot(slot, {"slices"}), slice);
  for (const char* k : keys) p.push_back(Seg(keys::intern(k)));
  return p;
}

Path mpMask(int slot, int slice, int side, int mask) {
  return paths::withIndex(mpSlice(slot, slice, {mpSide(side)}), mask);
}

std::array<Path, kMpSlots> mpSlotTable(const char* key) {
  std::array<Path, kMpSlots> t;
  for (int s = 0; s < kMpSlots; ++s) t[std::size_t(s)] = mpSlot(s, {key});
  return t;
}

const Path& mpSlotKey(const std::array<Path, kMpSlots>& table, const char* key, int slot) {
  return slot >= 0 && slot < kMpSlots ? table[std::size_t(slot)] : paths::scratch(mpSlot(slot, {key}));
}

bool mpInRange(int slot, int slice) { return slot >= 0 && slot < kMpSlots && slice >= 0 && slice < kMpSlices; }

// One table of every slot and slice for one slice key, built whole at first use.
struct MpSliceTable {
  std::vector<Path> paths;
  explicit MpSliceTable(const char* key) {
    paths.reserve(kMpSlots * kMpSlices);
    for (int s = 0; s < kMpSlots; ++s)
      for (int i = 0; i < kMpSlices; ++i) paths.push_back(mpSlice(s, i, {key}));
  }
};

const Path& mpSliceKey(const MpSliceTable& table, const char* key, int slot, int slice) {
  if (mpInRange(slot, slice)) return table.paths[std::size_t(slot * kMpSlices + slice)];
  return paths::scratch(mpSlice(slot, slice, {key}));
}

std::size_t mpMaskEntry(int slot, int slice, int side, int mask) {
  return std::size_t(((slot * kMpSlices + slice) * 2 + (side == 1 ? 1 : 0)) * kMpMasks + mask);
}

bool mpMaskInRange(int slot, int slice, int mask) { return mpInRange(slot, slice) && mask >= 0 && mask < kMpMasks; }

// The paths of one mask entry: the mask itself and its keys.
struct MpMaskPaths {
  Path mask;
  std::array<Path, kMpMaskKeyCount> keys;
};

// Entries fill lazily, one at a time; a thread that loses the race frees its copy.
std::atomic<MpMaskPaths*>* mpMaskTable() {
  static const std::unique_ptr<std::atomic<MpMaskPaths*>[]> table(
      new std::atomic<MpMaskPaths*>[std::size_t(kMpSlots * kMpSlices * 2 * kMpMasks)]());
  return table.get();
}

const MpMaskPaths& mpMaskPaths(int slot, int slice, int side, int mask) {
  std::atomic<MpMaskPaths*>& entry = mpMaskTable()[mpMaskEntry(slot, slice, side, mask)];
  if (MpMaskPaths* p = entry.load(std::memory_order_acquire)) return *p;
  auto made = std::make_unique<MpMaskPaths>();
  made->mask = mpMask(slot, slice, side, mask);
  for (int k = 0; k < kMpMaskKeyCount; ++k) made->keys[std::size_t(k)] = paths::withSeg(made->mask, Seg(keys::intern(kMpMaskKeys[k])));
  MpMaskPaths* expected = nullptr;
  if (entry.compare_exchange_strong(expected, made.get(), std::memory_order_acq_rel)) return *made.release();
  return *expected;
}

}  // namespace

const Path& outputPath(int slot) {
  static const std::array<Path, kMpSlots> table = mpSlotTable("output");
  return mpSlotKey(table, "output", slot);
}

const Path& canvasWidthPath(int slot) {
  static const std::array<Path, kMpSlots> table = mpSlotTable("canvasWidth");
  return mpSlotKey(table, "canvasWidth", slot);
}

const Path& canvasHeightPath(int slot) {
  static const std::array<Path, kMpSlots> table = mpSlotTable("canvasHeight");
  return mpSlotKey(table, "canvasHeight", slot);
}

#define OVRAK_MAPPING_SLICE_PATH(fn, key)            \
  const Path& fn(int slot, int slice) {              \
    static const MpSliceTable table(key);            \
    return mpSliceKey(table, key, slot, slice);      \
  }
OVRAK_MAPPING_SLICE_PATH(sliceDeckPath, "deck")
OVRAK_MAPPING_SLICE_PATH(sliceEnabledPath, "enabled")
OVRAK_MAPPING_SLICE_PATH(sliceGeomPath, "geom")
OVRAK_MAPPING_SLICE_PATH(sliceOpacityPath, "opacity")
OVRAK_MAPPING_SLICE_PATH(sliceNamePath, "name")
OVRAK_MAPPING_SLICE_PATH(sliceLeadPath, "lead")
#undef OVRAK_MAPPING_SLICE_PATH

const Path& sliceFitPath(int slot, int slice) { return paths::scratch(mpSlice(slot, slice, {"fit"})); }

const Path& maskCountPath(int slot, int slice, int side) {
  static const std::vector<Path> table = [] {
    std::vector<Path> t;
    t.reserve(kMpSlots * kMpSlices * 2);
    for (int s = 0; s < kMpSlots; ++s)
      for (int i = 0; i < kMpSlices; ++i)
        for (int d = 0; d < 2; ++d) t.push_back(mpSlice(s, i, {mpSide(d), "count"}));
    return t;
  }();
  if (mpInRange(slot, slice)) return table[std::size_t((slot * kMpSlices + slice) * 2 + (side == 1 ? 1 : 0))];
  return paths::scratch(mpSlice(slot, slice, {mpSide(side), "count"}));
}

const Path& maskPath(int slot, int slice, int side, int mask) {
  return paths::scratch(mpMask(slot, slice, side, mask));
}

const Path& maskPathCached(int slot, int slice, int side, int mask) {
  if (!mpMaskInRange(slot, slice, mask)) return maskPath(slot, slice, side, mask);
  return mpMaskPaths(slot, slice, side, mask).mask;
}

const Path& maskPropPath(int slot, int slice, int side, int mask, std::string_view key) {
  if (mpMaskInRange(slot, slice, mask))
    for (int k = 0; k < kMpMaskKeyCount; ++k)
      if (key == kMpMaskKeys[k]) return mpMaskPaths(slot, slice, side, mask).keys[std::size_t(k)];
  return paths::scratch(paths::withSeg(mpMask(slot, slice, side, mask), Seg(keys::intern(key))));
}

const Path& maskFilePath(int a, int b, int c, int d) { return maskPropPath(a, b, c, d, "file"); }
const Path& maskOpacityPath(int a, int b, int c, int d) { return maskPropPath(a, b, c, d, "opacity"); }
const Path& maskInvertPath(int a, int b, int c, int d) { return maskPropPath(a, b, c, d, "invert"); }
const Path& maskThresholdPath(int a, int b, int c, int d) { return maskPropPath(a, b, c, d, "threshold"); }
const Path& maskKindPath(int a, int b, int c, int d) { return maskPropPath(a, b, c, d, "kind"); }
const Path& maskShapePath(int a, int b, int c, int d) { return maskPropPath(a, b, c, d, "shape"); }
const Path& maskFacesPath(int a, int b, int c, int d) { return maskPropPath(a, b, c, d, "faces"); }

const Path& maskGroupsPath(int slot, int slice, int mask) {
  static const std::vector<Path> table = [] {
    std::vector<Path> t;
    t.reserve(kMpSlots * kMpSlices * kMpMasks);
    for (int s = 0; s < kMpSlots; ++s)
      for (int i = 0; i < kMpSlices; ++i)
        for (int j = 0; j < kMpMasks; ++j) t.push_back(paths::withSeg(mpMask(s, i, 0, j), Seg(keys::intern("groups"))));
    return t;
  }();
  if (mpMaskInRange(slot, slice, mask)) return table[std::size_t((slot * kMpSlices + slice) * kMpMasks + mask)];
  return paths::scratch(paths::withSeg(mpMask(slot, slice, 0, mask), Seg(keys::intern("groups"))));
}

int sliceCount(const StateTree& tree, int slot) {
  if (slot < 0 || slot >= kMpSlots) return 0;
  static const std::array<Path, kMpSlots> table = [] {
    std::array<Path, kMpSlots> t;
    for (int s = 0; s < kMpSlots; ++s) t[std::size_t(s)] = mpSlot(s, {"slices", "count"});
    return t;
  }();
  const Property* p = tree.findProp(table[std::size_t(slot)]);
  return p && std::isfinite(p->fval) ? std::clamp(schema::roundedValue(p->fval), 0, kMaxMappingSlices) : 0;
}

bool outputIsLive(const StateTree& tree, int output) { return schema::isOutputLive(tree, output); }

std::pair<float, float> outputOwnSize(const StateTree& tree, int output) {
  if (output < 0 || output >= 8) return {1920.f, 1080.f};
  const schema::PixelSize s = schema::outputOwnSize(tree, output);
  return {float(s.width), float(s.height)};
}

SlotCanvas canvasSize(const StateTree& tree, int slot) {
  SlotCanvas c;
  if (slot < 0 || slot >= kMpSlots) return c;
  c.output = attachedOutput(tree, slot);
  const Property* w = nullptr;
  const Property* h = nullptr;
  if (c.output >= 0) {
    const StateNode* out = c.output < 8 ? tree.findNode(schema::outputPath(c.output)) : nullptr;
    w = out ? out->prop(keys::intern("width")) : nullptr;
    h = out ? out->prop(keys::intern("height")) : nullptr;
  } else {
    w = tree.findProp(canvasWidthPath(slot));
    h = tree.findProp(canvasHeightPath(slot));
  }
  if (w && h && w->fval >= 1.f && h->fval >= 1.f && std::isfinite(w->fval) && std::isfinite(h->fval)) {
    c.width = w->fval;
    c.height = h->fval;
  }
  return c;
}

const std::vector<std::string>& fitOptionNames() {
  static const std::vector<std::string> names{"Fit", "Fill", "Stretch", "1:1"};
  return names;
}

int uiSliceId(const StateTree& tree, int slot, int slice) {
  const Property* id = tree.findProp(paths::scratch(mpSlice(slot, slice, {"id"})));
  return id && std::isfinite(id->fval) ? schema::roundedValue(id->fval) : 0;
}

std::string sliceDisplayName(const StateTree& tree, int slot, int slice) {
  const Property* name = tree.findProp(sliceNamePath(slot, slice));
  if (name && !name->sval.empty()) return name->sval;
  return "Slice " + std::to_string(uiSliceId(tree, slot, slice));
}

}  // namespace ovrak::mapping
