// Placement rows of one slot's set: each edit reads the list as an array,
// edits it and writes it back whole, so references follow the rows they name.
#include <algorithm>
#include <cmath>
#include <functional>

#include <nlohmann/json.hpp>

#include "ovrak/SchemaPaths.h"
#include "ovrak/ListSchemas.h"
#include "ovrak/StateTree.h"
#include "ovrak/TreeJson.h"
#include "ovrak/mapping/MappingDocument.h"
#include "ovrak/mapping/MappingSchema.h"
#include "ovrak/mapping/MappingStore.h"

namespace ovrak::mapping {
namespace {

using Json = nlohmann::json;

Path mpoIndexed(const Path& list, int i) { return paths::withIndex(list, i); }

int mpoRounded(double v) { return std::isfinite(v) ? int(std::lround(std::clamp(v, -2e9, 2e9))) : 0; }

const StateNode* mpoSlices(const StateTree& tree, int slot) {
  const StateNode* s = tree.findNode(schema::mappingPath(slot));
  return s ? s->child(keys::intern("slices")) : nullptr;
}

float mpoFloat(const StateNode* node, const char* key, float fallback) {
  const Property* p = node ? node->prop(keys::intern(key)) : nullptr;
  return p ? p->fval : fallback;
}

}  // namespace

Placement MappingStore::readPlace(const Json& doc) {
  Placement p;
  p.x = docFval(doc, "x");
  p.y = docFval(doc, "y");
  p.rot = docFval(doc, "rot");
  p.sx = docPropNamed(doc, "sx") ? docFval(doc, "sx") : 1.0;
  p.sy = docPropNamed(doc, "sy") ? docFval(doc, "sy") : 1.0;
  p.mirror = docFval(doc, "mirror") >= 0.5;
  return p;
}

void MappingStore::writePlace(Json& doc, const Placement& p) {
  setDocPropFval(doc, "x", float(p.x));
  setDocPropFval(doc, "y", float(p.y));
  setDocPropFval(doc, "rot", float(p.rot));
  setDocPropFval(doc, "sx", float(p.sx));
  setDocPropFval(doc, "sy", float(p.sy));
  setDocPropFval(doc, "mirror", p.mirror ? 1.f : 0.f);
}

int MappingStore::addGroup(StateTree& tree, const std::string& name) {
  std::vector<std::pair<int, std::string>> groups = readGroups(tree);
  if (activeSlug.empty() || groups.size() >= std::size_t(kMaxMaskGroups)) return -1;
  const int id = nextGroupId + 1;
  groups.emplace_back(id, name.empty() ? defaultGroupName(id) : name);
  applyGroups(tree, groups, id, kNoRetarget);
  return static_cast<int>(groups.size()) - 1;
}

bool MappingStore::removeGroup(StateTree& tree, int index) {
  const int n = groupCount(tree);
  if (activeSlug.empty() || index < 0 || index >= n || n < 2) return false;
  return editGroups(tree, [index](ListRef& list) { list.remove(index, 1); });
}

bool MappingStore::moveGroup(StateTree& tree, int from, int to) {
  const int n = groupCount(tree);
  if (activeSlug.empty() || from < 0 || to < 0 || from >= n || to >= n || from == to) return false;
  return editGroups(tree, [from, to](ListRef& list) { list.move(from, to); });
}

bool MappingStore::editGroups(StateTree& tree, const std::function<void(ListRef&)>& edit) {
  std::vector<int> before;
  for (const auto& g : readGroups(tree)) before.push_back(g.first);
  const Path groups = listPath("groups");
  ListRef list(tree, groups);
  edit(list);
  const Path slices = listPath("slices");
  const int sc = sliceCount(tree);
  for (int i = 0; i < sc; ++i) {
    Path memberships = mpoIndexed(slices, i);
    memberships.push_back(Seg(keys::intern("groups")));
    if (!tree.findNode(memberships)) continue;
    ListRef per(tree, memberships);
    edit(per);
  }
  groupIds.clear();
  for (const auto& g : readGroups(tree)) groupIds.push_back(g.first);
  retargetGroups(tree, before, groupIds, kRetargetAll);
  tree.touch(groups);
  return true;
}

Json MappingStore::newPlacement(int fixtureId) {
  Json doc = placementTemplate_ && placementTemplate_->is_object() ? *placementTemplate_ : Json::object();
  dropStatusAndName(doc);
  setDocPropFval(doc, "id", float(++nextFixtureId));
  setDocPropFval(doc, "fixture", float(fixtureId));
  return doc;
}

int MappingStore::insertPlacements(StateTree& tree, const Json& documents, int position) {
  if (activeSlug.empty() || !documents.is_array()) return -1;
  Json all = placementsJson(tree);
  const int n = static_cast<int>(all.size());
  const int at = position >= 0 && position <= n ? position : n;
  long long counter = nextFixtureId;
  int inserted = 0;
  for (const Json& d : documents) {
    if (all.size() >= std::size_t(kMaxPlacements)) break;
    if (!d.is_object()) continue;
    Json doc = d;
    if (docPropNamed(doc, "id") && docFval(doc, "id") < 0.5) setDocPropFval(doc, "id", float(++counter));
    all.insert(all.begin() + at + inserted, std::move(doc));
    ++inserted;
  }
  if (inserted == 0) return -1;
  applyPlacements(tree, all, counter, kRetargetAll);
  return at;
}

bool MappingStore::removePlacements(StateTree& tree, const std::vector<int>& rows) {
  const Json all = placementsJson(tree);
  Json kept = Json::array();
  for (std::size_t i = 0; i < all.size(); ++i)
    if (std::find(rows.begin(), rows.end(), int(i)) == rows.end()) kept.push_back(all[i]);
  if (kept.size() == all.size()) return false;
  applyPlacements(tree, kept, nextFixtureId, kRetargetAll);
  return true;
}

int MappingStore::duplicatePlacement(StateTree& tree, int row) {
  Json all = placementsJson(tree);
  if (activeSlug.empty() || row < 0 || row >= int(all.size()) || all.size() >= std::size_t(kMaxPlacements)) return -1;
  Json copy = all[std::size_t(row)];
  const long long id = nextFixtureId + 1LL;
  setDocPropFval(copy, "id", float(id));
  setDocPropFval(copy, "locked", 0.f);
  const double step = mpoRounded(docFval(copy, "parent")) != 0 ? 0.05 : 0.1;
  setDocPropFval(copy, "x", float(docFval(copy, "x") + step));
  setDocPropFval(copy, "y", float(docFval(copy, "y") + step));
  all.insert(all.begin() + row + 1, std::move(copy));
  applyPlacements(tree, all, id, kRetargetAll);
  return row + 1;
}

bool MappingStore::movePlacement(StateTree& tree, int from, int to) {
  Json all = placementsJson(tree);
  const int n = static_cast<int>(all.size());
  if (from < 0 || to < 0 || from >= n || to >= n || from == to) return false;
  Json item = all[std::size_t(from)];
  all.erase(std::size_t(from));
  all.insert(all.begin() + to, std::move(item));
  applyPlacements(tree, all, nextFixtureId, kRetargetAll);
  return true;
}

Json MappingStore::copyPlacements(const StateTree& tree, const std::vector<int>& rows) const {
  const Json all = placementsJson(tree);
  Json out = Json::array();
  for (int r : rows) {
    if (r < 0 || std::size_t(r) >= all.size()) continue;
    Json doc = all[std::size_t(r)];
    if (mpoRounded(docFval(doc, "parent")) != 0) {
      bool rounded = false;
      doc["ovrakStandalone"] = toStandalone(tree, doc, rounded);
    }
    out.push_back(std::move(doc));
  }
  return out;
}

int MappingStore::pastePlacements(StateTree& tree, const Json& clipboard, int after, bool sameSet) {
  if (!clipboard.is_array()) return 0;
  Json list = Json::array();
  for (const Json& e : clipboard) {
    if (!e.is_object()) continue;
    Json doc = e;
    const int parent = mpoRounded(docFval(doc, "parent"));
    SliceRect rect;
    if (parent != 0 && (!sameSet || sliceRectById(tree, parent, rect) < 0)) {
      auto standalone = doc.find("ovrakStandalone");
      if (standalone != doc.end() && standalone->is_object()) doc = Json(*standalone);
      else setDocPropFval(doc, "parent", 0.f);
    }
    doc.erase("ovrakStandalone");
    if (docPropNamed(doc, "id")) setDocPropFval(doc, "id", 0.f);
    list.push_back(std::move(doc));
  }
  const int before = placementCount(tree);
  const int at = after >= 0 && after < before ? after + 1 : before;
  if (insertPlacements(tree, list, at) < 0) return 0;
  return placementCount(tree) - before;
}

int MappingStore::sliceRectById(const StateTree& tree, int id, SliceRect& rect) const {
  const int row = sliceIndexById(tree, id);
  if (row < 0) return -1;
  const StateNode* slices = mpoSlices(tree, slot_);
  const StateNode* slice = slices ? slices->child(keys::index(row)) : nullptr;
  const StateNode* in = slice ? slice->child(keys::intern("in")) : nullptr;
  rect = SliceRect{mpoFloat(in, "cx", 0.f), mpoFloat(in, "cy", 0.f), mpoFloat(in, "w", 0.f), mpoFloat(in, "h", 0.f),
                   mpoFloat(in, "rot", 0.f)};
  return row;
}

Json MappingStore::toStandalone(const StateTree& tree, const Json& document, bool& rounded) const {
  Json doc = document;
  const int parent = mpoRounded(docFval(doc, "parent"));
  if (parent == 0) return doc;
  SliceRect rect;
  const int row = sliceRectById(tree, parent, rect);
  setDocPropFval(doc, "parent", 0.f);
  if (row < 0) return doc;
  const SolvedPlacement solved = childToStandalone(MappingStore::readPlace(doc), rect, pxPerMetre(tree));
  rounded = rounded || solved.rounded;
  MappingStore::writePlace(doc, solved.placement);
  stampSliceLook(tree, row, doc);
  return doc;
}

void MappingStore::stampSliceLook(const StateTree& tree, int slice, Json& doc) const {
  if (slice < 0 || slice >= sliceCount(tree)) return;
  const StateNode* slices = tree.findNode(listPath("slices"));
  const StateNode* node = slices ? slices->child(keys::index(slice)) : nullptr;
  const struct {
    const char* key;
    float fallback;
  } looks[] = {{"enabled", 1.f}, {"opacity", 1.f}, {"deck", 0.f}, {"fit", 2.f}};
  for (const auto& l : looks)
    if (docPropNamed(doc, l.key)) setDocPropFval(doc, l.key, mpoFloat(node, l.key, l.fallback));
  const StateNode* masks = node ? node->child(keys::intern("inMasks")) : nullptr;
  const int n = std::min(std::clamp(mpoRounded(mpoFloat(masks, "count", 0.f)), 0, kMaxSliceMasks), kMaxPlacementMasks);
  if (!doc.contains("children") || !doc["children"].is_array()) doc["children"] = Json::array();
  Json* own = docChildNamed(doc, "inMasks");
  if (!own) {
    doc["children"].push_back(Json{{"name", "inMasks"}});
    own = &doc["children"].back();
  }
  if (!own->contains("children") || !(*own)["children"].is_array()) (*own)["children"] = Json::array();
  Path maskList = listPath("slices");
  maskList = paths::withIndex(maskList, slice);
  maskList.push_back(Seg(keys::intern("inMasks")));
  for (int j = 0; j < n; ++j) {
    Json mask = treejson::nodeJsonAt(tree, paths::withIndex(maskList, j));
    mask["name"] = std::to_string(j);
    if (Json* existing = docChildNamed(*own, std::to_string(j))) *existing = std::move(mask);
    else (*own)["children"].push_back(std::move(mask));
  }
  if (docPropNamed(*own, "count")) {
    setDocPropFval(*own, "count", float(n));
  } else {
    if (!own->contains("props") || !(*own)["props"].is_array()) (*own)["props"] = Json::array();
    (*own)["props"].push_back(Json{{"name", "count"}, {"type", "int"}, {"fval", n}, {"max", 2}, {"bindable", false}});
  }
}

void MappingStore::unparentPlacementsOf(StateTree& tree, const std::vector<int>& slices) {
  const std::vector<int> ids = sliceIds(tree);
  std::vector<int> gone;
  for (int s : slices)
    if (s >= 0 && std::size_t(s) < ids.size()) gone.push_back(ids[std::size_t(s)]);
  if (gone.empty()) return;
  Json all = placementsJson(tree);
  bool changed = false;
  for (Json& doc : all) {
    if (std::find(gone.begin(), gone.end(), mpoRounded(docFval(doc, "parent"))) == gone.end()) continue;
    bool rounded = false;
    doc = toStandalone(tree, doc, rounded);
    changed = true;
  }
  if (changed) applyPlacements(tree, all, nextFixtureId, kNoRetarget);
}

bool MappingStore::setPlacementParent(StateTree& tree, int row, int parent, bool keepPlace, bool& rounded) {
  Json all = placementsJson(tree);
  if (activeSlug.empty() || row < 0 || row >= int(all.size())) return false;
  Json& doc = all[std::size_t(row)];
  const int old = mpoRounded(docFval(doc, "parent"));
  if (old == parent) return true;
  SliceRect to;
  if (parent != 0 && sliceRectById(tree, parent, to) < 0) return false;
  SliceRect from;
  const bool fromSlice = old > 0 && sliceRectById(tree, old, from) >= 0;
  if (parent == 0) {
    if (fromSlice) {
      bool unused = false;
      Json moved = toStandalone(tree, doc, keepPlace ? rounded : unused);
      if (!keepPlace) MappingStore::writePlace(moved, MappingStore::readPlace(doc));  // same numbers, now read on the canvas
      doc = std::move(moved);
    } else {
      setDocPropFval(doc, "parent", 0.f);
    }
  } else {
    if (keepPlace) {
      const SolvedPlacement solved = fromSlice ? reparentPlacement(MappingStore::readPlace(doc), from, to)
                                               : standaloneToChild(MappingStore::readPlace(doc), pxPerMetre(tree), to);
      rounded = rounded || solved.rounded;
      MappingStore::writePlace(doc, solved.placement);
    }
    setDocPropFval(doc, "parent", float(parent));
  }
  applyPlacements(tree, all, nextFixtureId, kRetargetAll);
  return true;
}

}  // namespace ovrak::mapping
