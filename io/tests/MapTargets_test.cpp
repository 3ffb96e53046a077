#include <filesystem>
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

// The protocol set over a plain tree with a few targets: a float, a bool and a trigger.
struct MapTargetsRig {
  fs::path folder = fs::temp_directory_path() / ("ovrak-maptargets-" + std::to_string(std::random_device{}()));
  TestHost host;
  StoreHub hub{(fs::create_directories(folder), folder.string())};
  ProtocolSet set{host, registry()};
  CommandRegistry commands;

  MapTargetsRig() {
    ProtocolSet::describeTree(host.tree_, registry());
    host.tree_.ensureProp(paths::parse("test/level"), PropType::Float);
    host.tree_.ensureProp(paths::parse("test/on"), PropType::Bool);
    host.tree_.ensureProp(paths::parse("test/go"), PropType::Trigger);
    for (int i = 0; i < 9; ++i) host.tree_.ensureProp(paths::parse("macros/sel/" + std::to_string(i) + "/value"), PropType::Float);
    set.attachStores(hub);
    set.startAll();
    commands.attach(host.tree_);
    set.publishCommands(commands);
  }
  ~MapTargetsRig() {
    hub.flushAll(host.tree_);
    fs::remove_all(folder);
  }
  ProtocolBase& osc() { return static_cast<ProtocolBase&>(*set.protocols[1]); }
  ProtocolBase& midi() { return static_cast<ProtocolBase&>(*set.protocols[0]); }
  const Property* prop(const std::string& path) { return host.tree_.findProp(paths::parse(path)); }
  StateNode& map(ProtocolBase& p, const std::string& id) { return *host.tree_.findNode(under(p.mapsPath, id)); }
  // A learn whose message is the OSC address.
  std::string learn(const std::string& target, const std::string& address) {
    return osc().learnInto(paths::parse(target), "Learned", [&](const std::string& id) {
      host.tree_.ensureProp(paths::parse("protocols/osc/maps/" + id + "/address"), PropType::Text);
      host.tree_.setText(paths::parse("protocols/osc/maps/" + id + "/address"), address);
    });
  }
  static Path under(const Path& base, const std::string& key) {
    Path p = base;
    p.push_back(Seg(keys::intern(key)));
    return p;
  }
};

TEST(MapTargets, LearningOntoATriggerFiresOncePerRisingEdge) {
  MapTargetsRig rig;
  const std::string id = rig.learn("test/go", "/go");
  EXPECT_EQ(id, "o1");
  EXPECT_EQ(rig.prop("protocols/osc/maps/o1/target")->sval, "test/go");
  EXPECT_EQ(rig.prop("protocols/osc/maps/o1/mode")->fval, 2.f);  // Momentary
  const float sequence[] = {0.2f, 0.7f, 0.9f, 1.f, 0.4f, 0.5f, 0.6f, 0.f};
  for (float v : sequence) rig.osc().applyMapValue(rig.map(rig.osc(), id), id, [v](float) { return v; });
  EXPECT_EQ(rig.prop("test/go")->fval, 2.f);
  EXPECT_EQ(rig.prop("protocols/osc/maps/o1/out")->fval, 0.f);
  // Learning onto the same trigger again reuses the map.
  EXPECT_EQ(rig.learn("test/go", "/go2"), "o1");
  EXPECT_EQ(rig.prop("protocols/osc/maps/o1/address")->sval, "/go2");
}

TEST(MapTargets, OrdinaryTargetFollowsOutThroughItsBind) {
  MapTargetsRig rig;
  const std::string id = rig.learn("test/on", "/on");
  EXPECT_EQ(rig.prop("protocols/osc/maps/o1/mode")->fval, 1.f);  // Toggle for a bool
  EXPECT_EQ(rig.prop("protocols/osc/maps/o1/target")->sval, "");
  const Property* on = rig.prop("test/on");
  EXPECT_EQ(on->binds[3], PathId::fromText("protocols/osc/maps/o1/out"));
  const TargetInfo info = rig.osc().findTargetDriver(paths::parse("test/on"));
  EXPECT_EQ(info.driver, TargetInfo::byMap);
  EXPECT_EQ(info.mapId, id);
  rig.osc().applyMapValue(rig.map(rig.osc(), id), id, [](float) { return 0.75f; });
  EXPECT_EQ(rig.prop("protocols/osc/maps/o1/out")->fval, 0.75f);
  EXPECT_TRUE(rig.host.edits.empty());
}

