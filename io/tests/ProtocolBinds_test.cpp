// The map-set store's bind records on real set files: binds the user makes
// are kept with the set, come back after a switch and a restart, wait in
// "missing" for values not there yet, and go when undone by hand.
#include <filesystem>
#include <functional>
#include <random>

#include <gtest/gtest.h>

#include "ovrak/Binds.h"
#include "ovrak/Commands.h"
#include "ovrak/persistence/Store.h"
#include "ovrak/protocols/Kinds.h"
#include "ovrak/protocols/ProtocolSet.h"
#include "ProtocolTestHost.h"

namespace ovrak::protocols {
namespace {

namespace fs = std::filesystem;

struct BindsTempDir {
  fs::path path = fs::temp_directory_path() / ("ovrak-binds-" + std::to_string(std::random_device{}()));
  BindsTempDir() { fs::create_directories(path); }
  ~BindsTempDir() { fs::remove_all(path); }
};

struct BindsLife {
  TestHost host;
  StoreHub hub;
  ProtocolSet set{host, registry()};
  CommandRegistry commands;
  double clock = 0.0;

  BindsLife(const fs::path& root, const std::vector<const char*>& values) : hub(root.string()) {
    ProtocolSet::describeTree(host.tree_, registry());
    for (const char* v : values) host.tree_.ensureProp(paths::parse(v), PropType::Float);
    set.attachStores(hub);
    set.startAll();
    commands.attach(host.tree_);
    set.publishCommands(commands);
  }
  ~BindsLife() { hub.flushAll(host.tree_); }

