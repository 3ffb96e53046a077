#include <gtest/gtest.h>

#include "ovrak/Binds.h"
#include "ovrak/Commands.h"
#include "ovrak/EntityParts.h"
#include "ovrak/EventBus.h"
#include "ovrak/Services.h"
#include "ovrak/StateTree.h"
#include "ovrak/Views.h"
#include "ovrak/persistence/EntityStore.h"
#include "ovrak/persistence/Store.h"

namespace ovrak {
namespace {

std::vector<std::string>* gCalls = nullptr;
StoreHub* gHubSeen = nullptr;

struct RecordingLogic : LogicPartBase {
  void registerStores(StoreHub& hub) override { gHubSeen = &hub; }
  void start(const LogicCtx& c) override { record("start", c); }
  void tick(const LogicCtx& c) override { record("tick", c); }
  void stop(const LogicCtx& c) override { record("stop", c); }
  void publishViews(const FeatureSpec* s, ViewTable& views) override {
    views.put<std::string>(s->id, std::make_shared<const std::string>(s->id));
  }
  void record(const char* what, const LogicCtx& c) {
    gCalls->push_back(spec->id + ":" + what + ":" + std::to_string(c.now) + ":" + std::to_string(c.dt));
    last = c;
  }
  LogicCtx last;
};

struct TickService : Service {
  using Service::Service;
  void onPhase(int phase, ServiceCtx&) override { gCalls->push_back(name + ":" + std::to_string(phase)); }
};

FeatureSpec logicEntity(std::string id, std::vector<std::string> after = {}) {
  FeatureSpec s;
  s.id = std::move(id);
  s.stateKey = s.id;
  s.runsAfter = std::move(after);
  s.formatVersion = 3;
  return s;
}

TEST(LogicEntitiesTest, PartsAndStoresInTickOrderAndTheirContexts) {
  {
    auto& r = bindclasses::registry();
    std::lock_guard g(r.lock);
    r.names.clear();
  }
  std::vector<std::string> calls;
  gCalls = &calls;
  auto logic = [] { return std::unique_ptr<LogicPartBase>(new RecordingLogic); };
  std::vector<FeatureSpec> specs = {logicEntity("seq", {"audio"}), logicEntity("audio"), logicEntity("engineOnly")};
  specs[0].makeLogic = logic;
  specs[1].makeLogic = logic;
  EntityRegistry registry;
  ASSERT_TRUE(entities::tickOrder(registry, std::move(specs), nullptr));

  StoreHub hub("/nonexistent-root");
  LogicEntities list;
  list.create(registry, hub);
  ASSERT_EQ(list.entries.size(), 2u);
  EXPECT_EQ(gHubSeen, &hub);
  EXPECT_EQ(list.entries[0].spec->id, "audio");
  EXPECT_EQ(list.entries[0].part->spec, &registry.specs[0]);
  ASSERT_NE(list.entries[0].store, nullptr);
  EXPECT_EQ(list.entries[0].store->name, "audio");
  EXPECT_EQ(list.entries[0].store->formatVersion, 3);
  EXPECT_EQ(list.entries[0].store->path, "/nonexistent-root/audio");
  EXPECT_EQ(list.entries[1].store->path, "/nonexistent-root/seq");
  EXPECT_EQ(hub.stores.size(), 2u);
  // Made again, the list hands the hub its new stores in place of the old ones.
  list.create(registry, hub);
  ASSERT_EQ(hub.stores.size(), 2u);
  EXPECT_EQ(hub.stores[0], list.entries[0].store.get());
  EXPECT_EQ(hub.stores[1], list.entries[1].store.get());

  CommandRegistry commands;
  EventBus bus;
  list.commands = &commands;
  list.events = &bus;
  StateTree tree;
  list.startAll(tree, 1.0);
  list.tickAll(tree, 1.5, 0.5f);
  const auto& seq = static_cast<RecordingLogic&>(*list.entries[1].part);
  EXPECT_EQ(seq.last.tree, &tree);
  EXPECT_EQ(seq.last.store, list.entries[1].store.get());
  EXPECT_EQ(seq.last.commands, &commands);
  EXPECT_EQ(seq.last.events, &bus);
  list.stopAll(tree, 2.0);
  EXPECT_EQ(calls, (std::vector<std::string>{"audio:start:1.000000:0.000000", "seq:start:1.000000:0.000000",
                                             "audio:tick:1.500000:0.500000", "seq:tick:1.500000:0.500000",
                                             "audio:stop:2.000000:0.000000", "seq:stop:2.000000:0.000000"}));

  // The service registry ticks the logic parts in phase 6 before its services
  // and lets them publish their views first.
  calls.clear();
  ServiceRegistry services;
  ServiceSpec s;
  s.name = "cues";
  s.phases = phaseBit(phaseLogic);
  s.factory = [](std::unique_ptr<Service>& out, const ServiceWiring& w) { out = std::make_unique<TickService>(w); };
  ASSERT_TRUE(services.registerAll({s}, ServiceWiring{}, nullptr));
  services.logicParts = &list;
  ServiceCtx ctx{&tree, nullptr, 3.0, 0.25f, &commands};
  services.runPhase(phaseLogic, ctx);
  EXPECT_EQ(calls, (std::vector<std::string>{"audio:tick:3.000000:0.250000", "seq:tick:3.000000:0.250000", "cues:6"}));
  ViewTable views;
  services.publishViews(views, tree);
  EXPECT_EQ(*views.get<std::string>("seq"), "seq");
  gCalls = nullptr;
}

}  // namespace
}  // namespace ovrak
