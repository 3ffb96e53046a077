// Incremental copy of a node into a recycled target node. A target node's
// syncStamp is the source version it last received in full, so an equal
// version means an equal subtree apart from live values.
#include <algorithm>
#include <array>

#include "ovrak/StateTree.h"

namespace ovrak {

namespace {

inline bool isLive(const Property& p) { return p.signal || p.engineOut; }

// No early exit: the loop over the 24 slots vectorizes.
inline bool isBound(const Property& p) {
  std::uint32_t any = 0;
  for (PathId id : p.binds) any |= id.value;
  return any != 0;
}

inline std::uint8_t propFlags(const Property& p) {
  return std::uint8_t((isLive(p) ? kNodeLive | kNodeLiveBelow : 0) | (isBound(p) ? kNodeBound | kNodeBoundBelow : 0));
}

// Property's copy assignment less the library calls for a text and an option
// list that did not change, which on a sync is nearly every property. The
// bind array is left to the caller, which gathers the flags from it.
inline void copyPropExceptBinds(Property& d, const Property& s) {
  if (!(d.sval.empty() && s.sval.empty()) && d.sval != s.sval) d.sval = s.sval;
  if (d.optionNames != s.optionNames) d.optionNames = s.optionNames;
  d.type = s.type;
  d.fval = s.fval;
  d.minValue = s.minValue;
  d.maxValue = s.maxValue;
  d.visible = s.visible;
  d.bindable = s.bindable;
  d.signal = s.signal;
  d.transient = s.transient;
  d.pathRef = s.pathRef;
  d.gate = s.gate;
  d.engineOut = s.engineOut;
  d.readout = s.readout;
  d.scale = s.scale;
  d.bindMin = s.bindMin;
  d.bindMax = s.bindMax;
  d.bindThreshold = s.bindThreshold;
}
static_assert(sizeof(Property) == 184, "copyPropExceptBinds copies every member of Property: copy the new one there too");

}  // namespace

void StateNode::syncInto(const StateNode& src, StateNode& dst, bool force, bool live) {
  syncChild(src, dst, SyncOptions{force, live});
}

void StateNode::syncChild(const StateNode& src, StateNode& dst, SyncOptions opt) {
  if (opt.force || src.version != dst.syncStamp)
    syncFull(src, dst, opt);
  else if (opt.live)
    syncLive(src, dst);
}

void StateNode::syncFull(const StateNode& src, StateNode& dst, SyncOptions opt) {
  // One pass over the properties: keys checked, values copied and the flags
  // gathered together. Field by field, strings and the bind array keep their
  // storage; a key that differs part way sends them all to the whole assign.
  std::uint8_t f = 0;
  const std::size_t np = src.props.size();
  bool sameProps = np == dst.props.size();
  if (sameProps && np > 0) {
    // The bind slots of all properties OR-ed slot by slot, tested once.
    std::array<std::uint32_t, kBindSlots> bound{};
    bool live = false;
    const auto* s = src.props.data();
    auto* d = dst.props.data();
    for (std::size_t i = 0; i < np; ++i) {
      if (d[i].first != s[i].first) {
        sameProps = false;
        break;
      }
      const Property& sp = s[i].second;
      Property& dp = d[i].second;
      copyPropExceptBinds(dp, sp);
      dp.binds = sp.binds;
      for (int c = 0; c < kBindSlots; ++c) bound[c] |= sp.binds[c].value;
      live |= isLive(sp);
    }
    std::uint32_t any = 0;
    for (std::uint32_t b : bound) any |= b;
    f = std::uint8_t((live ? kNodeLive | kNodeLiveBelow : 0) | (any ? kNodeBound | kNodeBoundBelow : 0));
  }
  if (!sameProps) {
    dst.props = src.props;
    f = 0;
    for (const auto& [k, p] : dst.props) f |= propFlags(p);
  }
  // Children likewise: keys checked, synced and their flags gathered in one
  // pass. A sync is right for any target whose stamp is truthful, so the
  // children already synced when a key differs cost the rebuild by key nothing.
  const std::size_t nc = src.children.size();
  bool sameChildren = nc == dst.children.size();
  std::uint8_t below = 0;
  if (sameChildren) {
    const auto* s = src.children.data();
    auto* d = dst.children.data();
    for (std::size_t i = 0; i < nc; ++i) {
      if (d[i].first != s[i].first) {
        sameChildren = false;
        break;
      }
      syncChild(s[i].second, d[i].second, opt);
      below |= d[i].second.flags;
    }
  }
  if (!sameChildren) {
    syncChildrenByKey(src, dst, opt);
    below = 0;
    for (const auto& [k, c] : dst.children) below |= c.flags;
  }
  f |= below & (kNodeLiveBelow | kNodeBoundBelow);
  dst.version = src.version;
  dst.ownVersion = src.ownVersion;
  dst.mark = src.mark;
  dst.syncStamp = src.version;
  dst.flags = f;
}

void StateNode::syncLive(const StateNode& src, StateNode& dst) {
  if (!(dst.flags & kNodeLiveBelow)) return;
  if (src.props.size() != dst.props.size() || src.children.size() != dst.children.size()) {
    // Someone changed the target's shape without invalidating: copy afresh.
    dst.syncStamp = kSyncAgain;
    syncFull(src, dst, SyncOptions{true, true});
    return;
  }
  if (dst.flags & kNodeLive) {
    for (std::size_t i = 0; i < src.props.size(); ++i) {
      const Property& s = src.props[i].second;
      if (!isLive(s)) continue;
      Property& d = dst.props[i].second;
      d.fval = s.fval;
      d.gate = s.gate;
      if (d.sval != s.sval) d.sval = s.sval;
    }
  }
  for (std::size_t i = 0; i < src.children.size(); ++i)
    syncLive(src.children[i].second, dst.children[i].second);
}

void StateNode::syncChildrenByKey(const StateNode& src, StateNode& dst, SyncOptions opt) {
  if (opt.stats) ++opt.stats->listsRebuilt;
  std::vector<std::pair<KeyId, StateNode>> old = std::move(dst.children);
  std::vector<char> taken(old.size(), 0);
  std::vector<std::pair<KeyId, StateNode>> fresh;
  fresh.reserve(src.children.size());
  // Each source child takes the first untaken old child with its key, so the
  // n-th sibling with a key meets the n-th old one. (With unique keys a match
  // by position would give the same; with repeated keys it would pair them
  // crosswise and skip the pair as unchanged.)
  std::size_t firstFree = 0;
  for (const auto& [key, sc] : src.children) {
    while (firstFree < old.size() && taken[firstFree]) ++firstFree;
    std::size_t match = firstFree;
    while (match < old.size() && (taken[match] || old[match].first != key)) ++match;
    if (match < old.size()) {
      taken[match] = 1;
      fresh.emplace_back(key, std::move(old[match].second));
      syncChild(sc, fresh.back().second, opt);
    } else {
      fresh.emplace_back(key, sc);
      const std::uint64_t copied = fresh.back().second.stampCopied();
      if (opt.stats) opt.stats->nodesCopiedWhole += copied;
    }
  }
  dst.children = std::move(fresh);
}

std::uint64_t StateNode::stampCopied() {
  std::uint64_t count = 1;
  for (auto& [k, c] : children) count += c.stampCopied();
  syncStamp = version;
  recomputeFlags();
  return count;
}

void StateNode::recomputeFlags() {
  std::uint8_t f = 0;
  for (const auto& [k, p] : props) f |= propFlags(p);
  for (const auto& [k, c] : children) f |= c.flags & (kNodeLiveBelow | kNodeBoundBelow);
  flags = f;
}

void StateNode::invalidateSyncAll() {
  syncStamp = kSyncAgain;
  for (auto& [k, c] : children) c.invalidateSyncAll();
}

std::pair<KeyId, StateNode>& StateNode::childAt(std::size_t index) {
  if (index >= children.size()) {  // only index == size is meant; never index past the end
    auto& e = children.emplace_back();
    e.first = 0;  // the empty key
    e.second.mark = 0;
    return e;
  }
  return children[index];
}

void StateTree::syncInto(const StateTree& src, StateTree& dst, bool force, bool live) {
  StateNode::syncInto(src.root, dst.root, force, live);
  dst.version = src.version;
}

void StateTree::invalidateSyncAll() { root.invalidateSyncAll(); }

StateNode* StateTree::invalidateSync(PathView path) {
  StateNode* n = &root;
  n->syncStamp = kSyncAgain;
  for (Seg s : path) {
    n = n->child(s.key);
    if (!n) return nullptr;
    n->syncStamp = kSyncAgain;
  }
  return n;
}

}  // namespace ovrak