  void fire(const std::string& path) {
    ASSERT_TRUE(host.tree_.fire(paths::parse(path))) << path;
    commands.settle();
    set.runCommands(&commands);
  }
  void command(const std::string& arg, const std::string& value, const std::string& name) {
    host.tree_.setText(paths::parse("protocols/osc/commands/" + arg), value);
    fire("protocols/osc/commands/" + name);
  }
  void tick() { hub.tickAll(host.tree_, clock += 0.1); }
  std::string boundTo(const std::string& path) const {
    const Property* p = host.tree_.findProp(paths::parse(path));
    if (!p) return "<no value>";
    const PathId b = p->binds[std::size_t(BindClass::Osc)];
    return b ? PathId::text(b) : "";
  }
  void bind(const std::string& path, const std::string& source) {
    ASSERT_TRUE(host.tree_.bindAs(paths::parse(path), PathId::fromText(source), BindClass::Osc));
  }
  std::string missing(const std::string& map) const {
    const Property* p = host.tree_.findProp(paths::parse("protocols/osc/maps/" + map + "/missing"));
    return p ? p->sval : "<no map>";
  }
};

TEST(ProtocolBinds, BindsSurviveASetSwitchAndARestart) {
  BindsTempDir dir;
  {
    BindsLife life(dir.path, {"test/level", "test/later"});
    life.fire("protocols/osc/commands/mapAdd");
    life.bind("test/level", "protocols/osc/maps/o1/out");
    life.bind("test/later", "protocols/osc/maps/o1/out");
    life.tick();
    EXPECT_EQ(life.missing("o1"), "");

    life.command("setName", "Other", "setNew");
    EXPECT_EQ(life.boundTo("test/level"), "") << "the new set binds nothing";
    life.tick();
    life.command("setName", "default", "setSwitch");
    EXPECT_EQ(life.boundTo("test/level"), "protocols/osc/maps/o1/out");
    EXPECT_EQ(life.boundTo("test/later"), "protocols/osc/maps/o1/out");
    life.tick();
  }
  {
    // A restart, with test/later not there yet: it waits in "missing".
    BindsLife life(dir.path, {"test/level"});
    EXPECT_EQ(life.boundTo("test/level"), "protocols/osc/maps/o1/out");
    EXPECT_EQ(life.missing("o1"), "test/later");
    life.tick();
    EXPECT_EQ(life.missing("o1"), "test/later");
    life.host.tree_.ensureProp(paths::parse("test/later"), PropType::Float);
    life.tick();  // bound within the tick of its arrival
    EXPECT_EQ(life.boundTo("test/later"), "protocols/osc/maps/o1/out");
    EXPECT_EQ(life.missing("o1"), "");
  }
}

TEST(ProtocolBinds, HandUnbindsAndDanglingBindsAreForgotten) {
  BindsTempDir dir;
  BindsLife life(dir.path, {"test/level", "test/other", "test/moved"});
  life.fire("protocols/osc/commands/mapAdd");
  life.fire("protocols/osc/commands/mapAdd");
  for (const char* v : {"test/level", "test/moved"}) life.bind(v, "protocols/osc/maps/o1/out");
  life.bind("test/other", "protocols/osc/maps/o9/out");  // no such map
  life.tick();
  EXPECT_EQ(life.boundTo("test/other"), "");
  ASSERT_EQ(life.set.protocols[1]->name(), std::string("osc"));
  auto& records = static_cast<OscProtocol&>(*life.set.protocols[1]).store.bindRecords;
  ASSERT_EQ(records["o1"].size(), 2u);

  // Unbound by hand: the record goes, so the bind does not come back.
  ASSERT_TRUE(life.host.tree_.unbind(paths::parse("test/level"), BindClass::Osc));
  life.set.targetUnbound(paths::parse("test/level"), int(BindClass::Osc), true);
  // Moved to another map: it follows the new one.
  life.bind("test/moved", "protocols/osc/maps/o2/out");
  life.tick();
  life.tick();
  EXPECT_EQ(life.boundTo("test/level"), "");
  EXPECT_EQ(life.boundTo("test/moved"), "protocols/osc/maps/o2/out");
  EXPECT_TRUE(records["o1"].empty());
  ASSERT_EQ(records["o2"].size(), 1u);
  EXPECT_EQ(records["o2"][0].path, "test/moved");
}

TEST(ProtocolBinds, ABindRefusedByAHardBindWaitsAndReturnsWhenItGoes) {
  BindsTempDir dir;
  BindsLife life(dir.path, {"test/level"});
  life.fire("protocols/osc/commands/mapAdd");
  life.bind("test/level", "protocols/osc/maps/o1/out");
  life.tick();
  ASSERT_TRUE(life.host.tree_.bindAs(paths::parse("test/level"), PathId::fromText("test/source"), BindClass::Hard));
  life.tick();
  EXPECT_EQ(life.missing("o1"), "test/level");
  // Nothing but the Hard bind's going changes: the record binds again at once.
  ASSERT_TRUE(life.host.tree_.unbind(paths::parse("test/level"), BindClass::Hard));
  life.tick();
  EXPECT_EQ(life.boundTo("test/level"), "protocols/osc/maps/o1/out");
  EXPECT_EQ(life.missing("o1"), "");
}

// A value that went away waits in "missing" through idle ticks and is bound
// again in the tick it comes back, however the tree brings it back.
TEST(ProtocolBinds, AValueThatComesBackAfterIdleTicksBindsInItsTick) {
  struct Case {
    const char* what;
    std::function<void(StateTree&, const StateTree& before)> bringBack;
  };
  const Path layer = paths::parse("test/layer");
  const Path opacity = paths::parse("test/layer/opacity");
  const std::vector<Case> cases = {
      {"declared again", [&](StateTree& t, const StateTree&) { t.ensureProp(opacity, PropType::Float); }},
      {"copied from a sibling", [&](StateTree& t, const StateTree&) { t.copyNode(paths::parse("test/spare"), layer); }},
      {"imported from another tree", [&](StateTree& t, const StateTree& before) { t.importSubtree(before, layer); }},
      {"the whole tree assigned", [&](StateTree& t, const StateTree& before) { t = before; }},
  };
  for (const Case& c : cases) {
    BindsTempDir dir;
    BindsLife life(dir.path, {"test/layer/opacity", "test/spare/opacity", "test/level"});
    life.fire("protocols/osc/commands/mapAdd");
    life.bind("test/layer/opacity", "protocols/osc/maps/o1/out");
    life.bind("test/level", "protocols/osc/maps/o1/out");
    life.tick();
    // The tree as it was, without the bind: what comes back is a plain value.
    StateTree before = life.host.tree_;
    ASSERT_TRUE(before.unbind(opacity, BindClass::Osc));

    life.host.tree_.findNode(paths::parse("test"))->removeKey(paths::parse("layer"));
    life.host.tree_.touch(paths::parse("test"));
    life.tick();
    EXPECT_EQ(life.missing("o1"), "test/layer/opacity") << c.what;
    for (int i = 0; i < 5; ++i) {
      life.host.tree_.setFloat(paths::parse("test/spare/opacity"), 0.1f * float(i));  // values move meanwhile
      life.tick();
    }
    EXPECT_EQ(life.missing("o1"), "test/layer/opacity") << c.what;

    c.bringBack(life.host.tree_, before);
    life.tick();
    EXPECT_EQ(life.boundTo("test/layer/opacity"), "protocols/osc/maps/o1/out") << c.what;
    EXPECT_EQ(life.boundTo("test/level"), "protocols/osc/maps/o1/out") << c.what;
    EXPECT_EQ(life.missing("o1"), "") << c.what;
  }
}

}  // namespace
}  // namespace ovrak::protocols
