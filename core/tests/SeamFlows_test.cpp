#include <gtest/gtest.h>

#include <cstdlib>
#include <deque>
#include <optional>

#include "RandomTreeEditor.h"
#include "ovrak/SeamFlows.h"
#include "TestPaths.h"

using namespace ovrak;

namespace {
using ovrak::testing::P;
using ovrak::testing::K;

std::vector<KeyId> Ks(std::initializer_list<const char*> names) {
  std::vector<KeyId> out;
  for (const char* n : names) out.push_back(K(n));
  return out;
}

std::vector<std::string> rootKeys(const StateTree& t) {
  std::vector<std::string> out;
  for (const auto& [k, c] : t.root.children) out.push_back(keys::nameOf(k));
  return out;
}

// The application's tree: shown roots, engine-hidden roots and whole-copy roots.
StateTree appTree() {
  StateTree t;
  for (const char* p : {"presets/list/a", "settings/rate", "compositor/decks/0/layers/0/opacity",
                        "compositor/decks/1/layers/0/opacity", "debug/commands/dump", "debug/lines", "history/undoCount",
                        "palettes/count", "rhythmbox/ch/0/gate", "modulators/count", "tempo/bpm"})
    t.ensureProp(P(p), PropType::Float);
  t.findProp(P("compositor/decks/0/layers/0/opacity"))->engineOut = true;
  t.markAll();
  return t;
}

struct OracleEnv {
  explicit OracleEnv(const char* v) {
    if (const char* old = std::getenv("OVRAK_SEAM_ORACLE")) old_ = old;
    setenv("OVRAK_SEAM_ORACLE", v, 1);
  }
  ~OracleEnv() {
    if (old_) setenv("OVRAK_SEAM_ORACLE", old_->c_str(), 1);
    else unsetenv("OVRAK_SEAM_ORACLE");
  }
  std::optional<std::string> old_;
};

// The application's tree, its interface seam and the interface's two records
// that take turns, each filled once.
struct TwoRecords {
  explicit TwoRecords(std::vector<KeyId> wholeCopyKeys) {
    seam.setWholeCopyKeys(wholeCopyKeys);
    fillBoth();
  }
  // Two publishes, one into each record.
  void fillBoth() {
    seam.stage(app);
    seam.fill(a, aAt);
    seam.stage(app);
    seam.fill(b, bAt);
  }
  InterfaceAnswerSeam seam{true};
  StateTree app = appTree();
  StateTree a, b;
  std::uint64_t aAt = 0, bAt = 0;
};
}  // namespace

TEST(SeamFlows, BootFillsTheEngineFilterInCatalogOrder) {
  EngineSnapshotSeam seam(true);
  seam.fillFilter(Ks({"palettes", "notepad", "history"}), Ks({"debug", "clipboard", "cards", "effects", "debug"}));
  EXPECT_EQ(seam.filter().hiddenKeys, Ks({"presets", "settings", "engines", "history", "palettes", "notepad"}));
  EXPECT_EQ(seam.filter().commandsOnlyKeys, Ks({"debug", "clipboard", "cards", "effects"}));
  EXPECT_EQ(seam.oracle().name, "engine snapshot");
}

TEST(SeamFlows, EngineSnapshotOnlyWhenTheEngineViewChanged) {
  EngineSnapshotSeam seam(true);
  seam.fillFilter(Ks({"palettes"}), Ks({"debug"}));
  StateTree app = appTree();
  std::optional<StateTree> snap = seam.publishIfChanged(app);  // the first is always built
  ASSERT_TRUE(snap);
  EXPECT_EQ(rootKeys(*snap), (std::vector<std::string>{"compositor", "debug", "rhythmbox", "modulators", "tempo"}));
  EXPECT_FALSE(seam.publishIfChanged(app));
  app.setFloat(P("settings/rate"), 2.f);
  app.setFloat(P("debug/lines"), 2.f);
  EXPECT_FALSE(seam.publishIfChanged(app));

  // The engine hands the tree back; the next snapshot is built in it.
  const void* storage = snap->root.children.data();
  seam.takeBack(std::move(*snap));
  app.setFloat(P("compositor/decks/1/layers/0/opacity"), 0.25f);
  snap = seam.publishIfChanged(app);
  ASSERT_TRUE(snap);
  EXPECT_EQ(snap->root.children.data(), storage);
  EXPECT_EQ(readFloat(*snap, P("compositor/decks/1/layers/0/opacity"), 0.f), 0.25f);
  EXPECT_EQ(seam.pooled(), 0u);

  for (int i = 0; i < 5; ++i) seam.takeBack(StateTree{});
  EXPECT_EQ(seam.pooled(), EngineSnapshotSeam::kPoolSize);
}

