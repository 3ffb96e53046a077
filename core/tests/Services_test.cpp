#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "ovrak/Commands.h"
#include "ovrak/ProtocolPhases.h"
#include "ovrak/Services.h"
#include "ovrak/StateTree.h"
#include "ovrak/Views.h"
#include "ovrak/persistence/Store.h"
#include "TestPaths.h"

namespace ovrak {
namespace {

using ovrak::testing::P;

std::vector<std::string>* gLog = nullptr;
void note(std::string s) {
  if (gLog) gLog->push_back(std::move(s));
}

struct TestService : Service {
  explicit TestService(const ServiceWiring& w) : Service(w), parentAtBirth(w.parentService) { note("make"); }
  void attachStores(StoreHub&) override { note(name + ":attach"); }
  void adoptShow(const nlohmann::json& show, StateTree&) override { note(name + ":adopt:" + show.value("n", "")); }
  void boot(const ServiceBootCtx&) override { note(name + ":boot"); }
  void onPhase(int phase, ServiceCtx&) override { note(name + ":" + std::to_string(phase)); }
  void publishViews(ViewTable& views, const StateTree&) override {
    views.put<std::string>(name, std::make_shared<const std::string>("view of " + name));
  }
  void shutdown() override { note(name + ":shutdown"); }

  Service* parentAtBirth = nullptr;
};

void makeTest(std::unique_ptr<Service>& out, const ServiceWiring& w) { out = std::make_unique<TestService>(w); }

ServiceSpec testSpec(std::string name, std::uint32_t phases = 0, std::string parent = {}) {
  ServiceSpec s;
  s.name = std::move(name);
  s.factory = &makeTest;
  s.phases = phases;
  s.parent = std::move(parent);
  return s;
}

// ---- Catalog ----

TEST(ServiceCatalogTest, ThirteenServicesInOrderWithParentsAndPhases) {
  const std::vector<ServiceSpec> catalog = serviceCatalog();
  std::vector<std::string> got;
  for (const ServiceSpec& s : catalog) got.push_back(s.name + "<" + s.parent);
  EXPECT_EQ(got, (std::vector<std::string>{"performance<", "generators<", "presets<", "deck<", "cards<deck",
                                           "effects<deck", "outputs<", "flow<", "library<generators", "shows<",
                                           "cues<", "palettes<", "notepad<"}));
  for (const ServiceSpec& s : catalog) EXPECT_NE(s.factory, nullptr) << s.name;
  EXPECT_EQ(catalog[0].phases, phaseBit(8) | phaseBit(12) | phaseBit(14));
  EXPECT_EQ(catalog[1].phases, phaseBit(0) | phaseBit(10));
  EXPECT_EQ(catalog[9].phases, phaseBit(4));

  ServiceRegistry registry;
  std::string error;
  ASSERT_TRUE(registry.registerAll(serviceCatalog(), ServiceWiring{}, &error)) << error;
  ASSERT_EQ(registry.services.size(), 13u);
  std::vector<std::string> structure;
  for (const Service* s : registry.phaseLists[phaseStructure]) structure.push_back(s->name);
  EXPECT_EQ(structure, (std::vector<std::string>{"deck", "cards", "effects", "library", "palettes", "notepad"}));
  std::vector<std::string> keys;
  for (KeyId k : ServiceRegistry::collectKeysA(serviceCatalog())) keys.push_back(keys::nameOf(k));
  EXPECT_EQ(keys, (std::vector<std::string>{"debug", "clipboard", "cards", "effects"}));
}

TEST(ServiceCatalogTest, ConfigureHubRegistersOwnedPathsKeysAndRules) {
  ServiceRegistry registry;
  ASSERT_TRUE(registry.registerAll(serviceCatalog(), ServiceWiring{}, nullptr));
  StoreHub hub("/nonexistent-root");
  registry.attachStores(hub);
  std::vector<std::string> owned;
  for (const Path& p : hub.registeredPaths) owned.push_back(paths::toText(p));
  EXPECT_EQ(owned, (std::vector<std::string>{"debug", "compositor/solo", "clipboard", "cards", "effects", "shows/list",
                                             "shows/missing/clips"}));
  std::vector<std::string> rules;
  for (const PersistRules::Rule& r : hub.rules.rules())
    rules.push_back(paths::toText(r.pattern) + "=" + std::to_string(int(r.flag)));
  EXPECT_EQ(rules, (std::vector<std::string>{"flow=0", "cues=0", "cues/rig=1", "palettes=0", "notepad=1"}));
}

TEST(ServiceRegistryTest, CollectKeysOncePerKey) {
  std::vector<ServiceSpec> specs = {testSpec("a"), testSpec("b")};
  specs[0].ownedKeys = {"k1", "k2"};
  specs[1].ownedKeys = {"k2", "k3", "k1"};
  std::vector<std::string> keys;
  for (KeyId k : ServiceRegistry::collectKeysA(specs)) keys.push_back(keys::nameOf(k));
  EXPECT_EQ(keys, (std::vector<std::string>{"k1", "k2", "k3"}));
}

// ---- Checks ----

struct CheckCase {
  const char* what;
  std::vector<ServiceSpec> specs;
  std::string error;
};

TEST(ServiceRegistryTest, CatalogChecksStopBeforeAnyServiceIsMade) {
  ServiceSpec noFactory = testSpec("x");
  noFactory.factory = nullptr;
  std::vector<ServiceSpec> cardsFirst = serviceCatalog();
  std::swap(cardsFirst[3], cardsFirst[4]);  // cards before deck
  std::vector<ServiceSpec> twoFlows = serviceCatalog();
  twoFlows.insert(twoFlows.begin() + 9, testSpec("flow"));
  const std::vector<CheckCase> cases = {
      {"cards before deck", cardsFirst, "service 'cards' names parent 'deck', which is not registered before it"},
      {"flow twice", twoFlows, "service 'flow' registered twice"},
      {"no factory", {testSpec("a"), noFactory}, "service 'x' has no factory"},
      {"parent after", {testSpec("child", 0, "late"), testSpec("late")},
       "service 'child' names parent 'late', which is not registered before it"},
      {"own parent", {testSpec("self", 0, "self")},
       "service 'self' names parent 'self', which is not registered before it"},
      {"first failure wins", {testSpec("a"), testSpec("a"), noFactory}, "service 'a' registered twice"},
      {"names compare as exact bytes", {testSpec("Deck"), testSpec("cards", 0, "deck")},
       "service 'cards' names parent 'deck', which is not registered before it"},
  };
  for (const CheckCase& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<std::string> log;
    gLog = &log;
    ServiceRegistry registry;
    std::string error;
    std::vector<ServiceSpec> specs = c.specs;
    EXPECT_FALSE(registry.registerAll(std::move(specs), ServiceWiring{}, &error));
    EXPECT_EQ(error, c.error);
    EXPECT_TRUE(registry.services.empty());
    for (const auto& list : registry.phaseLists) EXPECT_TRUE(list.empty());
    EXPECT_TRUE(log.empty());
    EXPECT_FALSE(registry.registerAll(std::vector<ServiceSpec>(c.specs), ServiceWiring{}, nullptr));
    gLog = nullptr;
  }
}

TEST(ServiceRegistryTest, WiringCarriesTheParentAndDescriptorsAreCopied) {
  EditFilterList filters;
  ServiceWiring wiring;
  wiring.editFilters = &filters;
  wiring.parentService = reinterpret_cast<Service*>(&filters);  // replaced by the registry
  std::vector<ServiceSpec> specs = {testSpec("deck", phaseBit(5)), testSpec("cards", phaseBit(5), "deck")};
  specs[0].ownedPaths = {"compositor/solo"};
  specs[1].rulePaths1 = {"cards/x"};
  ServiceRegistry registry;
  ASSERT_TRUE(registry.registerAll(std::move(specs), wiring, nullptr));
  auto* deck = static_cast<TestService*>(registry.services[0].get());
  auto* cards = static_cast<TestService*>(registry.services[1].get());
  EXPECT_EQ(deck->parentAtBirth, nullptr);
  EXPECT_EQ(cards->parentAtBirth, deck);
  EXPECT_EQ(cards->editFilters, &filters);
  EXPECT_EQ(deck->ownedPaths, std::vector<std::string>{"compositor/solo"});
  EXPECT_EQ(cards->rulePaths1, std::vector<std::string>{"cards/x"});
  EXPECT_EQ(cards->parent, "deck");
  EXPECT_EQ(cards->factory, &makeTest);
}

// ---- Lifecycle and phases ----

struct FakeProtocols : protocols::ProtocolPhases {
  void tickInputs() override { note("protocols:poll"); }
  void runCommands(CommandRegistry* c) override { note(std::string("protocols:commands:") + (c ? "registry" : "none")); }
  void tickOutputs() override { note("protocols:send"); }
};

TEST(ServiceRegistryTest, LifecycleCallsGoInRegistrationOrderAndShutdownInReverse) {
  std::vector<std::string> log;
  gLog = &log;
  ServiceRegistry registry;
  ASSERT_TRUE(registry.registerAll({testSpec("performance", phaseBit(8)), testSpec("silent"), testSpec("notepad", phaseBit(5))},
                                   ServiceWiring{}, nullptr));
  StateTree tree;
  StoreHub hub("/nonexistent-root");
  registry.attachStores(hub);
  registry.bootAll({&tree, nullptr});
  registry.adoptShow(nlohmann::json{{"n", "show1"}}, tree);
  ServiceCtx ctx{&tree, nullptr, 1.0, 0.016f, nullptr};
  for (int p = 0; p < kPhaseCount; ++p) registry.runPhase(p, ctx);
  registry.runPhase(-1, ctx);
  registry.runPhase(kPhaseCount, ctx);
  registry.shutdownAll();
  EXPECT_EQ(log, (std::vector<std::string>{"make", "make", "make", "performance:attach", "silent:attach", "notepad:attach",
                                           "performance:boot", "silent:boot", "notepad:boot", "performance:adopt:show1",
                                           "silent:adopt:show1", "notepad:adopt:show1", "notepad:5", "performance:8",
                                           "notepad:shutdown", "silent:shutdown", "performance:shutdown"}));
  ViewTable views;
  registry.publishViews(views, tree);
  ASSERT_EQ(views.size(), 3u);
  EXPECT_EQ(views.entries()[0].name, "notepad");
  EXPECT_EQ(*views.get<std::string>("silent"), "view of silent");
  gLog = nullptr;
}

TEST(ServiceRegistryTest, EveryPhaseRunsItsListWithProtocolsAroundIt) {
  std::vector<std::string> log;
  gLog = &log;
  ServiceRegistry registry;
  ASSERT_TRUE(registry.registerAll({testSpec("all", 0x7fff), testSpec("two", phaseBit(2) | phaseBit(9))}, ServiceWiring{},
                                   nullptr));
  log.clear();
  FakeProtocols protocols;
  registry.protocols = &protocols;
  StateTree tree;
  CommandRegistry commands;
  commands.attach(tree);
  ServiceCtx ctx{&tree, nullptr, 0.0, 0.f, &commands};
  for (int p = 0; p < kPhaseCount; ++p) registry.runPhase(p, ctx);
  std::vector<std::string> expected;
  for (int p = 0; p < kPhaseCount; ++p) {
    if (p == 2) expected.push_back("protocols:poll");
    if (p == 9) expected.push_back("protocols:send");
    expected.push_back("all:" + std::to_string(p));
    if (p == 2 || p == 9) expected.push_back("two:" + std::to_string(p));
    if (p == 4) expected.push_back("protocols:commands:registry");
  }
  EXPECT_EQ(log, expected);
  gLog = nullptr;
}

TEST(ServiceRegistryTest, PhaseNames) {
  const auto& n = phaseNames();
  EXPECT_STREQ(n[0], "loaders");
  EXPECT_STREQ(n[1], "engine events");
  EXPECT_STREQ(n[6], "logic");
  EXPECT_STREQ(n[7], "pre publish");
  EXPECT_STREQ(n[14], "tail");
}

// A service that serves one command set: "ping" (plain) and "queue" (with an argument).
struct CommandService : Service {
  static void describe(CommandSet<CommandService, ServiceCtx>& s) {
    s.add("ping", [](CommandService& o, ServiceCtx&) { note(o.name + ":ping"); });
    const FloatArg n = s.addFloatArg("n", 0.f, 100.f, 0.f);
    s.addWithArgs("queue", {n.path}, [n](CommandService& o, ServiceCtx& c, const FireArgs& a) {
      note(o.name + ":queue:" + std::to_string(int(n.fromFire(a))) + "@" + std::to_string(c.now));
    });
  }
  explicit CommandService(const ServiceWiring& w) : Service(w), set(P(nextPath), &describe) { serve(set); }
  void boot(const ServiceBootCtx& ctx) override { set.declare(*ctx.tree); }
  void onPhase(int phase, ServiceCtx& ctx) override {
    note(name + ":" + std::to_string(phase));
    // A list-10 service queueing a fire of another's command.
    if (phase == phaseSettle && fireInSettle) {
      ctx.tree->setFloat(P("shows/commands/n"), 7.f);
      ctx.tree->fire(P("shows/commands/queue"));
    }
  }

