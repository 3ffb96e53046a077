// Slice edits of one slot's set: each reads the list as an array, edits it and
// writes it back whole, so references follow the slices they name.
#include <algorithm>
#include <cmath>

#include <nlohmann/json.hpp>

#include "ovrak/ListSchemas.h"
#include "ovrak/SchemaPaths.h"
#include "ovrak/StateTree.h"
#include "ovrak/TreeJson.h"
#include "ovrak/mapping/MappingDocument.h"
#include "ovrak/mapping/MappingSchema.h"
#include "ovrak/mapping/MappingStore.h"
#include "ovrak/mapping/MaskOutline.h"
#include "ovrak/mapping/SliceLeads.h"

namespace ovrak::mapping {
namespace {

using Json = nlohmann::json;

void msoSetProp(Json& record, const char* name, const Json& value, const char* member) {
  if (Json* p = docPropNamed(record, name)) (*p)[member] = value;
}

Path msoPath(int slot, std::initializer_list<std::string_view> keys) {
  Path p = schema::mappingPath(slot);
  for (std::string_view k : keys) {
    const int idx = k.empty() || k.find_first_not_of("0123456789") != std::string_view::npos ? -1 : std::stoi(std::string(k));
    p.push_back(idx >= 0 ? Seg(keys::index(idx)) : Seg(keys::intern(k)));
  }
  return p;
}

}  // namespace

void MappingStore::addSlice(StateTree& tree) {
  const int n = sliceCount(tree);
  if (activeSlug.empty() || n >= kMaxMappingSlices) return;
  makeDefaultSlice(tree, n);
  const Path list = msoPath(slot(), {"slices"});
  tree.setFloat(paths::withCount(list), float(n + 1));
  tree.touch(list);
}

void MappingStore::removeSlice(StateTree& tree, int index) {
  if (index < 0 || index >= sliceCount(tree)) return;
  removeSlices(tree, {index});
}

void MappingStore::removeSlices(StateTree& tree, const std::vector<int>& indexes) {
  const Json all = slicesJson(tree);
  Json kept = Json::array();
  for (std::size_t i = 0; i < all.size(); ++i)
    if (std::find(indexes.begin(), indexes.end(), int(i)) == indexes.end()) kept.push_back(all[i]);
  if (kept.size() == all.size()) return;
  unparentPlacementsOf(tree, indexes);
  applySlices(tree, kept, nextSliceId, kRetargetAll);
}

void MappingStore::duplicateSlices(StateTree& tree, const std::vector<int>& indexes) {
  if (activeSlug.empty()) return;
  Json all = slicesJson(tree);
  const std::size_t original = all.size();
  long long counter = nextSliceId;
  int inserted = 0;
  for (std::size_t i = 0; i < original; ++i) {
    if (std::find(indexes.begin(), indexes.end(), int(i)) == indexes.end()) continue;
    if (all.size() >= std::size_t(kMaxMappingSlices)) break;
    const std::size_t at = i + std::size_t(inserted);
    Json copy = all[at];
    const long long id = ++counter;
    msoSetProp(copy, "id", id, "fval");
    if (docPropNamed(copy, "name")) {
      const std::string name = textProp(copy, "name");
      msoSetProp(copy, "name", name.empty() ? "Slice " + std::to_string(id) : name + " copy", "sval");
    }
    all.insert(all.begin() + std::ptrdiff_t(at + 1), std::move(copy));
    ++inserted;
  }
  if (inserted > 0) applySlices(tree, all, counter, kRetargetAll);
}

void MappingStore::moveSlice(StateTree& tree, int from, int to) {
  Json all = slicesJson(tree);
  const int n = static_cast<int>(all.size());
  if (from < 0 || to < 0 || from >= n || to >= n || from == to) return;
  Json item = all[std::size_t(from)];
  all.erase(std::size_t(from));
  all.insert(all.begin() + to, std::move(item));
  applySlices(tree, all, nextSliceId, kRetargetAll);
}

int MappingStore::pasteSlices(StateTree& tree, const Json& clipboard, int after, bool keepLeads) {
  if (activeSlug.empty() || !clipboard.is_array()) return 0;
  Json all = slicesJson(tree);
  const std::size_t at = after >= 0 && std::size_t(after) < all.size() ? std::size_t(after) + 1 : all.size();
  long long counter = nextSliceId;
  int pasted = 0;
  for (const Json& e : clipboard) {
    if (all.size() >= std::size_t(kMaxMappingSlices)) break;
    if (!e.is_object()) continue;
    Json record = e;
    const long long id = ++counter;
    msoSetProp(record, "id", id, "fval");
    if (docPropNamed(record, "name")) {
      std::string name = textProp(record, "name");
      if (name.empty()) {
        name = "Slice " + std::to_string(id);
      } else {
        const bool taken = std::any_of(all.begin(), all.end(), [&](const Json& s) { return textProp(s, "name") == name; });
        if (taken) name += " copy";
      }
      msoSetProp(record, "name", name, "sval");
    }
    if (!keepLeads && docPropNamed(record, "lead") && docFval(record, "lead") > 0.0)
      msoSetProp(record, "lead", -docFval(record, "lead"), "fval");
    all.insert(all.begin() + std::ptrdiff_t(at + std::size_t(pasted)), std::move(record));
    ++pasted;
  }
  if (pasted > 0) applySlices(tree, all, counter, kRetargetAll);
  return pasted;
}

bool MappingStore::addMask(StateTree& tree, int slice, int side, int kind, const std::string& text) {
  if (activeSlug.empty() || slice < 0 || slice >= sliceCount(tree)) return false;
  const std::string index = std::to_string(slice);
  if (isFollower(tree, slice)) return false;  // a follower's masks are its leader's
  const Path list = msoPath(slot(), {"slices", index, side == 1 ? "outMasks" : "inMasks"});
  if (!tree.findNode(list)) return false;
  ListRef ref(tree, list);
  const int n = ref.count();
  if (n >= kMaxSliceMasks || !ref.schema()) return false;
  ref.grow(n + 1);
  const Path mask = paths::withIndex(list, n);
  auto at = [&](const char* key) {
    Path p = mask;
    p.push_back(Seg(keys::intern(key)));
    return p;
  };
  tree.setFloat(at("kind"), float(kind));
  if (kind == 0) tree.setText(at("file"), text);
  if (kind == 1) {
    MaskOutline outline;
    tree.setText(at("shape"), parseOutline(text, outline) && !outline.empty() ? pointsJson(outline)
                                                                             : pointsJson(defaultOutline()));
  }
  if (kind == 2) tree.setText(at("faces"), text);
  return true;
}

bool MappingStore::isFollower(const StateTree& tree, int slice) const {
  if (slice < 0 || slice >= sliceCount(tree)) return false;
  const Property* lead = tree.findProp(msoPath(slot(), {"slices", std::to_string(slice), "lead"}));
  return lead && std::isfinite(lead->fval) && std::lround(lead->fval) != 0;
}

std::vector<int> MappingStore::followersOf(const StateTree& tree, int slice) const {
  return mapping::followersOf(tree, slot(), slice);
}

void MappingStore::removeMasksAt(StateTree& tree, int slice, const std::vector<std::pair<int, int>>& masks) {
  if (slice < 0 || slice >= sliceCount(tree)) return;
  std::vector<std::pair<Path, Path>> pairs;
  bool removed = false;
  for (int side = 0; side < 2; ++side) {
    const Path list = msoPath(slot(), {"slices", std::to_string(slice), side == 0 ? "inMasks" : "outMasks"});
    if (!tree.findNode(list)) continue;
    const int n = ListRef(tree, list).count();
    Path parked = list;
    parked.push_back(Seg(keys::intern("removed")));
    std::vector<Json> kept;
    for (int i = 0; i < n; ++i) {
      const Path item = paths::withIndex(list, i);
      if (std::find(masks.begin(), masks.end(), std::pair<int, int>{side, i}) != masks.end()) {
        pairs.emplace_back(item, parked);
        removed = true;
        continue;
      }
      if (i != int(kept.size())) pairs.emplace_back(item, paths::withIndex(list, int(kept.size())));
      kept.push_back(treejson::nodeJsonAt(tree, item));
    }
    if (int(kept.size()) == n) continue;
    for (std::size_t k = 0; k < kept.size(); ++k) treejson::replaceNode(tree, paths::withIndex(list, int(k)), kept[k]);
    tree.setFloat(paths::withCount(list), float(kept.size()));
    tree.trimChildren(list, int(kept.size()), false);
    tree.touch(list);
  }
  if (removed) tree.retargetPaths(pairs);
}

void MappingStore::removeMasks(StateTree& tree, int slice, const std::vector<std::pair<int, int>>& masks) {
  if (isFollower(tree, slice)) return;
  const std::vector<int> followers = followersOf(tree, slice);
  removeMasksAt(tree, slice, masks);
  for (int f : followers) removeMasksAt(tree, f, masks);
}

Json MappingStore::copyMasks(const StateTree& tree, int slice, const std::vector<std::pair<int, int>>& masks) const {
  Json out = Json::array();
  if (slice < 0 || slice >= sliceCount(tree)) return out;
  for (int side = 0; side < 2; ++side) {
    const Path list = msoPath(slot(), {"slices", std::to_string(slice), side == 0 ? "inMasks" : "outMasks"});
    const StateNode* node = tree.findNode(list);
    const Property* count = node ? node->prop(keys::intern("count")) : nullptr;
    const int n = count && std::isfinite(count->fval) ? std::clamp(int(std::lround(count->fval)), 0, kMaxSliceMasks) : 0;
    for (int i = 0; i < n; ++i) {
      if (std::find(masks.begin(), masks.end(), std::pair<int, int>{side, i}) == masks.end()) continue;
      if (!node->child(keys::index(i))) continue;
      out.push_back(Json{{"side", side}, {"mask", treejson::nodeJsonAt(tree, paths::withIndex(list, i))}});
    }
  }
  return out;
}

int MappingStore::pasteMasks(StateTree& tree, int slice, const Json& clipboard) {
  if (!clipboard.is_array() || activeSlug.empty() || slice < 0 || slice >= sliceCount(tree) || isFollower(tree, slice))
    return 0;
  int pasted = 0;
  for (const Json& e : clipboard) {
    if (!e.is_object()) continue;
    auto mask = e.find("mask");
    if (mask == e.end() || !mask->is_object()) continue;
    auto sideIt = e.find("side");
    const int side = sideIt != e.end() && sideIt->is_number() && sideIt->get<double>() == 1.0 ? 1 : 0;
    const Path list = msoPath(slot(), {"slices", std::to_string(slice), side == 1 ? "outMasks" : "inMasks"});
    if (!tree.findNode(list)) continue;
    ListRef ref(tree, list);
    const int n = ref.count();
    if (n >= kMaxSliceMasks || !ref.schema()) continue;
    ref.grow(n + 1);
    const Path item = paths::withIndex(list, n);
    Json record = *mask;
    fillFromTemplate(record, treejson::nodeJsonAt(tree, item));
    if (side == 1)
      if (auto props = record.find("props"); props != record.end() && props->is_array()) {
        Json kept = Json::array();
        for (const Json& p : *props)
          if (!(p.is_object() && p.value("name", std::string()) == "groups")) kept.push_back(p);
        *props = std::move(kept);
      }
    record["name"] = std::to_string(n);
    treejson::replaceNode(tree, item, record);
    ++pasted;
  }
  if (pasted > 0) tree.touch(msoPath(slot(), {"slices", std::to_string(slice)}));
  return pasted;
}

}  // namespace ovrak::mapping
