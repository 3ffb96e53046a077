// Placement rows of one slot's set: each edit reads the list as an array,
// edits it and writes it back whole, so references follow the rows they name.
#include <algorithm>
#include <cmath>

#include <nlohmann/json.hpp>

#include "ovrak/SchemaPaths.h"
#include "ovrak/StateTree.h"
#include "ovrak/mapping/MappingDocument.h"
#include "ovrak/mapping/MappingSchema.h"
#include "ovrak/mapping/MappingStore.h"

namespace ovrak::mapping {
namespace {

using Json = nlohmann::json;

Placement mpoPlace(const Json& doc) {
  Placement p;
  p.x = docFval(doc, "x");
  p.y = docFval(doc, "y");
  p.rot = docFval(doc, "rot");
  p.sx = docPropNamed(doc, "sx") ? docFval(doc, "sx") : 1.0;
  p.sy = docPropNamed(doc, "sy") ? docFval(doc, "sy") : 1.0;
  p.mirror = docFval(doc, "mirror") >= 0.5;
  return p;
}

void mpoSetPlace(Json& doc, const Placement& p) {
  setDocPropFval(doc, "x", float(p.x));
  setDocPropFval(doc, "y", float(p.y));
  setDocPropFval(doc, "rot", float(p.rot));
  setDocPropFval(doc, "sx", float(p.sx));
  setDocPropFval(doc, "sy", float(p.sy));
  setDocPropFval(doc, "mirror", p.mirror ? 1.f : 0.f);
}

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

Json MappingStore::makePlacement(int fixtureId) const {
  Json doc = placementTemplate_ && placementTemplate_->is_object() ? *placementTemplate_ : Json::object();
  setDocPropFval(doc, "fixture", float(fixtureId));
  setDocPropFval(doc, "id", 0.f);
  return doc;
}

int MappingStore::appendPlacements(StateTree& tree, const Json& documents) {
  if (activeSlug.empty() || !documents.is_array()) return -1;
  Json all = placementsJson(tree);
  const int first = static_cast<int>(all.size());
  long long counter = nextFixtureId;
  for (const Json& d : documents) {
    if (all.size() >= std::size_t(kMaxPlacements)) break;
    if (!d.is_object()) continue;
    Json doc = d;
    if (placementTemplate_ && placementTemplate_->is_object()) fillFromTemplate(doc, *placementTemplate_);
    if (docFval(doc, "id") < 0.5) setDocPropFval(doc, "id", float(++counter));
    all.push_back(std::move(doc));
  }
  if (static_cast<int>(all.size()) == first) return -1;
  applyPlacements(tree, all, counter, kRetargetAll);
  return first;
}

int MappingStore::removePlacements(StateTree& tree, const std::vector<int>& rows) {
  const Json all = placementsJson(tree);
  Json kept = Json::array();
  for (std::size_t i = 0; i < all.size(); ++i)
    if (std::find(rows.begin(), rows.end(), int(i)) == rows.end()) kept.push_back(all[i]);
  const int removed = static_cast<int>(all.size() - kept.size());
  if (removed > 0) applyPlacements(tree, kept, nextFixtureId, kRetargetAll);
  return removed;
}

int MappingStore::duplicatePlacement(StateTree& tree, int row) {
  Json all = placementsJson(tree);
  if (activeSlug.empty() || row < 0 || row >= int(all.size()) || all.size() >= std::size_t(kMaxPlacements)) return -1;
  Json copy = all[std::size_t(row)];
  if (placementTemplate_ && placementTemplate_->is_object()) fillFromTemplate(copy, *placementTemplate_);
  const long long id = nextFixtureId + 1LL;
  setDocPropFval(copy, "id", float(id));
  setDocPropFval(copy, "locked", 0.f);
  const double step = docFval(copy, "parent") >= 0.5 ? 0.05 : 0.1;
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

Json MappingStore::selectedPlacementsJson(const StateTree& tree, const std::vector<int>& rows) const {
  const Json all = placementsJson(tree);
  Json out = Json::array();
  for (std::size_t i = 0; i < all.size(); ++i)
    if (std::find(rows.begin(), rows.end(), int(i)) != rows.end()) out.push_back(all[i]);
  return out;
}

int MappingStore::pastePlacements(StateTree& tree, const Json& clipboard, int row, bool sameSet) {
  if (activeSlug.empty() || !clipboard.is_array()) return 0;
  Json all = placementsJson(tree);
  const std::size_t at = row >= 0 && std::size_t(row) < all.size() ? std::size_t(row) : all.size();
  long long counter = nextFixtureId;
  int pasted = 0;
  for (const Json& e : clipboard) {
    if (all.size() >= std::size_t(kMaxPlacements)) break;
    if (!e.is_object()) continue;
    Json doc = e;
    if (placementTemplate_ && placementTemplate_->is_object()) fillFromTemplate(doc, *placementTemplate_);
    SliceRect rect;
    if (!sameSet && docFval(doc, "parent") >= 0.5 && sliceRectById(tree, mpoRounded(docFval(doc, "parent")), rect) < 0)
      setDocPropFval(doc, "parent", 0.f);
    setDocPropFval(doc, "id", float(++counter));
    all.insert(all.begin() + std::ptrdiff_t(at + std::size_t(pasted)), std::move(doc));
    ++pasted;
  }
  if (pasted > 0) applyPlacements(tree, all, counter, kRetargetAll);
  return pasted;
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

Json MappingStore::standaloneDocument(const StateTree& tree, const Json& document, bool& rounded) const {
  Json doc = document;
  if (placementTemplate_ && placementTemplate_->is_object()) fillFromTemplate(doc, *placementTemplate_);
  const int parent = mpoRounded(docFval(doc, "parent"));
  SliceRect rect;
  const int row = parent > 0 ? sliceRectById(tree, parent, rect) : -1;
  setDocPropFval(doc, "parent", 0.f);
  if (row < 0) return doc;
  const SolvedPlacement solved = childToStandalone(mpoPlace(doc), rect, pxPerMetre(tree));
  rounded = rounded || solved.rounded;
  mpoSetPlace(doc, solved.placement);
  // Out of the slice it samples as the slice did, through the slice's in-masks.
  const Json slices = selectedSlicesJson(tree, {row});
  if (slices.empty()) return doc;
  const Json& slice = slices[0];
  for (const char* key : {"enabled", "opacity", "deck", "fit"})
    if (docPropNamed(slice, key)) setDocPropFval(doc, key, float(docFval(slice, key)));
  const Json* masks = docChildNamed(slice, "inMasks");
  Json* own = docChildNamed(doc, "inMasks");
  if (masks && own) {
    Json list = Json::array();
    if (auto c = masks->find("children"); c != masks->end() && c->is_array())
      for (const Json& m : *c)
        if (list.size() < std::size_t(kMaxPlacementMasks)) list.push_back(m);
    setDocPropFval(*own, "count", float(list.size()));
    (*own)["children"] = std::move(list);
  }
  return doc;
}

bool MappingStore::setPlacementParent(StateTree& tree, int row, int parent, bool keepPlace, bool& rounded) {
  Json all = placementsJson(tree);
  if (activeSlug.empty() || row < 0 || row >= int(all.size())) return false;
  Json& doc = all[std::size_t(row)];
  if (placementTemplate_ && placementTemplate_->is_object()) fillFromTemplate(doc, *placementTemplate_);
  const int old = mpoRounded(docFval(doc, "parent"));
  if (old == parent) return true;
  SliceRect to;
  if (parent != 0 && sliceRectById(tree, parent, to) < 0) return false;
  SliceRect from;
  const bool fromSlice = old > 0 && sliceRectById(tree, old, from) >= 0;
  if (parent == 0) {
    if (fromSlice) {
      bool unused = false;
      Json moved = standaloneDocument(tree, doc, keepPlace ? rounded : unused);
      if (!keepPlace) mpoSetPlace(moved, mpoPlace(doc));  // same numbers, now read on the canvas
      doc = std::move(moved);
    } else {
      setDocPropFval(doc, "parent", 0.f);
    }
  } else {
    if (keepPlace) {
      const SolvedPlacement solved = fromSlice ? reparentPlacement(mpoPlace(doc), from, to)
                                               : standaloneToChild(mpoPlace(doc), pxPerMetre(tree), to);
      rounded = rounded || solved.rounded;
      mpoSetPlace(doc, solved.placement);
    }
    setDocPropFval(doc, "parent", float(parent));
  }
  applyPlacements(tree, all, nextFixtureId, kRetargetAll);
  return true;
}

}  // namespace ovrak::mapping
