#include <gtest/gtest.h>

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
