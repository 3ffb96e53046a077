#include <gtest/gtest.h>

#include "ovrak/StateTree.h"
#include "ovrak/persistence/NameOrder.h"
#include "ovrak/persistence/PathRemap.h"
#include "ovrak/persistence/SignalLabels.h"
#include "TestPaths.h"

namespace ovrak {
namespace {

using ovrak::testing::P;
using V = std::vector<std::string>;

TEST(SignalLabelsTest, TagsNumbersAndPathLabels) {
  EXPECT_EQ(entities::uniqueTags({"MOD", "Mod", "mod"}), (V{"MOD", "MODA", "MODB"}));
  EXPECT_EQ(entities::uniqueTags({"MOD", "MOD", "MODA"}), (V{"MOD", "MODB", "MODA"}));
  EXPECT_EQ(entities::uniqueTags({"123", "LFO"}), (V{"", "LFO"}));
  EXPECT_EQ(entities::tagLetters("lfo-2 x"), "LFOX");
  EXPECT_EQ(withNumber("MOD", 7), "MOD07");
  EXPECT_EQ(withNumber("MOD", 123), "MOD123");

  StateTree t;
  t.ensureProp(P("mods/0/out"), PropType::Float).signal = true;
  t.ensureProp(P("mods/0/rate"), PropType::Float);
  t.ensureProp(P("mods/0/sub/level"), PropType::Float).signal = true;
  const PathId base = PathId::of(P("mods/0"));
  entities::numberSignals(*t.findNode(P("mods/0")), base);
  EXPECT_EQ(entities::signalNumber(PathId::of(P("mods/0/out"))), 1);
  EXPECT_EQ(entities::signalNumber(PathId::of(P("mods/0/sub/level"))), 2);
  EXPECT_EQ(entities::signalNumber(PathId::of(P("mods/0/rate"))), -1);
  EXPECT_EQ(entities::signalNumber(PathId(0xFFFFFFF0u)), -1);

  const std::string dot = "\xC2\xB7";
  EXPECT_EQ(entities::pathLabel("MOD", PathId::of(P("decks/2/layers/5/opacity")), 0), "MOD" + dot + "D3.L6");
  EXPECT_EQ(entities::pathLabel("X", PathId::of(P("1/9/099/v")), 0), "X" + dot + "2.10.100");
  EXPECT_EQ(entities::pathLabel("X", PathId::of(P("a/b/v")), 0), "X" + dot + "A.B");
  EXPECT_EQ(entities::pathLabel("X", PathId::of(P("a/%2F/v")), 1), "X" + dot + "/");
  Path withEmpty{Seg(keys::intern("grid")), Seg(keys::intern("")), Seg(keys::intern("v"))};
  EXPECT_EQ(entities::pathLabel("X", PathId::of(withEmpty), 0), "X" + dot + "G.?");
}

TEST(SignalLabelsTest, KeepIndexChildren) {
  StateNode n;
  for (const char* k : {"0", "1", "x", "2"}) n.addChild(keys::intern(k));
  EXPECT_EQ(keepIndexChildren(n, 2), 2u);
  ASSERT_EQ(n.children.size(), 2u);
  EXPECT_EQ(keys::nameOf(n.children[0].first), "0");
  EXPECT_EQ(keys::nameOf(n.children[1].first), "1");
  EXPECT_EQ(keepIndexChildren(n, 0), 2u);
  EXPECT_TRUE(n.children.empty());
}

TEST(NameOrderTest, LinesAndOrders) {
  EXPECT_EQ(splitLines("\na\n\nb\n"), (V{"a", "b"}));
  EXPECT_EQ(splitLines("a\r\nb"), (V{"a\r", "b"}));
  EXPECT_EQ(joinLines({"a", "b"}), "a\nb");
  EXPECT_EQ(joinLines({"", "b"}), "b");
  EXPECT_EQ(moveInOrder({"a", "b", "c"}, "c", -3), "c\na\nb");
  EXPECT_EQ(moveInOrder({"a", "b", "c"}, "a", 99), "b\nc\na");
  EXPECT_EQ(moveInOrder({"a", "b", "c"}, "a", 1), "b\na\nc");
  EXPECT_EQ(moveInOrder({"a", "b"}, "z", 0), "a\nb");

  const std::vector<OrderEntry> entries = {
      {"old", "2026-01-01T00:00:00.000Z"}, {"new", "2026-03-01T00:00:00.000Z"}, {"b", "2026-02-01"}, {"a", "2026-02-01"}};
  EXPECT_EQ(orderedKeys(entries, ""), (V{"new", "a", "b", "old"}));
  EXPECT_EQ(orderedKeys(entries, "old\ngone\na\nold"), (V{"new", "b", "old", "a"}));
  EXPECT_EQ(pruneOrder("old\ngone\na\nold", entries), "old\na\nold");
  EXPECT_EQ(orderedKeys(entries, "old\r\na\r\nb\r\nnew\r"), (V{"new", "a", "b", "old"}));  // CR stays in the key
  // A stamp that is a prefix of another ranks lower.
  EXPECT_EQ(orderedKeys({{"x", "2026"}, {"y", "2026-01"}}, ""), (V{"y", "x"}));
}

TEST(PathRemapTest, RemapAndAliases) {
  const std::vector<std::pair<Path, Path>> pairs = {{P("a/1"), P("b/2")}, {P("b/2"), P("a/1")}};
  EXPECT_EQ(remapPath(P("a/1/x"), pairs), P("b/2/x"));
  EXPECT_EQ(remapPath(P("b/2"), pairs), P("a/1"));
  EXPECT_FALSE(remapPath(P("a/10/x"), pairs));
  EXPECT_EQ(remapPath(P("q"), {{Path{}, P("r")}}), P("r/q"));

  pathAliases::add("mapping/*/numSlices", "mapping/*/slices/count");
  pathAliases::add("mapping/*/numSlices", "mapping/*/other");  // the first stands
  pathAliases::add("mapping/*/slices/*/numInMasks", "mapping/*/slices/*/inMasks/count");
  EXPECT_EQ(pathAliases::resolve("mapping/3/numSlices"), "mapping/3/slices/count");
  EXPECT_EQ(pathAliases::resolve("mapping/3/numSlices/x"), "mapping/3/slices/count/x");
  EXPECT_EQ(pathAliases::resolve("mapping/03/numSlices"), "mapping/03/slices/count");
  EXPECT_EQ(pathAliases::resolve("mapping/2/slices/5/numInMasks"), "mapping/2/slices/5/inMasks/count");
  EXPECT_FALSE(pathAliases::resolve("mapping/main/numSlices"));
  EXPECT_FALSE(pathAliases::resolve("mapping/1234567890/numSlices"));
  EXPECT_FALSE(pathAliases::resolve("decks/0/numSlices"));
}

TEST(PathRemapTest, RetargetEdgeCases) {
  StateTree t;
  const PathId a1 = PathId::of(P("src/1"));
  const PathId a10 = PathId::of(P("src/10/v"));
  Property& p = t.ensureProp(P("n/p"), PropType::Text);
  p.binds[0] = a1;
  p.binds[1] = a10;
  p.binds[2] = PathId::of(P("src/1/deep"));
  p.pathRef = true;
  p.sval = "src/1/v";
  Property& q = t.ensureProp(P("n/q"), PropType::Float);
  q.pathRef = true;
  q.binds[0] = a1;
  Property& skipped = t.ensureProp(P("skip/r"), PropType::Float);
  skipped.binds[0] = a1;
  const std::uint64_t before = t.version;
  EXPECT_EQ(t.retargetPaths({}, {}), 0);
  EXPECT_EQ(t.retargetPaths({{P("zzz"), P("yyy")}}, {}), 0);
  EXPECT_EQ(t.version, before);  // nothing matched: nothing touched
  EXPECT_EQ(t.retargetPaths({{P("src/1"), P("dst/7")}}, {P("skip")}), 4);
  const Property& pp = *t.findProp(P("n/p"));
  EXPECT_EQ(pp.binds[0], PathId::of(P("dst/7")));
  EXPECT_EQ(pp.binds[1], a10);
  EXPECT_EQ(pp.binds[2], PathId::of(P("dst/7/deep")));
  EXPECT_EQ(pp.sval, "dst/7/v");
  EXPECT_EQ(t.findProp(P("n/q"))->binds[0], PathId::of(P("dst/7")));
  EXPECT_EQ(t.findProp(P("skip/r"))->binds[0], a1);
  EXPECT_GT(t.version, before);
}

}  // namespace
}  // namespace ovrak
