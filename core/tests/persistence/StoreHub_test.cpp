#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "ovrak/StateTree.h"
#include "ovrak/TreeJson.h"
#include "ovrak/persistence/Store.h"
#include "persistence/TempFolder.h"
#include "TestPaths.h"

namespace ovrak {
namespace {

using ovrak::testing::P;

struct FakeStore : Store {
  explicit FakeStore(std::string n, std::vector<Path> owned = {}) : Store(std::move(n), 1), owned(std::move(owned)) {}
  std::vector<Path> ownedPaths() const override {
    ++ownedAsked;
    return owned;
  }
  void tick(StateTree& tree, double now) override {
    ticks.push_back(now);
    if (takeSnapshots) {
      first = hub->snapshot(tree);
      if (changeBetween) tree.setFloat(P("m/v"), readFloat(tree, P("m/v"), 0) + 1);
      second = hub->snapshot(tree);
    }
  }
  void saveNow(const StateTree&) override { saves.push_back(name); }
  bool isBusy() const override { return busy; }
  void attached(StoreHub& h) override { attachedTo = &h; }

  std::vector<Path> owned;
  mutable int ownedAsked = 0;
  std::vector<double> ticks;
  std::vector<std::string> saves;
  bool busy = false;
  bool takeSnapshots = false;
  bool changeBetween = false;
  StoreHub* attachedTo = nullptr;
  std::shared_ptr<const StoreSnapshot> first, second;
};

StateTree sampleTree() {
  StateTree t;
  t.ensureProp(P("m/v"), PropType::Float);
  t.ensureProp(P("m/w"), PropType::Float);
  t.ensureProp(P("p/inner/x"), PropType::Float);
  t.ensureProp(P("p/y"), PropType::Float);
  t.ensureProp(P("q"), PropType::Text);
  return t;
}

TEST(StoreHubTest, RootsAndStorePaths) {
  EXPECT_EQ(StoreHub("/").root, "/");
  EXPECT_EQ(StoreHub("/cfg//").root, "/cfg");
  StoreHub hub("/cfg/");
  FakeStore tree("tree"), shows("shows");
  hub.add(tree, "");
  hub.add(shows, "shows");
  EXPECT_EQ(tree.path, "/cfg");
  EXPECT_EQ(shows.path, "/cfg/shows");
  EXPECT_EQ(shows.hub, &hub);
  EXPECT_EQ(shows.attachedTo, &hub);
  EXPECT_EQ(shows.filePath("My Show"), "/cfg/shows/My Show.json");
}

TEST(StoreHubTest, OwnedPathListIsDeduplicatedAndCached) {
  StoreHub hub("/cfg");
  hub.addOwnedPath(P("a/b"));
  hub.addOwnedPath(P("a/b"));
  FakeStore s("s", {P("c"), P("a/b")});
  hub.add(s, "s");
  EXPECT_EQ(hub.ownedPathList(), (std::vector<Path>{P("a/b"), P("c")}));
  const int asked = s.ownedAsked;
  hub.ownedPathList();
  EXPECT_EQ(s.ownedAsked, asked);  // asked again only after the next registration
  hub.addOwnedPath(P("d"));
  EXPECT_EQ(hub.ownedPathList(), (std::vector<Path>{P("a/b"), P("d"), P("c")}));
  EXPECT_EQ(s.ownedAsked, asked + 1);
}

TEST(StoreHubTest, ChangeVersionLeavesOutPersistedNodes) {
  StateTree t = sampleTree();
  StoreHub hub("/cfg");
  hub.addOwnedPath(P("p"));
  hub.addOwnedPath(P("q"));  // a property: its node (the root) still counts
  const std::uint64_t v0 = hub.changeVersion(t);
  t.setFloat(P("p/inner/x"), 5);
  EXPECT_EQ(hub.changeVersion(t), v0);
  t.setText(P("q"), "changed");
  const std::uint64_t v1 = hub.changeVersion(t);
  EXPECT_GT(v1, v0);
  t.setFloat(P("m/v"), 2);
  EXPECT_GT(hub.changeVersion(t), v1);
  EXPECT_EQ(t.ownVersionOutside({Path{}}), 0u);
  EXPECT_EQ(t.ownVersionOutside({}), t.version);
}

TEST(StoreHubTest, SnapshotsAreSharedWithinOneTick) {
  StateTree t = sampleTree();
  StoreHub hub("/cfg");
  FakeStore a("a"), b("b");
  a.takeSnapshots = b.takeSnapshots = true;
  hub.add(a, "a");
  hub.add(b, "b");
  hub.tickAll(t, 1.0);
  EXPECT_EQ(a.first, a.second);
  EXPECT_EQ(a.first, b.first);  // one snapshot for every store of the tick
  EXPECT_TRUE(hub.snapshotBuilt);
  EXPECT_EQ(a.ticks, std::vector<double>{1.0});

  a.changeBetween = true;
  hub.tickAll(t, 2.0);
  EXPECT_NE(a.first, a.second);
  EXPECT_NE(a.first, b.first);
  EXPECT_EQ(a.second, b.first);

  // Outside a tick nothing is reused.
  EXPECT_NE(hub.snapshot(t), hub.snapshot(t));
}

TEST(StoreHubTest, SnapshotLeavesOutPersistedPaths) {
  StateTree t = sampleTree();
  t.setFloat(P("p/y"), 3);
  {
    StoreHub hub("/cfg");
    auto snap = hub.snapshot(t);
    EXPECT_EQ(treejson::toJson(snap->tree), treejson::toJson(t));
    EXPECT_EQ(snap->tree.version, t.version);
    EXPECT_FALSE(snap->hasShowStore);
  }
  StoreHub hub("/cfg");
  hub.addOwnedPath(P("p/inner"));
  hub.addOwnedPath(P("p/inner/x"));  // runs into a dropped node: adds nothing
  hub.addOwnedPath(P("q"));
  hub.addSerializer([](const StateTree&, std::vector<Path>& out) { out.push_back(P("m/w")); });
  hub.addSerializer(nullptr);
  auto snap = hub.snapshot(t);
  EXPECT_EQ(snap->paths, (std::vector<Path>{P("p/inner"), P("p/inner/x"), P("q"), P("m/w")}));
  EXPECT_EQ(snap->tree.findNode(P("p/inner")), nullptr);
  ASSERT_NE(snap->tree.findProp(P("p/y")), nullptr);
  EXPECT_EQ(snap->tree.findProp(P("p/y"))->fval, 3);
  EXPECT_EQ(snap->tree.findProp(P("q")), nullptr);
  EXPECT_EQ(snap->tree.findProp(P("m/w")), nullptr);
  EXPECT_NE(snap->tree.findProp(P("m/v")), nullptr);
  EXPECT_EQ(snap->tree.findNode(P("p"))->ownVersion, t.findNode(P("p"))->ownVersion);
  // The live tree is untouched.
  EXPECT_NE(t.findNode(P("p/inner")), nullptr);
}

TEST(StoreHubTest, FlushAllDrainsThenSavesInOrder) {
  testing::TempFolder dir;
  StateTree t;
  StoreHub empty(dir.path());
  empty.writer.setBackground(true);
  empty.writer.submit({dir / "x", "X", nullptr, [] { return std::string("x"); }, nullptr});
  empty.flushAll(t);
  EXPECT_EQ(files::readWhole(dir / "x").value_or(""), "x");

  StoreHub hub(dir.path());
  FakeStore a("a"), b("b");
  hub.add(a, "");
  hub.add(b, "b");
  hub.flushAll(t);
  EXPECT_EQ(a.saves, std::vector<std::string>{"a"});
  EXPECT_EQ(b.saves, std::vector<std::string>{"b"});
  EXPECT_EQ(hub.busyCount(), 0);
  b.busy = true;
  EXPECT_EQ(hub.busyCount(), 1);
}

// ---- Show and machine rules ----

TEST(PersistRulesTest, GoverningRule) {
  PersistRules rules;
  EXPECT_FALSE(rules.ruleFor(P("a/b/c")));
  rules.set(P("a/*/c"), 0);
  rules.set(P("a/b/*"), 1);
  EXPECT_EQ(rules.ruleFor(P("a/b/c")), 1);  // the concrete key comes first
  EXPECT_EQ(rules.ruleFor(P("a/x/c/d")), 0);
  EXPECT_FALSE(rules.ruleFor(P("a/b")));
  rules.set(P("a"), 0);
  rules.set(P("a"), 1);  // the first registration wins
  EXPECT_EQ(rules.ruleFor(P("a/z")), 0);
  EXPECT_EQ(rules.ruleList.size(), 3u);
  rules.set(P("a/*/*"), 1);
  rules.set(P("a/*/x"), 0);
  EXPECT_EQ(rules.ruleFor(P("a/q/x")), 0);  // same layout up to the first difference: concrete wins
  EXPECT_TRUE(PersistRules::matches({Path{}, 0}, P("any/thing")));
}

TEST(PersistRulesTest, ShowPaths) {
  StateTree t;
  t.ensureProp(P("a/p"), PropType::Float);
  t.ensureProp(P("a/x/q"), PropType::Float);
  t.ensureProp(P("a/x/b/v"), PropType::Float);
  t.ensureProp(P("a/x/c/v"), PropType::Float);
  t.ensureProp(P("s/deep/v"), PropType::Float);
  t.ensureProp(P("t/v"), PropType::Float).transient = true;
  t.ensureProp(P("m/v"), PropType::Float);

  PersistRules none;
  EXPECT_TRUE(none.showPaths(t, {}).empty());

  PersistRules rules;
  rules.set(P("s"), 0);
  rules.set(P("t"), 0);
  EXPECT_EQ(rules.showPaths(t, {}), std::vector<Path>{P("s")});  // t holds only transient values

  rules.set(P("a"), 0);
  rules.set(P("a/*/b"), 1);
  EXPECT_EQ(rules.showPaths(t, {}), (std::vector<Path>{P("a/p"), P("a/x/q"), P("a/x/c"), P("s")}));

  // Persisted paths are never classified.
  EXPECT_EQ(rules.showPaths(t, {P("a/x"), P("a/p")}), (std::vector<Path>{P("s")}));
}

}  // namespace
}  // namespace ovrak
