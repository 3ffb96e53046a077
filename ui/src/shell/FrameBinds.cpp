#include "ovrak/ui/FrameBinds.h"

#include "ovrak/MacroMirror.h"
#include "ovrak/StateTree.h"

namespace ovrak::ui {

bool FrameBinds::refresh(StateTree& tree, bool adopted) {
  if (!adopted && tree_ == &tree && version_ == tree.version) return false;
  tree_ = &tree;
  version_ = tree.version;
  ++resolver_.epoch;
  if (hasWalked_ && walked_ == tree.version) {
    for (PathId s : signals_)
      if (const Property* p = tree.findProp(PathId::entry(s).segs)) resolver_.note(s, *p);
  } else {
    hasWalked_ = true;
    walked_ = tree.version;
    resolver_.sources.clear();
    signals_.clear();
    // Without a bound prop nothing asks the resolver for a source's value.
    if (tree.root.flags & (kNodeBound | kNodeBoundBelow)) collect(tree.root, PathId());
  }
  for (PathId s : resolver_.sources) {
    const BindResolver::Entry* e = resolver_.find(s);
    if (e && e->seenEpoch == resolver_.epoch) continue;
    if (const Property* p = tree.findProp(PathId::entry(s).segs)) resolver_.note(s, *p);
  }
  macro::mirrorTree(tree, &resolver_, false);
  return true;
}

// BindResolver::collect over the flagged subtrees only.
void FrameBinds::collect(const StateNode& node, PathId id) {
  constexpr int kValue = int(BindClass::Value), kHard = int(BindClass::Hard);
  if (node.flags & (kNodeLive | kNodeBound))
    for (const auto& [key, p] : node.props) {
      if (p.binds[kValue]) resolver_.sources.push_back(p.binds[kValue]);
      if (p.binds[kHard]) resolver_.sources.push_back(p.binds[kHard]);
      if (!p.signal) continue;
      signals_.push_back(PathId::child(id, key));
      resolver_.note(signals_.back(), p);
    }
  for (const auto& [key, child] : node.children)
    if (child.flags & (kNodeLiveBelow | kNodeBoundBelow)) collect(child, PathId::child(id, key));
}

}  // namespace ovrak::ui
