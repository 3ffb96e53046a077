#include "ovrak/services/Outputs.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <string>
#include <utility>
#include <vector>

#include "ovrak/Commands.h"
#include "ovrak/EventBus.h"
#include "ovrak/Events.h"
#include "ovrak/KeyCatalog.h"
#include "ovrak/SchemaPaths.h"
#include "ovrak/StateTree.h"
#include "ovrak/TreeJson.h"
#include "ovrak/schema/OutputConfig.h"
#include "ovrak/services/Deck.h"

namespace ovrak {
namespace {

Path at(const char* text) { return paths::parse(text); }

float num(const StateTree& t, const char* path) {
  const Property* p = t.findProp(at(path));
  return p ? p->fval : -99.f;
}

// The catalog's services with this library's factories, booted on a declared tree.
struct OutputsFixture : ::testing::Test {
  EventBus bus;
  EditFilterList filters;
  std::vector<std::pair<int, schema::OutputConfig>> sent;
  ServiceRegistry registry;
  StateTree tree;
  CommandRegistry commands;
  bool (*sinks)(int) = [](int kind) { return kind <= 1 || kind == 4; };

  void SetUp() override {
    std::vector<ServiceSpec> specs = serviceCatalog();
    installServiceFactories(specs);
    ServiceWiring w;
    w.bus = &bus;
    w.editFilters = &filters;
    w.mainRequest = [this](int slot, const schema::OutputConfig& c) { sent.emplace_back(slot, c); };
    w.sinkAvailable = sinks;
    std::string error;
    ASSERT_TRUE(registry.registerAll(std::vector<ServiceSpec>(specs), w, &error)) << error;
    ServiceRegistry::declareAll(tree, specs);
    registry.bootAll({&tree, &commands});
    commands.attach(tree);
  }

  void fire(const char* command) {
    ASSERT_TRUE(tree.fire(at((std::string("outputs/commands/") + command).c_str()))) << command;
    ServiceCtx ctx{&tree, &bus, 0.0, 0.016f, &commands};
    registry.runPhase(phaseCommands, ctx);
  }
  void tick() {
    ServiceCtx ctx{&tree, &bus, 0.0, 0.016f, &commands};
    registry.runPhase(phasePrePublish, ctx);
  }
  std::string slots() const {
    std::string all;
    for (int o = 0; o < 8; ++o) all += treejson::nodeJsonAt(tree, schema::outputPath(o)).dump();
    return all;
  }
  std::string added() const { return tree.findProp(at("outputs/commands/addedOutput"))->sval; }
};

TEST_F(OutputsFixture, AddFillsTheFirstFreeSlotUntilAllEightAreLive) {
  EXPECT_EQ(liveOutputCount(tree), 1);
  fire("outputAdd");
  EXPECT_EQ(added(), "1");
  EXPECT_EQ(num(tree, "outputs/1/live"), 1.f);
  for (int i = 0; i < 6; ++i) fire("outputAdd");
  EXPECT_EQ(added(), "7");
  testing::internal::CaptureStderr();
  fire("outputAdd");
  EXPECT_EQ(added(), "-1");
  EXPECT_NE(testing::internal::GetCapturedStderr().find("Output add refused: all 8 outputs are live"),
            std::string::npos);
}

TEST_F(OutputsFixture, RemovingTheLastOutputIsRefusedAndNothingChanges) {
  const std::string before = slots();
  testing::internal::CaptureStderr();
  fire("outputRemove");
  EXPECT_NE(testing::internal::GetCapturedStderr().find("Output remove refused: output 1 is the last output"),
            std::string::npos);
  tree.setFloat(at("outputs/commands/removeOutput"), 5.f);
  testing::internal::CaptureStderr();
  fire("outputRemove");
  EXPECT_NE(testing::internal::GetCapturedStderr().find("Output remove ignored: output 6 is not live"),
            std::string::npos);
  EXPECT_EQ(slots(), before);
}

TEST_F(OutputsFixture, RemovingOutputZeroWhileAnotherIsLiveTurnsItOff) {
  tree.setFloat(at("outputs/3/live"), 1.f);
  tree.setFloat(at("outputs/0/kind"), 1.f);
  fire("outputRemove");
  EXPECT_EQ(num(tree, "outputs/0/live"), 0.f);
  EXPECT_EQ(num(tree, "outputs/0/kind"), 0.f);
  EXPECT_EQ(liveOutputCount(tree), 1);
}

TEST_F(OutputsFixture, DeckOverrideClampsReportsOnceAndClearsOnShowSwitch) {
  struct Case {
    int deck;
    float stored;
    const char* line;
  };
  const Case cases[] = {{12, 7.f, "Output 3 deck override: deck 8\n"},
                        {12, 7.f, ""},
                        {-5, -1.f, "Output 3 deck override cleared\n"},
                        {2, 2.f, "Output 3 deck override: deck 3\n"}};
  tree.setFloat(at("outputs/commands/overrideOutput"), 2.f);
  for (const Case& c : cases) {
    tree.setFloat(at("outputs/commands/overrideDeck"), static_cast<float>(c.deck));
    testing::internal::CaptureStdout();
    fire("outputDeckOverride");
    EXPECT_EQ(testing::internal::GetCapturedStdout(), c.line) << c.deck;
    EXPECT_EQ(num(tree, "outputs/2/deckOverride"), c.stored) << c.deck;
  }
  bus.emit(ShowSwitched{});
  EXPECT_EQ(num(tree, "outputs/2/deckOverride"), -1.f);
  EXPECT_FALSE(setDeckOverride(tree, 9, 1));
}

TEST_F(OutputsFixture, ChangedSlotsReachTheMainThreadOnce) {
  tick();
  ASSERT_EQ(sent.size(), 8u);
  sent.clear();
  tick();
  EXPECT_TRUE(sent.empty());

  // Live off: delivered as Off; turning live on sends the window.
  tree.setFloat(at("outputs/2/kind"), 1.f);
  tick();
  EXPECT_TRUE(sent.empty());
  tree.setFloat(at("outputs/2/live"), 1.f);
  tree.setFloat(at("outputs/0/kind"), 1.f);
  tick();
  ASSERT_EQ(sent.size(), 2u);
  EXPECT_EQ(sent[0].first, 0);
  EXPECT_TRUE(sent[0].second.vsync);
  EXPECT_EQ(sent[1].first, 2);
  EXPECT_EQ(sent[1].second.kind, 1);
  EXPECT_FALSE(sent[1].second.vsync);  // v-sync belongs to the lower window
  sent.clear();

  // A sink this platform cannot run is delivered Off; the setting stays.
  tree.setFloat(at("outputs/2/kind"), 2.f);
  tick();
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].second.kind, 0);
  EXPECT_EQ(num(tree, "outputs/2/kind"), 2.f);
}

}  // namespace
}  // namespace ovrak
