#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <functional>
#include <optional>

#include "ovrak/Seams.h"
#include "TestPaths.h"

using namespace ovrak;

namespace {
using ovrak::testing::P;
using ovrak::testing::K;

std::vector<std::string> seamRootKeys(const StateTree& t) {
  std::vector<std::string> out;
  for (const auto& [k, c] : t.root.children) out.push_back(keys::nameOf(k));
  return out;
}

EngineTreeFilter deliveredFilter() {
  EngineTreeFilter f;
  for (const char* k : {"presets", "settings", "engines", "history", "palettes", "notepad", "effects"})
    EngineTreeFilter::addOnce(f.hiddenKeys, K(k));
  for (const char* k : {"debug", "clipboard", "cards", "effects"}) EngineTreeFilter::addOnce(f.commandsOnlyKeys, K(k));
  return f;
}

// Root children of every kind the filter tells apart.
StateTree rootsTree() {
  StateTree t;
  for (const char* p : {"presets/list/x", "settings/rate", "history/undoCount", "palettes/count", "notepad/text",
                        "compositor/decks/0/opacity", "debug/commands/dump", "debug/log/lines", "clipboard/count",
                        "cards/commands/add", "effects/commands/clear", "tempo/bpm"})
    t.ensureProp(P(p), PropType::Float);
  t.ensureProp(P("rootLevel"), PropType::Float);
  t.findProp(P("cards/commands/add"))->signal = true;
  t.markAll();
  return t;
}

// Root property "top", node "a" with option "p" and a child "b" with "q"; all at version 3.
StateTree smallTreeForDiff() {
  StateTree t;
  t.root.addProp(K("top"), PropType::Float);
  StateNode& a = t.root.addChild(K("a"));
  a.addProp(K("p"), PropType::Option).optionNames =
      std::make_shared<std::vector<std::string>>(std::vector<std::string>{"one"});
  a.addProp(K("r"), PropType::Text);
  a.addChild(K("b")).addProp(K("q"), PropType::Float);
  t.version = 3;
  StateTree::markSubtree(t.root, 3, false);
  return t;
}

// Sets or clears an environment variable for a scope, then puts back what was there.
struct EnvVar {
  EnvVar(const char* name, const char* value) : name_(name) {
    if (const char* old = std::getenv(name)) old_ = old;
    if (value) setenv(name, value, 1);
    else unsetenv(name);
  }
  ~EnvVar() {
    if (old_) setenv(name_, old_->c_str(), 1);
    else unsetenv(name_);
  }
  const char* name_;
  std::optional<std::string> old_;
};
}  // namespace

TEST(Seams, EngineFilterKeepsPlainRootsAndOnlyCommandsOfOthers) {
  const EngineTreeFilter filter = deliveredFilter();
  const StateTree src = rootsTree();
  StateTree dst;
  syncFiltered(src, filter, dst);
  EXPECT_EQ(seamRootKeys(dst), (std::vector<std::string>{"compositor", "debug", "cards", "tempo"}));
  const StateNode& debug = *dst.findNode(P("debug"));
  EXPECT_EQ(debug.ownVersion, 0u);
  EXPECT_TRUE(debug.props.empty());
  ASSERT_EQ(debug.children.size(), 1u);
  EXPECT_EQ(debug.children[0].first, K("commands"));
  EXPECT_EQ(debug.version, src.findNode(P("debug/commands"))->version);
  EXPECT_EQ(dst.root.ownVersion, 0u);
  EXPECT_NE(dst.root.prop(K("rootLevel")), nullptr);
  EXPECT_EQ(dst.root.flags & kNodeLiveBelow, kNodeLiveBelow);

  StateTree whole;
  StateTree::copyFiltered(src, filter, whole);
  EXPECT_EQ(seamDiffTree(whole, dst), "");
}

TEST(Seams, EngineFilterFollowsChangesIntoRecycledTrees) {
  const EngineTreeFilter filter = deliveredFilter();
  StateTree src = rootsTree();
  StateTree dst, whole;
  // Each step changes the source; the recycled tree must end equal to a whole filtered copy.
  const std::vector<std::function<void()>> steps = {
      [&] { src.setFloat(P("cards/commands/add"), 3.f); },
      [&] { src.findProp(P("cards/commands/add"))->fval = 4.f; },  // a live value
      [&] { src.setFloat(P("settings/rate"), 2.f); },
      [&] { src.root.removeKey(P("debug/commands")), src.markPath(P("debug"), ++src.version); },
      [&] { src.ensureProp(P("clipboard/commands/paste"), PropType::Trigger); },
      [&] { src.root.removeKey(P("compositor")), src.markPath({}, ++src.version); },
      [&] { src.ensureProp(P("aaa/x"), PropType::Float); },
      [&] { std::swap(src.root.children.front(), src.root.children.back()), src.markPath({}, ++src.version); },
  };
  for (std::size_t i = 0; i < steps.size(); ++i) {
    SCOPED_TRACE(i);
    steps[i]();
    syncFiltered(src, filter, dst);
    StateTree::copyFiltered(src, filter, whole);
    EXPECT_EQ(seamDiffTree(whole, dst), "");
  }
  EXPECT_EQ(seamRootKeys(dst), (std::vector<std::string>{"aaa", "clipboard", "cards", "tempo"}));
}

