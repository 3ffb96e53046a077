#include <gtest/gtest.h>

#include "LedRigFixtures.h"
#include "ovrak/Keys.h"
#include "ovrak/StateTree.h"
#include "ovrak/led/LedLogic.h"
#include "ovrak/led/RigTree.h"

namespace {

using ovrak::paths::parse;

float prValue(const ovrak::StateTree& t, const std::string& path) {
  const ovrak::Property* p = t.findProp(parse(path));
  return p ? p->fval : -1.f;
}

TEST(LedPowerReport, WritesEachRecordInPlaceAndZeroWhereTheStatusHasNone) {
  ovrak::StateTree tree;
  ovrak::schema::declareLed(tree);
  zorp::led::Rig rig;
  rig.fixtures = {ovrak::test::ledStrip(1, 10), ovrak::test::ledStrip(2, 10), ovrak::test::ledStrip(3, 10)};
  rig.controllers = {ovrak::test::ledController(10, "generic-artnet", 2), ovrak::test::ledController(11, "generic-artnet", 1),
                     ovrak::test::ledController(12, "generic-artnet", 0)};
  rig.patchFixture(1, 10, 0);
  rig.patchFixture(2, 10, 1);
  rig.patchFixture(3, 11, 0);
  led_ent::rigToTree(tree, rig);

  // Controller 0 had one port when the worker last planned; controllers 1 and 2 came later.
  led_ent::PowerLimiter power;
  power.watts = 42.5f;
  power.limiting = 1;
  power.controllers = {{1.5f, 7.5f, 2.f, 0.8f, 1}};
  power.firstPort = {0, 1};
  power.ports = {{2.f, 0, 0, 1, 0}, {3.f, 0, 0, 1, 1}};
  power.chains = {{0.25f, 0, 0, 1, 1}};
  const auto versionOf = [&tree](const char* path) { return tree.findNode(parse(path))->version; };
  const auto before = std::make_tuple(versionOf("led/controllers"), versionOf("led/chains"), versionOf("led/power"));

  ovrak::LedLogic logic;
  logic.reportPower(tree, power);
  struct Want {
    const char* path;
    float value;
  };
  for (const Want& w : {Want{"led/power/drawW", 42.5f}, Want{"led/power/limiting", 1},
                        Want{"led/controllers/0/drawA", 1.5f}, Want{"led/controllers/0/limiting", 1},
                        Want{"led/controllers/0/ports/0/drawA", 2}, Want{"led/controllers/0/ports/0/limiting", 0},
                        Want{"led/controllers/0/ports/1/drawA", 0}, Want{"led/controllers/1/drawA", 0},
                        Want{"led/controllers/1/ports/0/drawA", 3}, Want{"led/controllers/1/ports/0/limiting", 1},
                        Want{"led/controllers/2/drawA", 0}, Want{"led/chains/0/drawA", 0.25f},
                        Want{"led/chains/0/limiting", 1}, Want{"led/chains/2/drawA", 0}})
    EXPECT_EQ(prValue(tree, w.path), w.value) << w.path;
  EXPECT_EQ(before, std::make_tuple(versionOf("led/controllers"), versionOf("led/chains"), versionOf("led/power")))
      << "the bake watches these lists";
  EXPECT_FALSE(tree.findProp(parse("led/controllers/2/ports/0/drawA"))) << "nothing is created";

  logic.reportPower(tree, led_ent::PowerLimiter{});
  EXPECT_EQ(prValue(tree, "led/controllers/0/ports/0/drawA"), 0);
  EXPECT_EQ(prValue(tree, "led/power/limiting"), 0);
}

}  // namespace
