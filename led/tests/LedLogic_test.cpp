#include <gtest/gtest.h>

#include "DmxHubFixture.h"
#include "LedRigFixtures.h"
#include "ovrak/Keys.h"
#include "ovrak/StateTree.h"
#include "ovrak/led/LedLogic.h"
#include "ovrak/led/RigTree.h"

namespace {

using ovrak::paths::parse;

void llTestSet(ovrak::StateTree& t, const std::string& path, float v) {
  ASSERT_TRUE(t.findProp(parse(path))) << path;
  t.setFloat(parse(path), v);
}
void llTestText(ovrak::StateTree& t, const std::string& path, const std::string& v) {
  if (!t.findProp(parse(path))) t.ensureProp(parse(path), ovrak::PropType::Text);
  t.setText(parse(path), v);
}

TEST(LedWorkerSettings, TableOfTreeValues) {
  zorp::led::Rig rig;
  rig.groups.resize(3);
  rig.groups[0].name = "Stage";
  rig.groups[1].name = "Nowhere";
  rig.controllers.push_back(ovrak::test::ledController(42, "generic-artnet", 1));
  struct Case {
    const char* what;
    std::function<void(ovrak::StateTree&)> edit;
    std::function<void(const led_ent::WorkerSettings&)> check;
  };
  const Case cases[] = {
      {"defaults", [](auto&) {},
       [](const auto& s) {
         EXPECT_EQ(s.mode, 0);
         EXPECT_EQ(s.fps, 44);
         EXPECT_EQ(s.fadeSec, 0.5f);
         EXPECT_EQ(s.monitorController, -1);
         EXPECT_EQ(s.traceIndex, -1);
       }},
      {"mode 1.5 rounds to Live, test ignored outside Setup",
       [](auto& t) {
         llTestSet(t, "led/mode", 1.5f);
         llTestText(t, "led/test/target", "[[5, 0, 10], [7]]");
         t.ensureProp(parse("led/test/pattern"), ovrak::PropType::Float);
         llTestSet(t, "led/test/pattern", 3);
       },
       [](const auto& s) {
         EXPECT_EQ(s.mode, 2);
         EXPECT_EQ(s.test.kind, 0);
         EXPECT_TRUE(s.test.targets.empty());
       }},
      {"setup takes the test and its targets",
       [](auto& t) {
         llTestSet(t, "led/mode", 1);
         llTestText(t, "led/test/target", "[[5, 0, 10], [7]]");
         t.ensureProp(parse("led/test/pattern"), ovrak::PropType::Float);
         llTestSet(t, "led/test/pattern", 3);
       },
       [](const auto& s) {
         EXPECT_EQ(s.test.kind, 3);
         ASSERT_EQ(s.test.targets.size(), 2u);
         EXPECT_EQ(s.test.targets[1].fixtureId, 7);
         EXPECT_EQ(s.test.targets[1].to, -1);
       }},
      {"look slot 4 direct with red above 1",
       [](auto& t) {
         llTestText(t, "led/look/4/group", "Stage");
         llTestSet(t, "led/look/4/colorMode", 1);
         t.findProp(parse("led/look/4/r"))->fval = 1.5f;
       },
       [](const auto& s) {
         ASSERT_EQ(s.groupSlots, (std::vector<std::int32_t>{4, -1, -1}));
         EXPECT_EQ(s.groupDirect[0], 1);
         EXPECT_EQ(s.groupColours[0][0], 1.5f);
         EXPECT_EQ(s.groupColours[1], (std::array<float, 4>{1, 1, 1, 0}));
         EXPECT_EQ(s.groupLevels[2], 1.f);
       }},
      {"monitor by controller position", [](auto& t) {
         t.ensureProp(parse("led/monitor/controller"), ovrak::PropType::Float);
         t.ensureProp(parse("led/monitor/universe"), ovrak::PropType::Float);
         llTestSet(t, "led/monitor/controller", 0);
         llTestSet(t, "led/monitor/universe", 3);
       },
       [](const auto& s) {
         EXPECT_EQ(s.monitorController, 42);
         EXPECT_EQ(s.monitorUniverse, 3);
       }},
  };
  for (const Case& c : cases) {
    ovrak::StateTree tree;
    ovrak::schema::declareLed(tree);
    c.edit(tree);
    SCOPED_TRACE(c.what);
    c.check(led_ent::buildWorkerSettings(tree, rig, 0.f));
  }
  ovrak::StateTree tree;
  ovrak::schema::declareLed(tree);
  llTestText(tree, "led/look/2/group", "Gone");
  llTestText(tree, "led/look/5/group", "Stage");
  EXPECT_EQ(led_ent::orphanLookGroups(tree, rig), std::vector<std::string>{"Gone"});
  EXPECT_EQ(led_ent::findLookSlot(tree, "Stage"), 5);
  EXPECT_EQ(led_ent::findLookSlot(tree, "New"), 0);
}

struct LogicSetup {
  ovrak::StateTree tree;
  ovrak::dmx::DmxIoConfig config = ovrak::test::dmxFreeConfig();
  std::shared_ptr<ovrak::dmx::DmxIo> hub = ovrak::dmx::DmxIo::acquire(config);
  ovrak::LedHub ledHub;
  std::unique_ptr<ovrak::LedLogic> logic;
  double now = 0;

