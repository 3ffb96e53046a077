#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <random>

#include "ovrak/Seams.h"
#include "ovrak/StateTree.h"
#include "RandomTreeEditor.h"
#include "TestPaths.h"

using namespace ovrak;

namespace {
using ovrak::testing::P;
using ovrak::testing::K;

// Every target node's stamp is the version it holds, and its flags are current.
void expectSynced(const StateNode& n, const std::string& where) {
  EXPECT_EQ(n.syncStamp, n.version) << where;
  StateNode copy;
  copy.props = n.props;
  for (const auto& [k, c] : n.children) {
    expectSynced(c, where + "/" + keys::nameOf(k));
    copy.children.emplace_back(k, StateNode{}).second.flags = c.flags;
  }
  copy.recomputeFlags();
  EXPECT_EQ(n.flags, copy.flags) << where;
}

// A small show: two decks of two layers, one live and one bound property.
StateTree smallShow() {
  StateTree t;
  for (int d = 0; d < 2; ++d)
    for (int l = 0; l < 2; ++l) {
      const std::string layer = "decks/" + std::to_string(d) + "/layers/" + std::to_string(l);
      t.ensureProp(P(layer + "/opacity"), PropType::Float);
      t.ensureProp(P(layer + "/name"), PropType::Text);
      Property& level = t.ensureProp(P(layer + "/level"), PropType::Float);
      level.signal = true;
    }
  Property& mode = t.ensureProp(P("decks/0/blend"), PropType::Option);
  mode.optionNames = std::make_shared<std::vector<std::string>>(std::vector<std::string>{"add", "alpha"});
  mode.binds[2] = PathId::fromText("decks/1/layers/0/level");
  t.setFloat(P("decks/0/layers/0/opacity"), 0.5f);
  t.setText(P("decks/1/layers/1/name"), "Intro");
  t.markAll();
  return t;
}
}  // namespace

TEST(StateSync, IntoAnEmptyTreeCopiesEverythingAndStampsIt) {
  const StateTree src = smallShow();
  StateTree dst;
  StateTree::syncInto(src, dst, false, false);
  EXPECT_EQ(seamDiffTree(src, dst), "");
  expectSynced(dst.root, "");
  EXPECT_EQ(dst.findProp(P("decks/0/blend"))->optionNames, src.findProp(P("decks/0/blend"))->optionNames);
  EXPECT_EQ(dst.findNode(P("decks/0/layers/0"))->flags, kNodeLive | kNodeLiveBelow);
  EXPECT_EQ(dst.findNode(P("decks/0"))->flags, kNodeBound | kNodeLiveBelow | kNodeBoundBelow);
  EXPECT_EQ(dst.root.flags, kNodeLiveBelow | kNodeBoundBelow);
  EXPECT_EQ(dst.root.mark, 1);
}

TEST(StateSync, UnchangedSubtreesGetOnlyLiveValues) {
  StateTree src = smallShow();
  StateTree dst;
  StateTree::syncInto(src, dst, false, true);
  // A write into the target that is not invalidated shows which nodes a sync visits.
  dst.findProp(P("decks/1/layers/1/opacity"))->fval = 9.f;
  // Live values change without stamps.
  src.findProp(P("decks/1/layers/1/level"))->fval = 0.7f;
  src.findProp(P("decks/1/layers/1/level"))->gate = true;
  src.findProp(P("decks/1/layers/1/level"))->sval = "hi";

  StateTree engine = dst;  // the engine's working copy syncs without live values
  StateTree::syncInto(src, engine, false, false);
  EXPECT_EQ(engine.findProp(P("decks/1/layers/1/level"))->fval, 0.f);

  StateTree::syncInto(src, dst, false, true);
  const Property& level = *dst.findProp(P("decks/1/layers/1/level"));
  EXPECT_EQ(level.fval, 0.7f);
  EXPECT_TRUE(level.gate);
  EXPECT_EQ(level.sval, "hi");
  EXPECT_EQ(dst.findProp(P("decks/1/layers/1/opacity"))->fval, 9.f);
  // The live pass leaves non-live properties alone, even on a live node.
  EXPECT_EQ(seamDiffTree(src, dst), "/decks/1/layers/1/opacity: fval");
}

