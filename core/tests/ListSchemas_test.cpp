#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "ovrak/KeyCatalog.h"
#include "ovrak/ListJson.h"
#include "ovrak/ListSchemas.h"
#include "ovrak/SchemaPaths.h"
#include "ovrak/TreeJson.h"
#include "TestPaths.h"

using namespace ovrak;
using nlohmann::json;
namespace tj = ovrak::treejson;

namespace {
using ovrak::testing::P;
using ovrak::testing::Id;

int g_sliceInits = 0;

// A slice: "gain" 0.5 and a nested "inMasks" list node with its count.
void initSlice(StateNode& item) {
  ++g_sliceInits;
  Property& gain = item.ensureProp(keys::intern("gain"), PropType::Float);
  gain.fval = 0.5f;
  item.ensureChild(keys::intern("inMasks")).declareListCount(6, false);
}

void initMask(StateNode& item) { item.ensureProp(keys::intern("on"), PropType::Bool).fval = 1.f; }

void initLetter(StateNode& item) { item.ensureProp(keys::intern("name"), PropType::Text); }

std::vector<std::string> childKeys(const StateTree& t, std::string_view path) {
  std::vector<std::string> out;
  if (const StateNode* n = t.findNode(P(path)))
    for (const auto& [k, c] : n->children) out.push_back(keys::nameOf(k));
  return out;
}

Path letterName(int i) { return P("letters/" + std::to_string(i) + "/name"); }

float countOf(const StateTree& t, std::string_view list) { return readFloat(t, paths::withCount(P(list)), -99.f); }

// mapping/0 and mapping/1 with the two mapping lists declared.
struct MappingTree : ::testing::Test {
  StateTree t;
  void SetUp() override {
    g_sliceInits = 0;
    t.ensureNode(P("mapping/0"));
    t.ensureNode(P("mapping/1"));
    t.ensureNode(P("mapping/commands"));
    t.declareList(P("mapping/*/slices"), 256, initSlice, true);
    t.declareList(P("mapping/*/slices/*/inMasks"), 6, initMask, false);
    t.declareList(P("mapping/*/fixtures"), 4, nullptr, true);
    g_sliceInits = 0;  // the template ran the initialiser once
  }
};

// A list "letters" of five items named A..E.
struct LetterList : ::testing::Test {
  StateTree t;
  void SetUp() override {
    t.declareList(P("letters"), 8, initLetter, false);
    ListRef(t, P("letters")).grow(5);
    for (int i = 0; i < 5; ++i) t.setText(letterName(i), std::string(1, char('A' + i)));
  }
  std::string letters() const {
    std::string s;
    for (int i = 0;; ++i) {
      const StateNode* item = t.findNode(paths::withIndex(P("letters"), i));
      if (!item) return s;
      s += readText(t, letterName(i));
    }
  }
  static std::vector<std::pair<std::string, std::string>> texts(const ListRemap& remap) {
    std::vector<std::pair<std::string, std::string>> out;
    for (const auto& [from, to] : remap) out.emplace_back(paths::toText(from), paths::toText(to));
    return out;
  }
};
}  // namespace

TEST(ListSchemas, MatchesPatternsSegmentBySegment) {
  StateTree t;
  t.declareList(P("mapping/*/slices"), 256, nullptr, true);
  t.declareList(P("mapping/*/fixtures"), 256, nullptr, true);
  const ListSchema* slices = t.listSchemas->match(P("mapping/2/slices"));
  ASSERT_NE(slices, nullptr);
  EXPECT_EQ(slices->pattern, P("mapping/*/slices"));

  struct Case {
    const char* path;
    const char* pattern;  // null: no schema
  } cases[] = {
      {"mapping/2/slices", "mapping/*/slices"},   {"mapping/<i>/slices", "mapping/*/slices"},
      {"mapping/17/fixtures", "mapping/*/fixtures"}, {"mapping/slices", nullptr},
      {"mapping/02/slices", nullptr},             {"mapping/x/slices", nullptr},
      {"mapping/*/slices", "mapping/*/slices"},   {"mapping/2/slices/0", nullptr},
      {"mapping/-1/slices", nullptr},
  };
  for (const Case& c : cases) {
    const ListSchema* s = t.listSchemas->match(P(c.path));
    EXPECT_EQ(s ? paths::toText(s->pattern) : "none", c.pattern ? c.pattern : "none") << c.path;
  }
  EXPECT_FALSE(patternMatches(P("a/b"), P("a/*")));  // "*" in the path is no index
}