TEST(SeamFlows, EngineWorkingCopyIsRestoredWhereTheEngineWrote) {
  EngineSnapshotSeam seam(true);
  seam.fillFilter({}, {});
  StateTree app = appTree();
  const StateTree snap = *seam.publishIfChanged(app);
  StateTree working;
  refreshEngineTree(snap, working);
  StateTree whole;
  StateTree::copyFiltered(app, seam.filter(), whole);
  EXPECT_EQ(seamDiffTree(whole, working), "");

  // The bind pass writes in place and clears the stamps along the written path.
  const Path opacity = P("compositor/decks/1/layers/0/opacity");
  working.findProp(opacity)->fval = 0.9f;
  working.invalidateSync(PathView(opacity).first(opacity.size() - 1));
  refreshEngineTree(snap, working);
  EXPECT_EQ(readFloat(working, opacity, -1.f), 0.f);

  // Live values reach the snapshot but not the working copy's unchanged nodes.
  app.findProp(P("compositor/decks/0/layers/0/opacity"))->fval = 0.5f;
  seam.takeBack(StateTree(snap));
  const StateTree live = seam.build(app);
  EXPECT_EQ(readFloat(live, P("compositor/decks/0/layers/0/opacity"), -1.f), 0.5f);
  refreshEngineTree(live, working);
  EXPECT_EQ(readFloat(working, P("compositor/decks/0/layers/0/opacity"), -1.f), 0.f);
}

TEST(SeamFlows, InterfaceAnswerStagesWholeCopiesAndForcesThem) {
  InterfaceAnswerSeam seam(true);
  seam.setWholeCopyKeys(Ks({"debug"}));
  EXPECT_EQ(seam.oracle().name, "interface answer");
  StateTree app = appTree();
  seam.stage(app);
  EXPECT_EQ(rootKeys(seam.staging()), (std::vector<std::string>{"settings", "compositor", "debug", "history",
                                                                 "palettes", "rhythmbox", "modulators", "tempo"}));
  EXPECT_EQ(seam.forcedKeys(), Ks({"debug", "history", "rhythmbox"}));  // modulators: count 0
  EXPECT_EQ(seam.staging().findNode(P("debug"))->syncStamp, kSyncAgain);

  app.setFloat(P("modulators/count"), 1.f);
  seam.queueWholeCopy(K("tempo"));
  seam.stage(app);
  EXPECT_EQ(seam.forcedKeys(), Ks({"debug", "history", "rhythmbox", "modulators", "tempo"}));
  seam.stage(app);  // the queue empties at each publish
  EXPECT_EQ(seam.forcedKeys(), Ks({"debug", "history", "rhythmbox", "modulators"}));

  StateTree ui;
  seam.fill(ui);
  EXPECT_EQ(seamDiffTree(seam.staging(), ui), "");
  // A poke on the user interface's copy, invalidated as the facade does, is restored.
  ui.findProp(P("tempo/bpm"))->fval = 140.f;
  ui.invalidateSync(P("tempo"));
  // A poke into a whole-copied root is restored by the forced sync.
  ui.findProp(P("debug/lines"))->fval = 3.f;
  app.root.removeKey(P("palettes"));
  app.markPath({}, ++app.version);
  seam.stage(app);
  seam.fill(ui);
  EXPECT_EQ(seamDiffTree(seam.staging(), ui), "");
  EXPECT_EQ(seam.staging().root.child(K("palettes")), nullptr);
}

