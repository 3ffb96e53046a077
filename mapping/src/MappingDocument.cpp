#include "ovrak/mapping/MappingDocument.h"

#include <algorithm>
#include <cmath>
#include <iostream>

#include <nlohmann/json.hpp>

#include "ovrak/mapping/FaceLists.h"
#include "ovrak/mapping/MaskOutline.h"

namespace ovrak {
namespace {

bool mdNamed(const DocJson& entry, std::string_view name) {
  if (!entry.is_object()) return false;
  auto it = entry.find("name");
  if (it == entry.end()) return name.empty();
  return it->is_string() && it->get_ref<const std::string&>() == name;
}

template <class J>
J* mdFirstNamed(J& node, const char* list, std::string_view name) {
  if (!node.is_object()) return nullptr;
  auto it = node.find(list);
  if (it == node.end() || !it->is_array()) return nullptr;
  for (auto& e : *it)
    if (mdNamed(e, name)) return &e;
  return nullptr;
}

}  // namespace

DocJson* docChildNamed(DocJson& node, std::string_view name) { return mdFirstNamed(node, "children", name); }
const DocJson* docChildNamed(const DocJson& node, std::string_view name) {
  return mdFirstNamed(node, "children", name);
}
DocJson* docPropNamed(DocJson& node, std::string_view name) { return mdFirstNamed(node, "props", name); }
const DocJson* docPropNamed(const DocJson& node, std::string_view name) { return mdFirstNamed(node, "props", name); }

void setDocChildCopies(DocJson& node, std::string_view name, const DocJson& item, int n) {
  DocJson* child = docChildNamed(node, name);
  if (!child || !item.is_object()) return;
  DocJson list = DocJson::array();
  for (int i = 0; i < n; ++i) {
    DocJson copy = item;
    copy["name"] = std::to_string(i);
    list.push_back(std::move(copy));
  }
  (*child)["children"] = std::move(list);
}

void setDocPropFval(DocJson& node, std::string_view name, float value) {
  if (DocJson* p = docPropNamed(node, name)) (*p)["fval"] = value;
}

void setDocPropSval(DocJson& node, std::string_view name, const std::string& text) {
  if (DocJson* p = docPropNamed(node, name)) (*p)["sval"] = text;
}

}  // namespace ovrak