TEST(MapTargets, IndirectTargetIsWrittenThroughTheEditPath) {
  MapTargetsRig rig;
  const std::string id = rig.learn("macros/sel/3/value", "/sel3");
  EXPECT_EQ(rig.prop("protocols/osc/maps/o1/target")->sval, "macros/sel/3/value");
  rig.host.tree_.setFloat(paths::parse("macros/sel/3/value"), 0.25f);
  float seen = -1.f;
  rig.osc().applyMapValue(rig.map(rig.osc(), id), id, [&](float current) {
    seen = current;
    return 0.5f;
  });
  EXPECT_EQ(seen, 0.25f);  // the target's own value, not "out"
  ASSERT_EQ(rig.host.edits.size(), 1u);
  EXPECT_EQ(rig.host.edits[0].kind, UiEditKind::setFloat);
  EXPECT_EQ(paths::toText(rig.host.edits[0].path), "macros/sel/3/value");
  EXPECT_EQ(rig.prop("macros/sel/3/value")->fval, 0.5f);
  EXPECT_EQ(rig.prop("protocols/osc/maps/o1/out")->fval, 0.5f);
}

TEST(MapTargets, IndirectPathsAreSelectionValuesAndGeneratorParameters) {
  struct Case {
    const char* path;
    bool indirect;
  };
  const Case cases[] = {{"macros/sel/0/value", true}, {"macros/sel/7/value", true}, {"macros/sel/8/value", false},
                        {"macros/sel/07/value", false}, {"macros/sel/1/other", false}, {"macros/sel/1", false},
                        {"macro/sel/1/value", false}, {"x/macros/sel/1/value", false},
                        {"compositor/decks/0/layers/2/content/params/Speed", true},
                        {"compositor/decks/1/preview/layers/0/mask/params/Size", true},
                        {"compositor/decks/0/layers/2/content/params", false},
                        {"compositor/decks/0/layers/2/opacity", false}};
  for (const Case& c : cases) EXPECT_EQ(ProtocolBase::isIndirectTarget(paths::parse(c.path)), c.indirect) << c.path;
}

// A generator's parameters are rebuilt when the slot loads another generator:
// the map names the parameter by path, so it drives the new one too.
TEST(MapTargets, GeneratorParameterKeepsItsMapAcrossAGeneratorSwap) {
  MapTargetsRig rig;
  const std::string speed = "compositor/decks/0/layers/2/content/params/Speed";
  const Path params = paths::parse("compositor/decks/0/layers/2/content/params");
  rig.host.tree_.ensureProp(paths::parse(speed), PropType::Float);
  const std::string id = rig.learn(speed, "/speed");
  EXPECT_EQ(rig.prop("protocols/osc/maps/o1/target")->sval, speed);
  EXPECT_FALSE(rig.prop(speed)->binds[3]);
  rig.host.tree_.findNode(params)->props.clear();
  rig.osc().applyMapValue(rig.map(rig.osc(), id), id, [](float) { return 0.3f; });
  EXPECT_EQ(rig.prop(speed), nullptr);  // nothing to write while no generator has it
  EXPECT_TRUE(rig.host.edits.empty());
  rig.host.tree_.ensureProp(paths::parse(speed), PropType::Float);
  rig.osc().applyMapValue(rig.map(rig.osc(), id), id, [](float) { return 0.6f; });
  EXPECT_FLOAT_EQ(rig.prop(speed)->fval, 0.6f);
  EXPECT_EQ(rig.learn(speed, "/speed2"), "o1");
}

TEST(MapTargets, LearningOntoAPropOfAnotherProtocolMakesANewMap) {
  MapTargetsRig rig;
  const std::string m = rig.midi().learnInto(paths::parse("test/level"), "Fader", [](const std::string&) {});
  EXPECT_EQ(m, "m1");
  EXPECT_EQ(rig.prop("test/level")->binds[2], PathId::fromText("protocols/midi/maps/m1/out"));
  const std::string o = rig.learn("test/level", "/level");
  EXPECT_EQ(o, "o1");
  EXPECT_EQ(rig.prop("test/level")->binds[3], PathId::fromText("protocols/osc/maps/o1/out"));
  EXPECT_EQ(rig.midi().findTargetDriver(paths::parse("test/level")).mapId, "m1");
}