// The interface's records take turns: a record that sat out the publish which
// copied an in-place write still gets it.
TEST(SeamFlows, InPlaceWritesReachEveryRecycledRecord) {
  TwoRecords r({});
  auto& [seam, app, a, b, aAt, bAt] = r;
  const Path opacity = P("compositor/decks/0/layers/0/opacity");
  app.findProp(opacity)->fval = 0.25f;  // as the engine's readouts are written: no version
  seam.queueWholeCopy(K("compositor"));
  seam.stage(app);
  seam.fill(a, aAt);
  EXPECT_EQ(readFloat(a, opacity, -1.f), 0.25f);
  seam.stage(app);
  seam.fill(b, bAt);
  EXPECT_EQ(readFloat(b, opacity, -1.f), 0.25f);
  seam.stage(app);
  seam.fill(a, aAt);
  EXPECT_EQ(seamDiffTree(seam.staging(), a), "");
  EXPECT_EQ(seamDiffTree(seam.staging(), b), "");
}

// A section taken whole is read again only when something says it moved;
// each way a change can arrive must say so.
TEST(SeamFlows, WholeSectionsFollowEveryKindOfChange) {
  struct Case {
    const char* name;
    void (*change)(StateTree& app, InterfaceAnswerSeam& seam);
  };
  const Case cases[] = {
      {"a noted in-place write", [](StateTree& app, InterfaceAnswerSeam&) { app.putQuiet(P("debug/lines"), 5.f); }},
      {"a noted in-place text",
       [](StateTree& app, InterfaceAnswerSeam&) {
         app.putQuietText(P("debug/lines"), "five");
         app.putQuiet(P("debug/lines"), 5.f);
       }},
      {"a versioned write", [](StateTree& app, InterfaceAnswerSeam&) { app.setFloat(P("debug/lines"), 5.f); }},
      {"an unversioned addition",
       [](StateTree& app, InterfaceAnswerSeam&) {
         app.ensureProp(P("debug/added"), PropType::Float);
         app.findProp(P("debug/lines"))->fval = 5.f;
       }},
      {"a raw write, queued",
       [](StateTree& app, InterfaceAnswerSeam& seam) {
         app.findProp(P("debug/lines"))->fval = 5.f;
         seam.queueWholeCopy(K("debug"));
       }},
      {"the tree replaced by one of equal versions",
       [](StateTree& app, InterfaceAnswerSeam&) {
         StateTree other = app;
         other.findProp(P("debug/lines"))->fval = 5.f;
         app = other;
       }},
      {"a raw write into a section taken whole for its count",
       [](StateTree& app, InterfaceAnswerSeam&) { app.putQuiet(P("modulators/count"), 5.f); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TwoRecords r(Ks({"debug"}));
    auto& [seam, app, a, b, aAt, bAt] = r;
    app.setFloat(P("modulators/count"), 1.f);
    r.fillBoth();
    c.change(app, seam);
    seam.stage(app);
    for (const char* section : {"debug", "modulators"})
      EXPECT_EQ(seamDiffNode(*app.root.child(K(section)), *seam.staging().root.child(K(section)), section), "");
    seam.fill(a, aAt);
    EXPECT_EQ(seamDiffTree(seam.staging(), a), "");
    seam.stage(app);
    seam.fill(b, bAt);
    EXPECT_EQ(seamDiffTree(seam.staging(), b), "");
  }
}

// The contract's other side: a write nobody noted is not looked for, and the
// oracle, when on, finds it.
TEST(SeamFlows, AnUnnotedWriteIntoAWholeSectionIsTheOraclesToFind) {
  for (const char* mode : {"0", "survey"}) {
    SCOPED_TRACE(mode);
    OracleEnv env(mode);
    InterfaceAnswerSeam seam(true);
    seam.setWholeCopyKeys(Ks({"debug"}));
    StateTree app = appTree();
    seam.stage(app);
    seam.stage(app);
    app.findProp(P("debug/lines"))->fval = 5.f;
    seam.stage(app);
    const bool on = std::string(mode) != "0";
    EXPECT_EQ(readFloat(seam.staging(), P("debug/lines"), -1.f), on ? 5.f : 0.f);
    EXPECT_EQ(!seam.oracle().reported.empty(), on);
  }
}

// An engine readout queued by its path: only the value travels, into the
// staging copy and every recycled record filled after it, whether its section
// is synced by versions or taken whole.
TEST(SeamFlows, AQueuedValueReachesEveryRecordWithoutItsSection) {
  OracleEnv env("fatal");
  for (const char* path : {"compositor/decks/0/layers/0/opacity", "rhythmbox/ch/0/gate", "tempo/bpm"}) {
    SCOPED_TRACE(path);
    TwoRecords r(Ks({"debug"}));
    auto& [seam, app, a, b, aAt, bAt] = r;
    app.findProp(P(path))->fval = 0.25f;
    app.findProp(P(path))->sval = "live";
    seam.queueValue(PathId::of(P(path)));
    seam.stage(app);
    EXPECT_EQ(seam.forcedKeys(), Ks({"debug", "history", "rhythmbox"}));  // no section queued whole
    EXPECT_FALSE(seam.valueQueued(PathId::of(P(path))));
    seam.fill(a, aAt);
    EXPECT_EQ(readFloat(a, P(path), -1.f), 0.25f);
    EXPECT_EQ(readText(a, P(path)), "live");
    seam.stage(app);
    seam.fill(b, bAt);
    EXPECT_EQ(readFloat(b, P(path), -1.f), 0.25f);
    EXPECT_EQ(readText(b, P(path)), "live");
  }
}

TEST(SeamFlows, SwitchOffMakesWholeCopies) {
  StateTree app = appTree();
  EngineSnapshotSeam engine(false);
  engine.fillFilter({}, Ks({"debug"}));
  StateTree whole;
  StateTree::copyFiltered(app, engine.filter(), whole);
  EXPECT_EQ(seamDiffTree(whole, engine.build(app)), "");

  InterfaceAnswerSeam ui(false);
  ui.stage(app);
  StateTree out;
  out.ensureProp(P("stale/x"), PropType::Float);
  ui.fill(out);
  EXPECT_EQ(seamDiffTree(ui.staging(), out), "");
  EXPECT_EQ(out.root.children.size(), ui.staging().root.children.size());
}

TEST(SeamFlows, RandomShowsPassTheOracles) {
  OracleEnv env("survey");
  for (unsigned seed = 200; seed < 206; ++seed) {
    SCOPED_TRACE(seed);
    seamtest::RandomEditor ed(seed);
    EngineSnapshotSeam engine(true);
    engine.fillFilter(Ks({"a"}), Ks({"b", "c"}));
    InterfaceAnswerSeam ui(true);
    ui.setWholeCopyKeys(Ks({"c"}));
    StateTree app;
    for (int i = 0; i < 60; ++i) ed.edit(app);
    std::deque<StateTree> inFlight;  // snapshots the engine still holds
    std::vector<StateTree> uiPool(2);
    std::vector<std::uint64_t> uiFilledAt(2, 0);
    StateTree working;
    for (int round = 0; round < 150; ++round) {
      const int edits = ed.pick(4);
      for (int i = 0; i < edits; ++i) ed.edit(app);
      if (ed.pick(5) == 0) ui.queueWholeCopy(app.root.children.empty() ? K("a") : app.root.children[0].first);
      if (std::optional<StateTree> snap = engine.publishIfChanged(app)) {
        refreshEngineTree(*snap, working);
        inFlight.push_back(std::move(*snap));
        if (inFlight.size() > 2) {
          engine.takeBack(std::move(inFlight.front()));
          inFlight.pop_front();
        }
      }
      ui.stage(app);
      const int record = ed.pick(2);
      ui.fill(uiPool[std::size_t(record)], uiFilledAt[std::size_t(record)]);
    }
    EXPECT_TRUE(engine.oracle().reported.empty()) << *engine.oracle().reported.begin();
    EXPECT_TRUE(ui.oracle().reported.empty()) << *ui.oracle().reported.begin();
  }
}