TEST(ListSchemas, AddSortsByLengthAndReplacesEqualPatternsInPlace) {
  ListSchemas set;
  set.add({P("a/*/b/*/c"), 1, nullptr, {}});
  set.add({P("x/y"), 2, nullptr, {}});
  set.add({P("a/*/b"), 3, nullptr, {}});
  set.add({P("z/w"), 4, nullptr, {}});
  set.add({P("a/*/b"), 9, initMask, {}});
  ASSERT_EQ(set.schemas.size(), 4u);
  const char* order[] = {"x/y", "z/w", "a/*/b", "a/*/b/*/c"};
  for (int i = 0; i < 4; ++i) EXPECT_EQ(paths::toText(set.schemas[i].pattern), order[i]);
  EXPECT_EQ(set.schemas[2].maxCount, 9);
  EXPECT_EQ(set.schemas[2].init, &initMask);
}

TEST_F(MappingTree, DeclaringGivesExistingParentsACountAndKeepsStoredCounts) {
  StateTree u;
  u.ensureNode(P("mapping/0"));
  u.ensureNode(P("mapping/1"));
  u.ensureNode(P("mapping/commands"));
  u.ensureProp(P("mapping/0/slices/count"), PropType::Int).fval = 3.f;
  u.declareList(P("mapping/*/slices"), 256, nullptr, true);

  EXPECT_EQ(countOf(u, "mapping/0/slices"), 3.f);
  const Property* c1 = u.findProp(P("mapping/1/slices/count"));
  ASSERT_NE(c1, nullptr);
  EXPECT_EQ(c1->type, PropType::Int);
  EXPECT_EQ(c1->fval, 0.f);
  EXPECT_EQ(c1->maxValue, 256.f);
  EXPECT_FALSE(c1->bindable);
  EXPECT_TRUE(c1->transient);
  EXPECT_EQ(u.findNode(P("mapping/commands/slices")), nullptr);

  // Without "*" the count is declared afresh, even over a stored one.
  u.ensureProp(P("solo/items/count"), PropType::Int).fval = 5.f;
  const auto before = u.version;
  u.declareList(P("solo/items"), 16, nullptr, false);
  EXPECT_EQ(countOf(u, "solo/items"), 0.f);
  EXPECT_GT(u.findNode(P("solo/items"))->version, before);
}

