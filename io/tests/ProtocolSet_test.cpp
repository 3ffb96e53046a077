#include <filesystem>
#include <fstream>
#include <random>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "ovrak/Binds.h"
#include "ovrak/Commands.h"
#include "ovrak/persistence/Store.h"
#include "ovrak/protocols/Kinds.h"
#include "ovrak/protocols/ProtocolSet.h"
#include "ProtocolTestHost.h"

namespace ovrak::protocols {
namespace {

namespace fs = std::filesystem;

struct TempDir {
  fs::path path = fs::temp_directory_path() / ("ovrak-protocols-" + std::to_string(std::random_device{}()));
  TempDir() { fs::create_directories(path); }
  ~TempDir() { fs::remove_all(path); }
};

// One run of the program's protocol side: tree declared, stores attached, set started.
struct Lifetime {
  TestHost host;
  StoreHub hub;
  ProtocolSet set{host, registry()};
  CommandRegistry commands;

  explicit Lifetime(const fs::path& root) : hub(root.string()) {
    ProtocolSet::describeTree(host.tree_, registry());
    set.attachStores(hub);
    set.startAll();
    commands.attach(host.tree_);
    set.publishCommands(commands);
  }
  ~Lifetime() { hub.flushAll(host.tree_); }

  // Fires a command and runs the protocols' commands phase.
  void fire(const std::string& path) {
    ASSERT_TRUE(host.tree_.fire(paths::parse(path))) << path;
    commands.settle();
    set.runCommands(&commands);
  }
  const Property* prop(const std::string& path) const { return host.tree_.findProp(paths::parse(path)); }
  std::string text(const std::string& path) const {
    const Property* p = prop(path);
    return p ? p->sval : "<missing>";
  }
};

TEST(ProtocolSetTest, RegistryAndSetHoldMidiOscArtnetInThatOrderWithTheirBindClasses) {
  const std::vector<ProtocolKind> kinds = registry();
  ASSERT_EQ(kinds.size(), 3u);
  EXPECT_STREQ(kinds[0].kind, "midi");
  EXPECT_STREQ(kinds[1].kind, "osc");
  EXPECT_STREQ(kinds[2].kind, "artnet");
  EXPECT_EQ(kinds[0].bindClass, 2);
  EXPECT_EQ(kinds[1].bindClass, 3);
  EXPECT_EQ(kinds[2].bindClass, 4);

  TestHost host;
  ProtocolSet set(host, registry());
  ASSERT_EQ(set.protocols.size(), 3u);
  EXPECT_STREQ(set.protocols[0]->name(), "midi");
  EXPECT_STREQ(set.protocols[1]->name(), "osc");
  EXPECT_STREQ(set.protocols[2]->name(), "artnet");
  // A source under protocols/osc implies the OSC class before any map exists.
  EXPECT_EQ(bindclasses::forPath(PathId::fromText("protocols/osc/maps/o9/out")), static_cast<BindClass>(3));

  // A row without a factory adds no protocol.
  std::vector<ProtocolKind> partial = registry();
  partial[1].create = nullptr;
  ProtocolSet two(host, std::move(partial));
  EXPECT_EQ(two.protocols.size(), 2u);
}

TEST(ProtocolSetTest, DescribeTreeDeclaresEachKindsSection) {
  TestHost host;
  ProtocolSet::describeTree(host.tree_, registry());
  StateTree& t = host.tree_;
  for (const char* kind : {"midi", "osc", "artnet"}) {
    const std::string base = std::string("protocols/") + kind;
    for (const char* node : {"/endpoints", "/maps", "/sets", "/commands"})
      EXPECT_NE(t.findNode(paths::parse(base + node)), nullptr) << base << node;
    ASSERT_NE(t.findProp(paths::parse(base + "/commands/mapAdd")), nullptr) << base;
    EXPECT_EQ(t.findProp(paths::parse(base + "/commands/mapAdd"))->type, PropType::Trigger);
    EXPECT_NE(t.findProp(paths::parse(base + "/activeSet")), nullptr);
  }
  EXPECT_EQ(t.findNode(paths::parse("protocols/midi/sends")), nullptr);
  EXPECT_NE(t.findNode(paths::parse("protocols/osc/sends")), nullptr);
  EXPECT_FLOAT_EQ(t.findProp(paths::parse("protocols/midi/enabled"))->fval, 1.f);
  EXPECT_FLOAT_EQ(t.findProp(paths::parse("protocols/osc/enabled"))->fval, 0.f);
  EXPECT_FLOAT_EQ(t.findProp(paths::parse("protocols/find/serial"))->maxValue, 1e9f);
}

TEST(ProtocolSetTest, MapSetsPersistAcrossTwoLifetimesInTheConfigurationFolder) {
  TempDir dir;
  {
    Lifetime first(dir.path);
    // Every protocol has an active set from its first start: the "default" one.
    for (const char* kind : {"midi", "osc", "artnet"}) {
      EXPECT_EQ(first.text(std::string("protocols/") + kind + "/activeSet"), "default") << kind;
      EXPECT_TRUE(fs::exists(dir.path / kind / "default.json")) << kind;
    }
    first.fire("protocols/midi/commands/mapAdd");
    ASSERT_EQ(first.text("protocols/midi/commands/mapId"), "m1");
    first.host.tree_.setText(paths::parse("protocols/midi/maps/m1/name"), "Fader 1");
    first.host.tree_.setFloat(paths::parse("protocols/midi/maps/m1/outMax"), 0.5f);
    first.fire("protocols/artnet/commands/mapAdd");
    first.fire("protocols/artnet/commands/mapAdd");
  }
  {
    std::ifstream in(dir.path / "midi" / "default.json");
    nlohmann::json doc = nlohmann::json::parse(in);
    EXPECT_EQ(doc["kind"], "midi");
    ASSERT_EQ(doc["maps"].size(), 1u);
    EXPECT_EQ(doc["maps"][0]["id"], "m1");
    EXPECT_EQ(doc["maps"][0]["node"]["name"], "Fader 1");
    EXPECT_FALSE(doc["maps"][0]["node"].contains("out"));
  }
  Lifetime second(dir.path);
  EXPECT_EQ(second.text("protocols/midi/maps/m1/name"), "Fader 1");
  EXPECT_FLOAT_EQ(second.prop("protocols/midi/maps/m1/outMax")->fval, 0.5f);
  EXPECT_FLOAT_EQ(second.prop("protocols/midi/maps/m1/inMax")->fval, 1.f);
  EXPECT_NE(second.prop("protocols/artnet/maps/a2/name"), nullptr);
  EXPECT_EQ(second.host.tree_.findNode(paths::parse("protocols/osc/maps"))->children.size(), 0u);
  // Ids go on from the largest one.
  second.fire("protocols/midi/commands/mapAdd");
  EXPECT_EQ(second.text("protocols/midi/commands/mapId"), "m2");
}

TEST(ProtocolSetTest, SetCommandsSwitchBetweenStoredSets) {
  TempDir dir;
  Lifetime life(dir.path);
  life.fire("protocols/osc/commands/mapAdd");
  life.host.tree_.setText(paths::parse("protocols/osc/commands/setName"), "Club");
  life.fire("protocols/osc/commands/setNew");
  EXPECT_EQ(life.text("protocols/osc/activeSet"), "club");
  EXPECT_EQ(life.prop("protocols/osc/maps/o1/name"), nullptr) << "a new set starts empty";
  life.host.tree_.setText(paths::parse("protocols/osc/commands/setName"), "default");
  life.fire("protocols/osc/commands/setSwitch");
  EXPECT_EQ(life.text("protocols/osc/activeSet"), "default");
  EXPECT_EQ(life.text("protocols/osc/maps/o1/name"), "New mapping");

  life.fire("protocols/osc/commands/mapRemove");  // mapId still names o1
  EXPECT_EQ(life.prop("protocols/osc/maps/o1/name"), nullptr);
  life.fire("protocols/osc/commands/reveal");
  ASSERT_EQ(life.host.revealed.size(), 1u);
  EXPECT_EQ(fs::path(life.host.revealed[0]), dir.path / "osc");
}

TEST(ProtocolSetTest, NewMapIdsAndMapDefaults) {
  TestHost host;
  ProtocolSet::describeTree(host.tree_, registry());
  MidiProtocol midi(host);
  EXPECT_EQ(midi.newMap("a"), "m1");
  const Path maps = paths::parse("protocols/midi/maps");
  host.tree_.ensureNode(paths::parse("protocols/midi/maps/m7"));
  host.tree_.ensureNode(paths::parse("protocols/midi/maps/mx"));
  EXPECT_EQ(ProtocolBase::newMapId(host.tree_, maps, 'm'), "m8");
  StateNode& m1 = *host.tree_.findNode(paths::parse("protocols/midi/maps/m1"));
  EXPECT_FLOAT_EQ(m1.prop(keys::intern("inMax"))->fval, 1.f);
  EXPECT_FLOAT_EQ(m1.prop(keys::intern("inMin"))->fval, 0.f);
  m1.prop(keys::intern("out"))->fval = 0.25f;
  midi.declareMapFields(m1);
  EXPECT_FLOAT_EQ(m1.prop(keys::intern("out"))->fval, 0.25f) << "re-declaring keeps the output";
}

TEST(ProtocolSetTest, EndpointOrdinalTakesTheLowestFreeNumber) {
  TestHost host;
  ProtocolSet::describeTree(host.tree_, registry());
  MidiProtocol midi(host);
  auto endpoint = [&](const std::string& slug, float ordinal) {
    StateNode& n = host.tree_.ensureNode(paths::parse("protocols/midi/endpoints/" + slug));
    midi.declareEndpointFields(n, true);
    n.prop(keys::intern("ordinal"))->fval = ordinal;
  };
  endpoint("a", 1);
  endpoint("b", 2);
  endpoint("d", 4);
  endpoint("new", 0);
  EXPECT_EQ(midi.endpointOrdinal("new", false), 0);
  EXPECT_EQ(midi.endpointOrdinal("new", true), 3);
  EXPECT_EQ(midi.endpointOrdinal("d", true), 4);
  for (int i = 5; i <= 8; ++i) endpoint("e" + std::to_string(i), static_cast<float>(i));
  endpoint("full", 0);
  EXPECT_EQ(midi.endpointOrdinal("full", true), 0);
  EXPECT_EQ(midi.endpointOrdinal("unknown-slug", true), 0);
}

}  // namespace
}  // namespace ovrak::protocols
