#include <gtest/gtest.h>

#include <cmath>
#include <nlohmann/json.hpp>

#include "ovrak/Binds.h"
#include "ovrak/PathAlias.h"
#include "ovrak/Seams.h"
#include "ovrak/TreeJson.h"
#include "ovrak/persistence/VersionedJson.h"
#include "ovrak/schema/DeckDeclare.h"
#include "TestPaths.h"

using namespace ovrak;
using nlohmann::json;
namespace tj = ovrak::treejson;

namespace {
using ovrak::testing::P;
using ovrak::testing::Id;
json J(const char* text) { return json::parse(text); }
}  // namespace

TEST(TreeJsonProp, WritesOnlyNonDefaults) {
  Property f(PropType::Float);
  f.fval = 0.5f;
  EXPECT_EQ(tj::writeProp(f), J(R"({"type":"float","fval":0.5})"));

  Property t(PropType::Text);
  EXPECT_EQ(tj::writeProp(t), J(R"({"type":"text"})"));
  t.sval = "hi";
  EXPECT_EQ(tj::writeProp(t), J(R"({"type":"text","sval":"hi"})"));

  Property tr(PropType::Float);
  tr.transient = true;
  tr.fval = 3.f;
  EXPECT_EQ(tj::writeProp(tr), J(R"({"type":"float"})"));

  Property all(PropType::Option);
  all.fval = 2.f;
  all.minValue = -1.f;
  all.maxValue = 5.f;
  all.optionNames = std::make_shared<std::vector<std::string>>(std::vector<std::string>{"A", "B"});
  all.visible = false;
  all.bindable = false;
  all.signal = true;
  all.scale = 1;
  all.bindMin = 0.25f;
  all.bindMax = 0.75f;
  all.bindThreshold = 0.125f;
  all.readout = all.gate = all.engineOut = all.pathRef = true;  // never written
  all.binds[int(BindClass::Value)] = Id("src/v");
  all.binds[int(BindClass::Midi)] = Id("src/m");
  EXPECT_EQ(tj::writeProp(all), J(R"({"type":"option","fval":2,"min":-1,"max":5,"options":["A","B"],
      "visible":false,"bindable":false,"signal":true,"scale":"log","bindMin":0.25,"bindMax":0.75,
      "bindThreshold":0.125,"binds":{"Value":"src/v"}})"));

  Property midiOnly(PropType::Float);
  midiOnly.binds[int(BindClass::Midi)] = Id("a");
  midiOnly.binds[int(BindClass::Osc)] = Id("b");
  midiOnly.binds[int(BindClass::ArtNet)] = Id("c");
  EXPECT_FALSE(tj::writeProp(midiOnly).contains("binds"));

  // Two classes without a name share "Bind"; the later class wins.
  Property unnamed(PropType::Float);
  unnamed.binds[22] = Id("x/1");
  unnamed.binds[23] = Id("x/2");
  EXPECT_EQ(tj::writeProp(unnamed)["binds"], J(R"({"Bind":"x/2"})"));

  Property nan(PropType::Float);
  nan.fval = NAN;
  const std::string text = tj::writeProp(nan).dump();
  EXPECT_EQ(text, R"({"fval":null,"type":"float"})");
  EXPECT_EQ(tj::readProp(json::parse(text)).fval, 0.f);

  for (PropType type : {PropType::Float, PropType::Int, PropType::Bool, PropType::Option, PropType::Text,
                        PropType::Trigger})
    EXPECT_EQ(tj::readProp(tj::writeProp(Property(type))).type, type);
  EXPECT_EQ(tj::propTypeName(static_cast<PropType>(99)), "float");
  EXPECT_EQ(tj::scaleName(7), "linear");
}