TEST(StateSync, MovedChildIsMovedNotCopied) {
  StateTree src = smallShow();
  StateTree dst;
  StateTree::syncInto(src, dst, false, false);
  StateNode* layers = dst.findNode(P("decks/1/layers"));
  const void* storage = layers->child(K("1"))->props.data();
  layers->child(K("1"))->props[0].second.fval = 9.f;  // survives only if the node is skipped

  StateNode& srcLayers = *src.findNode(P("decks/1/layers"));
  std::swap(srcLayers.children[0], srcLayers.children[1]);
  src.markPath(P("decks/1/layers"), ++src.version);
  StateTree::syncInto(src, dst, false, false);

  layers = dst.findNode(P("decks/1/layers"));
  ASSERT_EQ(layers->children[0].first, K("1"));
  EXPECT_EQ(layers->children[0].second.props.data(), storage);
  EXPECT_EQ(layers->children[0].second.props[0].second.fval, 9.f);
  EXPECT_EQ(seamDiffTree(src, dst), "/decks/1/layers/1/opacity: fval");
}

TEST(StateSync, SiblingsWithTheSameKeyKeepTheirOrder) {
  StateTree src;
  StateNode& list = src.ensureNode(P("list"));
  for (float v : {1.f, 2.f}) list.addChild(K("x")).addProp(K("v"), PropType::Float).fval = v;
  src.markSubtree(list, ++src.version, false);
  src.markPath(P("list"), src.version);
  StateTree dst;
  StateTree::syncInto(src, dst, false, false);
  StateNode& dl = *dst.findNode(P("list"));
  dl.children[0].second.props[0].second.sval = "first";
  dl.children[1].second.props[0].second.sval = "second";

  StateNode& sl = *src.findNode(P("list"));
  sl.children.insert(sl.children.begin(), {K("y"), StateNode{}});
  src.markPath(P("list"), ++src.version);
  StateTree::syncInto(src, dst, false, false);
  const StateNode& out = *dst.findNode(P("list"));
  ASSERT_EQ(out.children.size(), 3u);
  EXPECT_EQ(out.children[0].first, K("y"));
  EXPECT_EQ(out.children[1].second.props[0].second.sval, "first");
  EXPECT_EQ(out.children[1].second.props[0].second.fval, 1.f);
  EXPECT_EQ(out.children[2].second.props[0].second.sval, "second");
  EXPECT_EQ(out.children[2].second.props[0].second.fval, 2.f);
}

TEST(StateSync, InvalidatedPathAndForceGetFullSyncs) {
  const StateTree src = smallShow();
  StateTree dst;
  StateTree::syncInto(src, dst, false, false);
  auto poke = [&](std::string_view path) { dst.findProp(P(path))->fval = 9.f; };
  poke("decks/0/layers/0/opacity");
  poke("decks/0/layers/1/opacity");
  poke("decks/1/layers/0/opacity");

  EXPECT_EQ(dst.invalidateSync(P("decks/0/layers/0")), dst.findNode(P("decks/0/layers/0")));
  EXPECT_EQ(dst.findNode(P("decks"))->syncStamp, kSyncAgain);
  EXPECT_EQ(dst.findNode(P("decks/0/layers/1"))->syncStamp, src.findNode(P("decks/0/layers/1"))->version);
  StateTree::syncInto(src, dst, false, false);
  EXPECT_EQ(dst.findProp(P("decks/0/layers/0/opacity"))->fval, 0.5f);
  EXPECT_EQ(dst.findProp(P("decks/0/layers/1/opacity"))->fval, 9.f);

  // A missing key stops the walk but keeps the stamps cleared so far.
  EXPECT_EQ(dst.invalidateSync(P("decks/7/layers")), nullptr);
  EXPECT_EQ(dst.findNode(P("decks"))->syncStamp, kSyncAgain);

  // Force reaches every node below, whatever the stamps say.
  StateNode::syncInto(src.findNode(P("decks/1"))->children.front().second,
                      dst.findNode(P("decks/1"))->children.front().second, true, false);
  EXPECT_EQ(dst.findProp(P("decks/1/layers/0/opacity"))->fval, 0.f);
  EXPECT_EQ(dst.findProp(P("decks/0/layers/1/opacity"))->fval, 9.f);
  StateTree::syncInto(src, dst, true, false);
  EXPECT_EQ(seamDiffTree(src, dst), "");
}

TEST(StateSync, LivePassCopiesAfreshWhenShapesNoLongerAgree) {
  const StateTree src = smallShow();
  StateTree dst;
  StateTree::syncInto(src, dst, false, true);
  StateNode& layer = *dst.findNode(P("decks/0/layers/1"));
  layer.props.pop_back();                                  // shape change, not invalidated
  dst.findProp(P("decks/1/layers/0/opacity"))->fval = 9.f;  // in place, counts kept
  StateTree::syncInto(src, dst, false, true);
  EXPECT_EQ(dst.findNode(P("decks/0/layers/1"))->props.size(), 3u);
  EXPECT_EQ(dst.findNode(P("decks/0/layers/1"))->syncStamp, src.findNode(P("decks/0/layers/1"))->version);
  EXPECT_EQ(seamDiffTree(src, dst), "/decks/1/layers/0/opacity: fval");
}

