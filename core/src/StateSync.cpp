// Incremental copy of a node into a recycled target node. A target node's
// syncStamp is the source version it last received in full, so an equal
// version means an equal subtree apart from live values.
#include <algorithm>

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

template <class A, class B>
bool sameKeys(const std::vector<A>& a, const std::vector<B>& b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (a[i].first != b[i].first) return false;
  return true;
}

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
  if (sameKeys(src.props, dst.props)) {
    // Field by field: strings and the bind array keep their storage.
    for (std::size_t i = 0; i < src.props.size(); ++i) dst.props[i].second = src.props[i].second;
  } else {
    dst.props = src.props;
  }
  if (sameKeys(src.children, dst.children)) {
    for (std::size_t i = 0; i < src.children.size(); ++i)
      syncChild(src.children[i].second, dst.children[i].second, opt);
  } else {
    syncChildrenByKey(src, dst, opt);
  }
  dst.version = src.version;
  dst.ownVersion = src.ownVersion;
  dst.mark = src.mark;
  dst.syncStamp = src.version;
  dst.recomputeFlags();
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
  for (const auto& [k, p] : props) {
    if (isLive(p)) f |= kNodeLive | kNodeLiveBelow;
    if (isBound(p)) f |= kNodeBound | kNodeBoundBelow;
  }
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