  LogicSetup() {
    ovrak::schema::declareLed(tree);
    zorp::led::Rig rig;
    rig.controllers.push_back(ovrak::test::ledController(1, "generic-artnet", 4, 0, "127.0.0.2"));
    for (int i = 0; i < 4; ++i) {
      rig.fixtures.push_back(ovrak::test::ledStrip(i + 1, 170));
      rig.controllers[0].ports[i].universe = i + 1;
      rig.patchFixture(i + 1, 1, i);
    }
    rig.correction.hasGamma = true;  // gamma 1
    led_ent::rigToTree(tree, rig);
    led_ent::LedOptions options;
    options.dmx = config;
    options.hub = &ledHub;
    logic = std::make_unique<ovrak::LedLogic>(options);
  }
  ovrak::LogicCtx ctx(float dt) {
    ovrak::LogicCtx c;
    c.tree = &tree;
    c.now = now += dt;
    c.dt = dt;
    return c;
  }
};

TEST(LedLogic, PlansFollowRigEditsOnly) {
  LogicSetup s;
  s.logic->start(s.ctx(0));
  ASSERT_TRUE(s.logic->currentPlan());
  EXPECT_EQ(s.logic->currentPlan()->version, 1);
  EXPECT_EQ(s.logic->currentPlan()->patch.pixelCount, 680);
  EXPECT_TRUE(s.logic->currentPlan()->patch.warnings.empty());
  llTestSet(s.tree, "led/master", 0.5f);  // mode stays Off: nothing is sent outside a namespace of its own
  s.logic->tick(s.ctx(0.02f));
  EXPECT_EQ(s.logic->currentPlan()->version, 1) << "a look change is no rig edit";
  s.tree.ensureProp(parse("led/groups/0/name"), ovrak::PropType::Text);
  s.tree.setFloat(parse("led/groups/count"), 1);
  s.logic->tick(s.ctx(0.02f));
  EXPECT_EQ(s.logic->currentPlan()->version, 2);
  s.logic->stop(s.ctx(0));
}

TEST(LedLogic, BootModeAndBlackoutFade) {
  struct Case {
    float bootMode, mode;
    float want;
  };
  for (const Case c : {Case{1, 1, 2}, Case{0, 1, 0}, Case{0.4f, 2, 0}}) {
    LogicSetup s;
    llTestSet(s.tree, "led/bootMode", c.bootMode);
    llTestSet(s.tree, "led/mode", c.mode);
    s.logic->start(s.ctx(0));
    EXPECT_EQ(ovrak::readFloat(s.tree, parse("led/mode"), -1), c.want);
    s.logic->stop(s.ctx(0));
  }
}

// The whole road on the logic thread: tree -> plan -> worker -> Art-Net on the wire.
TEST(LedLogic, LiveRigReachesTheWire) {
  OVRAK_DMX_IN_OWN_NETNS();
  LogicSetup s;
  ovrak::test::DmxReceiver receiver("127.0.0.2", s.hub->artnetPort());
  s.logic->start(s.ctx(0));
  llTestSet(s.tree, "led/mode", 2);
  ovrak::LedSampledFrame f;
  f.planSerial = 1;
  f.pixelCount = 680;
  f.samples.assign(680 * 4, 0.f);
  for (int i = 0; i < 680; ++i) f.samples[i] = i / 679.f, f.samples[2040 + i] = 1.f;
  s.ledHub.sampled.put(std::move(f));
  std::map<int, std::vector<std::uint8_t>> seen;
  ASSERT_TRUE(ovrak::test::dmxWaitFor([&] {
    s.logic->tick(s.ctx(0.02f));
    const auto d = receiver.next(20);
    if (!ovrak::test::dmxIsArtDmx(d) || d.size() < 528) return false;
    seen[d[14] | d[15] << 8] = std::vector<std::uint8_t>(d.begin() + 18, d.end());
    return seen.size() == 4;
  }));
  for (int i = 0; i < 680; ++i) {
    EXPECT_NEAR(seen[i / 170 + 1][(i % 170) * 3], 255.0 * i / 679, 1) << i;
    EXPECT_EQ(seen[i / 170 + 1][(i % 170) * 3 + 1], 0) << i;
  }
  ASSERT_TRUE(ovrak::test::dmxWaitFor([&] {
    s.logic->tick(s.ctx(0.02f));
    return ovrak::readFloat(s.tree, parse("debug/led/pixels"), 0) == 680;
  }));
  EXPECT_EQ(ovrak::readFloat(s.tree, parse("debug/led/universes"), 0), 4);
  s.logic->stop(s.ctx(0));
}

}  // namespace