TEST(TreeJsonProp, ReadsRoundTripAndDefaultsOnMistypedMembers) {
  Property all(PropType::Option);
  all.fval = 2.f;
  all.minValue = -1.f;
  all.optionNames = std::make_shared<std::vector<std::string>>(std::vector<std::string>{"A", "B"});
  all.visible = false;
  all.signal = true;
  all.scale = 1;
  all.bindMin = 0.25f;
  all.bindThreshold = 0.125f;
  all.binds[int(BindClass::Value)] = Id("src/v");
  all.binds[int(BindClass::Hard)] = Id("src/h");
  const Property r = tj::readProp(json::parse(tj::writeProp(all).dump()));
  EXPECT_EQ(r.type, all.type);
  EXPECT_EQ(r.fval, 2.f);
  EXPECT_EQ(r.minValue, -1.f);
  EXPECT_EQ(r.maxValue, 1.f);
  EXPECT_EQ(*r.optionNames, *all.optionNames);
  EXPECT_FALSE(r.visible);
  EXPECT_TRUE(r.bindable);
  EXPECT_TRUE(r.signal);
  EXPECT_EQ(r.scale, 1);
  EXPECT_EQ(r.bindMin, 0.25f);
  EXPECT_EQ(r.bindThreshold, 0.125f);
  EXPECT_EQ(r.binds, all.binds);

  struct Case {
    const char* doc;
    PropType type;
    float fval;
    bool visible;
    int scale;
    bool hasOptions;
    std::size_t optionCount;
  } cases[] = {
      {R"({"type":"Float","fval":"1"})", PropType::Float, 0.f, true, 0, false, 0},
      {R"({"type":"integer","fval":3})", PropType::Float, 3.f, true, 0, false, 0},
      {R"({"type":"bool","visible":0,"scale":"LOG"})", PropType::Bool, 0.f, true, 0, false, 0},
      {R"({"type":"int","fval":1e300})", PropType::Int, 0.f, true, 0, false, 0},
      {R"({"fval":-4,"options":[]})", PropType::Float, -4.f, true, 0, false, 0},
      {R"({"fval":18446744073709551615,"options":[1,2]})", PropType::Float, 1.8446744e19f, true, 0, true, 0},
      {R"({"type":7,"visible":false,"scale":"log","options":[1,"x",null]})", PropType::Float, 0.f, false, 1, true, 1},
      {R"([1,2,3])", PropType::Float, 0.f, true, 0, false, 0},
      {R"("text")", PropType::Float, 0.f, true, 0, false, 0},
      {R"({"type":"text","sval":5,"min":true,"max":null,"binds":[1],"bindMin":{}})", PropType::Text, 0.f, true, 0,
       false, 0},
  };
  for (const Case& c : cases) {
    const Property p = tj::readProp(json::parse(c.doc));
    EXPECT_EQ(p.type, c.type) << c.doc;
    EXPECT_EQ(p.fval, c.fval) << c.doc;
    EXPECT_EQ(p.visible, c.visible) << c.doc;
    EXPECT_EQ(p.scale, c.scale) << c.doc;
    EXPECT_EQ(bool(p.optionNames), c.hasOptions) << c.doc;
    if (p.optionNames) {
      EXPECT_EQ(p.optionNames->size(), c.optionCount) << c.doc;
    }
    EXPECT_EQ(p.minValue, 0.f) << c.doc;
    EXPECT_EQ(p.maxValue, 1.f) << c.doc;
    EXPECT_EQ(p.bindMin, 0.f) << c.doc;
    EXPECT_EQ(p.sval, "") << c.doc;
  }
}

TEST(TreeJsonProp, BindMembersChooseTheirClass) {
  bindclasses::setProtocolClass("jsonOsc", BindClass::Osc);
  const Property p = tj::readProp(J(R"({"binds":{
      "Bind":"protocols/jsonOsc/in/1",
      "Rhythm":"beat/x",
      "MIDI":"protocols/m/1",
      "jsonEntity":"jsonEntity/out",
      "Value":7,
      "Hard":"hard/src"}})"));
  EXPECT_EQ(p.binds[int(BindClass::Osc)], Id("protocols/jsonOsc/in/1"));
  EXPECT_EQ(p.binds[int(BindClass::Rhythm)], Id("beat/x"));
  EXPECT_EQ(p.binds[int(BindClass::Midi)], Id("protocols/m/1"));
  EXPECT_EQ(p.binds[int(BindClass::Hard)], Id("hard/src"));
  EXPECT_FALSE(p.binds[int(BindClass::Value)]);
  const std::vector<BindClass> entities = bindclasses::entityClasses();
  BindClass e = BindClass::Rhythm;
  for (BindClass c : entities)
    if (bindclasses::entityName(c) == "jsonEntity") e = c;
  ASSERT_NE(e, BindClass::Rhythm);
  EXPECT_EQ(p.binds[int(e)], Id("jsonEntity/out"));
  // Written back under the entity's name; MIDI stays out.
  EXPECT_EQ(tj::writeProp(p)["binds"], J(R"({"Hard":"hard/src","Rhythm":"beat/x","jsonEntity":"jsonEntity/out"})"));
}