namespace ovrak::mapping {
namespace {

constexpr const char* kMdSides[2] = {"inMasks", "outMasks"};

int mdRounded(double v) {
  if (!std::isfinite(v)) return 0;
  return static_cast<int>(std::lround(std::clamp(v, -2e9, 2e9)));
}

// The child name read whole as a decimal integer; -1 when it is not one.
long long mdIndexName(const DocJson& entry) {
  auto it = entry.find("name");
  if (it == entry.end() || !it->is_string()) return -1;
  const std::string& s = it->get_ref<const std::string&>();
  if (s.empty() || s.size() > 9) return -1;
  long long v = 0;
  for (char c : s) {
    if (c < '0' || c > '9') return -1;
    v = v * 10 + (c - '0');
  }
  return v;
}

DocJson& mdEnsureList(DocJson& node, const char* key) {
  DocJson& list = node[key];
  if (!list.is_array()) list = DocJson::array();
  return list;
}

void mdRemoveProps(DocJson& node, std::initializer_list<std::string_view> names) {
  auto it = node.find("props");
  if (it == node.end() || !it->is_array()) return;
  auto& arr = *it;
  for (std::size_t i = arr.size(); i-- > 0;) {
    for (std::string_view n : names)
      if (mdNamed(arr[i], n)) {
        arr.erase(i);
        break;
      }
  }
}

void mdTrimMasks(DocJson& node, const char* list, int maximum) {
  DocJson* child = docChildNamed(node, list);
  if (!child || !docPropNamed(*child, "count")) return;
  const int n = std::clamp(mdRounded(docFval(*child, "count")), 0, maximum);
  auto it = child->find("children");
  if (it == child->end() || !it->is_array()) return;
  auto& arr = *it;
  for (std::size_t i = arr.size(); i-- > 0;) {
    const long long idx = mdIndexName(arr[i]);
    if (idx >= n) arr.erase(i);
  }
  if (arr.empty()) child->erase("children");
}

// Each Shape mask of the side's used masks.
template <class F>
void mdForShapeMasks(DocJson& slice, F&& fn) {
  for (int side = 0; side < 2; ++side) {
    DocJson* list = docChildNamed(slice, kMdSides[side]);
    if (!list || !docPropNamed(*list, "count")) continue;
    const int n = std::clamp(mdRounded(docFval(*list, "count")), 0, 6);
    for (int j = 0; j < n; ++j) {
      DocJson* mask = docChildNamed(*list, std::to_string(j));
      if (!mask || !docPropNamed(*mask, "kind") || mdRounded(docFval(*mask, "kind")) != 1) continue;
      fn(*mask, side, j);
    }
  }
}

}  // namespace

bool docInteger(const DocJson& value, long long& out) {
  if (value.is_number_unsigned()) {
    const auto u = value.get<std::uint64_t>();
    out = u > 4000000000000000000ULL ? 4000000000000000000LL : static_cast<long long>(u);
    return true;
  }
  if (!value.is_number_integer()) return false;
  out = value.get<std::int64_t>();
  return true;
}

double docFval(const DocJson& node, std::string_view name) {
  const DocJson* p = docPropNamed(node, name);
  if (!p) return 0.0;
  auto it = p->find("fval");
  if (it == p->end() || !it->is_number()) return 0.0;
  return it->get<double>();
}

std::string textProp(const DocJson& node, std::string_view name) {
  const DocJson* p = docPropNamed(node, name);
  if (!p) return {};
  auto it = p->find("sval");
  return it != p->end() && it->is_string() ? it->get<std::string>() : std::string();
}

void fillFromTemplate(DocJson& node, const DocJson& item) {
  if (!node.is_object() || !item.is_object()) return;
  if (auto tp = item.find("props"); tp != item.end() && tp->is_array()) {
    for (const DocJson& p : *tp) {
      if (!p.is_object()) continue;
      auto n = p.find("name");
      if (n == p.end() || !n->is_string() || n->get_ref<const std::string&>().empty()) continue;
      if (docPropNamed(node, n->get_ref<const std::string&>())) continue;
      mdEnsureList(node, "props").push_back(p);
    }
  }
  if (auto tc = item.find("children"); tc != item.end() && tc->is_array()) {
    for (const DocJson& c : *tc) {
      if (!c.is_object()) continue;
      auto n = c.find("name");
      if (n == c.end() || !n->is_string() || n->get_ref<const std::string&>().empty()) continue;
      if (DocJson* mine = docChildNamed(node, n->get_ref<const std::string&>())) fillFromTemplate(*mine, c);
      else mdEnsureList(node, "children").push_back(c);
    }
  }
}

void migrateMaskCounts(DocJson& node) {
  if (!node.is_object()) return;
  static constexpr std::pair<const char*, const char*> kPairs[] = {{"numInMasks", "inMasks"},
                                                                   {"numOutMasks", "outMasks"}};
  for (const auto& [old, list] : kPairs) {
    const DocJson* p = docPropNamed(node, old);
    if (!p) continue;
    DocJson count = *p;
    count["name"] = "count";
    DocJson* child = docChildNamed(node, list);
    if (!child) {
      mdEnsureList(node, "children").push_back(DocJson{{"name", list}});
      child = docChildNamed(node, list);
    }
    if (DocJson* existing = docPropNamed(*child, "count")) *existing = std::move(count);
    else mdEnsureList(*child, "props").push_back(std::move(count));
    mdRemoveProps(node, {old});
  }
}

void migrateSingleMasks(DocJson& node) {
  if (!node.is_object()) return;
  struct Names {
    const char* file;
    const char* invert;
    const char* threshold;
    const char* list;
  };
  static constexpr Names kSides[] = {{"inMask", "inMaskInvert", "inMaskThreshold", "inMasks"},
                                     {"outMask", "outMaskInvert", "outMaskThreshold", "outMasks"}};
  for (const Names& s : kSides) {
    const std::string file = textProp(node, s.file);
    DocJson* list = docChildNamed(node, s.list);
    if (!file.empty() && list && docPropNamed(*list, "count") && docFval(*list, "count") < 0.5) {
      if (DocJson* mask = docChildNamed(*list, "0")) {
        setDocPropSval(*mask, "file", file);
        setDocPropFval(*mask, "invert", static_cast<float>(docFval(node, s.invert)));
        setDocPropFval(*mask, "threshold", static_cast<float>(docFval(node, s.threshold)));
        setDocPropFval(*list, "count", 1.f);
      }
    }
    mdRemoveProps(node, {s.file, s.invert, s.threshold});
  }
}

void dropOutMaskGroups(DocJson& node) {
  DocJson* list = docChildNamed(node, "outMasks");
  if (!list) return;
  auto it = list->find("children");
  if (it == list->end() || !it->is_array()) return;
  for (DocJson& mask : *it)
    if (mask.is_object()) mdRemoveProps(mask, {"groups"});
}

std::string groupBitsToIdText(long long bits, const std::vector<int>& groupIds) {
  std::vector<int> ids;
  const int n = std::min<int>(static_cast<int>(groupIds.size()), 62);
  for (int i = 0; i < n; ++i)
    if (bits & (1LL << i)) ids.push_back(groupIds[std::size_t(i)]);
  return faceIdsKey(std::move(ids));
}

void migrateMaskGroups(DocJson& node, const std::vector<int>& groupIds) {
  DocJson* list = docChildNamed(node, "inMasks");
  if (!list) return;
  auto it = list->find("children");
  if (it == list->end() || !it->is_array()) return;
  for (DocJson& mask : *it) {
    DocJson* g = docPropNamed(mask, "groups");
    if (!g) continue;
    auto type = g->find("type");
    if (type != g->end() && type->is_string() && type->get_ref<const std::string&>() == "text") continue;
    double v = 1.0;
    if (auto f = g->find("fval"); f != g->end() && f->is_number()) v = f->get<double>();
    const long long bits = std::isfinite(v) ? std::llround(std::clamp(v, -9e18, 9e18)) : 0;
    *g = DocJson{{"bindable", false}, {"name", "groups"}, {"sval", groupBitsToIdText(bits, groupIds)}, {"type", "text"}};
  }
}

void fitSliceGroups(DocJson& node, int groupCount) {
  DocJson* groups = docChildNamed(node, "groups");
  if (!groups) return;
  setDocPropFval(*groups, "count", static_cast<float>(groupCount));
  auto it = groups->find("children");
  if (it == groups->end() || !it->is_array()) return;
  auto& arr = *it;
  for (std::size_t i = arr.size(); i-- > 0;) {
    const long long idx = mdIndexName(arr[i]);
    if (idx < 0 || idx >= groupCount) arr.erase(i);
  }
}

void trimSliceMasks(DocJson& node) {
  for (const char* side : kMdSides) mdTrimMasks(node, side, 6);
}

void trimFixtureMasks(DocJson& node) { mdTrimMasks(node, "inMasks", 2); }

void dropDefaultGroups(DocJson& node, const DocJson& sliceTemplate) {
  DocJson* groups = docChildNamed(node, "groups");
  const DocJson* defaults = docChildNamed(sliceTemplate, "groups");
  if (!groups || !defaults) return;
  auto it = groups->find("children");
  if (it != groups->end() && it->is_array()) {
    auto& arr = *it;
    for (std::size_t i = arr.size(); i-- > 0;) {
      auto n = arr[i].is_object() ? arr[i].find("name") : arr[i].end();
      if (n == arr[i].end() || !n->is_string()) continue;
      const DocJson* d = docChildNamed(*defaults, n->get_ref<const std::string&>());
      if (d && *d == arr[i]) arr.erase(i);
    }
    if (!arr.empty()) return;
  }
  auto& children = node["children"];
  for (std::size_t i = children.size(); i-- > 0;)
    if (mdNamed(children[i], "groups")) {
      children.erase(i);
      break;
    }
  if (children.empty()) node.erase("children");
}

void dropStatusAndName(DocJson& node) { mdRemoveProps(node, {"status", "name"}); }

DocJson normaliseSlice(const DocJson& entry, const DocJson& sliceTemplate, const std::vector<int>& groupIds) {
  if (!sliceTemplate.is_object() || !entry.is_object()) return entry;
  DocJson out = entry;
  migrateMaskCounts(out);
  fillFromTemplate(out, sliceTemplate);
  migrateSingleMasks(out);
  dropOutMaskGroups(out);
  migrateMaskGroups(out, groupIds);
  fitSliceGroups(out, static_cast<int>(groupIds.size()));
  return out;
}

std::string outlineFileName(int sliceId, int side, int mask) {
  return "slice" + std::to_string(sliceId) + (side == 0 ? "-in" : "-out") + std::to_string(mask + 1) + ".svg";
}

std::string defaultGroupName(int id) { return id == 1 ? "All" : "Group " + std::to_string(id); }

std::vector<GroupRecord> defaultGroups() {
  std::vector<GroupRecord> out;
  for (int id = 1; id <= 8; ++id) out.emplace_back(id, defaultGroupName(id));
  return out;
}

void outlinesFromFiles(DocJson& slice, const std::map<std::string, std::string>& files, const std::string& slug) {
  mdForShapeMasks(slice, [&](DocJson& mask, int, int) {
    const std::string shape = textProp(mask, "shape");
    if (shape.empty() || shape.front() == '{') return;
    MaskOutline outline;
    auto it = files.find(shape);
    if (it == files.end() || !readSvgOutline(it->second, outline)) {
      std::cerr << "MappingStore: mask outline '" << shape << "' of set '" << slug
                << "' is missing or unreadable; that mask masks nothing\n";
      outline.clear();
    }
    setDocPropSval(mask, "shape", outline.empty() ? std::string() : pointsJson(outline));
  });
}

void outlinesToFileNames(DocJson& slice) {
  const int id = docPropNamed(slice, "id") ? mdRounded(docFval(slice, "id")) : 0;
  mdForShapeMasks(slice, [&](DocJson& mask, int side, int j) {
    MaskOutline outline;
    const bool ok = parseOutline(textProp(mask, "shape"), outline) && outline.size() >= 3;
    setDocPropSval(mask, "shape", ok ? outlineFileName(id, side, j) : std::string());
  });
}

}  // namespace ovrak::mapping
