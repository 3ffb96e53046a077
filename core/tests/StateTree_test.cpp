#include <gtest/gtest.h>

#include <cmath>

#include "ovrak/StateTree.h"
#include "TestPaths.h"

using namespace ovrak;

namespace {
using ovrak::testing::P;

struct Recorder : FireObserver {
  std::vector<std::string> fired;
  void onFire(StateTree&, const std::vector<Seg>& path) override { fired.push_back(paths::toText(path)); }
};
}  // namespace

TEST(StateTree, Lookups) {
  StateTree t;
  EXPECT_EQ(t.findNode({}), &t.root);
  EXPECT_EQ(t.findProp({}), nullptr);
  t.ensureProp(P("top"), PropType::Float);
  EXPECT_EQ(t.findProp(P("top")), t.root.prop(keys::intern("top")));
  EXPECT_EQ(t.findProp(P("missing/x")), nullptr);
  EXPECT_EQ(readFloat(t, P("missing/x"), 7.f), 7.f);
  EXPECT_EQ(readText(t, P("missing/x")), "");
  EXPECT_TRUE(schema::optionList(nullptr).empty());
}

TEST(StateTree, SetFloatStampsThePathOnlyOnChange) {
  StateTree t;
  t.ensureProp(P("decks/0/opacity"), PropType::Float);
  t.ensureProp(P("decks/1/opacity"), PropType::Float);
  const auto v0 = t.version;
  EXPECT_TRUE(t.setFloat(P("decks/0/opacity"), 0.f));  // equal
  EXPECT_TRUE(t.setFloat(P("decks/0/opacity"), NAN));
  EXPECT_TRUE(t.setFloat(P("decks/0/opacity"), INFINITY));
  EXPECT_EQ(t.version, v0);
  EXPECT_FALSE(t.setFloat(P("decks/9/opacity"), 1.f));
  EXPECT_TRUE(t.setFloat(P("decks/0/opacity"), 0.5f));
  EXPECT_EQ(t.version, v0 + 1);
  EXPECT_EQ(t.root.version, v0 + 1);
  EXPECT_EQ(t.findNode(P("decks/0"))->ownVersion, v0 + 1);
  EXPECT_EQ(t.findNode(P("decks/0"))->syncStamp, kSyncAgain);
  EXPECT_LT(t.findNode(P("decks/1"))->version, v0 + 1);
  EXPECT_TRUE(t.setText(P("decks/0/opacity"), "x"));
  EXPECT_EQ(t.version, v0 + 2);
  EXPECT_TRUE(t.setText(P("decks/0/opacity"), "x"));
  EXPECT_EQ(t.version, v0 + 2);
}

TEST(StateTree, TransientAndBindEdits) {
  StateTree t;
  t.ensureProp(P("n/level"), PropType::Float).transient = true;
  auto& trig = t.ensureProp(P("n/go"), PropType::Trigger);
  trig.transient = true;
  t.findNode(P("n"))->ownVersion = 0;
  t.setFloat(P("n/level"), 0.3f);
  EXPECT_EQ(t.findNode(P("n"))->version, t.version);
  EXPECT_EQ(t.findNode(P("n"))->ownVersion, 0u);
  t.markChanged(P("n/go"), ++t.version, *t.findProp(P("n/go")), true);
  EXPECT_EQ(t.findNode(P("n"))->ownVersion, t.version);
}

TEST(StateTree, FiresCountAndNotify) {
  StateTree t;
  Recorder rec;
  t.fireObserver = &rec;
  t.ensureProp(P("commands/quit"), PropType::Trigger);
  const auto v = t.version;
  EXPECT_TRUE(t.fire(P("commands/quit")));
  EXPECT_TRUE(t.fire(P("commands/quit")));
  EXPECT_FALSE(t.fire(P("commands/none")));
  EXPECT_EQ(t.findProp(P("commands/quit"))->fval, 2.f);
  EXPECT_EQ(t.version, v + 2);
  EXPECT_EQ(rec.fired, (std::vector<std::string>{"commands/quit", "commands/quit"}));
  StateTree copy = t;
  EXPECT_EQ(copy.fireObserver, nullptr);
}

TEST(StateTree, EnsureCountsCreatedNodes) {
  StateTree t;
  t.ensureNode(P("a"));
  const auto v = t.version;
  t.ensureNode(P("a/b/c"));
  EXPECT_EQ(t.version, v + 2);
  EXPECT_EQ(t.findNode(P("a/b/c"))->version, v + 2);
  EXPECT_EQ(t.root.version, v + 2);
  t.ensureNode(P("a/b/c"));
  EXPECT_EQ(t.version, v + 2);
  t.ensureProp(P("a/p"), PropType::Bool);
  EXPECT_EQ(t.version, v + 3);
  Property& again = t.ensureProp(P("a/p"), PropType::Text);
  EXPECT_EQ(again.type, PropType::Bool);
  EXPECT_EQ(t.version, v + 3);
}