TEST_F(MappingTree, NormalisingClampsCountsAndTrimsItems) {
  const ListSchema& fixtures = *t.listSchemas->match(P("mapping/0/fixtures"));
  struct Case {
    const char* name;
    std::optional<float> count;  // none: no count property
    int items;
    bool extraChild;
    float countAfter;
    std::vector<std::string> childrenAfter;
  } cases[] = {
      {"rounded count kept as stored", 2.6f, 4, true, 2.6f, {"0", "1", "2"}},
      {"above the maximum", 300.f, 6, false, 4.f, {"0", "1", "2", "3"}},
      {"negative", -2.f, 2, true, 0.f, {}},
      {"half rounds away from zero", 1.5f, 0, false, 1.5f, {"0", "1"}},
      {"no count property", std::nullopt, 3, false, 0.f, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    t.root.child(keys::mapping().key)->child(keys::index(0))->removeKey(P("fixtures"));
    StateNode& list = t.ensureNode(P("mapping/0/fixtures"));
    if (c.count) list.declareListCount(4, true), list.prop(keys::count().key)->fval = *c.count;
    for (int i = 0; i < c.items; ++i) list.ensureChild(keys::index(i));
    if (c.extraChild) list.ensureChild(keys::intern("x"));
    EXPECT_TRUE(t.normalizeList(P("mapping/0/fixtures"), fixtures));
    EXPECT_EQ(countOf(t, "mapping/0/fixtures"), c.countAfter);
    EXPECT_EQ(childKeys(t, "mapping/0/fixtures"), c.childrenAfter);
    EXPECT_FALSE(t.normalizeList(P("mapping/0/fixtures"), fixtures));  // settled
  }
  EXPECT_FALSE(t.findProp(P("mapping/0/fixtures/count"))->transient);  // made by normalising
  EXPECT_FALSE(t.normalizeList(P("mapping/7/fixtures"), fixtures));
}

TEST_F(MappingTree, NormalisingCreatesMissingItemsAndRestoresTemplateParts) {
  const ListSchema& slices = *t.listSchemas->match(P("mapping/0/slices"));
  t.setFloat(P("mapping/0/slices/count"), 3.f);
  // Item 1 read from an older document: no "gain", no "inMasks", an own value.
  t.ensureProp(P("mapping/0/slices/1/own"), PropType::Float).fval = 0.25f;
  const auto before = t.version;
  EXPECT_TRUE(t.normalizeList(P("mapping/0/slices"), slices));
  EXPECT_EQ(g_sliceInits, 2);  // items 0 and 2; item 1 is filled from the template
  EXPECT_EQ(readFloat(t, P("mapping/0/slices/1/gain"), -1.f), 0.5f);
  EXPECT_EQ(readFloat(t, P("mapping/0/slices/1/own"), -1.f), 0.25f);
  EXPECT_EQ(countOf(t, "mapping/0/slices/1/inMasks"), 0.f);
  EXPECT_GT(t.findNode(P("mapping/0/slices/1"))->version, before);

  // An item that has everything keeps its values.
  t.setFloat(P("mapping/0/slices/2/gain"), 0.9f);
  EXPECT_FALSE(t.normalizeList(P("mapping/0/slices"), slices));
  EXPECT_EQ(readFloat(t, P("mapping/0/slices/2/gain"), -1.f), 0.9f);
}

TEST(ListNodes, FillMissingFromAddsOnlyWhatIsMissing) {
  StateNode tmpl;
  tmpl.ensureProp(keys::intern("a"), PropType::Float).fval = 0.3f;
  StateNode& sub = tmpl.ensureChild(keys::intern("sub"));
  sub.ensureProp(keys::intern("b"), PropType::Int).maxValue = 9.f;
  sub.ensureChild(keys::intern("deep")).ensureProp(keys::intern("c"), PropType::Text).sval = "t";

  StateNode n;
  n.mark = 1;
  n.ensureProp(keys::intern("a"), PropType::Float).fval = 0.8f;
  n.ensureChild(keys::intern("sub"));
  EXPECT_TRUE(n.lacksAnyOf(tmpl));
  n.fillMissingFrom(tmpl);
  EXPECT_FALSE(n.lacksAnyOf(tmpl));
  EXPECT_EQ(n.prop(keys::intern("a"))->fval, 0.8f);
  const StateNode* s = n.child(keys::intern("sub"));
  EXPECT_EQ(s->prop(keys::intern("b"))->maxValue, 9.f);
  const StateNode* deep = s->child(keys::intern("deep"));
  ASSERT_NE(deep, nullptr);
  EXPECT_EQ(deep->prop(keys::intern("c"))->sval, "t");
  EXPECT_EQ(deep->mark, 1);  // the new child keeps its own mark
  EXPECT_FALSE(StateNode().lacksAnyOf(StateNode()));
}

TEST_F(LetterList, GrowAndShrink) {
  ListRef list(t, P("letters"));
  EXPECT_EQ(list.count(), 5);
  EXPECT_TRUE(list.grow(3).empty());
  EXPECT_EQ(letters(), "ABCDE");

  // A stale item beyond the count is made afresh by the initialiser.
  t.ensureProp(P("letters/5/stale"), PropType::Float);
  const auto before = t.version;
  EXPECT_TRUE(list.grow(7).empty());
  EXPECT_EQ(list.count(), 7);
  EXPECT_EQ(t.findProp(P("letters/5/stale")), nullptr);
  EXPECT_NE(t.findProp(P("letters/6/name")), nullptr);
  EXPECT_GT(t.findNode(P("letters"))->version, before);
  list.grow(100);
  EXPECT_EQ(list.count(), 8);  // the maximum

  const ListRemap remap = list.shrink(5);
  EXPECT_EQ(texts(remap), (std::vector<std::pair<std::string, std::string>>{
                              {"letters/5", "letters/removed"},
                              {"letters/6", "letters/removed"},
                              {"letters/7", "letters/removed"}}));
  EXPECT_EQ(list.count(), 5);
  EXPECT_EQ(letters(), "ABCDE");
  EXPECT_EQ(t.findNode(P("letters/removed")), nullptr);
  EXPECT_TRUE(list.shrink(5).empty());
  EXPECT_EQ(list.shrink(-3).size(), 5u);
  EXPECT_EQ(list.count(), 0);
  EXPECT_TRUE(childKeys(t, "letters").empty());
}

TEST_F(LetterList, RemoveAndMoveAnswerPathPairs) {
  using Pairs = std::vector<std::pair<std::string, std::string>>;
  struct Case {
    const char* name;
    bool isMove;
    int a, b;
    const char* after;
    Pairs pairs;
  } cases[] = {
      {"remove 2 at 1", false, 1, 2, "ADE",
       {{"letters/1", "letters/removed"}, {"letters/2", "letters/removed"}, {"letters/3", "letters/1"},
        {"letters/4", "letters/2"}}},
      {"remove past the end", false, 3, 10, "ABC", {{"letters/3", "letters/removed"}, {"letters/4", "letters/removed"}}},
      {"remove the last", false, 4, 1, "ABCD", {{"letters/4", "letters/removed"}}},
      {"move up", true, 1, 3, "ACDBE", {{"letters/1", "letters/3"}, {"letters/2", "letters/1"}, {"letters/3", "letters/2"}}},
      {"move down", true, 3, 1, "ADBCE", {{"letters/3", "letters/1"}, {"letters/2", "letters/3"}, {"letters/1", "letters/2"}}},
      {"move neighbours", true, 4, 3, "ABCED", {{"letters/4", "letters/3"}, {"letters/3", "letters/4"}}},
      {"remove outside", false, 5, 1, "ABCDE", {}},
      {"remove none", false, 0, 0, "ABCDE", {}},
      {"remove negative index", false, -1, 2, "ABCDE", {}},
      {"move onto itself", true, 2, 2, "ABCDE", {}},
      {"move outside", true, 0, 5, "ABCDE", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SetUp();
    const auto before = t.version;
    ListRef list(t, P("letters"));
    const ListRemap remap = c.isMove ? list.move(c.a, c.b) : list.remove(c.a, c.b);
    EXPECT_EQ(texts(remap), c.pairs);
    EXPECT_EQ(letters(), c.after);
    EXPECT_EQ(list.count(), int(std::string(c.after).size()));
    if (c.pairs.empty()) {
      EXPECT_EQ(t.version, before);
    }
  }
}

TEST_F(LetterList, AMissingItemMovesAsAGap) {
  // The count says 5 but item 2 went missing before the list was reconciled.
  struct Case {
    bool isMove;
    int a, b;
    std::vector<std::string> after;  // "" for a missing item
  } cases[] = {{false, 1, 1, {"A", "", "D", "E"}}, {true, 1, 3, {"A", "", "D", "B", "E"}},
               {true, 4, 0, {"E", "A", "B", "", "D"}}};
  for (const Case& c : cases) {
    SetUp();
    t.root.child(keys::intern("letters"))->removeKey(P("2"));
    ListRef list(t, P("letters"));
    if (c.isMove)
      list.move(c.a, c.b);
    else
      list.remove(c.a, c.b);
    std::vector<std::string> got;
    for (int i = 0; i < list.count(); ++i)
      got.push_back(t.findNode(paths::withIndex(P("letters"), i)) ? readText(t, letterName(i)) : "");
    EXPECT_EQ(got, c.after) << (c.isMove ? "move " : "remove ") << c.a << " " << c.b;
    EXPECT_EQ(childKeys(t, "letters").size(), c.after.size() - 1);
  }
}

TEST(ListRefs, WithoutSchemaOrListNodeNothingChanges) {
  StateTree t;
  t.ensureProp(P("plain/count"), PropType::Int).fval = 3.f;
  t.ensureNode(P("plain/0"));
  ListRef plain(t, P("plain"));
  EXPECT_EQ(plain.schema(), nullptr);
  EXPECT_EQ(plain.count(), 0);

  t.declareList(P("decl/*/items"), 8, nullptr, false);
  ListRef missing(t, P("decl/0/items"));
  EXPECT_NE(missing.schema(), nullptr);
  const auto before = t.version;
  for (ListRef* r : {&plain, &missing}) {
    EXPECT_TRUE(r->grow(2).empty());
    EXPECT_TRUE(r->shrink(0).empty());
    EXPECT_TRUE(r->remove(0, 1).empty());
    EXPECT_TRUE(r->move(0, 1).empty());
  }
  EXPECT_EQ(t.version, before);
  EXPECT_EQ(t.findNode(P("decl/0")), nullptr);

  // A list node without a count: setCount declares it.
  t.ensureNode(P("decl/0/items"));
  ListRef bare(t, P("decl/0/items"));
  EXPECT_EQ(bare.count(), 0);
  bare.grow(2);
  EXPECT_EQ(bare.count(), 2);
  EXPECT_EQ(t.findProp(P("decl/0/items/count"))->maxValue, 8.f);
}

TEST_F(LetterList, BindsAndPathReferencesFollowListEdits) {
  Property& x = t.ensureProp(P("watch/x"), PropType::Float);
  x.binds[0] = Id("letters/1/name");
  x.binds[1] = Id("letters/3/name");
  Property& ref = t.ensureProp(P("watch/ref"), PropType::Text);
  ref.pathRef = true;
  ref.sval = "letters/2";

  // B moves to 3, C and D step back.
  EXPECT_EQ(t.retargetPaths(ListRef(t, P("letters")).move(1, 3)), 3);
  EXPECT_EQ(letters(), "ACDBE");
  const Property* w = t.findProp(P("watch/x"));
  EXPECT_EQ(w->binds[0], Id("letters/3/name"));
  EXPECT_EQ(w->binds[1], Id("letters/2/name"));
  EXPECT_EQ(readText(t, PathId::entry(w->binds[0]).segs), "B");
  EXPECT_EQ(readText(t, P("watch/ref")), "letters/1");

  // Removing B sends its binds to "removed"; E steps back from 4 to 3.
  t.findProp(P("watch/x"))->binds[2] = Id("letters/4/name");
  t.retargetPaths(ListRef(t, P("letters")).remove(3, 1));
  w = t.findProp(P("watch/x"));
  EXPECT_EQ(w->binds[0], Id("letters/removed/name"));
  EXPECT_EQ(w->binds[2], Id("letters/3/name"));
  EXPECT_EQ(readText(t, PathId::entry(w->binds[2]).segs), "E");
}

TEST_F(MappingTree, ListsAreReconciledAfterMergeReplaceAndImport) {
  // A merged document brings a new mapping whose count passes its items and
  // a stray child.
  tj::mergeJson(t, json::parse(R"({"root":{"children":[{"name":"mapping","children":[{"name":"2","children":[
      {"name":"slices","props":[{"name":"count","type":"int","fval":2}],
       "children":[{"name":"0","props":[{"name":"gain","type":"float","fval":0.7}]},{"name":"junk"}]}]}]}]}})"));
  EXPECT_EQ(childKeys(t, "mapping/2/slices"), (std::vector<std::string>{"0", "1"}));
  EXPECT_EQ(readFloat(t, P("mapping/2/slices/0/gain"), -1.f), 0.7f);
  EXPECT_EQ(countOf(t, "mapping/2/slices/0/inMasks"), 0.f);  // filled from the template
  EXPECT_EQ(readFloat(t, P("mapping/2/slices/1/gain"), -1.f), 0.5f);

  // A replaced node with a count above the maximum is clamped.
  tj::replaceNode(t, P("mapping/1/fixtures"),
                  json::parse(R"({"props":[{"name":"count","type":"int","fval":50}],"children":[{"name":"9"}]})"));
  EXPECT_EQ(countOf(t, "mapping/1/fixtures"), 4.f);
  EXPECT_EQ(childKeys(t, "mapping/1/fixtures"), (std::vector<std::string>{"0", "1", "2", "3"}));

  // An imported item without its nested list gets it back; one count of 9
  // masks is cut to 6.
  StateTree other;
  other.ensureProp(P("mapping/2/slices/1/gain"), PropType::Float).fval = 0.1f;
  other.ensureProp(P("mapping/2/slices/1/outer/inMasks/count"), PropType::Int).fval = 9.f;
  t.importSubtree(other, P("mapping/2/slices/1"));
  EXPECT_EQ(readFloat(t, P("mapping/2/slices/1/gain"), -1.f), 0.1f);
  EXPECT_EQ(countOf(t, "mapping/2/slices/1/inMasks"), 0.f);
  EXPECT_NE(t.findNode(P("mapping/2/slices/1/outer")), nullptr);  // no list there: left alone

  other.ensureProp(P("mapping/2/slices/1/inMasks/count"), PropType::Int).fval = 9.f;
  t.importSubtree(other, P("mapping/2/slices/1"));
  EXPECT_EQ(countOf(t, "mapping/2/slices/1/inMasks"), 6.f);
  EXPECT_EQ(childKeys(t, "mapping/2/slices/1/inMasks").size(), 6u);

  // Importing an item the other tree lacks removes it; the count still says 2,
  // so it comes back from the initialiser.
  StateTree empty;
  g_sliceInits = 0;
  t.importSubtree(empty, P("mapping/2/slices/1"));
  EXPECT_EQ(g_sliceInits, 1);
  EXPECT_EQ(readFloat(t, P("mapping/2/slices/1/gain"), -1.f), 0.5f);
}

