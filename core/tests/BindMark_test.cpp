#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "ovrak/Binds.h"
#include "ovrak/StateTree.h"
#include "TestPaths.h"

namespace {

using ovrak::BindClass;
using ovrak::PathId;
using ovrak::StateTree;
using ovrak::testing::P;

StateTree bindMarkTree() {
  StateTree t;
  t.ensureProp(P("layers/0/opacity"), ovrak::PropType::Float);
  t.ensureProp(P("layers/0/name"), ovrak::PropType::Text);
  t.ensureProp(P("layers/1/opacity"), ovrak::PropType::Float);
  t.bindAs(P("layers/1/opacity"), PathId::fromText("protocols/osc/maps/m1/out"), BindClass::Osc);
  t.bindAs(P("layers/0/opacity"), PathId::fromText("protocols/midi/maps/m1/out"), BindClass::Midi);
  return t;
}

struct BindMarkCase {
  const char* what;
  std::function<void(StateTree&)> edit;
  bool oscMoved;
};

TEST(BindMark, OnlyTheClassesOwnBindsOrTheTreesShapeMoveIt) {
  const PathId oscOut = PathId::fromText("protocols/osc/maps/m2/out");
  const PathId midiOut = PathId::fromText("protocols/midi/maps/m2/out");
  const std::vector<BindMarkCase> cases = {
      {"nothing", [](StateTree&) {}, false},
      {"a value", [](StateTree& t) { t.setFloat(P("layers/0/opacity"), 0.5f); }, false},
      {"a text", [](StateTree& t) { t.setText(P("layers/0/name"), "a"); }, false},
      {"many values", [](StateTree& t) { for (int i = 1; i < 50; ++i) t.setFloat(P("layers/1/opacity"), i / 50.f); }, false},
      {"another class's bind", [&](StateTree& t) { t.bindAs(P("layers/0/opacity"), midiOut, BindClass::Midi); }, false},
      {"another class's unbind", [](StateTree& t) { t.unbind(P("layers/0/opacity"), BindClass::Midi); }, false},
      {"a bind range", [](StateTree& t) { t.setBindRange(P("layers/1/opacity"), 0.2f, 0.8f); }, false},
      {"the class's bind", [&](StateTree& t) { t.bindAs(P("layers/0/opacity"), oscOut, BindClass::Osc); }, true},
      {"the class's unbind", [](StateTree& t) { t.unbind(P("layers/1/opacity"), BindClass::Osc); }, true},
      {"unbind all", [](StateTree& t) { t.unbindAll(P("layers/1/opacity")); }, true},
      {"a Hard bind over it", [&](StateTree& t) { t.bindAs(P("layers/1/opacity"), midiOut, BindClass::Hard); }, true},
      {"a value, then a node added",
       [](StateTree& t) {
         t.setFloat(P("layers/0/opacity"), 0.5f);
         t.ensureProp(P("layers/2/opacity"), ovrak::PropType::Float);
       },
       true},
      {"a node removed outside the tree's calls",
       [](StateTree& t) {
         t.findNode(P("layers"))->removeKey(P("1"));
         t.touch(P("layers"));
       },
       true},
      {"a whole tree assigned", [](StateTree& t) { t = bindMarkTree(); }, true},
  };
  for (const BindMarkCase& c : cases) {
    StateTree t = bindMarkTree();
    const ovrak::BindMark mark = t.bindMark(BindClass::Osc);
    c.edit(t);
    EXPECT_EQ(t.bindsMoved(mark, BindClass::Osc), c.oscMoved) << c.what;
  }
}

TEST(BindMark, AFreshMarkHasAlwaysMoved) {
  const StateTree t = bindMarkTree();
  EXPECT_TRUE(t.bindsMoved(ovrak::BindMark{}, BindClass::Osc));
  EXPECT_FALSE(t.bindsMoved(t.bindMark(BindClass::Osc), BindClass::Osc));
}

}  // namespace