TEST(Seams, FilteredVersionCountsOnlyWhatTheEngineSees) {
  const EngineTreeFilter filter = deliveredFilter();
  StateTree t = rootsTree();
  const std::uint64_t v0 = t.filteredVersion(filter);
  EXPECT_GT(v0, 0u);
  t.setFloat(P("rootLevel"), 1.f);
  t.setFloat(P("settings/rate"), 1.f);
  t.setFloat(P("debug/log/lines"), 1.f);
  EXPECT_EQ(t.filteredVersion(filter), v0);
  t.fire(P("debug/commands/dump"));
  EXPECT_EQ(t.filteredVersion(filter), t.version);

  StateTree hiddenOnly;
  hiddenOnly.ensureProp(P("settings/rate"), PropType::Float);
  hiddenOnly.ensureProp(P("clipboard/count"), PropType::Float);
  EXPECT_EQ(hiddenOnly.filteredVersion(filter), 0u);
}

TEST(Seams, InterfaceAnswerForcesListedRoots) {
  StateTree src = rootsTree();
  StateTree dst;
  syncSnapshotTree(src, dst, {});
  EXPECT_EQ(seamDiffTree(src, dst), "");
  // A poke on the user interface's side that was not invalidated stays until forced.
  dst.findProp(P("debug/log/lines"))->fval = 5.f;
  dst.findProp(P("tempo/bpm"))->fval = 5.f;
  syncSnapshotTree(src, dst, {K("debug")});
  EXPECT_EQ(seamDiffTree(src, dst), "/tempo/bpm: fval");
  // One invalidated poke is restored by the next sync.
  dst.invalidateSync(P("tempo"));
  src.root.children.pop_back();
  src.markPath({}, ++src.version);
  syncSnapshotTree(src, dst, {});
  EXPECT_EQ(seamDiffTree(src, dst), "");
  EXPECT_EQ(dst.root.children.size(), src.root.children.size());
}

TEST(Seams, DiffNamesTheFirstDifference) {
  const StateTree ref = smallTreeForDiff();
  struct Case {
    std::function<void(StateTree&)> change;
    std::string expected;
  };
  const std::vector<Case> cases = {
      {[](StateTree&) {}, ""},
      {[](StateTree& t) { t.version = 99; }, "tree version 3 vs 99"},
      {[](StateTree& t) { t.root.version = 7; }, "/: version 3 vs 7"},
      {[](StateTree& t) { t.findNode(P("a"))->ownVersion = 7; }, "/a: ownVersion 3 vs 7"},
      {[](StateTree& t) { t.findNode(P("a"))->props.pop_back(); }, "/a: property count"},
      {[](StateTree& t) { t.findNode(P("a"))->props[0].first = K("zz"); }, "/a: property name p vs zz"},
      {[](StateTree& t) { t.findProp(P("a/b/q"))->fval = 1.f; }, "/a/b/q: fval"},
      {[](StateTree& t) { t.findProp(P("top"))->binds[23] = PathId::fromText("a"); }, "/top: binds"},
      {[](StateTree& t) { t.findProp(P("a/p"))->optionNames.reset(); }, "/a/p: optionNames"},
      {[](StateTree& t) { t.findNode(P("a"))->children.clear(); }, "/a: child count"},
      {[](StateTree& t) { t.findNode(P("a"))->children[0].first = K("c"); }, "/a: child name b vs c"},
  };
  for (const Case& c : cases) {
    StateTree t = ref;
    c.change(t);
    EXPECT_EQ(seamDiffTree(ref, t), c.expected);
  }
}

TEST(Seams, DiffOfPropertiesFieldByField) {
  Property a(PropType::Option);
  a.optionNames = std::make_shared<std::vector<std::string>>(std::vector<std::string>{"x", "y"});
  Property b = a;
  EXPECT_EQ(seamDiffProp(a, b), "");
  b.optionNames = std::make_shared<std::vector<std::string>>(std::vector<std::string>{"x", "y"});
  EXPECT_EQ(seamDiffProp(a, b), "");  // equal names in another list object
  Property empty1, empty2;
  empty2.optionNames = std::make_shared<std::vector<std::string>>();
  EXPECT_EQ(seamDiffProp(empty1, empty2), "");  // absent counts as empty
  b.gate = true;
  b.readout = true;
  EXPECT_EQ(seamDiffProp(a, b), "readout");
  Property n1, n2;
  n1.fval = n2.fval = NAN;
  EXPECT_EQ(seamDiffProp(n1, n2), "fval");
  n1.fval = n2.fval = 0.f;
  n1.bindThreshold = n2.bindThreshold = NAN;
  EXPECT_EQ(seamDiffProp(n1, n2), "bindThreshold");
}