  static inline std::string nextPath;
  CommandSet<CommandService, ServiceCtx> set;
  bool fireInSettle = false;
};

void makeCommandService(std::unique_ptr<Service>& out, const ServiceWiring& w) {
  out = std::make_unique<CommandService>(w);
}

TEST(ServiceRegistryTest, CommandsPhaseRunsSetsThenTheServicesOwnPhase) {
  std::vector<std::string> log;
  gLog = &log;
  // Each factory sets the path of the set its service serves.
  struct Factories {
    static void deck(std::unique_ptr<Service>& o, const ServiceWiring& w) {
      CommandService::nextPath = "deck/commands";
      makeCommandService(o, w);
    }
    static void shows(std::unique_ptr<Service>& o, const ServiceWiring& w) {
      CommandService::nextPath = "shows/commands";
      makeCommandService(o, w);
    }
    static void later(std::unique_ptr<Service>& o, const ServiceWiring& w) {
      CommandService::nextPath = "later/commands";
      makeCommandService(o, w);
      static_cast<CommandService&>(*o).fireInSettle = true;
    }
  };
  std::vector<ServiceSpec> specs = {testSpec("deck", phaseBit(5)), testSpec("shows", phaseBit(4) | phaseBit(10)),
                                    testSpec("later", phaseBit(10))};
  specs[0].factory = &Factories::deck;
  specs[1].factory = &Factories::shows;
  specs[2].factory = &Factories::later;
  ServiceRegistry registry;
  ASSERT_TRUE(registry.registerAll(std::move(specs), ServiceWiring{}, nullptr));
  StateTree tree;
  CommandRegistry commands;
  registry.bootAll({&tree, &commands});
  commands.attach(tree);
  for (const auto& s : registry.services) EXPECT_TRUE(s->commandSets[0].set->published()) << s->name;

  ASSERT_TRUE(tree.fire(P("deck/commands/ping")));
  ASSERT_TRUE(tree.fire(P("shows/commands/ping")));
  ASSERT_TRUE(tree.fire(P("later/commands/ping")));
  ServiceCtx ctx{&tree, nullptr, 2.0, 0.016f, &commands};
  registry.runPhase(phaseCommands, ctx);
  EXPECT_EQ(log, (std::vector<std::string>{"deck:ping", "shows:ping", "shows:4", "later:ping"}));

  // Fires queued by list-10 services are settled in the same phase.
  log.clear();
  registry.runPhase(phaseSettle, ctx);
  EXPECT_EQ(log, (std::vector<std::string>{"shows:10", "later:10", "shows:queue:7@2.000000"}));
  EXPECT_TRUE(commands.fires().empty());
  gLog = nullptr;
}

// ---- Edit filters ----

UiEdit setFloat(std::string_view path, float v) {
  UiEdit e;
  e.kind = UiEditKind::setFloat;
  e.path = P(path);
  e.value = v;
  return e;
}

struct FilterService : Service {
  explicit FilterService(const ServiceWiring& w) : Service(w) {
    // Under "a": refuse negative values, clamp values above 10.
    addEditFilter([](PathView p) { return !p.empty() && p[0] == Seg(keys::intern("a")); },
                  [](StateTree&, const UiEdit& e) {
                    note("a-filter");
                    if (e.value < 0) return EditVerdict::refused();
                    if (e.value > 10) {
                      UiEdit c = e;
                      c.value = 10;
                      return EditVerdict::replaced(c);
                    }
                    return EditVerdict::accepted();
                  });
    // Redirects "a/redirect" to "b/x".
    addEditFilter([](PathView p) { return paths::toText(p) == "a/redirect"; },
                  [](StateTree&, const UiEdit& e) {
                    note("redirect");
                    UiEdit c = e;
                    c.path = P("b/x");
                    return EditVerdict::replaced(c);
                  });
    // Everything under "b" is seen here; "b/handled" is done by the filter itself.
    addEditFilter([](PathView p) { return !p.empty() && p[0] == Seg(keys::intern("b")); },
                  [](StateTree& t, const UiEdit& e) {
                    note("b-filter:" + paths::toText(e.path));
                    if (paths::toText(e.path) == "b/handled") {
                      t.setFloat(P("b/sideEffect"), 1.f);
                      return EditVerdict::handledHere();
                    }
                    return EditVerdict::accepted();
                  });
  }
};

void makeFilterService(std::unique_ptr<Service>& out, const ServiceWiring& w) {
  out = std::make_unique<FilterService>(w);
}

TEST(EditFilterTest, ChainVerdicts) {
  EditFilterList filters;
  ServiceWiring wiring;
  wiring.editFilters = &filters;
  ServiceSpec spec = testSpec("filters");
  spec.factory = &makeFilterService;
  ServiceRegistry registry;
  ASSERT_TRUE(registry.registerAll({spec}, wiring, nullptr));
  ASSERT_EQ(filters.size(), 3u);

  struct Case {
    const char* path;
    float value;
    int code;
    std::vector<std::string> asked;
    const char* changed;  // path whose value should now be `expect`
    float expect;
  };
  const std::vector<Case> cases = {
      {"a/v", 5, 0, {"a-filter"}, "a/v", 5},
      {"a/v", 50, 3, {"a-filter"}, "a/v", 10},
      {"a/v", -1, 1, {"a-filter"}, "a/v", 10},  // refused: unchanged
      {"a/redirect", 3, 3, {"a-filter", "redirect", "b-filter:b/x"}, "b/x", 3},
      {"a/redirect", 30, 3, {"a-filter", "redirect", "b-filter:b/x"}, "b/x", 10},
      {"b/handled", 4, 2, {"b-filter:b/handled"}, "b/handled", 0},
      {"c/v", 2, 0, {}, "c/v", 2},
  };
  StateTree tree;
  for (const char* p : {"a/v", "a/redirect", "b/x", "b/handled", "b/sideEffect", "c/v"})
    tree.ensureProp(P(p), PropType::Float).maxValue = 100.f;
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.path) + "=" + std::to_string(c.value));
    std::vector<std::string> log;
    gLog = &log;
    EXPECT_EQ(filterAndApply(filters, tree, setFloat(c.path, c.value)), c.code);
    EXPECT_EQ(log, c.asked);
    EXPECT_FLOAT_EQ(readFloat(tree, P(c.changed), -99), c.expect);
    gLog = nullptr;
  }
  EXPECT_FLOAT_EQ(readFloat(tree, P("a/redirect"), -99), 0.f);  // never written itself
  EXPECT_FLOAT_EQ(readFloat(tree, P("b/sideEffect"), -99), 1.f);

  const EditFilterResult r = filterEdit(filters, tree, setFloat("a/redirect", 1));
  EXPECT_EQ(r.code, 3);
  EXPECT_EQ(paths::toText(r.edit.path), "b/x");
  EXPECT_EQ(filterEdit({}, tree, setFloat("a/v", 1)).code, 0);
}

}  // namespace
}  // namespace ovrak
