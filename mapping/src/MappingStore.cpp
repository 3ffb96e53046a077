#include "ovrak/mapping/MappingStore.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <iostream>

#include <nlohmann/json.hpp>

#include "ovrak/ListJson.h"
#include "ovrak/ListSchemas.h"
#include "ovrak/SchemaPaths.h"
#include "ovrak/StateTree.h"
#include "ovrak/TreeJson.h"
#include "ovrak/mapping/MappingDocument.h"
#include "ovrak/mapping/MappingFeed.h"
#include "ovrak/mapping/MappingPaths.h"
#include "ovrak/mapping/MappingSchema.h"
#include "ovrak/mapping/MaskOutline.h"
#include "ovrak/persistence/VersionedJson.h"
#include "ovrak/schema/DeckQueries.h"

namespace ovrak::mapping {
namespace {

using Json = nlohmann::json;

int msRound(float v) { return std::isfinite(v) ? schema::roundedValue(v) : 0; }

int msInt(const StateNode* node, const char* key, int fallback = 0) {
  const Property* p = node ? node->prop(keys::intern(key)) : nullptr;
  return p ? msRound(p->fval) : fallback;
}

const StateNode* msChild(const StateNode* node, const char* key) {
  return node ? node->child(keys::intern(key)) : nullptr;
}

const StateNode* msIndexChild(const StateNode* node, int i) { return node ? node->child(keys::index(i)) : nullptr; }

int msCount(const StateNode* list, int maximum) { return std::clamp(msInt(list, "count"), 0, maximum); }

void msSetFloat(StateTree& tree, const Path& path, float v) {
  if (!tree.findProp(path)) tree.ensureProp(path, PropType::Float);
  tree.setFloat(path, v);
}

void msSetText(StateTree& tree, const Path& path, const std::string& v) {
  if (!tree.findProp(path)) tree.ensureProp(path, PropType::Text);
  tree.setText(path, v);
}

Path msJoin(const Path& base, std::initializer_list<std::string_view> more) {
  Path p = base;
  for (std::string_view k : more) p.push_back(Seg(keys::intern(k)));
  return p;
}

Path msIndexed(const Path& base, int i) { return paths::withIndex(base, i); }

Path msParking(const Path& list, int id) {
  Path p = list;
  p.push_back(Seg(keys::intern("removed" + std::to_string(id))));
  return p;
}

long long msCounter(const Json& doc, const char* key) {
  auto it = doc.find(key);
  long long v = 0;
  if (it == doc.end() || !docInteger(*it, v)) return 0;
  return v;
}

int msClampId(long long v) { return static_cast<int>(std::clamp<long long>(v, 0, 1000000000LL * 2)); }

// (old path, new path) pairs for the items that moved or went, then for the
// items that came back from their parking place.
std::vector<std::pair<Path, Path>> msRenamePairs(const std::vector<int>& before, const std::vector<int>& after,
                                                 const Path& list) {
  std::vector<std::pair<Path, Path>> pairs;
  auto firstIn = [](const std::vector<int>& ids, int id, std::size_t end) {
    return std::find(ids.begin(), ids.begin() + std::ptrdiff_t(end), id) != ids.begin() + std::ptrdiff_t(end);
  };
  for (std::size_t i = 0; i < before.size(); ++i) {
    const int id = before[i];
    if (id <= 0 || firstIn(before, id, i)) continue;
    auto g = std::find(after.begin(), after.end(), id);
    if (g == after.end()) pairs.emplace_back(msIndexed(list, int(i)), msParking(list, id));
    else if (std::size_t(g - after.begin()) != i)
      pairs.emplace_back(msIndexed(list, int(i)), msIndexed(list, int(g - after.begin())));
  }
  for (std::size_t j = 0; j < after.size(); ++j) {
    const int id = after[j];
    if (id <= 0 || firstIn(after, id, j) || firstIn(before, id, before.size())) continue;
    pairs.emplace_back(msParking(list, id), msIndexed(list, int(j)));
  }
  return pairs;
}

// Writes the object records, each prepared, over the list's items (at most
// `maximum`; other elements take no index), then sets the count, drops the
// items beyond it and flags the list as changed.
void msWriteRecords(StateTree& tree, const Path& list, const Json& records, int maximum,
                    const std::function<Json(const Json&)>& prepare) {
  tree.ensureNode(list);
  int n = 0;
  if (records.is_array()) {
    for (const Json& e : records) {
      if (n >= maximum) break;
      if (!e.is_object()) continue;
      treejson::replaceNode(tree, msIndexed(list, n), prepare(e));
      ++n;
    }
  }
  msSetFloat(tree, paths::withCount(list), float(n));
  tree.trimChildren(list, n, false);
  tree.touch(list);
}

// Grows (new items take the declared defaults) or shrinks a list to n items.
void msResizeList(StateTree& tree, const Path& list, int n) {
  ListRef ref(tree, list);
  if (ref.schema()) {
    if (ref.count() < n) ref.grow(n);
    else ref.shrink(n);
    return;
  }
  msSetFloat(tree, paths::withCount(list), float(n));
  tree.trimChildren(list, n, false);
}

bool msUsableOutline(const std::string& text, MaskOutline& outline) {
  return parseOutline(text, outline) && outline.size() >= 3;
}

}  // namespace

MappingStore::MappingStore() : NamedSetStore("MappingStore", 2) {
  oldestFormatVersion = 1;
  setSlot(0);
}

MappingStore::~MappingStore() = default;

void MappingStore::setSlot(int slot) {
  slot_ = std::clamp(slot, 0, 7);
  activePath_ = msJoin(schema::mappingPath(slot_), {"activeSet"});
}

Path MappingStore::listPath(const char* key) const { return msJoin(schema::mappingPath(slot_), {key}); }

Json MappingStore::makeSliceTemplate(const StateTree& tree) {
  Json t = treejson::listItemTemplateJson(tree, paths::parse("mapping/0/slices"));
  if (!t.is_object()) return t;
  const Json membership = treejson::listItemTemplateJson(tree, paths::parse("mapping/0/slices/0/groups"));
  const Json inMask = treejson::listItemTemplateJson(tree, paths::parse("mapping/0/slices/0/inMasks"));
  const Json outMask = treejson::listItemTemplateJson(tree, paths::parse("mapping/0/slices/0/outMasks"));
  setDocChildCopies(t, "groups", membership, kMaxMaskGroups);
  setDocChildCopies(t, "inMasks", inMask, kMaxSliceMasks);
  setDocChildCopies(t, "outMasks", outMask, kMaxSliceMasks);
  return t;
}

Json MappingStore::makePlacementTemplate(const StateTree& tree) {
  Json t = treejson::listItemTemplateJson(tree, paths::parse("mapping/0/fixtures"));
  if (!t.is_object()) return t;
  setDocChildCopies(t, "inMasks", treejson::listItemTemplateJson(tree, paths::parse("mapping/0/fixtures/0/inMasks")),
                    kMaxPlacementMasks);
  return t;
}

void MappingStore::setTemplates(const StateTree& tree) {
  sliceTemplate_ = std::make_unique<Json>(makeSliceTemplate(tree));
  placementTemplate_ = std::make_unique<Json>(makePlacementTemplate(tree));
}

std::vector<Path> MappingStore::ownedPaths() const {
  return {listPath("slices"), listPath("fixtures"), listPath("groups")};
}

// ---- canvas and versions ----

std::pair<float, float> MappingStore::canvasSize(const StateTree& tree) const {
  const SlotCanvas c = mapping::canvasSize(tree, slot_);
  return {c.width, c.height};
}

float MappingStore::pxPerMetre(const StateTree& tree) const {
  const Property* ppm = tree.findProp(msJoin(schema::mappingPath(slot_), {"pxPerMetre"}));
  return ppm && ppm->fval > 0.f && std::isfinite(ppm->fval) ? ppm->fval : 100.f;
}

std::uint64_t MappingStore::contentVersion(const StateTree& tree) const {
  const StateNode* node = tree.findNode(schema::mappingPath(slot_));
  std::uint64_t v = node ? node->version : 0;
  const int o = attachedOutput(tree, slot_);
  if (o >= 0)
    if (const StateNode* out = tree.findNode(schema::outputPath(o))) v = std::max(v, out->version);
  return v;
}

std::map<std::string, std::string> MappingStore::sidecarFiles(const StateTree& tree) const {
  std::map<std::string, std::string> out;
  const auto [cw, ch] = canvasSize(tree);
  const StateNode* slices = tree.findNode(listPath("slices"));
  const int n = msCount(slices, kMaxMappingSlices);
  static constexpr const char* kSides[2] = {"inMasks", "outMasks"};
  for (int i = 0; i < n; ++i) {
    const StateNode* slice = msIndexChild(slices, i);
    if (!slice) continue;
    const int id = msInt(slice, "id");
    for (int side = 0; side < 2; ++side) {
      const StateNode* list = msChild(slice, kSides[side]);
      const int m = msCount(list, kMaxSliceMasks);
      for (int j = 0; j < m; ++j) {
        const StateNode* mask = msIndexChild(list, j);
        if (!mask || msInt(mask, "kind") != 1) continue;
        const Property* shape = mask->prop(keys::intern("shape"));
        MaskOutline outline;
        if (!shape || !msUsableOutline(shape->sval, outline)) continue;
        float w = cw, h = ch;
        if (side == 0) {
          const StateNode* in = msChild(slice, "in");
          const Property* pw = in ? in->prop(keys::intern("w")) : nullptr;
          const Property* ph = in ? in->prop(keys::intern("h")) : nullptr;
          if (pw) w = pw->fval;
          if (ph) h = ph->fval;
        }
        out[outlineFileName(id, side, j)] = writeSvgOutline(outline, w, h);
      }
    }
  }
  return out;
}

// ---- the document ----

bool MappingStore::looksLikeSet(const Json& value) {
  if (!value.is_object() || value.contains("root") || value.contains("maps")) return false;
  auto it = value.find("slices");
  return it != value.end() && it->is_array();
}

Json MappingStore::payloadJson(const StateTree& tree) const { return buildDocument(tree); }

Json MappingStore::buildDocument(const StateTree& tree) const {
  Json doc = Json::object();
  doc["nextSliceId"] = nextSliceId;
  const auto [w, h] = canvasSize(tree);
  doc["canvas"] = Json{{"width", std::lround(w)}, {"height", std::lround(h)}, {"pxPerMetre", pxPerMetre(tree)}};
  Json slices = slicesJson(tree);
  for (Json& s : slices) outlinesToFileNames(s);
  doc["slices"] = std::move(slices);
  Json groups = Json::array();
  for (const auto& [id, name] : readGroups(tree)) groups.push_back(Json{{"id", id}, {"name", name}});
  doc["groups"] = std::move(groups);
  doc["nextGroupId"] = nextGroupId;
  doc["nextFixtureId"] = nextFixtureId;
  doc["fixtures"] = placementsJson(tree);
  return doc;
}

void MappingStore::applyDocument(StateTree& tree, const Json& document, int) {
  try {
    const Json empty = Json::object();
    const Json& doc = document.is_object() ? document : empty;
    const Path slotPath = schema::mappingPath(slot_);
    // Canvas: the attached output's size, replaced by a usable canvas of the document.
    std::pair<float, float> size{1920.f, 1080.f};
    if (const int o = attachedOutput(tree, slot_); o >= 0) size = canvasSize(tree);
    auto canvas = doc.find("canvas");
    float metres = 100.f;
    if (canvas != doc.end() && canvas->is_object()) {
      auto w = canvas->find("width");
      auto h = canvas->find("height");
      if (w != canvas->end() && h != canvas->end() && w->is_number() && h->is_number() && w->get<double>() >= 1.0 &&
          h->get<double>() >= 1.0 && std::isfinite(w->get<double>()) && std::isfinite(h->get<double>()))
        size = {static_cast<float>(std::min(w->get<double>(), 1e9)), static_cast<float>(std::min(h->get<double>(), 1e9))};
      auto p = canvas->find("pxPerMetre");
      if (p != canvas->end() && p->is_number() && p->get<double>() > 0.0 && std::isfinite(p->get<double>()))
        metres = static_cast<float>(std::min(p->get<double>(), 1e9));
    }
    msSetFloat(tree, msJoin(slotPath, {"canvasWidth"}), size.first);
    msSetFloat(tree, msJoin(slotPath, {"canvasHeight"}), size.second);
    msSetFloat(tree, msJoin(slotPath, {"pxPerMetre"}), metres);

    // Groups, with fresh ids for missing, low or repeated ones.
    std::vector<std::pair<int, std::string>> groups;
    auto g = doc.find("groups");
    if (g == doc.end() || !g->is_array()) {
      groups = defaultGroups();
    } else {
      bool plainText = false;
      for (const Json& e : *g) {
        if (groups.size() >= std::size_t(kMaxMaskGroups)) break;
        if (e.is_object()) {
          long long id = 0;
          auto idIt = e.find("id");
          if (idIt == e.end() || !docInteger(*idIt, id)) id = 0;
          auto nameIt = e.find("name");
          groups.emplace_back(static_cast<int>(std::clamp<long long>(id, -1, 2000000000)),
                              nameIt != e.end() && nameIt->is_string() ? nameIt->get<std::string>() : "");
        } else if (e.is_string()) {
          plainText = true;
          groups.emplace_back(0, e.get<std::string>());
        }
      }
      if (plainText) {
        for (std::size_t i = 0; i < groups.size(); ++i) groups[i].first = int(i) + 1;
        while (groups.size() < 8) {
          const int id = int(groups.size()) + 1;
          groups.emplace_back(id, defaultGroupName(id));
        }
      }
    }
    long long next = std::max<long long>(0, msCounter(doc, "nextGroupId"));
    for (const auto& [id, name] : groups) next = std::max<long long>(next, id);
    std::vector<int> seen;
    for (auto& [id, name] : groups) {
      if (id < 1 || std::find(seen.begin(), seen.end(), id) != seen.end()) id = msClampId(++next);
      seen.push_back(id);
    }
    applyGroups(tree, groups, next, kNoRetarget);

    auto fixtures = doc.find("fixtures");
    applyPlacements(tree, fixtures != doc.end() && fixtures->is_array() ? *fixtures : Json::array(),
                    msCounter(doc, "nextFixtureId"), kNoRetarget);

    auto slices = doc.find("slices");
    if (slices == doc.end()) {
      writeDefaults(tree);
      return;
    }
    Json list = slices->is_array() ? *slices : Json::array();
    const std::map<std::string, std::string> files = readSideFiles(activeSlug);
    for (Json& s : list)
      if (s.is_object()) outlinesFromFiles(s, files, activeSlug);
    applySlices(tree, list, msCounter(doc, "nextSliceId"), kNoRetarget);
  } catch (const std::exception& e) {
    // The file is kept beside the set as ".old"; the slot starts over.
    if (!activeSlug.empty() && isSafeSlug(activeSlug))
      VersionedJsonFile::moveAside(filePath(activeSlug), name, std::string("values of the wrong kind: ") + e.what());
    writeDefaults(tree);
  }
}

void MappingStore::writeDefaults(StateTree& tree) {
  nextSliceId = 0;
  applyGroups(tree, defaultGroups(), 0, kNoRetarget);
  applyPlacements(tree, Json::array(), 0, kNoRetarget);
  msSetFloat(tree, msJoin(schema::mappingPath(slot_), {"pxPerMetre"}), 100.f);
  makeDefaultSlice(tree, 0);
  const Path list = listPath("slices");
  msSetFloat(tree, paths::withCount(list), 1.f);
  tree.trimChildren(list, 1, false);
  tree.touch(list);
}

void MappingStore::clearContent(StateTree& tree) {
  applySlices(tree, Json::array(), 0, kNoRetarget);
  applyPlacements(tree, Json::array(), 0, kNoRetarget);
  applyGroups(tree, {}, 0, kNoRetarget);
}

// ---- slices ----

int MappingStore::sliceCount(const StateTree& tree) const {
  return msCount(tree.findNode(listPath("slices")), kMaxMappingSlices);
}

Json MappingStore::normaliseSlice(const Json& entry) const {
  static const Json none;
  return mapping::normaliseSlice(entry, sliceTemplate_ ? *sliceTemplate_ : none, groupIds);
}

Json MappingStore::slicesJson(const StateTree& tree) const {
  std::vector<int> all(std::size_t(sliceCount(tree)));
  for (std::size_t i = 0; i < all.size(); ++i) all[i] = int(i);
  return selectedSlicesJson(tree, all);
}

Json MappingStore::selectedSlicesJson(const StateTree& tree, const std::vector<int>& indexes) const {
  Json out = Json::array();
  const int n = sliceCount(tree);
  const Path list = listPath("slices");
  for (int i = 0; i < n; ++i) {
    if (std::find(indexes.begin(), indexes.end(), i) == indexes.end()) continue;
    Json s = treejson::nodeJsonAt(tree, msIndexed(list, i));
    trimSliceMasks(s);
    if (sliceTemplate_) dropDefaultGroups(s, *sliceTemplate_);
    out.push_back(std::move(s));
  }
  return out;
}

std::vector<int> MappingStore::sliceIds(const StateTree& tree) const {
  const StateNode* slices = tree.findNode(listPath("slices"));
  std::vector<int> ids(std::size_t(msCount(slices, kMaxMappingSlices)));
  for (std::size_t i = 0; i < ids.size(); ++i) ids[i] = msInt(msIndexChild(slices, int(i)), "id");
  return ids;
}

int MappingStore::sliceIndexById(const StateTree& tree, int id) const {
  if (id <= 0) return -1;
  const std::vector<int> ids = sliceIds(tree);
  auto it = std::find(ids.begin(), ids.end(), id);
  return it == ids.end() ? -1 : int(it - ids.begin());
}

void MappingStore::applySlices(StateTree& tree, const Json& slices, long long counter, int mode) {
  const std::vector<int> before = mode != kNoRetarget ? sliceIds(tree) : std::vector<int>{};
  const Path list = listPath("slices");
  msWriteRecords(tree, list, slices, kMaxMappingSlices, [this](const Json& e) { return normaliseSlice(e); });
  nextSliceId = msClampId(counter);
  if (mode != kNoRetarget) retargetMoved(tree, before, sliceIds(tree), list, mode);
}

void MappingStore::makeDefaultSlice(StateTree& tree, int index) {
  if (index < 0 || index >= kMaxMappingSlices) return;
  const auto [w, h] = canvasSize(tree);
  const int id = ++nextSliceId;
  Json slice = sliceTemplate_ && sliceTemplate_->is_object() ? *sliceTemplate_ : Json::object();
  fitSliceGroups(slice, static_cast<int>(groupIds.size()));
  const Path item = msIndexed(listPath("slices"), index);
  treejson::replaceNode(tree, item, slice);
  msSetFloat(tree, msJoin(item, {"id"}), float(id));
  msSetText(tree, msJoin(item, {"name"}), "Slice " + std::to_string(id));
  msSetFloat(tree, msJoin(item, {"fit"}), 0.f);
  msSetFloat(tree, msJoin(item, {"in", "cx"}), w / 2.f);
  msSetFloat(tree, msJoin(item, {"in", "cy"}), h / 2.f);
  msSetFloat(tree, msJoin(item, {"in", "w"}), w);
  msSetFloat(tree, msJoin(item, {"in", "h"}), h);
  msSetFloat(tree, msJoin(item, {"in", "rot"}), 0.f);
  WarpGeom geom;
  geom.corners = {Vec2f{0.f, 0.f}, Vec2f{w, 0.f}, Vec2f{w, h}, Vec2f{0.f, h}};
  msSetText(tree, msJoin(item, {"geom"}), formatWarpGeom(geom));
}

// ---- groups ----

int MappingStore::groupCount(const StateTree& tree) const {
  return msCount(tree.findNode(listPath("groups")), kMaxMaskGroups);
}

std::vector<std::pair<int, std::string>> MappingStore::readGroups(const StateTree& tree) const {
  const StateNode* groups = tree.findNode(listPath("groups"));
  std::vector<std::pair<int, std::string>> out;
  const int n = msCount(groups, kMaxMaskGroups);
  for (int i = 0; i < n; ++i) {
    const StateNode* g = msIndexChild(groups, i);
    const Property* name = g ? g->prop(keys::intern("name")) : nullptr;
    out.emplace_back(msInt(g, "id"), name ? name->sval : std::string());
  }
  return out;
}

void MappingStore::applyGroups(StateTree& tree, const std::vector<std::pair<int, std::string>>& groups,
                               long long counter, int mode) {
  const int n = std::min<int>(static_cast<int>(groups.size()), kMaxMaskGroups);
  std::vector<int> before;
  if (mode != kNoRetarget)
    for (const auto& g : readGroups(tree)) before.push_back(g.first);
  const Path list = listPath("groups");
  tree.ensureNode(list);
  if (!tree.findProp(paths::withCount(list))) tree.declareListCount(list, kMaxMaskGroups, true);
  msResizeList(tree, list, n);
  groupIds.assign(std::size_t(n), 0);
  long long largest = 0;
  for (int i = 0; i < n; ++i) {
    const int id = groups[std::size_t(i)].first;
    groupIds[std::size_t(i)] = id;
    largest = std::max<long long>(largest, id);
    const Path item = msIndexed(list, i);
    msSetFloat(tree, msJoin(item, {"id"}), float(id));
    msSetText(tree, msJoin(item, {"name"}), groups[std::size_t(i)].second);
  }
  nextGroupId = msClampId(std::max(counter, largest));
  const Path slices = listPath("slices");
  const int sc = sliceCount(tree);
  for (int i = 0; i < sc; ++i) {
    const Path memberships = msJoin(msIndexed(slices, i), {"groups"});
    if (tree.findNode(memberships)) msResizeList(tree, memberships, n);
  }
  tree.touch(list);
  if (mode != kNoRetarget) retargetGroups(tree, before, groupIds, mode);
}

// ---- placements ----

int MappingStore::placementCount(const StateTree& tree) const {
  return msCount(tree.findNode(listPath("fixtures")), kMaxPlacements);
}

std::vector<int> MappingStore::placementIds(const StateTree& tree) const {
  const StateNode* list = tree.findNode(listPath("fixtures"));
  std::vector<int> ids(std::size_t(msCount(list, kMaxPlacements)));
  for (std::size_t i = 0; i < ids.size(); ++i) ids[i] = msInt(msIndexChild(list, int(i)), "id");
  return ids;
}

Json MappingStore::placementsJson(const StateTree& tree) const {
  Json out = Json::array();
  const Path list = listPath("fixtures");
  const StateNode* node = tree.findNode(list);
  const int n = msCount(node, kMaxPlacements);
  for (int i = 0; i < n; ++i) {
    if (!msIndexChild(node, i)) break;
    Json p = treejson::nodeJsonAt(tree, msIndexed(list, i));
    dropStatusAndName(p);
    trimFixtureMasks(p);
    out.push_back(std::move(p));
  }
  return out;
}

void MappingStore::applyPlacements(StateTree& tree, const Json& placements, long long counter, int mode) {
  const std::vector<int> before = mode != kNoRetarget ? placementIds(tree) : std::vector<int>{};
  const Path list = listPath("fixtures");
  msWriteRecords(tree, list, placements, kMaxPlacements, [this](const Json& e) {
    Json p = e;
    p.erase("ovrakStandalone");
    migrateMaskCounts(p);
    if (placementTemplate_ && placementTemplate_->is_object()) fillFromTemplate(p, *placementTemplate_);
    migrateMaskGroups(p, groupIds);
    return p;
  });
  nextFixtureId = msClampId(counter);
  if (mode != kNoRetarget) retargetMoved(tree, before, placementIds(tree), list, mode);
}

// ---- retargeting ----

void MappingStore::retargetMoved(StateTree& tree, const std::vector<int>& before, const std::vector<int>& after,
                                 const Path& list, int mode) const {
  if (mode == kNoRetarget) return;
  const auto pairs = msRenamePairs(before, after, list);
  if (pairs.empty()) return;
  tree.retargetPaths(pairs, mode == kRetargetOutside ? ownedPaths() : std::vector<Path>{});
}

void MappingStore::retargetGroups(StateTree& tree, const std::vector<int>& before, const std::vector<int>& after,
                                  int mode) const {
  if (mode == kNoRetarget || before == after) return;
  auto pairs = msRenamePairs(before, after, listPath("groups"));
  const Path slices = listPath("slices");
  const int n = sliceCount(tree);
  for (int i = 0; i < n; ++i) {
    auto more = msRenamePairs(before, after, msJoin(msIndexed(slices, i), {"groups"}));
    pairs.insert(pairs.end(), more.begin(), more.end());
  }
  if (pairs.empty()) return;
  tree.retargetPaths(pairs, mode == kRetargetOutside ? ownedPaths() : std::vector<Path>{});
}

}  // namespace ovrak::mapping