TEST(TreeJsonProp, OverlongBindPathsReadAsNoBind) {
  // Found by fuzzing: a bind path of many pieces interned every prefix with
  // its own copy of the pieces, exhausting memory.
  const PathId ok = Id("ok/path");
  const std::uint32_t before = PathId::count();
  json doc = {{"binds", {{"Value", std::string(100000, '/')}, {"Rhythm", "ok/path"}}}};
  const Property p = tj::readProp(doc);
  EXPECT_FALSE(p.binds[int(BindClass::Value)]);
  EXPECT_EQ(p.binds[int(BindClass::Rhythm)], ok);
  EXPECT_EQ(PathId::count(), before);

  std::string deep = "d";
  for (int i = 1; i < tj::kMaxBindPathPieces; ++i) deep += "/d";
  EXPECT_EQ(tj::readProp(json{{"binds", {{"Value", deep}}}}).binds[0], Id(deep));
  EXPECT_FALSE(tj::readProp(json{{"binds", {{"Value", deep + "/d"}}}}).binds[0]);
}

TEST(TreeJsonProp, AliasesRewriteTextsAndBindPaths) {
  paths::registerAlias("mapJ/*/numSlices", "mapJ/*/slices/count");
  paths::registerAlias("mapJ/*/numSlices", "other/*");  // same "from": ignored
  paths::registerAlias("mapJ/*/slices/*/numInMasks", "mapJ/*/slices/*/inMasks/count");
  struct Case {
    const char* text;
    const char* want;  // null: no rule applies
  } cases[] = {
      {"mapJ/3/numSlices", "mapJ/3/slices/count"},
      {"mapJ/3/numSlices/extra/more", "mapJ/3/slices/count/extra/more"},
      {"mapJ/x/numSlices", nullptr},
      {"mapJ/0123456789/numSlices", nullptr},
      {"mapJ/3", nullptr},
      {"mapJ", nullptr},
      {"mapJ/2/slices/5/numInMasks", "mapJ/2/slices/5/inMasks/count"},
      {"other/3/numSlices", nullptr},
  };
  for (const Case& c : cases) {
    auto r = paths::applyAlias(c.text);
    EXPECT_EQ(bool(r), c.want != nullptr) << c.text;
    if (r && c.want) {
      EXPECT_EQ(*r, c.want) << c.text;
    }
  }
  paths::registerAlias("starJ/*/a", "starJ/b/*/*");  // more "*" in "to" than captures
  EXPECT_EQ(paths::applyAlias("starJ/4/a"), "starJ/b/4/*");

  const Property t = tj::readProp(J(R"({"type":"text","sval":"mapJ/1/numSlices","binds":{"Value":"mapJ/1/numSlices"}})"));
  EXPECT_EQ(t.sval, "mapJ/1/slices/count");
  EXPECT_EQ(t.binds[0], Id("mapJ/1/slices/count"));
  const Property f = tj::readProp(J(R"({"type":"float","sval":"mapJ/1/numSlices"})"));
  EXPECT_EQ(f.sval, "mapJ/1/numSlices");
}

TEST(TreeJsonNode, WriteReadAndNulls) {
  StateTree t;
  t.ensureProp(P("a/x"), PropType::Float).fval = 0.5f;
  t.ensureProp(P("a/b/t"), PropType::Float).transient = true;
  t.ensureProp(P("a/b2/t"), PropType::Float).transient = true;
  Property& go = t.ensureProp(P("a/c/go"), PropType::Trigger);
  go.transient = true;
  go.binds[int(BindClass::Midi)] = Id("m");
  Property& go2 = t.ensureProp(P("a/d/go"), PropType::Trigger);
  go2.transient = true;
  go2.binds[int(BindClass::Rhythm)] = Id("r");
  t.ensureNode(P("a/e"));

  EXPECT_EQ(tj::nodeJsonAt(t, P("a/b")), json());  // only transient: null
  EXPECT_EQ(tj::nodeJsonAt(t, P("a/x")), json::object());  // a property is no node
  EXPECT_EQ(tj::nodeJsonAt(t, P("zz")), json::object());
  EXPECT_EQ(tj::nodeJsonAt(t, P("a")), J(R"({
      "props":[{"name":"x","type":"float","fval":0.5}],
      "children":[{"name":"b"},{"name":"b2"},{"name":"c"},
                  {"name":"d","props":[{"name":"go","type":"trigger","binds":{"Rhythm":"r"}}]},
                  {"name":"e"}]})"));

  const json doc = tj::toJson(t);
  EXPECT_EQ(doc["version"], t.version);
  const StateTree back = tj::fromJson(json::parse(doc.dump()));
  EXPECT_EQ(back.version, t.version);
  // The transient flag is not carried: the trigger comes back with its "fval".
  const json again = tj::toJson(back);
  EXPECT_EQ(again["root"]["children"][0]["children"][3]["props"][0]["fval"], 0.0);
  EXPECT_EQ(tj::toJson(tj::fromJson(again)), again);
  const StateNode* a = back.findNode(P("a"));
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(a->version, 0u);
  EXPECT_EQ(a->syncStamp, kSyncAgain);
  EXPECT_EQ(back.findProp(P("a/x"))->fval, 0.5f);

  // Duplicates are kept in order, the first wins lookups; a root name is ignored.
  const StateNode n = tj::readNode(J(R"({"name":"ignored","props":[{"name":"k","fval":1},5,{"name":"k","fval":2},
      {"fval":3}],"children":[{"name":"c","props":[]},"junk",{"name":"c"},{}]})"));
  ASSERT_EQ(n.props.size(), 3u);
  EXPECT_EQ(n.prop(keys::intern("k"))->fval, 1.f);
  EXPECT_EQ(n.props[2].first, keys::intern(""));
  ASSERT_EQ(n.children.size(), 3u);
  EXPECT_EQ(n.children[2].first, keys::intern(""));
  EXPECT_TRUE(tj::readNode(J("[1]")).children.empty());
}

