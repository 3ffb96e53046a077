// Readers of the fixture placements in the mapping subtree, and the placement
// entries a rig edit hands to the mapping logic.
#include "ovrak/led/LedPlacements.h"

#include <algorithm>
#include <array>
#include <cmath>

#include <nlohmann/json.hpp>

#include "ovrak/Keys.h"
#include "ovrak/StateTree.h"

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
               h = ovrak::keys::intern("h"), pxPerMetre = ovrak::keys::intern("pxPerMetre");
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

}  // namespace led_ent