TEST_F(MappingTree, TickPassVisitsOnlyChangedLists) {
  std::uint64_t since = 0;
  t.reconcileListsSince(since);
  EXPECT_EQ(since, t.version);
  EXPECT_EQ(t.reconcileListsSince(since), 0);

  // Two lists go out of shape; only the one stamped after `since` is seen.
  StateNode* quiet = t.findNode(P("mapping/1/slices"));
  quiet->ensureChild(keys::intern("stray"));  // unstamped
  t.setFloat(P("mapping/0/slices/count"), 2.f);
  EXPECT_EQ(t.reconcileListsSince(since), 1);
  EXPECT_EQ(childKeys(t, "mapping/0/slices"), (std::vector<std::string>{"0", "1"}));
  EXPECT_EQ(countOf(t, "mapping/0/slices/1/inMasks"), 0.f);
  EXPECT_NE(t.findNode(P("mapping/1/slices/stray")), nullptr);
  EXPECT_EQ(since, t.version);
  EXPECT_EQ(t.reconcileListsSince(since), 0);

  // A change deep inside an item reaches its nested list.
  t.setFloat(P("mapping/0/slices/1/inMasks/count"), 8.f);
  EXPECT_EQ(t.reconcileListsSince(since), 1);
  EXPECT_EQ(countOf(t, "mapping/0/slices/1/inMasks"), 6.f);

  // Reconciling the whole tree catches the unstamped stray too.
  EXPECT_TRUE(t.reconcileLists({}));
  EXPECT_EQ(t.findNode(P("mapping/1/slices/stray")), nullptr);
  EXPECT_FALSE(t.reconcileLists({}));
}