TEST(MapTargets, AssignBindsATriggerLikeAnOrdinaryTarget) {
  MapTargetsRig rig;
  const std::string id = rig.osc().newMap("Manual");
  rig.osc().assign(id, paths::parse("test/go"));
  EXPECT_EQ(rig.prop("test/go")->binds[3], PathId::fromText("protocols/osc/maps/o1/out"));
  rig.osc().assign(id, paths::parse("test/level"));  // earlier binds stay
  EXPECT_EQ(rig.prop("test/go")->binds[3], PathId::fromText("protocols/osc/maps/o1/out"));
  EXPECT_EQ(rig.prop("test/level")->binds[3], PathId::fromText("protocols/osc/maps/o1/out"));
  rig.osc().assign(id, paths::parse("macros/sel/2/value"));
  EXPECT_EQ(rig.prop("protocols/osc/maps/o1/target")->sval, "macros/sel/2/value");
  EXPECT_FALSE(rig.prop("macros/sel/2/value")->binds[3]);
  rig.osc().assign("o9", paths::parse("test/on"));  // unknown map: nothing
  EXPECT_FALSE(rig.prop("test/on")->binds[3]);
  EXPECT_EQ(rig.host.tree_.findNode(paths::parse("protocols/osc/maps"))->children.size(), 1u);
}

TEST(MapTargets, ClaimLeavesOneMapPerInput) {
  MapTargetsRig rig;
  rig.learn("test/level", "/a");
  rig.learn("test/on", "/b");
  const std::string third = rig.learn("test/go", "/a");  // claims /a from o1
  EXPECT_EQ(third, "o3");
  const StateNode* maps = rig.host.tree_.findNode(paths::parse("protocols/osc/maps"));
  ASSERT_EQ(maps->children.size(), 2u);
  EXPECT_EQ(keys::nameOf(maps->children[0].first), "o2");
  EXPECT_EQ(keys::nameOf(maps->children[1].first), "o3");
  EXPECT_FALSE(rig.prop("test/level")->binds[3]);  // o1's bind went with it
  // A map without an input claims nothing.
  const std::string empty1 = rig.osc().newMap("a");
  const std::string empty2 = rig.osc().newMap("b");
  rig.osc().claimInput(empty2);
  EXPECT_TRUE(rig.host.tree_.findNode(rig.MapTargetsRig::under(rig.osc().mapsPath, empty1)));
}

TEST(MapTargets, MapRemoveCommandUnbindsOnlyItsOwnClass) {
  MapTargetsRig rig;
  rig.learn("test/level", "/a");
  rig.osc().assign("o1", paths::parse("test/on"));
  const PathId value = PathId::fromText("elsewhere/source");
  ASSERT_TRUE(rig.host.tree_.bindAs(paths::parse("test/level"), value, BindClass::Value));
  rig.set.pendingLearnMap = "osc/o1";
  rig.host.tree_.setText(paths::parse("protocols/osc/commands/mapId"), "o1");
  ASSERT_TRUE(rig.host.tree_.fire(paths::parse("protocols/osc/commands/mapRemove")));
  rig.commands.settle();
  rig.set.runCommands(&rig.commands);
  EXPECT_FALSE(rig.host.tree_.findNode(paths::parse("protocols/osc/maps/o1")));
  EXPECT_FALSE(rig.prop("test/level")->binds[3]);
  EXPECT_FALSE(rig.prop("test/on")->binds[3]);
  EXPECT_EQ(rig.prop("test/level")->binds[0], value);
  EXPECT_EQ(rig.set.pendingLearnMap, "");
  Path found;
  EXPECT_FALSE(ProtocolBase::findBoundTarget(rig.host.tree_, rig.osc().mapsPath, 3, "o1", found));
  rig.osc().removeMap("");  // nothing
}

TEST(MapTargets, UnknownTargetTextDrivesOnlyOut) {
  MapTargetsRig rig;
  const std::string id = rig.osc().newMap("Lost");
  rig.host.tree_.setText(paths::parse("protocols/osc/maps/o1/target"), "never/seen/before/key");
  rig.osc().applyMapValue(rig.map(rig.osc(), id), id, [](float) { return 1.f; });
  EXPECT_EQ(rig.prop("protocols/osc/maps/o1/out")->fval, 1.f);
  EXPECT_TRUE(rig.host.edits.empty());
  EXPECT_FALSE(paths::find("never/seen/before/key"));
}

}  // namespace
}  // namespace ovrak::protocols
