#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "ovrak/Binds.h"
#include "ovrak/EntityParts.h"
#include "ovrak/SignalNumbers.h"
#include "ovrak/Signals.h"
#include "ovrak/StateTree.h"
#include "ovrak/UiCtx.h"
#include "ovrak/Views.h"
#include "ovrak/persistence/Store.h"
#include "TestPaths.h"

namespace ovrak {
namespace {

using ovrak::testing::P;

// The entity bind classes are process-wide; every test starts with none taken.
void resetEntityClasses() {
  auto& r = bindclasses::registry();
  std::lock_guard g(r.lock);
  r.names.clear();
}

FeatureSpec entity(std::string id, std::vector<std::string> after = {}) {
  FeatureSpec s;
  s.id = std::move(id);
  s.stateKey = s.id;
  s.runsAfter = std::move(after);
  return s;
}

std::vector<std::string> ids(const EntityRegistry& r) {
  std::vector<std::string> out;
  for (const FeatureSpec& s : r.specs) out.push_back(s.id);
  return out;
}

struct OrderCase {
  const char* what;
  std::vector<std::pair<std::string, std::vector<std::string>>> specs;  // registration order
  std::vector<std::string> order;  // expected tick order; empty for a failure
  std::string reason;              // expected reason of a failure
};

TEST(EntityTickOrder, Table) {
  const std::vector<OrderCase> cases = {
      {"no constraints keep registration order", {{"a", {}}, {"b", {}}, {"c", {}}}, {"a", "b", "c"}, ""},
      {"a after c", {{"a", {"c"}}, {"b", {}}, {"c", {}}}, {"b", "c", "a"}, ""},
      {"b after d, c after a", {{"a", {}}, {"b", {"d"}}, {"c", {"a"}}, {"d", {}}}, {"a", "c", "d", "b"}, ""},
      {"self and unknown names constrain nothing", {{"b", {}}, {"a", {"a", "nobody"}}, {"c", {}}}, {"b", "a", "c"}, ""},
      {"a name listed twice is met twice", {{"a", {"b", "b"}}, {"b", {}}}, {"b", "a"}, ""},
      {"chain", {{"a", {"b"}}, {"b", {"c"}}, {"c", {}}}, {"c", "b", "a"}, ""},
      {"two-way cycle", {{"a", {"b"}}, {"b", {"a"}}, {"c", {}}}, {}, "entity tick-order cycle: a -> b -> a"},
      {"sequencer and rhythm box",
       {{"sequencer", {"rhythmbox"}}, {"rhythmbox", {"sequencer"}}},
       {},
       "entity tick-order cycle: sequencer -> rhythmbox -> sequencer"},
      {"the walk takes a's own name first", {{"a", {"a", "b"}}, {"b", {"a"}}}, {}, "entity tick-order cycle: a -> a"},
      {"a cycle reached through a tail",
       {{"a", {"b"}}, {"b", {"c"}}, {"c", {"b"}}, {"d", {}}},
       {},
       "entity tick-order cycle: b -> c -> b"},
  };
  for (const OrderCase& c : cases) {
    SCOPED_TRACE(c.what);
    resetEntityClasses();
    std::vector<FeatureSpec> specs;
    for (const auto& [id, after] : c.specs) specs.push_back(entity(id, after));
    EntityRegistry registry;
    std::string reason = "untouched";
    const bool ok = entities::tickOrder(registry, std::move(specs), &reason);
    EXPECT_TRUE(specs.empty());
    if (c.order.empty()) {
      EXPECT_FALSE(ok);
      EXPECT_EQ(reason, c.reason);
      EXPECT_TRUE(registry.specs.empty());
    } else {
      EXPECT_TRUE(ok);
      EXPECT_EQ(reason, "untouched");
      EXPECT_EQ(ids(registry), c.order);
    }
  }
}

TEST(EntityTickOrder, FailureLeavesAFilledRegistryAloneAndAcceptsNoReason) {
  resetEntityClasses();
  EntityRegistry registry;
  ASSERT_TRUE(entities::tickOrder(registry, {entity("x")}, nullptr));
  EXPECT_FALSE(entities::tickOrder(registry, {entity("a", {"b"}), entity("b", {"a"})}, nullptr));
  EXPECT_EQ(ids(registry), std::vector<std::string>{"x"});
}

TEST(EntityTickOrder, DuplicateIdsStayAndTheFirstOneAnswers) {
  resetEntityClasses();
  std::vector<FeatureSpec> specs = {entity("y", {"x"}), entity("x"), entity("x")};
  specs[1].stateKey = "first";
  specs[2].stateKey = "second";
  EntityRegistry registry;
  ASSERT_TRUE(entities::tickOrder(registry, std::move(specs), nullptr));
  ASSERT_EQ(ids(registry), (std::vector<std::string>{"x", "y", "x"}));
  EXPECT_EQ(registry.specs[0].stateKey, "first");
  ASSERT_NE(registry.find("x"), nullptr);
  EXPECT_EQ(registry.find("x")->stateKey, "first");
  EXPECT_EQ(registry.find("z"), nullptr);
  EXPECT_EQ(registry.find("X"), nullptr);
  // Both share the class of the name.
  EXPECT_EQ(registry.specs[0].bindClass, registry.specs[2].bindClass);
}

struct NoUi : UiPartBase {
  void body(const std::string&, UiCtx&, const ViewTable*) override {}
};
struct NoEngine : EnginePartBase {};

TEST(EntityTickOrder, BindClassesFollowTickOrderAndSkipWindowOnlyEntities) {
  resetEntityClasses();
  std::vector<FeatureSpec> specs = {entity("late", {"engineOnly"}), entity("window"), entity("engineOnly")};
  specs[1].makeUi = [] { return std::unique_ptr<UiPartBase>(new NoUi); };
  specs[1].panels = {{"window"}};
  specs[2].makeEngine = [] { return std::unique_ptr<EnginePartBase>(new NoEngine); };
  EntityRegistry registry;
  ASSERT_TRUE(entities::tickOrder(registry, std::move(specs), nullptr));
  ASSERT_EQ(ids(registry), (std::vector<std::string>{"window", "engineOnly", "late"}));
  EXPECT_TRUE(registry.specs[0].windowOnly());
  EXPECT_EQ(registry.specs[0].bindClass, int(BindClass::Rhythm));
  EXPECT_EQ(registry.specs[1].bindClass, kFirstEntityClass);
  EXPECT_EQ(registry.specs[2].bindClass, kFirstEntityClass + 1);
  EXPECT_EQ(bindclasses::entityName(BindClass(kFirstEntityClass)), "engineOnly");
}

TEST(EntityTickOrder, WindowOnlyNeedsEveryOtherFieldEmpty) {
  auto ui = [] { return std::unique_ptr<UiPartBase>(new NoUi); };
  FeatureSpec s = entity("w");
  EXPECT_FALSE(s.windowOnly());  // no window part either
  s.makeUi = ui;
  EXPECT_TRUE(s.windowOnly());
  FeatureSpec withPrefix = s;
  withPrefix.prefix = "W";
  FeatureSpec withOwned = s;
  withOwned.ownedPaths = {"x"};
  FeatureSpec withDeclare = s;
  withDeclare.declare = [](StateTree&) {};
  FeatureSpec withPaths = s;
  withPaths.pathsFn = [](const StateTree&, std::vector<Path>&) {};
  FeatureSpec withEngine = s;
  withEngine.makeEngine = [] { return std::unique_ptr<EnginePartBase>(new NoEngine); };
  for (const FeatureSpec* f : {&withPrefix, &withOwned, &withDeclare, &withPaths, &withEngine})
    EXPECT_FALSE(f->windowOnly());
}

TEST(EntityTickOrder, MoreThanEighteenClassedEntitiesFallBackToRhythm) {
  resetEntityClasses();
  std::vector<FeatureSpec> specs;
  for (int i = 0; i < kMaxEntityClasses + 2; ++i) specs.push_back(entity("e" + std::to_string(i)));
  EntityRegistry registry;
  ::testing::internal::CaptureStderr();
  ASSERT_TRUE(entities::tickOrder(registry, std::move(specs), nullptr));
  const std::string err = ::testing::internal::GetCapturedStderr();
  EXPECT_NE(err.find("e18"), std::string::npos);
  EXPECT_EQ(registry.specs[kMaxEntityClasses - 1].bindClass, kBindSlots - 1);
  EXPECT_EQ(registry.specs[kMaxEntityClasses].bindClass, int(BindClass::Rhythm));
  EXPECT_EQ(registry.specs[kMaxEntityClasses + 1].bindClass, int(BindClass::Rhythm));
  resetEntityClasses();
}

TEST(EntityTickOrder, PrefixesAreAssignedInTickOrder) {
  resetEntityClasses();
  // Registered x before y, but x ticks after y: y keeps C.
  std::vector<FeatureSpec> specs = {entity("x", {"y"}), entity("y"), entity("z"), entity("w")};
  specs[0].prefix = "C";
  specs[1].prefix = "C";
  specs[2].prefix = "q1";  // normalised to Q
  EntityRegistry registry;
  ASSERT_TRUE(entities::tickOrder(registry, std::move(specs), nullptr));
  ASSERT_EQ(ids(registry), (std::vector<std::string>{"y", "x", "z", "w"}));
  EXPECT_EQ(registry.specs[0].signalPrefix, "C");
  EXPECT_EQ(registry.specs[1].signalPrefix, "CA");
  EXPECT_EQ(registry.specs[2].signalPrefix, "Q");
  EXPECT_EQ(registry.specs[3].signalPrefix, "");
  // Lookups use the requested prefix.
  std::vector<std::string> withPrefix;
  for (const FeatureSpec* s : registry.withPrefix()) withPrefix.push_back(s->id);
  EXPECT_EQ(withPrefix, (std::vector<std::string>{"y", "x", "z"}));
}

TEST(EntityRegistryTest, CollectPanelsEntityAfterEntity) {
  resetEntityClasses();
  std::vector<FeatureSpec> specs = {entity("b", {"a"}), entity("a")};
  specs[0].panels = {{"b1"}, {"b2"}};
  specs[1].panels = {{"a1"}};
  EntityRegistry registry;
  ASSERT_TRUE(entities::tickOrder(registry, std::move(specs), nullptr));
  std::vector<std::string> panels;
  for (const FeaturePanel& p : registry.collectPanels()) panels.push_back(p.id);
  EXPECT_EQ(panels, (std::vector<std::string>{"a1", "b1", "b2"}));
}

// ---- Paths and persistence rules ----

TEST(FeatureSpecPaths, ListAndSingleEntities) {
  FeatureSpec seq = entity("sequencer");
  seq.listState = true;
  seq.ownedPaths = {"x", "y/z"};
  seq.stateRuleFlag = true;
  seq.rulePaths0 = {"a"};
  seq.rulePaths1 = {"x"};
  EXPECT_EQ(paths::toText(seq.statePath(2)), "sequencer/2");
  EXPECT_EQ(paths::toText(seq.statePath(0)), "sequencer/0");
  const std::vector<Path> owned = seq.ownedPathList(0);
  ASSERT_EQ(owned.size(), 2u);
  EXPECT_EQ(paths::toText(owned[0]), "sequencer/0/x");
  EXPECT_EQ(paths::toText(owned[1]), "sequencer/0/y/z");
  const auto rules = seq.persistRules();
  ASSERT_EQ(rules.size(), 3u);
  EXPECT_EQ(paths::toText(rules[0].first), "sequencer");
  EXPECT_TRUE(rules[0].second);
  EXPECT_EQ(paths::toText(rules[1].first), "sequencer/*/a");
  EXPECT_FALSE(rules[1].second);
  EXPECT_EQ(paths::toText(rules[2].first), "sequencer/*/x");
  EXPECT_TRUE(rules[2].second);

  FeatureSpec single = entity("audio");
  single.stateKey = "io/audio";
  single.rulePaths1 = {"dev"};
  EXPECT_EQ(paths::toText(single.statePath(5)), "io/audio");
  const auto singleRules = single.persistRules();
  ASSERT_EQ(singleRules.size(), 2u);
  EXPECT_EQ(paths::toText(singleRules[0].first), "io/audio");
  EXPECT_FALSE(singleRules[0].second);
  EXPECT_EQ(paths::toText(singleRules[1].first), "io/audio/dev");
}

std::vector<std::string> texts(const std::vector<Path>& ps) {
  std::vector<std::string> out;
  for (const Path& p : ps) out.push_back(paths::toText(p));
  return out;
}

TEST(EntityRegistryTest, WireStoresRegistersPathsSerializersAndRules) {
  resetEntityClasses();
  std::vector<FeatureSpec> specs = {entity("sequencer"), entity("window"), entity("router")};
  specs[0].listState = true;
  specs[0].ownedPaths = {"x"};
  specs[0].rulePaths1 = {"x"};
  specs[0].pathsFn = [](const StateTree&, std::vector<Path>& out) { out.push_back(P("extra")); };
  specs[1].makeUi = [] { return std::unique_ptr<UiPartBase>(new NoUi); };
  specs[2].stateRuleFlag = true;
  EntityRegistry registry;
  ASSERT_TRUE(entities::tickOrder(registry, std::move(specs), nullptr));
  StoreHub hub("/nonexistent-root");
  registry.wireStores(hub);
  EXPECT_EQ(texts(hub.registeredPaths), std::vector<std::string>{"sequencer/0/x"});
  ASSERT_EQ(hub.serializers.size(), 1u);
  std::vector<Path> extra;
  hub.serializers[0](StateTree{}, extra);
  EXPECT_EQ(texts(extra), std::vector<std::string>{"extra"});
  std::vector<std::string> rules;
  for (const PersistRules::Rule& r : hub.rules.rules())
    rules.push_back(paths::toText(r.pattern) + "=" + std::to_string(int(r.flag)));
  // The window-only entity gets no rule of its state.
  EXPECT_EQ(rules, (std::vector<std::string>{"sequencer=0", "sequencer/*/x=1", "router=1"}));
}

// ---- Declarations and signal numbers ----

void declareSeq(StateTree& t) {
  t.ensureProp(P("seqd/0/gate"), PropType::Float).signal = true;
  t.ensureProp(P("seqd/0/plain"), PropType::Float);
  t.ensureProp(P("seqd/0/sub/out"), PropType::Float).signal = true;
  t.ensureProp(P("seqd/0/level"), PropType::Float).signal = true;
}

void declareQuiet(StateTree& t) { t.ensureProp(P("quietd/sig"), PropType::Float).signal = true; }

TEST(EntityRegistryTest, DeclareAllRunsDeclarationsAndNumbersSignals) {
  resetEntityClasses();
  std::vector<FeatureSpec> specs = {entity("seqd"), entity("quietd"), entity("missingd")};
  specs[0].listState = true;
  specs[0].declare = &declareSeq;
  specs[0].prefix = "Q";
  specs[1].declare = &declareQuiet;  // no prefix: no numbers
  specs[2].prefix = "M";             // no node: no numbers
  EntityRegistry registry;
  ASSERT_TRUE(entities::tickOrder(registry, std::move(specs), nullptr));
  StateTree tree;
  registry.declareAll(tree);
  ASSERT_NE(tree.findProp(P("quietd/sig")), nullptr);
  // Properties before children, in tree order.
  EXPECT_EQ(signals::numberOf(PathId::fromText("seqd/0/gate")), 1);
  EXPECT_EQ(signals::numberOf(PathId::fromText("seqd/0/level")), 2);
  EXPECT_EQ(signals::numberOf(PathId::fromText("seqd/0/sub/out")), 3);
  EXPECT_EQ(signals::numberOf(PathId::fromText("seqd/0/plain")), -1);
  EXPECT_EQ(signals::numberOf(PathId::fromText("quietd/sig")), -1);
}

// ---- Engine parts ----

struct FrameLog {
  std::vector<std::string> calls;
  EngineFrame last;
};
FrameLog* gFrames = nullptr;

struct RecordingEngine : EnginePartBase {
  void frame(const EngineFrame& f) override {
    gFrames->calls.push_back(spec->id + "@" + paths::toText(f.statePath));
    gFrames->last = f;
  }
};

struct SlowEngine : EnginePartBase {
  void frame(const EngineFrame&) override { std::this_thread::sleep_for(std::chrono::microseconds(2500)); }
};

TEST(EngineEntitiesTest, FramesRunInTickOrderWithTheirStatePaths) {
  resetEntityClasses();
  FrameLog log;
  gFrames = &log;
  auto rec = [] { return std::unique_ptr<EnginePartBase>(new RecordingEngine); };
  std::vector<FeatureSpec> specs = {entity("seq", {"audio"}), entity("audio"), entity("logicOnly")};
  specs[0].listState = true;
  specs[0].makeEngine = rec;
  specs[1].makeEngine = rec;
  EntityRegistry registry;
  ASSERT_TRUE(entities::tickOrder(registry, std::move(specs), nullptr));
  EngineEntities list;
  list.create(registry);
  ASSERT_EQ(list.entries.size(), 2u);
  EXPECT_EQ(list.entries[0].spec, &registry.specs[0]);
  EXPECT_EQ(list.entries[0].part->spec, &registry.specs[0]);
  int ref = 0;
  list.engine[2] = &ref;
  StateTree tree, bridge;
  SignalSink sink;
  list.frameAll(&tree, &bridge, 0.016f, 12.5, 0.75f, &sink);
  EXPECT_EQ(log.calls, (std::vector<std::string>{"audio@audio", "seq@seq/0"}));
  EXPECT_EQ(log.last.tree, &tree);
  EXPECT_EQ(log.last.bridgeTree, &bridge);
  EXPECT_FLOAT_EQ(log.last.dt, 0.016f);
  EXPECT_DOUBLE_EQ(log.last.time, 12.5);
  EXPECT_FLOAT_EQ(log.last.throttle, 0.75f);
  EXPECT_EQ(log.last.sink, &sink);
  EXPECT_EQ(log.last.engine[2], &ref);
  list.frameAll(&tree, &bridge, 0.016f, 12.6, 1.f, nullptr);
  EXPECT_EQ(log.calls.size(), 4u);
  EXPECT_EQ(paths::toText(log.last.statePath), "seq/0");
  gFrames = nullptr;
}

TEST(EngineEntitiesTest, LastFrameMsMeasuresEachPart) {
  resetEntityClasses();
  std::vector<FeatureSpec> specs = {entity("audio"), entity("fast")};
  specs[0].makeEngine = [] { return std::unique_ptr<EnginePartBase>(new SlowEngine); };
  specs[1].makeEngine = [] { return std::unique_ptr<EnginePartBase>(new NoEngine); };
  EntityRegistry registry;
  ASSERT_TRUE(entities::tickOrder(registry, std::move(specs), nullptr));
  EngineEntities list;
  list.create(registry);
  EXPECT_EQ(list.lastFrameMs("audio"), 0.f);  // before the first frame
  list.frameAll(nullptr, nullptr, 0.f, 0.0, 1.f, nullptr);
  const float audio = list.lastFrameMs("audio");
  EXPECT_GE(audio, 2.5f);
  EXPECT_LT(audio, 1000.f);
  EXPECT_LT(list.lastFrameMs("fast"), audio);
  EXPECT_EQ(list.lastFrameMs("nobody"), 0.f);
  // Kept until the next frame.
  EXPECT_EQ(list.lastFrameMs("audio"), audio);
  list.create(registry);  // a new list starts over
  EXPECT_EQ(list.lastFrameMs("audio"), 0.f);
}

// ---- Window parts ----

std::vector<std::string>* gUiCalls = nullptr;

struct RecordingUi : UiPartBase {
  void body(const std::string& id, UiCtx&, const ViewTable*) override {
    gUiCalls->push_back(spec->id + ":body:" + id);
  }
  void tick(const std::string& id, UiCtx&, const ViewTable*, bool open) override {
    gUiCalls->push_back(spec->id + ":tick:" + id + (open ? ":open" : ":closed"));
  }
};

TEST(UiEntitiesTest, PanelsGoToTheFirstOwnerInTickOrder) {
  resetEntityClasses();
  std::vector<std::string> calls;
  gUiCalls = &calls;
  auto ui = [] { return std::unique_ptr<UiPartBase>(new RecordingUi); };
  std::vector<FeatureSpec> specs = {entity("second", {"first"}), entity("first"), entity("windowOnly")};
  specs[0].makeUi = ui;
  specs[0].declare = [](StateTree&) {};
  specs[0].panels = {{"shared"}, {"own"}};
  specs[1].makeUi = ui;
  specs[1].declare = [](StateTree&) {};
  specs[1].panels = {{"other"}, {"shared"}};
  specs[2].makeUi = ui;
  specs[2].panels = {{"lonely"}};
  EntityRegistry registry;
  ASSERT_TRUE(entities::tickOrder(registry, std::move(specs), nullptr));
  UiEntities list;
  list.create(registry);
  ASSERT_EQ(list.entries.size(), 3u);
  UiCtx ctx;
  ViewTable views;
  EXPECT_TRUE(list.body("shared", ctx, &views));
  EXPECT_TRUE(list.body("own", ctx, &views));
  EXPECT_TRUE(list.body("lonely", ctx, &views));
  EXPECT_FALSE(list.body("none", ctx, &views));
  list.tick("shared", ctx, &views, true);
  list.tick("lonely", ctx, &views, false);
  list.tick("none", ctx, &views, true);
  EXPECT_EQ(calls, (std::vector<std::string>{"first:body:shared", "second:body:own", "windowOnly:body:lonely",
                                              "first:tick:shared:open", "windowOnly:tick:lonely:closed"}));
  gUiCalls = nullptr;
}

}  // namespace
}  // namespace ovrak