TEST_F(MappingTree, ReconcilingAnItemRestoresItsTemplateAndNestedLists) {
  ListRef(t, P("mapping/0/slices")).grow(1);
  StateNode* item = t.findNode(P("mapping/0/slices/0"));
  item->removeKey(P("gain"));
  item->removeKey(P("inMasks"));
  EXPECT_TRUE(t.reconcileLists(P("mapping/0/slices/0")));
  EXPECT_EQ(readFloat(t, P("mapping/0/slices/0/gain"), -1.f), 0.5f);
  EXPECT_EQ(countOf(t, "mapping/0/slices/0/inMasks"), 0.f);
  EXPECT_FALSE(t.reconcileLists(P("mapping/0/slices/0")));
}

TEST_F(MappingTree, InitListItemCreatesOneItemOnly) {
  t.setFloat(P("mapping/0/slices/count"), 1.f);
  EXPECT_TRUE(t.initListItem(P("mapping/0/slices/4")));
  EXPECT_EQ(g_sliceInits, 1);
  EXPECT_EQ(readFloat(t, P("mapping/0/slices/4/gain"), -1.f), 0.5f);
  EXPECT_EQ(countOf(t, "mapping/0/slices"), 1.f);
  for (const char* p : {"mapping/0/slices/4", "mapping/0/slices/x", "mapping/5/slices/0", "mapping/0/other/0", ""})
    EXPECT_FALSE(t.initListItem(P(p))) << p;
  EXPECT_EQ(g_sliceInits, 1);
}

