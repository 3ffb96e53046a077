// Readers of the fixture placements in the mapping subtree, and the placement
// entries a rig edit hands to the mapping logic.
#include "ovrak/led/LedPlacements.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <map>
#include <unordered_map>

#include <nlohmann/json.hpp>

#include "ovrak/Keys.h"
#include "ovrak/StateTree.h"
#include "ovrak/led/Geometry.h"
#include "ovrak/led/OutputPlan.h"
#include "ovrak/mapping/MappingPaths.h"

namespace led_ent {

namespace {

struct LpKeys {
  ovrak::KeyId mapping = ovrak::keys::intern("mapping"), fixtures = ovrak::keys::intern("fixtures"),
               slices = ovrak::keys::intern("slices"), count = ovrak::keys::intern("count"),
               fixture = ovrak::keys::intern("fixture"), parent = ovrak::keys::intern("parent"),
               id = ovrak::keys::intern("id"), in = ovrak::keys::intern("in"), x = ovrak::keys::intern("x"),
               y = ovrak::keys::intern("y"), rot = ovrak::keys::intern("rot"), sx = ovrak::keys::intern("sx"),
               sy = ovrak::keys::intern("sy"), mirror = ovrak::keys::intern("mirror"),
               cx = ovrak::keys::intern("cx"), cy = ovrak::keys::intern("cy"), w = ovrak::keys::intern("w"),
               h = ovrak::keys::intern("h"), pxPerMetre = ovrak::keys::intern("pxPerMetre"),
               deck = ovrak::keys::intern("deck"), fit = ovrak::keys::intern("fit"),
               opacity = ovrak::keys::intern("opacity"), enabled = ovrak::keys::intern("enabled"),
               inMasks = ovrak::keys::intern("inMasks"), sample = ovrak::keys::intern("sample"),
               sampleX = ovrak::keys::intern("sampleX"), sampleY = ovrak::keys::intern("sampleY"),
               uv = ovrak::keys::intern("uv");
  std::array<ovrak::KeyId, 256> index{};
  LpKeys() {
    for (int i = 0; i < 256; ++i) index[static_cast<std::size_t>(i)] = ovrak::keys::index(i);
  }
};
const LpKeys& lpKeys() {
  static const LpKeys k;
  return k;
}

const ovrak::StateNode* lpChild(const ovrak::StateNode* node, ovrak::KeyId key) {
  return node ? node->child(key) : nullptr;
}
double lpValue(const ovrak::StateNode* node, ovrak::KeyId key, double fallback) {
  const ovrak::Property* p = node ? node->prop(key) : nullptr;
  return p ? static_cast<double>(p->fval) : fallback;
}
long lpRounded(const ovrak::StateNode* node, ovrak::KeyId key) { return std::lround(lpValue(node, key, 0)); }

const ovrak::StateNode* lpSlot(const ovrak::StateTree& tree, int slot) {
  if (slot < 0 || slot > 7) return nullptr;
  static const ovrak::Path mapping = ovrak::paths::parse("mapping");
  return lpChild(tree.findNode(mapping), lpKeys().index[static_cast<std::size_t>(slot)]);
}
const ovrak::StateNode* lpList(const ovrak::StateTree& tree, int slot, ovrak::KeyId list) {
  return lpChild(lpSlot(tree, slot), list);
}
int lpCount(const ovrak::StateNode* list) {
  return static_cast<int>(std::clamp<long>(lpRounded(list, lpKeys().count), 0, 256));
}
const ovrak::StateNode* lpRow(const ovrak::StateNode* list, int row) {
  return row >= 0 && row < 256 ? lpChild(list, lpKeys().index[static_cast<std::size_t>(row)]) : nullptr;
}

}  // namespace

int placementCount(const ovrak::StateTree& tree, int slot) { return lpCount(lpList(tree, slot, lpKeys().fixtures)); }

int sliceIndexById(const ovrak::StateTree& tree, int slot, std::int32_t sliceId) {
  if (sliceId <= 0) return -1;
  const ovrak::StateNode* list = lpList(tree, slot, lpKeys().slices);
  for (int v = 0; v < lpCount(list); ++v)
    if (lpRounded(lpRow(list, v), lpKeys().id) == sliceId) return v;
  return -1;
}

ovrak::mapping::SliceRect sliceInputRect(const ovrak::StateTree& tree, int slot, int row) {
  const LpKeys& k = lpKeys();
  const ovrak::StateNode* in = lpChild(lpRow(lpList(tree, slot, k.slices), row), k.in);
  return {lpValue(in, k.cx, 0), lpValue(in, k.cy, 0), lpValue(in, k.w, 0), lpValue(in, k.h, 0), lpValue(in, k.rot, 0)};
}

zorp::led::Transform placementLocalTransform(const ovrak::StateTree& tree, int slot, int row) {
  const LpKeys& k = lpKeys();
  const ovrak::StateNode* r = lpRow(lpList(tree, slot, k.fixtures), row);
  zorp::led::Transform t;
  t.x = lpValue(r, k.x, 0);
  t.y = lpValue(r, k.y, 0);
  t.rot = lpValue(r, k.rot, 0);
  t.sx = lpValue(r, k.sx, 1);
  t.sy = lpValue(r, k.sy, 1);
  t.mirror = lpValue(r, k.mirror, 0) >= 0.5;
  return t;
}

float pxPerMetre(const ovrak::StateTree& tree, int slot) {
  const double v = lpValue(lpSlot(tree, slot), lpKeys().pxPerMetre, 0);
  return v > 0 ? static_cast<float>(v) : 100.f;
}

zorp::led::Transform placementTransform(const ovrak::StateTree& tree, int slot, int row) {
  const zorp::led::Transform t = placementLocalTransform(tree, slot, row);
  const auto parent = static_cast<std::int32_t>(lpRounded(lpRow(lpList(tree, slot, lpKeys().fixtures), row), lpKeys().parent));
  if (parent == 0) return t;
  const int v = sliceIndexById(tree, slot, parent);
  if (v < 0) return t;
  const ovrak::mapping::Placement local{t.x, t.y, t.rot, t.sx, t.sy, t.mirror};
  const ovrak::mapping::Placement p =
      ovrak::mapping::childToStandalone(local, sliceInputRect(tree, slot, v), pxPerMetre(tree, slot)).placement;
  return {p.x, p.y, p.rot, p.sx, p.sy, p.mirror};
}

PlacementKey findPlacement(const ovrak::StateTree& tree, std::int32_t fixtureId) {
  for (int slot = 0; slot < 8; ++slot) {
    const ovrak::StateNode* list = lpList(tree, slot, lpKeys().fixtures);
    const int n = lpCount(list);
    for (int row = 0; row < n; ++row)
      if (lpRounded(lpRow(list, row), lpKeys().fixture) == fixtureId) return {slot, row};
  }
  return {};
}

std::string placementEntriesJson(const std::vector<PlacementEntry>& entries) {
  nlohmann::json out = nlohmann::json::array();
  for (const PlacementEntry& e : entries) {
    const zorp::led::Transform& t = e.transform;
    out.push_back({e.fixture, t.x, t.y, t.rot, t.sx, t.sy, t.mirror ? 1 : 0});
  }
  return out.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

PlacementMap placementTransforms(const zorp::led::Rig& rig, const ovrak::StateTree& tree,
                                 const PendingPlacements* pending) {
  PlacementMap out;
  for (const zorp::led::Fixture& f : rig.fixtures) {
    const PlacementEntry* entry = nullptr;
    if (pending)
      for (const PlacementEntry& e : pending->entries)
        if (e.fixture == f.id) {
          entry = &e;
          break;
        }
    if (entry) {
      out.emplace(f.id, entry->transform);
      continue;
    }
    const PlacementKey key = findPlacement(tree, f.id);
    if (key.slot >= 0) out.emplace(f.id, placementTransform(tree, key.slot, key.row));
  }
  return out;
}

void tapsSignature(const ovrak::StateTree& tree, std::uint64_t serial, TapsSignature& out) {
  const LpKeys& k = lpKeys();
  out[0] = serial;
  for (int s = 0; s < 8; ++s) {
    const ovrak::StateNode* slot = lpSlot(tree, s);
    const ovrak::StateNode* fixtures = lpChild(slot, k.fixtures);
    const ovrak::StateNode* slices = lpChild(slot, k.slices);
    std::uint64_t* w = &out[1 + 5 * static_cast<std::size_t>(s)];
    w[0] = fixtures ? fixtures->version : 0;
    w[1] = slices ? slices->version : 0;
    w[2] = static_cast<std::uint64_t>(lpCount(fixtures)) << 16 | static_cast<std::uint64_t>(lpCount(slices));
    const ovrak::mapping::SlotCanvas canvas = ovrak::mapping::canvasSize(tree, s);
    w[3] = static_cast<std::uint64_t>(std::llround(canvas.width)) << 32 |
           static_cast<std::uint32_t>(std::llround(canvas.height));
    w[4] = static_cast<std::uint64_t>(std::llround(static_cast<double>(pxPerMetre(tree, s)) * 1000.0));
  }
}

BusTapsBuild buildBusTaps(const ovrak::StateTree& tree, const Baked& baked) {
  const LpKeys& k = lpKeys();
  BusTapsBuild out;
  out.taps = std::make_shared<ovrak::LedTapList>();
  ovrak::LedTapList& list = *out.taps;
  list.identity = static_cast<std::uint64_t>(baked.version);
  ovrak::LedTap unsampled;
  unsampled.mode = 2;
  unsampled.group = kNoBus;
  const std::size_t total = static_cast<std::size_t>(std::max(0, baked.patch.pixelCount));
  list.taps.assign(total, unsampled);

  std::map<std::pair<int, int>, std::uint32_t> busOf;  // (slot, key) -> bus
  struct Box {
    double x0 = 1e30, y0 = 1e30, x1 = -1e30, y1 = -1e30;
    bool any = false;
  };
  std::vector<Box> boxes;  // per bus: the extent of its taps
  // Each fixture's first placement, slots in order, rows in order: one walk for all fixtures.
  std::unordered_map<std::int32_t, PlacementKey> firstPlacement;
  for (int slot = 0; slot < 8; ++slot) {
    const ovrak::StateNode* list = lpList(tree, slot, k.fixtures);
    for (int row = 0, n = lpCount(list); row < n; ++row) {
      const long id = lpRounded(lpRow(list, row), k.fixture);
      if (id >= INT32_MIN && id <= INT32_MAX) firstPlacement.try_emplace(static_cast<std::int32_t>(id), PlacementKey{slot, row});
    }
  }
  const zorp::led::Rig& rig = baked.rig;
  for (std::size_t j = 0; j < rig.fixtures.size() && j < baked.patch.fixtureFirst.size(); ++j) {
    const zorp::led::Fixture& fixture = rig.fixtures[j];
    const auto placed = firstPlacement.find(fixture.id);
    if (placed == firstPlacement.end()) continue;
    const PlacementKey at = placed->second;
    out.transforms[fixture.id] = placementTransform(tree, at.slot, at.row);
    const zorp::led::Model* model = rig.modelOf(baked.library, fixture);
    if (!model) continue;

    const ovrak::StateNode* slot = lpSlot(tree, at.slot);
    const ovrak::StateNode* row = lpRow(lpChild(slot, k.fixtures), at.row);
    const long parent = lpRounded(row, k.parent);
    const ovrak::StateNode* slice = nullptr;
    int sliceRow = -1;
    if (parent != 0) {
      sliceRow = parent > 0 && parent <= INT32_MAX ? sliceIndexById(tree, at.slot, static_cast<std::int32_t>(parent)) : -1;
      if (sliceRow < 0) continue;
      slice = lpRow(lpChild(slot, k.slices), sliceRow);
    }
    // A child follows its slice's switch, deck, fit, opacity and masks.
    const ovrak::StateNode* owner = slice ? slice : row;
    if (lpValue(owner, k.enabled, 1) < 0.5) continue;

    const ovrak::mapping::SlotCanvas canvas = ovrak::mapping::canvasSize(tree, at.slot);
    const double ppm = pxPerMetre(tree, at.slot);
    const zorp::led::Transform t = placementLocalTransform(tree, at.slot, at.row);
    const ovrak::mapping::Placement place{t.x, t.y, t.rot, t.sx, t.sy, t.mirror};
    const ovrak::mapping::SliceRect rect = slice ? sliceInputRect(tree, at.slot, sliceRow) : ovrak::mapping::SliceRect{};

    ovrak::LedTapGroup bus;
    bus.slot = at.slot;
    bus.deck = static_cast<std::int32_t>(lpRounded(owner, k.deck));
    bus.fit = static_cast<std::int32_t>(std::lround(lpValue(owner, k.fit, slice ? 2 : 0)));
    if (slice) {
      bus.rectCx = static_cast<float>(rect.cx);
      bus.rectCy = static_cast<float>(rect.cy);
      bus.rectW = static_cast<float>(rect.w);
      bus.rectH = static_cast<float>(rect.h);
      bus.rotation = static_cast<float>(rect.rot);
    }
    bus.opacity = static_cast<float>(std::clamp(lpValue(owner, k.opacity, 1), 0.0, 1.0));
    bus.key = slice ? sliceRow : ~at.row;
    bus.maskCount = static_cast<std::int32_t>(
        std::clamp<long>(lpRounded(lpChild(owner, k.inMasks), k.count), 0, slice ? 6 : 2));
    bus.canvasWidth = canvas.width;
    bus.canvasHeight = canvas.height;
    const auto [found, added] =
        busOf.try_emplace({at.slot, bus.key}, static_cast<std::uint32_t>(list.groups.size()));
    if (added) list.groups.push_back(bus), boxes.emplace_back();
    const std::uint32_t busIndex = found->second;
    Box& box = boxes[busIndex];

    // Canvas pixels per model metre along each axis.
    const double xs = slice ? std::abs(t.sx * rect.w) : std::abs(t.sx) * ppm;
    const double ys = slice ? std::abs(t.sy * rect.h) : std::abs(t.sy) * ppm;
    const zorp::led::ModelPixels pixels = zorp::led::modelPixels(*model);
    const double footprint = fixture.footprint > 0 ? fixture.footprint : (pixels.pitch > 0 ? pixels.pitch / 2 : 0);
    const double sampleX = lpValue(row, k.sampleX, 1), sampleY = lpValue(row, k.sampleY, 1);
    const auto mode = static_cast<std::uint32_t>(std::clamp<long>(std::lround(lpValue(row, k.sample, 2)), 0, 3));
    const ovrak::StateNode* uv = lpChild(row, k.uv);
    const double uvX = lpValue(uv, k.x, 0), uvY = lpValue(uv, k.y, 0), uvW = lpValue(uv, k.w, 1),
                 uvH = lpValue(uv, k.h, 1);

    // Both placements are affine in the model point: solve the map once, not per pixel.
    auto toCanvas = [&](double x, double y) {
      return slice ? ovrak::mapping::childPlacementToCanvas(place, rect, {x, y})
                   : ovrak::mapping::standalonePlacementToCanvas(place, ppm, {x, y});
    };
    const ovrak::mapping::PlacementPoint o = toCanvas(0, 0), ex = toCanvas(1, 0), ey = toCanvas(0, 1);
    const double m00 = ex.x - o.x, m01 = ey.x - o.x, m10 = ex.y - o.y, m11 = ey.y - o.y;
    const std::int32_t first = baked.patch.fixtureFirst[j];
    const std::int32_t count = j < baked.patch.fixturePixels.size() ? baked.patch.fixturePixels[j] : 0;
    for (std::int32_t i = 0; i < count && static_cast<std::size_t>(i) < pixels.positions.size(); ++i) {
      const std::int64_t index = static_cast<std::int64_t>(first) + i;
      if (index < 0 || static_cast<std::size_t>(index) >= total) break;
      const zorp::led::ModelPoint& q = pixels.positions[static_cast<std::size_t>(i)];
      ovrak::LedTap& tap = list.taps[static_cast<std::size_t>(index)];
      tap.x = static_cast<float>(o.x + m00 * q.x + m01 * q.y);
      tap.y = static_cast<float>(o.y + m10 * q.x + m11 * q.y);
      box.any = true;
      box.x0 = std::min(box.x0, static_cast<double>(tap.x));
      box.y0 = std::min(box.y0, static_cast<double>(tap.y));
      box.x1 = std::max(box.x1, static_cast<double>(tap.x));
      box.y1 = std::max(box.y1, static_cast<double>(tap.y));
      tap.fx = static_cast<float>(footprint * xs * sampleX);
      tap.fy = static_cast<float>(footprint * ys * sampleY);
      tap.mode = mode;
      tap.group = busIndex;
      if (static_cast<std::size_t>(i) < pixels.uv.size()) {
        tap.u = static_cast<float>(uvW * pixels.uv[static_cast<std::size_t>(i)].first + uvX);
        tap.v = static_cast<float>(uvH * pixels.uv[static_cast<std::size_t>(i)].second + uvY);
      }
    }
  }

  // A free placement's bus spans its taps (at least 1 x 1); a slice keeps its rect.
  for (std::size_t g = 0; g < list.groups.size(); ++g) {
    ovrak::LedTapGroup& bus = list.groups[g];
    const Box& b = boxes[g];
    if (bus.key >= 0 || !b.any) continue;
    bus.rectCx = static_cast<float>((b.x0 + b.x1) / 2);
    bus.rectCy = static_cast<float>((b.y0 + b.y1) / 2);
    bus.rectW = static_cast<float>(std::max(b.x1 - b.x0, 1.0));
    bus.rectH = static_cast<float>(std::max(b.y1 - b.y0, 1.0));
    bus.rotation = 0.f;
  }
  return out;
}

}  // namespace led_ent
