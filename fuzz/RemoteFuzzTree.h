#pragma once
// A small tree for the remote-door targets: one property of each kind and a
// command node, so verbs reach past "unknown path".
#include "ovrak/Keys.h"
#include "ovrak/StateTree.h"

namespace ovrak::fuzz {

inline StateTree& remoteFuzzTree() {
  static StateTree tree = [] {
    StateTree t;
    t.ensureProp(paths::parse("f/float"), PropType::Float).maxValue = 10.f;
    t.ensureProp(paths::parse("f/int"), PropType::Int).maxValue = 10.f;
    t.ensureProp(paths::parse("f/bool"), PropType::Bool);
    t.ensureProp(paths::parse("f/text"), PropType::Text);
    t.ensureProp(paths::parse("f/option"), PropType::Option);
    t.ensureProp(paths::parse("f/cmd/go"), PropType::Trigger);
    t.ensureProp(paths::parse("f/cmd/x"), PropType::Float);
    t.ensureProp(paths::parse("f/cmd/y"), PropType::Text);
    return t;
  }();
  return tree;
}

}  // namespace ovrak::fuzz