TEST(Seams, OracleModeFromTheEnvironment) {
  const std::vector<std::pair<const char*, SeamOracleMode>> rows = {
      {nullptr, SeamOracleMode::Off},     {"", SeamOracleMode::Off},           {"0", SeamOracleMode::Off},
      {"off", SeamOracleMode::Off},       {"survey", SeamOracleMode::Survey}, {"Survey", SeamOracleMode::Fatal},
      {"on", SeamOracleMode::Fatal},      {"1", SeamOracleMode::Fatal},
  };
  for (const auto& [value, mode] : rows) {
    EnvVar env("OVRAK_SEAM_ORACLE", value);
    const SeamOracle o("engine snapshot");
    EXPECT_EQ(o.mode, mode) << (value ? value : "(unset)");
    EXPECT_EQ(o.name, "engine snapshot");
    EXPECT_EQ(o.scratch.root.syncStamp, kSyncAgain);
  }
}

TEST(Seams, SurveyRepairsAndPrintsEachDifferenceOnce) {
  EnvVar env("OVRAK_SEAM_ORACLE", "survey");
  SeamOracle oracle("interface answer");
  const StateTree ref = rootsTree();
  StateTree synced;
  StateTree::syncInto(ref, synced, false, true);
  EXPECT_TRUE(seamCheck(oracle, ref, synced));

  auto corruptAndCheck = [&](const std::function<void()>& corrupt) {
    corrupt();
    ::testing::internal::CaptureStderr();
    EXPECT_FALSE(seamCheck(oracle, ref, synced));
    return ::testing::internal::GetCapturedStderr();
  };
  auto bpm = [&] { synced.findProp(P("tempo/bpm"))->fval = 120.f; };
  EXPECT_EQ(corruptAndCheck(bpm),
            "OVRAK_SEAM_ORACLE: the interface answer seam's synced tree differs from a whole assign at "
            "/tempo/bpm: fval\n");
  EXPECT_EQ(seamDiffTree(ref, synced), "");
  EXPECT_EQ(synced.findNode(P("tempo"))->syncStamp, kSyncAgain);
  EXPECT_EQ(corruptAndCheck(bpm), "");  // the same path again: repaired, not printed
  // A change-counter difference is keyed by its whole text.
  EXPECT_NE(corruptAndCheck([&] { synced.version = 1; }), "");
  EXPECT_EQ(corruptAndCheck([&] { synced.version = 1; }), "");
  EXPECT_NE(corruptAndCheck([&] { synced.version = 2; }), "");
  EXPECT_EQ(oracle.reported.size(), 3u);
  // After a repair the next sync into the tree is a full one and agrees again.
  StateTree::syncInto(ref, synced, false, true);
  EXPECT_TRUE(seamCheck(oracle, ref, synced));
}

TEST(SeamsDeathTest, FatalOracleAbortsAtTheFirstDifference) {
  EnvVar env("OVRAK_SEAM_ORACLE", "on");
  SeamOracle oracle("engine snapshot");
  const StateTree ref = rootsTree();
  StateTree synced = ref;
  EXPECT_TRUE(seamCheck(oracle, ref, synced));
  synced.findProp(P("tempo/bpm"))->sval = "x";
  EXPECT_DEATH(seamCheck(oracle, ref, synced),
               "the engine snapshot seam's synced tree differs from a whole assign at /tempo/bpm: sval \\(fatal; "
               "OVRAK_SEAM_ORACLE=survey lists them all, OVRAK_SEAM_SYNC=0 takes the whole assign\\)");
}

TEST(SeamsDeathTest, SyncSwitchReadsTheEnvironmentOnce) {
  // Each case runs in a fresh process, since the switch is read once per process.
  const std::string style = GTEST_FLAG_GET(death_test_style);
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  const std::vector<std::pair<const char*, int>> rows = {
      {nullptr, 1}, {"", 1}, {"0", 0}, {"00", 1}, {"1", 1}, {"off", 1},
  };
  for (const auto& [value, expected] : rows) {
    EnvVar env("OVRAK_SEAM_SYNC", value);
    EXPECT_EXIT(
        {
          const bool first = seamSyncEnabled();
          setenv("OVRAK_SEAM_SYNC", first ? "0" : "1", 1);
          std::_Exit(seamSyncEnabled() == first ? (first ? 1 : 0) : 2);
        },
        ::testing::ExitedWithCode(expected), "")
        << (value ? value : "(unset)");
  }
  GTEST_FLAG_SET(death_test_style, style);
}