TEST(TreeJsonNode, DeepNestingIsCutNotFatal) {
  // Built as text: copying a value this deep would itself recurse.
  std::string text = R"({"root":)";
  const int depth = 100000;
  for (int i = 0; i < depth; ++i) text += R"({"name":"n","children":[)";
  text += "{}";
  for (int i = 0; i < depth; ++i) text += "]}";
  text += "}";
  const json doc = json::parse(text);
  StateTree t = tj::fromJson(doc);
  int levels = 0;
  for (const StateNode* n = &t.root; !n->children.empty(); n = &n->children[0].second) ++levels;
  EXPECT_EQ(levels, tj::kMaxReadDepth);
  tj::mergeJson(t, doc);
  EXPECT_FALSE(tj::toJson(t).dump().empty());
}

TEST(TreeJsonTree, FromJsonVersionAndNonObjects) {
  struct Case {
    const char* doc;
    std::uint64_t version;
  } cases[] = {
      {R"({"version":42})", 42},
      {R"({"version":-3})", 0},
      {R"({"version":4.5})", 0},
      {R"({"version":"9"})", 0},
      {R"([])", 0},
      {R"(null)", 0},
  };
  for (const Case& c : cases) EXPECT_EQ(tj::fromJson(json::parse(c.doc)).version, c.version) << c.doc;
  const StateTree t = tj::fromJson(J(R"({"root":{"name":"x","props":[{"name":"p","type":"int","fval":4}]}})"));
  EXPECT_EQ(readFloat(t, P("p"), -1.f), 4.f);
  EXPECT_TRUE(tj::fromJson(J(R"({"root":null})")).root.props.empty());
}

TEST(TreeJsonMerge, TransientPropertiesAreLeftAlone) {
  StateTree t;
  Property& x = t.ensureProp(P("x"), PropType::Float);
  x.transient = true;
  x.fval = 0.3f;
  const auto v = t.version;
  const auto rootV = t.root.version;
  tj::mergeJson(t, J(R"({"root":{"props":[{"name":"x","type":"float","fval":0.9}]}})"));
  EXPECT_EQ(t.version, v + 1);
  EXPECT_EQ(t.root.version, rootV);
  EXPECT_EQ(t.findProp(P("x"))->fval, 0.3f);

  // A bindable transient trigger takes the document's binds and threshold only.
  Property& go = t.ensureProp(P("go"), PropType::Trigger);
  go.transient = true;
  go.fval = 5.f;
  go.binds[int(BindClass::Midi)] = Id("m/1");
  tj::mergeJson(t, J(R"({"root":{"props":[{"name":"go","type":"trigger","fval":1,"bindThreshold":0.75,
      "binds":{"Rhythm":"r/1"}}]}})"));
  const Property& g = *t.findProp(P("go"));
  EXPECT_EQ(g.fval, 5.f);
  EXPECT_TRUE(g.transient);
  EXPECT_EQ(g.bindThreshold, 0.75f);
  EXPECT_FALSE(g.binds[int(BindClass::Midi)]);
  EXPECT_EQ(g.binds[int(BindClass::Rhythm)], Id("r/1"));
  EXPECT_EQ(t.root.ownVersion, t.version);

  tj::mergeJson(t, json(7));  // not an object: only the counter steps
  EXPECT_EQ(t.root.version, t.version - 1);
}

