#pragma once
// The interface's bind resolver, brought up to date once per frame before
// the frame draws, and the macro mirror run over the interface's tree copy
// right after it. Main thread.
#include <cstdint>
#include <vector>

#include "ovrak/Binds.h"

namespace ovrak::ui {

class FrameBinds {
 public:
  // `adopted`: the tree holds a snapshot taken this frame. A frame drawn again
  // from the same tree at the same version changes nothing here: its values
  // are the ones the resolver already holds. Otherwise the epoch moves on and
  // the sources are noted again: a tree at the version last walked differs
  // only in values written in place, so the sources found then are looked up
  // again; any other version walks the subtrees whose flags show a signal or
  // a bind (a snapshot's copy sets them; where they lag behind the
  // interface's own bind edits, resolve reads the tree instead). Then bound
  // macros are mirrored into `tree` without a version step. True when it ran.
  bool refresh(StateTree& tree, bool adopted);

  const BindResolver& resolver() const { return resolver_; }

 private:
  void collect(const StateNode& node, PathId id);

  BindResolver resolver_;
  const StateTree* tree_ = nullptr;
  std::uint64_t version_ = 0;
  // The version the last walk saw and the signals it noted.
  std::uint64_t walked_ = 0;
  bool hasWalked_ = false;
  std::vector<PathId> signals_;
};

}  // namespace ovrak::ui
