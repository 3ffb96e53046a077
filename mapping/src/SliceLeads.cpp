#include "ovrak/mapping/SliceLeads.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "ovrak/ListSchemas.h"
#include "ovrak/SchemaPaths.h"
#include "ovrak/StateTree.h"
#include "ovrak/mapping/MappingSchema.h"

namespace ovrak::mapping {
namespace {

const StateNode* slSlices(const StateTree& tree, int slot) {
  const StateNode* s = slot >= 0 && slot < 8 ? tree.findNode(schema::mappingPath(slot)) : nullptr;
  return s ? s->child(keys::intern("slices")) : nullptr;
}

const StateNode* slSlice(const StateTree& tree, int slot, int index) {
  const StateNode* list = slSlices(tree, slot);
  return list && index >= 0 ? list->child(keys::index(index)) : nullptr;
}

int slRound(const Property* p) {
  return p && std::isfinite(p->fval) ? int(std::lround(std::clamp(p->fval, -2e9f, 2e9f))) : 0;
}

int slInt(const StateNode* node, const char* key) { return slRound(node ? node->prop(keys::intern(key)) : nullptr); }

Path slSlicePath(int slot, int index) {
  Path p = schema::mappingPath(slot);
  p.push_back(Seg(keys::intern("slices")));
  p.push_back(Seg(keys::index(index)));
  return p;
}

Path slJoin(Path p, std::initializer_list<const char*> more) {
  for (const char* k : more) p.push_back(Seg(keys::intern(k)));
  return p;
}

bool slCopyFloat(StateTree& tree, const Path& from, const Path& to) {
  const Property* a = tree.findProp(from);
  const Property* b = tree.findProp(to);
  if (!a || !b) return false;
  const bool differ = std::isnan(a->fval) || std::isnan(b->fval) || a->fval != b->fval;
  if (!differ || !std::isfinite(a->fval)) return false;
  const float before = b->fval;
  tree.setFloat(to, a->fval);
  const Property* after = tree.findProp(to);
  return after && after->fval != before;
}

bool slSetFloat(StateTree& tree, const Path& path, float v) {
  const Property* p = tree.findProp(path);
  if (!p || p->fval == v) return false;
  tree.setFloat(path, v);
  return true;
}

bool slSetText(StateTree& tree, const Path& path, const std::string& v) {
  const Property* p = tree.findProp(path);
  if (!p || p->sval == v) return false;
  tree.setText(path, v);
  return true;
}

int slMaskCount(const StateNode* list) { return std::clamp(slInt(list, "count"), 0, kMaxSliceMasks); }

}  // namespace

int clampedSliceCount(const StateTree& tree, int slot) {
  return std::clamp(slInt(slSlices(tree, slot), "count"), 0, kMaxMappingSlices);
}

int sliceId(const StateTree& tree, int slot, int index) { return slInt(slSlice(tree, slot, index), "id"); }

int sliceLeadId(const StateTree& tree, int slot, int index) { return slInt(slSlice(tree, slot, index), "lead"); }

int sliceIndexOfId(const StateTree& tree, int slot, int id) {
  if (id <= 0) return -1;
  const int n = clampedSliceCount(tree, slot);
  for (int i = 0; i < n; ++i)
    if (sliceId(tree, slot, i) == id) return i;
  return -1;
}

LeadResolution resolveLead(const StateTree& tree, int slot, int index) {
  LeadResolution r;
  const StateNode* slice = slSlice(tree, slot, index);
  const Property* lead = slice ? slice->prop(keys::intern("lead")) : nullptr;
  if (!lead) return r;
  r.leadId = slRound(lead);
  if (r.leadId <= 0) return r;
  const int k = sliceIndexOfId(tree, slot, r.leadId);
  if (k < 0) return r;
  r.leadIndex = k;
  if (k == index) return r;
  const int n = clampedSliceCount(tree, slot);
  int d = k;
  for (int hops = 0;; ++hops) {
    const int next = sliceIndexOfId(tree, slot, sliceLeadId(tree, slot, d));
    if (next < 0) {
      r.leader = d;
      return r;
    }
    if (next == index) return r;
    d = next;
    if (hops == n) return r;
  }
}

bool leadWouldCycle(const StateTree& tree, int slot, int index, int leadId) {
  if (leadId <= 0) return false;
  if (leadId == sliceId(tree, slot, index)) return true;
  const int n = clampedSliceCount(tree, slot);
  int d = sliceIndexOfId(tree, slot, leadId);
  for (int hops = 0;; ++hops) {
    if (d < 0 || hops > n) return false;
    if (d == index) return true;
    const int lead = sliceLeadId(tree, slot, d);
    if (lead <= 0) return false;
    d = sliceIndexOfId(tree, slot, lead);
  }
}

std::vector<int> followersOf(const StateTree& tree, int slot, int index) {
  std::vector<int> out;
  const int n = clampedSliceCount(tree, slot);
  for (int j = 0; j < n; ++j)
    if (j != index && resolveLead(tree, slot, j).leader == index) out.push_back(j);
  return out;
}

bool repairLeadCycles(StateTree& tree, int slot, LeadMemory& memory) {
  const int n = clampedSliceCount(tree, slot);
  bool changed = false;
  for (int repairs = 0; repairs <= n; ++repairs) {
    int b = -1;
    for (int j = 0; j < n && b < 0; ++j)
      if (leadWouldCycle(tree, slot, j, sliceLeadId(tree, slot, j))) b = j;
    if (b < 0) break;
    std::vector<int> members{b};
    while (int(members.size()) <= n) {
      const int lead = sliceLeadId(tree, slot, members.back());
      const int next = lead > 0 ? sliceIndexOfId(tree, slot, lead) : -1;
      if (next < 0 || next == b) break;
      members.push_back(next);
    }
    auto remembered = [&](int i) {
      auto it = memory.find(sliceId(tree, slot, i));
      return it == memory.end() ? 0 : it->second;
    };
    int revert = b;
    for (int m : members)
      if (sliceLeadId(tree, slot, m) != remembered(m)) {
        revert = m;
        break;
      }
    int lead = remembered(revert);
    if (lead == sliceLeadId(tree, slot, revert) || leadWouldCycle(tree, slot, revert, lead)) lead = 0;
    tree.setFloat(slJoin(slSlicePath(slot, revert), {"lead"}), float(lead));
    changed = true;
  }
  memory.clear();
  for (int k = 0; k < n; ++k) memory[sliceId(tree, slot, k)] = sliceLeadId(tree, slot, k);
  return changed;
}

bool copyTextIfDifferent(StateTree& tree, const Path& from, const Path& to) {
  const Property* a = tree.findProp(from);
  const Property* b = tree.findProp(to);
  if (!a || !b || a->sval == b->sval) return false;
  tree.setText(to, a->sval);
  return true;
}

bool syncFollowers(StateTree& tree, int slot) {
  const int n = clampedSliceCount(tree, slot);
  bool changed = false;
  static constexpr const char* kSides[2] = {"inMasks", "outMasks"};
  for (int i = 0; i < n; ++i) {
    const int leader = resolveLead(tree, slot, i).leader;
    if (leader < 0 || leader == i) continue;
    const Path from = slSlicePath(slot, leader), to = slSlicePath(slot, i);
    for (const char* k : {"cx", "cy", "w", "h", "rot"})
      changed |= slCopyFloat(tree, slJoin(from, {"in", k}), slJoin(to, {"in", k}));
    changed |= slCopyFloat(tree, slJoin(from, {"fit"}), slJoin(to, {"fit"}));
    changed |= copyTextIfDifferent(tree, slJoin(from, {"geom"}), slJoin(to, {"geom"}));
    for (int side = 0; side < 2; ++side) {
      const Path fl = slJoin(from, {kSides[side]}), tl = slJoin(to, {kSides[side]});
      const int nl = slMaskCount(tree.findNode(fl));
      const int nf = slMaskCount(tree.findNode(tl));
      if (!tree.findNode(tl)) continue;
      if (nf < nl) {
        ListRef(tree, tl).grow(nl);
        changed = true;
      }
      for (int j = 0; j < nl; ++j) {
        const Path fm = paths::withIndex(fl, j), tm = paths::withIndex(tl, j);
        if (j >= nf) {
          changed |= slSetFloat(tree, slJoin(tm, {"opacity"}), 1.f);
          changed |= slSetFloat(tree, slJoin(tm, {"invert"}), 0.f);
          changed |= slSetFloat(tree, slJoin(tm, {"threshold"}), 0.f);
          if (side == 0) changed |= slSetText(tree, slJoin(tm, {"groups"}), "1");
        }
        for (const char* k : {"kind", "rectX", "rectY", "rectW", "rectH"})
          changed |= slCopyFloat(tree, slJoin(fm, {k}), slJoin(tm, {k}));
        for (const char* k : {"file", "shape", "faces"})
          changed |= copyTextIfDifferent(tree, slJoin(fm, {k}), slJoin(tm, {k}));
      }
      if (nl < nf) {
        ListRef(tree, tl).shrink(nl);
        changed = true;
      }
    }
  }
  return changed;
}

}  // namespace ovrak::mapping