TEST(ListSchemas, CopiesKeepTheSetTheyWereTakenWith) {
  StateTree t;
  t.declareList(P("a/*/list"), 4, nullptr, false);
  const StateTree copy = t;
  ListRef early(t, P("b/0/list"));
  t.declareList(P("b/*/list"), 4, nullptr, false);
  EXPECT_EQ(copy.listSchemas->match(P("b/0/list")), nullptr);
  EXPECT_NE(copy.listSchemas->match(P("a/0/list")), nullptr);
  EXPECT_NE(t.listSchemas->match(P("b/0/list")), nullptr);
  EXPECT_EQ(early.schema(), nullptr);
  EXPECT_EQ(tj::fromJson(tj::toJson(t)).listSchemas, nullptr);
}

TEST(ListSchemas, TemplateJson) {
  StateTree t;
  t.declareList(P("m/*/items"), 4, initSlice, false);
  EXPECT_EQ(tj::listItemTemplateJson(t, P("m/3/items")),
            json::parse(R"({"props":[{"name":"gain","type":"float","fval":0.5}],
              "children":[{"name":"inMasks","props":[{"name":"count","type":"int","fval":0,"max":6,"bindable":false}]}]})"));
  EXPECT_TRUE(tj::listItemTemplateJson(t, P("m/items")).is_null());
  EXPECT_TRUE(listTemplateJson(StateNode()).is_null());
}