TEST(TreeJsonMerge, ReplacesNonTransientKeepingScaleAndOptions) {
  StateTree t;
  Property& x = t.ensureProp(P("x"), PropType::Option);
  x.fval = 2.f;
  x.scale = 1;
  x.readout = true;
  x.optionNames = std::make_shared<std::vector<std::string>>(std::vector<std::string>{"a", "b", "c"});
  x.binds[int(BindClass::Osc)] = Id("o/1");
  const auto names = x.optionNames;
  tj::mergeJson(t, J(R"({"version":999,"root":{"props":[{"name":"x","type":"option","fval":2,"options":["z"]}]}})"));
  const Property& m = *t.findProp(P("x"));
  EXPECT_EQ(m.fval, 2.f);
  EXPECT_EQ(m.scale, 1);
  EXPECT_EQ(m.optionNames, names);
  EXPECT_FALSE(m.readout);
  EXPECT_FALSE(m.binds[int(BindClass::Osc)]);
  EXPECT_EQ(t.root.version, t.version);
  EXPECT_EQ(t.root.ownVersion, t.version);
  EXPECT_NE(t.version, 999u);

  tj::mergeJson(t, J(R"({"root":{"props":[{"name":"x","type":"option","scale":"linear"}]}})"));
  EXPECT_EQ(t.findProp(P("x"))->scale, 0);
}

TEST(TreeJsonMerge, AppendsNewChildrenAndStampsOnlyChangedPaths) {
  StateTree t;
  t.ensureProp(P("a/keep"), PropType::Float).fval = 1.f;
  t.ensureProp(P("b/y"), PropType::Float);
  const auto bVersion = t.findNode(P("b"))->version;
  tj::mergeJson(t, J(R"({"root":{"children":[{"name":"a","children":[{"name":"new","props":[{"name":"p"}]}]},
      {"name":"b"},{"name":"c"}]}})"));
  const auto v = t.version;
  const StateNode& a = *t.findNode(P("a"));
  EXPECT_EQ(a.children.back().first, keys::intern("new"));
  EXPECT_EQ(a.children.back().second.version, v);
  EXPECT_EQ(a.children.back().second.ownVersion, v);
  EXPECT_EQ(a.version, v);
  EXPECT_EQ(a.ownVersion, v);  // a child was appended to a
  EXPECT_EQ(t.findProp(P("a/keep"))->fval, 1.f);
  EXPECT_EQ(t.findNode(P("b"))->version, bVersion);  // nothing under b changed
  EXPECT_EQ(t.root.children.back().first, keys::intern("c"));
  EXPECT_EQ(t.root.ownVersion, v);
  EXPECT_EQ(t.root.children.back().second.ownVersion, v);
}

TEST(TreeJsonTree, ExceptFilteredReplaceAndNodeAt) {
  StateTree t;
  t.ensureProp(P("a/own"), PropType::Float).fval = 0.25f;
  t.ensureProp(P("a/b/c/z"), PropType::Float);
  t.ensureProp(P("a/b/keep"), PropType::Int).fval = 3.f;
  t.ensureProp(P("a/q"), PropType::Text).sval = "hello";
  t.ensureProp(P("d/e"), PropType::Float);

  const json except = tj::toJsonExcept(t, {P("a/b"), P("nope/x"), P("d")});
  EXPECT_EQ(except["root"], J(R"({"children":[{"name":"a","props":[{"name":"own","type":"float","fval":0.25},
      {"name":"q","type":"text","sval":"hello"}]}]})"));
  EXPECT_NE(t.findNode(P("a/b")), nullptr);  // the source is untouched

  const json filtered = tj::toJsonFiltered(t, {P("a/b"), P("a/q"), P("a/missing"), {}, P("x/y")}, {P("a/b/c")});
  EXPECT_EQ(filtered["version"], t.version);
  EXPECT_EQ(filtered["root"], J(R"({"children":[{"name":"a","props":[{"name":"q","type":"text","sval":"hello"}],
      "children":[{"name":"b","props":[{"name":"keep","type":"int","fval":3}]}]}]})"));

  t.markNew = true;
  tj::replaceNode(t, P("a/b"), J(R"({"props":[{"name":"n","type":"bool","fval":1}]})"));
  const StateNode& b = *t.findNode(P("a/b"));
  EXPECT_TRUE(b.children.empty());
  EXPECT_EQ(b.props.size(), 1u);
  EXPECT_EQ(b.version, t.version);
  EXPECT_EQ(b.ownVersion, t.version);
  EXPECT_EQ(b.mark, 1);
  EXPECT_EQ(t.findNode(P("a"))->version, t.version);

  tj::replaceNode(t, P("new/node"), json("not an object"));
  ASSERT_NE(t.findNode(P("new/node")), nullptr);
  EXPECT_EQ(tj::nodeJsonAt(t, P("new/node")), json());
  EXPECT_EQ(tj::nodeJsonAt(t, {})["children"].size(), 3u);
}

