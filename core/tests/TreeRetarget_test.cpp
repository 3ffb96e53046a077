#include <gtest/gtest.h>

#include <string>

#include "ovrak/Binds.h"
#include "ovrak/StateTree.h"
#include "TestPaths.h"

using namespace ovrak;

namespace {
using ovrak::testing::P;
using ovrak::testing::Id;
}  // namespace

TEST(TreeRetarget, RewritesBindsAndPathRefsFirstPairWins) {
  StateTree t;
  Property& x = t.ensureProp(P("dst/x"), PropType::Float);
  x.binds[0] = Id("list/2/out");
  x.binds[1] = Id("list/20/out");  // "list/2" is no prefix of "list/20"
  x.binds[7] = Id("list/2");
  Property& ref = t.ensureProp(P("dst/ref"), PropType::Text);
  ref.pathRef = true;
  ref.sval = "list/2/gain";
  Property& plain = t.ensureProp(P("dst/plain"), PropType::Text);
  plain.sval = "list/2/gain";  // no path reference: left alone
  Property& skipped = t.ensureProp(P("keep/y"), PropType::Float);
  skipped.binds[0] = Id("list/2/out");
  t.ensureProp(P("other/z"), PropType::Float);
  const auto otherVersion = t.findNode(P("other"))->version;

  const std::vector<std::pair<Path, Path>> pairs = {{P("list/2"), P("list/removed")}, {P("list"), P("moved")}};
  EXPECT_EQ(t.retargetPaths(pairs, {P("keep")}), 4);
  const Property& rx = *t.findProp(P("dst/x"));
  EXPECT_EQ(rx.binds[0], Id("list/removed/out"));
  EXPECT_EQ(rx.binds[1], Id("moved/20/out"));
  EXPECT_EQ(rx.binds[7], Id("list/removed"));
  EXPECT_EQ(t.findProp(P("dst/ref"))->sval, "list/removed/gain");
  EXPECT_EQ(t.findProp(P("dst/plain"))->sval, "list/2/gain");
  EXPECT_EQ(t.findProp(P("keep/y"))->binds[0], Id("list/2/out"));
  EXPECT_EQ(t.findNode(P("dst"))->ownVersion, t.version);
  EXPECT_EQ(t.findNode(P("other"))->version, otherVersion);

  const auto v = t.version;
  EXPECT_EQ(t.retargetPaths({}), 0);
  EXPECT_EQ(t.version, v);
  // An empty old path is a prefix of every source.
  EXPECT_EQ(t.retargetPaths({{Path{}, P("root2")}}, {P("dst"), P("keep")}), 0);
  EXPECT_EQ(t.retargetPaths({{Path{}, P("root2")}}, {P("dst")}), 1);
  EXPECT_EQ(t.findProp(P("keep/y"))->binds[0], Id("root2/list/2/out"));
}

// A walk remembers reference-free subtrees and passes them over until they
// change; every way a reference can arrive in one must be seen again.
TEST(TreeRetarget, RememberedFreeSubtreesStillSeeNewReferences) {
  struct Case {
    const char* name;
    void (*arrive)(StateTree&);
  } cases[] = {
      {"a bind made below", [](StateTree& t) { t.bindAs(P("a/deep/1/x"), Id("src/2/out"), BindClass::Value); }},
      {"a path text set below",
       [](StateTree& t) {
         t.findProp(P("a/deep/1/ref"))->pathRef = true;
         t.setText(P("a/deep/1/ref"), "src/2/out");
       }},
      {"a path text set earlier, declared later",
       [](StateTree& t) {
         t.setText(P("a/deep/1/ref"), "src/2/out");
         t.retargetPaths({{P("zzz"), P("yyy")}});  // remembers "a" as free again
         t.declarePathRef(P("a/deep/1/ref"));
       }},
      {"a bound subtree swapped in", [](StateTree& t) { t.swapNodes(P("a/deep"), P("b/deep")); }},
      {"a direct write, then touched", [](StateTree& t) {
         t.findProp(P("a/deep/1/x"))->binds[3] = Id("src/2/out");
         t.touch(P("a"));
       }},
  };
  for (const Case& c : cases) {
    StateTree t;
    t.ensureProp(P("a/deep/1/x"), PropType::Float);
    t.ensureProp(P("a/deep/1/ref"), PropType::Text);
    t.ensureProp(P("b/deep/1/x"), PropType::Float);
    t.bindAs(P("b/deep/1/x"), Id("src/2/out"), BindClass::Value);
    t.ensureProp(P("src/2/out"), PropType::Float);
    const std::vector<std::pair<Path, Path>> away = {{P("src/2"), P("src/3")}};
    const std::vector<std::pair<Path, Path>> back = {{P("src/3"), P("src/2")}};
    ASSERT_EQ(t.retargetPaths(away), 1) << c.name;
    ASSERT_EQ(t.retargetPaths(back), 1) << c.name;
    EXPECT_TRUE(t.findNode(P("a"))->refFree()) << c.name;
    c.arrive(t);
    const int expected = std::string(c.name) == "a bound subtree swapped in" ? 1 : 2;
    EXPECT_EQ(t.retargetPaths(away), expected) << c.name;
  }
  // A swap carries what is known of both sides.
  StateTree t;
  t.ensureProp(P("a/deep/x"), PropType::Float);
  t.ensureProp(P("b/deep/x"), PropType::Float);
  t.bindAs(P("b/deep/x"), Id("src/out"), BindClass::Value);
  t.retargetPaths({{P("zzz"), P("yyy")}});
  ASSERT_TRUE(t.findNode(P("a/deep"))->refFree());
  ASSERT_FALSE(t.findNode(P("b/deep"))->refFree());
  ASSERT_TRUE(t.swapNodes(P("a/deep"), P("b/deep")));
  EXPECT_FALSE(t.findNode(P("a/deep"))->refFree());
  EXPECT_TRUE(t.findNode(P("b/deep"))->refFree());
  EXPECT_EQ(t.retargetPaths({{P("src"), P("dst")}}), 1);
  EXPECT_EQ(t.findProp(P("a/deep/x"))->binds[static_cast<std::size_t>(BindClass::Value)], Id("dst/out"));
}