TEST(StateTree, MarksFollowMarkAllAndCopies) {
  StateTree t;
  t.ensureNode(P("src/inner"));
  t.markAll();
  EXPECT_EQ(t.findNode(P("src/inner"))->mark, 1);
  EXPECT_EQ(t.ensureNode(P("src/inner/new")).mark, 1);
  StateTree u;
  u.ensureNode(P("src/inner"));
  u.ensureNode(P("dst"));
  u.markNew = true;
  u.copyNode(P("src"), P("dst/copy"));
  EXPECT_NE(u.findNode(P("dst/copy/inner")), nullptr);
  EXPECT_EQ(u.findNode(P("dst/copy/inner"))->mark, 1);
  EXPECT_EQ(u.findNode(P("dst/copy/inner"))->ownVersion, u.version);
  // copying a node into its own subtree copies the original
  u.copyNode(P("src"), P("src/inner/deep"));
  EXPECT_NE(u.findNode(P("src/inner/deep/inner")), nullptr);
}

TEST(StateTree, SwapRefusesOverlapAndSwapsContent) {
  StateTree t;
  t.ensureProp(P("a/x"), PropType::Float);
  t.ensureProp(P("b/y"), PropType::Float);
  const auto v = t.version;
  EXPECT_FALSE(t.swapNodes(P("a"), P("a/x")));
  EXPECT_FALSE(t.swapNodes(P("a"), P("a")));
  EXPECT_FALSE(t.swapNodes({}, P("a")));
  EXPECT_FALSE(t.swapNodes(P("a"), P("nope")));
  EXPECT_EQ(t.version, v);
  EXPECT_TRUE(t.swapNodes(P("a"), P("b")));
  EXPECT_NE(t.findProp(P("a/y")), nullptr);
  EXPECT_NE(t.findProp(P("b/x")), nullptr);
  EXPECT_EQ(t.version, v + 1);
}

TEST(StateTree, TrimChildren) {
  StateTree t;
  for (auto k : {"0", "1", "2", "x"}) t.ensureNode(Path{Seg(keys::intern("l")), Seg(keys::intern(k))});
  const auto v = t.version;
  EXPECT_FALSE(t.trimChildren(P("l"), 3, false));
  EXPECT_EQ(t.version, v);
  EXPECT_TRUE(t.trimChildren(P("l"), 2, false));
  EXPECT_EQ(t.findNode(P("l"))->children.size(), 3u);
  EXPECT_TRUE(t.trimChildren(P("l"), 2, true));
  EXPECT_EQ(t.findNode(P("l"))->children.size(), 2u);
  EXPECT_FALSE(t.trimChildren(P("missing"), 0, true));
}

TEST(StateTree, RemoveKeyAndTouch) {
  StateTree t;
  t.ensureProp(P("n/k"), PropType::Float);
  t.ensureNode(P("n/k"));
  t.ensureNode(P("n/k2/deep"));
  const auto v = t.version;
  t.root.removeKey(P("n/k"));
  EXPECT_EQ(t.findProp(P("n/k")), nullptr);
  EXPECT_EQ(t.findNode(P("n/k")), nullptr);
  EXPECT_EQ(t.version, v);
  t.touch(P("n/k2"));
  EXPECT_EQ(t.version, v + 1);
  EXPECT_EQ(t.findNode(P("n/k2/deep"))->version, v + 1);
  EXPECT_EQ(t.findNode(P("n/k2"))->ownVersion, v + 1);
  t.touch(P("n/missing/x"));
  EXPECT_EQ(t.version, v + 2);
}

TEST(NodeEditScope, StampsOnlyWhenSomethingHappened) {
  StateTree t;
  t.ensureNode(P("s"));
  auto v = t.version;
  { NodeEditScope scope(t, P("s")); }
  EXPECT_EQ(t.version, v);
  {
    NodeEditScope scope(t, P("s"));
    scope.node().ensureProp(keys::intern("p"), PropType::Float);
    scope.node().ensureChild(keys::intern("c"));
  }
  EXPECT_EQ(t.version, v + 1);
  EXPECT_EQ(t.findNode(P("s/c"))->version, v + 1);
  EXPECT_EQ(t.findNode(P("s/c"))->ownVersion, v + 1);
}