TEST(StateSync, ChildAtAppendsAnEmptyEntry) {
  StateNode n;
  n.mark = 1;
  n.addChild(K("a"));
  EXPECT_EQ(&n.childAt(0), &n.children[0]);
  auto& e = n.childAt(1);
  EXPECT_EQ(n.children.size(), 2u);
  EXPECT_EQ(e.first, K(""));
  EXPECT_EQ(e.second.version, 0u);
  EXPECT_EQ(e.second.syncStamp, kSyncAgain);
  EXPECT_EQ(e.second.mark, 0);
  EXPECT_EQ(e.second.flags, 0);
}

// ---- randomized: many edits, a few recycled targets, always equal to a whole copy ----

using seamtest::RandomEditor;

TEST(StateSync, RandomEditsSyncLikeAWholeCopy) {
  for (unsigned seed = 1; seed <= 12; ++seed) {
    SCOPED_TRACE(seed);
    RandomEditor ed(seed);
    StateTree src;
    for (int i = 0; i < 60; ++i) ed.edit(src);
    // Recycled targets lag behind by different numbers of rounds, as pooled trees do.
    std::vector<StateTree> pool(3);
    for (int round = 0; round < 150; ++round) {
      const int edits = ed.pick(4);
      for (int i = 0; i < edits; ++i) ed.edit(src);
      StateTree& dst = pool[ed.pick(3)];
      StateTree::syncInto(src, dst, false, true);
      const StateTree whole = src;
      ASSERT_EQ(seamDiffTree(whole, dst), "") << "round " << round;
      expectSynced(dst.root, "");
      if (::testing::Test::HasFailure()) return;
    }
  }
}

TEST(StateSync, RandomEditsThroughTheEngineAndInterfaceSeams) {
  EngineTreeFilter filter;
  filter.hiddenKeys = {K("a"), K("3")};
  filter.commandsOnlyKeys = {K("b"), K("c"), K("3")};
  for (unsigned seed = 100; seed < 108; ++seed) {
    SCOPED_TRACE(seed);
    RandomEditor ed(seed);
    StateTree src;
    for (int i = 0; i < 60; ++i) ed.edit(src);
    std::vector<StateTree> engine(3), ui(2);
    StateTree whole;
    for (int round = 0; round < 120; ++round) {
      const int edits = ed.pick(4);
      for (int i = 0; i < edits; ++i) ed.edit(src);
      StateTree& e = engine[ed.pick(3)];
      syncFiltered(src, filter, e);
      StateTree::copyFiltered(src, filter, whole);
      ASSERT_EQ(seamDiffTree(whole, e), "") << "engine, round " << round;

      std::vector<KeyId> forced;
      for (const auto& [k, c] : src.root.children)
        if (ed.pick(4) == 0) forced.push_back(k);
      StateTree& u = ui[ed.pick(2)];
      syncSnapshotTree(src, u, forced);
      ASSERT_EQ(seamDiffTree(src, u), "") << "interface, round " << round;
    }
  }
}

TEST(SyncChildren, RebuildReusesOldNodesAndCountsCopies) {
  using namespace ovrak;
  StateTree src;
  for (const char* k : {"a", "b", "c"}) src.ensureProp(Path{Seg(keys::intern("l")), Seg(keys::intern(k)), Seg(keys::intern("v"))}, PropType::Float);
  StateTree dst;
  for (const char* k : {"c", "a"}) dst.ensureNode(Path{Seg(keys::intern("l")), Seg(keys::intern(k))});
  SyncStats stats;
  SyncOptions opt;
  opt.stats = &stats;
  StateNode::syncChildrenByKey(*src.findNode(paths::parse("l")), *dst.findNode(paths::parse("l")), opt);
  const StateNode* l = dst.findNode(paths::parse("l"));
  ASSERT_EQ(l->children.size(), 3u);
  EXPECT_EQ(keys::nameOf(l->children[0].first), "a");
  EXPECT_EQ(keys::nameOf(l->children[1].first), "b");
  EXPECT_EQ(keys::nameOf(l->children[2].first), "c");
  EXPECT_EQ(stats.listsRebuilt, 1u);
  EXPECT_EQ(stats.nodesCopiedWhole, 1u);  // only b had no old node
  EXPECT_NE(dst.findProp(paths::parse("l/a/v")), nullptr);
  dst.invalidateSyncAll();
  EXPECT_EQ(dst.findNode(paths::parse("l/b"))->syncStamp, kSyncAgain);
  EXPECT_EQ(dst.root.syncStamp, kSyncAgain);
}
