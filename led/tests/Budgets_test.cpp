#include <gtest/gtest.h>

#include <functional>

#include <nlohmann/json.hpp>

#include "LedCommandHarness.h"
#include "LedRigFixtures.h"
#include "ovrak/led/Budgets.h"

namespace {

using ovrak::test::ledController;
using ovrak::test::ledStrip;

const zorp::led::Library& bgLibrary() {
  static const zorp::led::Library l = zorp::led::Library::builtin();
  return l;
}

// One controller (id 1) with `universes` universes of one used slot each, hand-made.
led_ent::Patch bgPatch(std::uint8_t protocol, int universes, std::int32_t highest) {
  led_ent::Patch p;
  for (int u = 0; u < universes; ++u) {
    led_ent::UniverseUse use;
    use.protocol = protocol;
    use.highest = highest;
    p.universes[{1, 0, u}] = use;
  }
  return p;
}

TEST(LedBudgets, Bandwidth) {
  struct Case {
    const char* what;
    std::function<void(zorp::led::Controller&)> edit;
    std::uint8_t protocol;
    int universes;
    std::int32_t highest;
    double rate;
    double fps, bytesPerSec;
    bool overCeiling;
  };
  const auto overrides = [](const char* json) { return [json](zorp::led::Controller& c) { c.overrides = json; }; };
  const Case cases[] = {
      {"fps 30, rate 44, maxRateHz 25", [](zorp::led::Controller& c) { c.fps = 30, c.overrides = R"({"maxRateHz":25})"; },
       0, 1, 2, 44, 25, 25 * 68.0, false},
      {"rate 0 is 44", [](zorp::led::Controller&) {}, 0, 1, 2, 0, 44, 44 * 68.0, false},
      {"three slots, no even length", overrides(R"({"evenLength":false})"), 0, 1, 2, 44, 44, 44 * 67.0, false},
      {"full frames", overrides(R"({"fullFrames":true})"), 0, 1, 2, 44, 44, 44 * 576.0, false},
      {"no slot: payload 2", overrides(R"({"evenLength":false})"), 0, 1, -1, 44, 44, 44 * 66.0, false},
      {"sACN, 10 universes", [](zorp::led::Controller&) {}, 1, 10, 509, 44, 44, 10 * 44 * (510.0 + 172), false},
      {"ceiling 400", overrides(R"({"maxUniverseFps":400})"), 0, 10, 2, 44, 44, 10 * 44 * 68.0, true},
  };
  for (const Case& c : cases) {
    zorp::led::Rig rig;
    rig.controllers = {ledController(1, "generic-artnet", 1)};
    c.edit(rig.controllers[0]);
    const led_ent::BandwidthReport r = led_ent::controllerBandwidth(rig, bgLibrary(), bgPatch(c.protocol, c.universes, c.highest), c.rate);
    ASSERT_EQ(r.lines.size(), 1u);
    const led_ent::BandwidthLine& l = r.lines[0];
    EXPECT_DOUBLE_EQ(l.fps, c.fps) << c.what;
    EXPECT_EQ(l.universes, c.universes) << c.what;
    EXPECT_DOUBLE_EQ(l.bytesPerSec, c.bytesPerSec) << c.what;
    EXPECT_DOUBLE_EQ(l.link, 1.25e7) << c.what;
    EXPECT_DOUBLE_EQ(l.share, c.bytesPerSec / 1.25e7) << c.what;
    EXPECT_EQ(l.overCeiling, c.overCeiling) << c.what;
    EXPECT_DOUBLE_EQ(r.total, c.bytesPerSec) << c.what;
  }
}

TEST(LedBudgets, PowerAtFullWhite) {
  zorp::led::Rig rig;
  zorp::led::PixelType t = ovrak::test::ledType("P", "RGB");
  t.power.mAPerChannel = {20, 20, 20};
  t.power.idleMA = 1;
  t.power.volts = 5;
  rig.pixelTypes = {t};
  rig.fixtures = {ledStrip(1, 10, "P"), ledStrip(2, 10, "P")};
  rig.controllers = {ledController(1, "generic-artnet", 2)};
  rig.controllers[0].ports[0].universe = 0;
  rig.controllers[0].ports[1].universe = 1;
  rig.controllers[0].limitA = 1.0;
  rig.controllers[0].ports[1].limitA = 0.5;
  rig.patchFixture(1, 1, 0);
  rig.patchFixture(2, 1, 1);
  zorp::led::Chain lost;
  lost.controller = 99;
  lost.ranges = {{1, 0, -1}};
  rig.chains.push_back(lost);
  const led_ent::Patch patch = led_ent::validateRig(rig, bgLibrary());
  const led_ent::InstallBudget b = led_ent::installBudget(rig, patch);

  EXPECT_EQ(b.rig.pixels, 20);
  EXPECT_NEAR(b.rig.worstA, 20 * 0.061, 1e-9);
  EXPECT_NEAR(b.rig.worstW, 20 * 0.305, 1e-9);
  EXPECT_FALSE(b.rig.over) << "limitW 0: never over";
  EXPECT_EQ(b.rig.share, 0);
  ASSERT_EQ(b.ports.size(), 2u);
  EXPECT_NEAR(b.ports[1].worstA, 0.61, 1e-9);
  EXPECT_TRUE(b.ports[1].over);
  EXPECT_NEAR(b.controllers[0].share, 1.22, 1e-9);
  EXPECT_TRUE(b.controllers[0].over);
  ASSERT_EQ(b.chains.size(), 3u);
  EXPECT_EQ(b.chains[2].controller, -1);
  EXPECT_EQ(b.chains[2].pixels, 0);
  EXPECT_FALSE(led_ent::installOk(b));

  rig.controllers[0].limitA = 0;
  rig.controllers[0].ports[1].limitA = 0;
  EXPECT_TRUE(led_ent::installOk(led_ent::installBudget(rig, patch)));
}

TEST(LedBudgets, ReportsReachTheTreeWithEachPlan) {
  ovrak::test::LcSetup s;
  s.arg("ledSetName", "Rig");
  ASSERT_TRUE(s.fire("ledRigNew").first);
  zorp::led::Rig rig;
  rig.fixtures = {ledStrip(1, 170)};
  rig.controllers = {ledController(1, "generic-artnet", 1)};
  rig.controllers[0].limitA = 0.001;
  rig.chains.push_back({});
  rig.chains[0].controller = 1;
  rig.chains[0].ranges = {{1, 0, -1}};
  led_ent::rigToTree(s.tree, rig);
  s.logic->tick(s.ctx);
  const nlohmann::json install = nlohmann::json::parse(s.text("led/report/install"));
  EXPECT_EQ(install["ok"], false);
  EXPECT_EQ(install["controllers"][0]["pixels"], 170);
  EXPECT_EQ(install["controllers"][0]["over"], true);
  EXPECT_EQ(s.tree.findProp(ovrak::paths::parse("led/report/installOk"))->fval, 0.f);
  const nlohmann::json bandwidth = nlohmann::json::parse(s.text("led/report/bandwidth"));
  EXPECT_EQ(bandwidth["controllers"][0]["universes"], 1);
  EXPECT_DOUBLE_EQ(bandwidth["controllers"][0]["fps"].get<double>(), 44);
}

}  // namespace