TEST(TreeImport, CopiesNodesAndPropertiesOrRemoves) {
  StateTree src;
  src.ensureProp(P("a/b/x"), PropType::Float).fval = 0.75f;
  src.ensureProp(P("a/p"), PropType::Text).sval = "txt";

  StateTree t;
  t.ensureProp(P("a/b/old"), PropType::Float);
  t.ensureProp(P("a/sib/s"), PropType::Float);
  t.importSubtree(src, P("a/b"));
  const StateNode* b = t.findNode(P("a/b"));
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(b->prop(keys::intern("old")), nullptr);
  EXPECT_EQ(readFloat(t, P("a/b/x"), 0.f), 0.75f);
  EXPECT_EQ(b->version, t.version);
  EXPECT_EQ(t.findNode(P("a"))->ownVersion, t.version);

  StateTree empty;
  empty.importSubtree(src, P("a/p"));  // the parent is made on the way
  EXPECT_EQ(readText(empty, P("a/p")), "txt");
  EXPECT_EQ(empty.version, 2u);  // one for the appended parent, one for the copy
  EXPECT_EQ(empty.root.ownVersion, 0u);
  EXPECT_EQ(empty.findNode(P("a"))->ownVersion, 2u);

  const auto sibVersion = t.findNode(P("a/sib"))->version;
  t.importSubtree(src, P("a/sib"));  // missing in src, present here: removed
  EXPECT_EQ(t.findNode(P("a/sib")), nullptr);
  EXPECT_EQ(t.findNode(P("a"))->ownVersion, t.version);
  EXPECT_GT(t.findNode(P("a/b"))->version, sibVersion);  // remaining children are stamped

  const auto v = t.version;
  t.importSubtree(src, P("a/nowhere"));
  t.importSubtree(src, {});
  EXPECT_EQ(t.version, v);

  t.importSubtree(t, P("a/b"));  // from itself: unchanged content
  EXPECT_EQ(readFloat(t, P("a/b/x"), 0.f), 0.75f);
}

namespace {

// The store text by the generic route: the JSON document, then documentText.
std::string storeTextByDocument(const StateTree& t, const std::vector<Path>& removed) {
  json doc = tj::toJsonExcept(t, removed);
  doc.erase("version");
  doc["formatVersion"] = 3;
  return documentText(doc);
}

std::string storeText(const StateTree& t, const std::vector<Path>& removed) {
  std::string out = "left over";
  tj::writeStoreText(out, t.root, 3, removed);
  return out;
}

StateTree oddTree() {
  StateTree t;
  const float numbers[] = {0.f, -0.f, 1.f, 0.1f, 1e-7f, 3e38f, -123456.f, 16777216.f, NAN, INFINITY, -INFINITY};
  int i = 0;
  for (float x : numbers) {
    Property& p = t.ensureProp(P("n/v" + std::to_string(i++)), PropType::Float);
    p.fval = p.minValue = p.maxValue = p.bindMin = p.bindMax = p.bindThreshold = x;
  }
  t.ensureProp(P("s/bad"), PropType::Text).sval = "a\xff\xfe\xc3";
  t.ensureProp(P("s/esc"), PropType::Text).sval = std::string("q\"\\\n\t\x01 \xc3\xa9 \xe2\x82\xac\0z", 15);
  t.ensureProp(P("s/notText"), PropType::Float).sval = "ignored";
  Property& opt = t.ensureProp(P("s/opt"), PropType::Option);
  opt.optionNames = std::make_shared<std::vector<std::string>>(std::vector<std::string>{"One", "tw\"o", "\xff"});
  opt.scale = 1;
  opt.visible = opt.bindable = false;
  opt.signal = true;
  Property& bound = t.ensureProp(P("b/x"), PropType::Float);
  bound.binds[int(BindClass::Value)] = Id("n/v1");
  bound.binds[int(BindClass::Rhythm)] = Id("rhythm/lfo/0/out");
  bound.binds[int(BindClass::Midi)] = Id("midi/cc/1");  // never written
  bound.binds[int(bindclasses::registerEntity("Zeta"))] = Id("z/out");
  bound.binds[int(bindclasses::registerEntity("Alpha"))] = Id("a/out");
  Property& trig = t.ensureProp(P("b/trig"), PropType::Trigger);
  trig.transient = true;
  trig.binds[int(BindClass::Value)] = Id("n/v2");
  t.ensureProp(P("b/trigMidiOnly"), PropType::Trigger).transient = true;
  t.findProp(P("b/trigMidiOnly"))->binds[int(BindClass::Midi)] = Id("midi/note/1");
  t.ensureProp(P("b/transient"), PropType::Float).transient = true;
  // Repeated keys, an empty node, a node with nothing written.
  StateNode& d = t.ensureNode(P("dup"));
  d.addChild(keys::intern("c")).addProp(keys::intern("x"), PropType::Int).fval = 1;
  d.addChild(keys::intern("c")).addProp(keys::intern("x"), PropType::Int).fval = 2;
  d.addProp(keys::intern("c"), PropType::Bool);
  d.addProp(keys::intern("p"), PropType::Bool);
  d.addProp(keys::intern("p"), PropType::Bool).fval = 1;
  t.ensureNode(P("empty/inner"));
  t.ensureProp(P("quiet/t"), PropType::Float).transient = true;
  return t;
}

}  // namespace