TEST(PropRefs, AtAndReadout) {
  StateTree t;
  t.ensureProp(P("n/x"), PropType::Text);
  PropRef x = PropRef::at(t, P("n/x"), PropType::Float);
  EXPECT_EQ(x->type, PropType::Text);  // an existing property keeps its type
  EXPECT_EQ(x.get(), t.findProp(P("n/x")));
  EXPECT_FALSE(PropRef::at(t, {}, PropType::Float));

  struct Case {
    PropType type;
    float min, max, value;
    bool readout;
  } cases[] = {{PropType::Float, -1.f, 1.f, -1.f, true}, {PropType::Int, 0.f, 9.f, 0.f, true},
               {PropType::Trigger, 0.f, 1.f, 0.f, false}};
  int i = 0;
  for (const Case& c : cases) {
    const PropRef r = PropRef::readout(t, paths::withIndex(P("ro"), i++), c.type, c.min, c.max);
    EXPECT_EQ(r->type, c.type);
    EXPECT_EQ(r->fval, c.value);
    EXPECT_EQ(r->minValue, c.min);
    EXPECT_EQ(r->maxValue, c.max);
    EXPECT_EQ(r->readout, c.readout);
    EXPECT_FALSE(r->bindable);
    EXPECT_TRUE(r->transient);
  }
  StateNode n;
  PropRef on = PropRef::onNode(n, keys::intern("on"), PropType::Bool);
  on->fval = 1.f;
  EXPECT_EQ(n.prop(keys::intern("on"))->fval, 1.f);
}

// The initialisers of the program's own lists fit the declaration.
static_assert(std::is_same_v<decltype(&schema::initFlowGroupItem), ListItemInit>);
static_assert(std::is_same_v<decltype(&schema::initMappingGroupItem), ListItemInit>);
static_assert(std::is_same_v<decltype(&schema::initSliceGroupItem), ListItemInit>);

TEST(ListKeys, WildcardAndPlaceholderAreCached) {
  EXPECT_EQ(keys::nameOf(keys::wildcard().key), "*");
  EXPECT_EQ(keys::nameOf(keys::indexPlaceholder().key), "<i>");
  EXPECT_EQ(paths::toText(paths::withCount(P("a"))), "a/count");
  EXPECT_EQ(paths::toText(paths::withRemoved(P("a"))), "a/removed");
  EXPECT_EQ(paths::toText(paths::withIndex(P("a"), 70)), "a/70");
}
