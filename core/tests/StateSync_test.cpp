#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <random>

#include "ovrak/Seams.h"
#include "ovrak/StateTree.h"

using namespace ovrak;

namespace {
Path P(std::string_view t) { return paths::parse(t); }
KeyId K(std::string_view t) { return keys::intern(t); }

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

namespace {

class RandomEditor {
 public:
  explicit RandomEditor(unsigned seed) : rng_(seed) {}

  std::mt19937& rng() { return rng_; }
  int pick(int n) { return std::uniform_int_distribution<int>(0, n - 1)(rng_); }

  // A path to an existing node, from the root down a random number of steps.
  Path randomNode(const StateTree& t) {
    Path p;
    const StateNode* n = &t.root;
    while (!n->children.empty() && pick(4) != 0) {
      const KeyId k = n->children[pick(static_cast<int>(n->children.size()))].first;
      p.emplace_back(k);
      n = n->child(k);  // the first sibling with the key: what the path reaches
    }
    return p;
  }

  Path randomProp(const StateTree& t) {
    for (int tries = 0; tries < 20; ++tries) {
      Path p = randomNode(t);
      const StateNode* n = t.findNode(p);
      if (n->props.empty()) continue;
      p.emplace_back(n->props[pick(static_cast<int>(n->props.size()))].first);
      return p;
    }
    return {};
  }

  KeyId childKey() {
    static const char* names[] = {"a", "b", "c", "0", "1", "2", "3", "commands"};
    return K(names[pick(8)]);
  }
  KeyId propKey() {
    static const char* names[] = {"p", "q", "s", "level", "gate", "count"};
    return K(names[pick(6)]);
  }

  void edit(StateTree& t) {
    switch (pick(12)) {
      case 0:
      case 1: {  // set a value
        const Path p = randomProp(t);
        if (p.empty()) break;
        if (pick(2)) t.setFloat(p, static_cast<float>(pick(100)));
        else t.setText(p, std::to_string(pick(100)));
        break;
      }
      case 2: {  // live values, unstamped
        const Path p = randomProp(t);
        if (p.empty()) break;
        Property& prop = *t.findProp(p);
        if (!(prop.signal || prop.engineOut)) break;
        prop.fval = static_cast<float>(pick(1000));
        prop.gate = pick(2);
        if (pick(3) == 0) prop.sval = "live" + std::to_string(pick(10));
        break;
      }
      case 3: {  // add a property, sometimes live or bound
        Path p = randomNode(t);
        p.emplace_back(propKey());
        if (t.findProp(p)) break;
        Property& prop = t.ensureProp(p, PropType::Float);
        prop.signal = pick(3) == 0;
        prop.engineOut = pick(5) == 0;
        if (pick(4) == 0) prop.optionNames = options_;
        break;
      }
      case 4: {  // add a node
        Path p = randomNode(t);
        if (p.size() > 5) break;
        p.emplace_back(childKey());
        t.ensureNode(p);
        break;
      }
      case 5: {  // remove a node or property
        const Path p = pick(2) ? randomNode(t) : randomProp(t);
        if (p.empty()) break;
        t.root.removeKey(p);
        t.markPath(PathView(p).first(p.size() - 1), ++t.version);
        break;
      }
      case 6: {
        t.swapNodes(randomNode(t), randomNode(t));
        break;
      }
      case 7: {  // copy a subtree, to an existing or a new place
        const Path from = randomNode(t);
        Path to = randomNode(t);
        if (to.size() > 4) break;
        if (pick(2)) to.emplace_back(childKey());
        if (to.empty()) break;
        t.copyNode(from, to);
        break;
      }
      case 8: {
        t.trimChildren(randomNode(t), pick(3), pick(2));
        break;
      }
      case 9: {  // reorder children
        const Path p = randomNode(t);
        StateNode& n = *t.findNode(p);
        if (n.children.size() < 2) break;
        std::shuffle(n.children.begin(), n.children.end(), rng_);
        t.markPath(p, ++t.version);
        // Same-key siblings are told apart by position only: moving them is a new content.
        for (std::size_t i = 0; i < n.children.size(); ++i)
          for (std::size_t j = i + 1; j < n.children.size(); ++j)
            if (n.children[i].first == n.children[j].first) {
              t.markSubtree(n, t.version, false);
              i = j = n.children.size();
            }
        break;
      }
      case 10: {  // a duplicate sibling key
        const Path p = randomNode(t);
        StateNode& n = *t.findNode(p);
        if (n.children.empty() || p.size() > 4) break;
        const auto copy = n.children[pick(static_cast<int>(n.children.size()))];
        n.children.insert(n.children.begin() + pick(static_cast<int>(n.children.size())), copy);
        t.markPath(p, ++t.version);
        t.markSubtree(*t.findNode(p), t.version, false);
        break;
      }
      case 11: {  // a bind edit
        const Path p = randomProp(t);
        if (p.empty()) break;
        Property& prop = *t.findProp(p);
        prop.binds[pick(kBindSlots)] = pick(2) ? PathId::fromText("a/b") : PathId();
        prop.bindMin = static_cast<float>(pick(10)) / 10.f;
        t.markChanged(p, ++t.version, prop, true);
        break;
      }
    }
  }

 private:
  std::mt19937 rng_;
  std::shared_ptr<std::vector<std::string>> options_ =
      std::make_shared<std::vector<std::string>>(std::vector<std::string>{"one", "two"});
};

}  // namespace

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