// The text written straight from the tree is the generic document's text, byte for byte.
TEST(TreeJsonStoreText, IsTheDocumentTextOfTheTreeLessTheRemovedPaths) {
  const StateTree empty;
  const StateTree odd = oddTree();
  StateTree declared;
  schema::declareCompositor(declared);
  for (int d = 0; d < 8; ++d) schema::declareDeck(declared, d, 16);
  StateTree onlyRemoved;
  onlyRemoved.ensureProp(P("gone/x"), PropType::Float);
  onlyRemoved.ensureProp(P("t"), PropType::Float).transient = true;
  const struct {
    const char* name;
    const StateTree& tree;
    std::vector<Path> removed;
  } cases[] = {
      {"empty", empty, {}},
      {"nothing left", onlyRemoved, {P("gone")}},
      {"odd", odd, {}},
      {"odd less some", odd, {P("s/esc"), P("dup/c/x"), P("dup/p"), P("nope/x"), {}, P("n"), P("b/x/deeper")}},
      {"odd less a repeated child", odd, {P("dup/c")}},
      {"declared", declared, {}},
      {"declared less decks", declared, {P("compositor/decks/3"), P("compositor/decks/0/layers/2/opacity")}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string expect = storeTextByDocument(c.tree, c.removed);
    EXPECT_EQ(storeText(c.tree, c.removed), expect);
  }
  EXPECT_EQ(storeText(StateTree(), {}), "{\n  \"formatVersion\": 3,\n  \"root\": null\n}\n");
}

namespace {

// What the streaming reader makes of `text` against the document route; an
// empty string when they agree.
std::string treeJsonStreamDiff(const std::string& text) {
  const json doc = json::parse(text, nullptr, /*allow_exceptions=*/false);
  StateTree streamed;
  streamed.version = 77;
  const bool read = tj::readTreeText(text, streamed);
  if (doc.is_discarded() || !doc.is_object()) {
    if (read) return "read a text that is no JSON object";
    return streamed.version == 77 ? "" : "touched the tree on failure";
  }
  if (!read) return "refused a JSON object";
  const StateTree expect = tj::fromJson(doc);
  if (expect.version != streamed.version) return "tree version";
  const std::string d = seamDiffNode(expect.root, streamed.root, std::string());
  if (!d.empty()) return d;
  // seamDiffNode compares option lists by content; the reader shares them too.
  return std::string();
}

}  // namespace

// A node's compact text written straight from the tree is its document's dump, byte for byte.
TEST(TreeJsonStream, NodeTextIsTheDumpOfTheNodeDocument) {
  StateTree declared;
  schema::declareCompositor(declared);
  schema::declareDeck(declared, 2, 16);
  declared.ensureNode(P("empty/node"));
  const StateTree odd = oddTree();
  const struct {
    const StateTree* tree;
    const char* path;
  } cases[] = {{&declared, "compositor/decks/2/layers"}, {&declared, "compositor/decks/2/master"},
               {&declared, "compositor/decks/2"},        {&declared, "empty/node"},
               {&declared, "no/such/node"},              {&odd, ""},
               {&odd, "s"}};
  for (const auto& c : cases) {
    const Path path = *c.path ? P(c.path) : Path{};
    std::string text = "<";
    tj::appendNodeText(text, *c.tree, path);
    EXPECT_EQ(text, "<" + tj::nodeJsonAt(*c.tree, path).dump(-1, ' ', false, json::error_handler_t::replace))
        << c.path;
  }
}

// The text read straight into a tree gives what the document route gives,
// member for member, on written trees and on texts no store writes.
TEST(TreeJsonStream, ReadsWhatTheDocumentRouteReads) {
  StateTree declared;
  schema::declareCompositor(declared);
  for (int d = 0; d < 8; ++d) schema::declareDeck(declared, d, 16);
  for (const StateTree* t : {&declared}) {
    std::string text;
    tj::writeStoreText(text, t->root, 3, {});
    EXPECT_EQ(treeJsonStreamDiff(text), "");
    EXPECT_EQ(treeJsonStreamDiff(tj::toJson(*t).dump()), "");
  }
  const StateTree odd = oddTree();
  std::string oddText;
  tj::writeStoreText(oddText, odd.root, 3, {});
  EXPECT_EQ(treeJsonStreamDiff(oddText), "");

  const char* texts[] = {
      R"({"version":42,"root":{"props":[{"name":"p","type":"int","fval":4}]}})",
      R"({"version":-3})",
      R"({"version":4.5,"version":7})",
      R"({"version":7,"version":"9"})",
      R"({"root":null})",
      R"({"root":[{"name":"x"}]})",
      R"({"root":{"name":"ignored","children":[{"name":"a"},5,null,{"name":7},{"children":{}}]}})",
      // A member given twice counts with its last value, whatever its type.
      R"({"root":{"children":[{"name":"a"}],"children":[{"name":"b"}],"props":[{"name":"x"}],"props":3}})",
      R"({"root":{"children":[{"name":"a","name":"b","props":[{"name":"p","name":5}]}]}})",
      R"({"root":{"props":[{"name":"p","fval":2,"fval":"x","min":-1,"min":3,"max":1e40,"type":"int","type":"nope"}]}})",
      R"({"root":{"props":[{"name":"p","type":"text","sval":"a","sval":4},{"name":"q","sval":"b","type":"text"}]}})",
      R"({"root":{"props":[{"name":"p","scale":"log","scale":1},{"name":"q","scale":"log"},{"name":"r","scale":"x"}]}})",
      R"({"root":{"props":[{"name":"p","bindable":false,"visible":0,"signal":true,"bindMin":1,"bindMax":-2,"bindThreshold":0.25}]}})",
      R"({"root":{"props":[{"name":"p","fval":18446744073709551615,"min":-9223372036854775808,"max":1.5e-50}]}})",
      // Options: shared between equal lists, a list of no strings is still a list, an empty one is none.
      R"({"root":{"props":[{"name":"a","options":["x","y"]},{"name":"b","options":["x","y"]},{"name":"c","options":[1,{"z":[]}]},{"name":"d","options":[]},{"name":"e","options":"x"},{"name":"f","options":["q"],"options":{}}]}})",
      // Binds apply in key order; a repeated name counts with its last value.
      R"({"root":{"props":[{"name":"p","binds":{"Value":"a/b","Bind":"c/d","Rhythm":"rhythm/lfo/0/out","Zed":"z/out","Alpha":"a/out"}}]}})",
      R"({"root":{"props":[{"name":"p","binds":{"Value":"a/b","Value":5,"Hard":"h/x","Hard":"h/y"}},{"name":"q","binds":{"Value":"x/y"},"binds":[]}]}})",
      R"({"root":{"props":[{"name":"p","binds":{"Value":{"deep":["x"]},"":"e/f"}},5,[],{"nested":{"a":[1,{"b":2}]}}]}})",
      R"({"formatVersion":3,"root":{"name":"r","props":[],"children":[]},"extra":[{"root":{}}]})",
      R"({})",
      R"([])",
      R"(null)",
      R"("text")",
      R"({"root":{"props":[{"name":"p"}]})",
      R"({"root":{}} trailing)",
      "",
      "{\"root\":{\"props\":[{\"name\":\"p\",\"type\":\"text\",\"sval\":\"\xff\"}]}}",
  };
  for (const char* text : texts) EXPECT_EQ(treeJsonStreamDiff(text), "") << text;
}

TEST(TreeJsonStream, DeepNestingIsCutNotFatal) {
  std::string text = R"({"root":)";
  const int depth = 100000;
  for (int i = 0; i < depth; ++i) text += R"({"name":"n","props":[{"name":"p"}],"children":[)";
  text += "{}";
  for (int i = 0; i < depth; ++i) text += "]}";
  text += "}";
  StateTree t;
  ASSERT_TRUE(tj::readTreeText(text, t));
  int levels = 0;
  for (const StateNode* n = &t.root; !n->children.empty(); n = &n->children[0].second) ++levels;
  EXPECT_EQ(levels, tj::kMaxReadDepth);
}
