#include <gtest/gtest.h>
#include <functional>

#include <nlohmann/json.hpp>

#include "LedRigFixtures.h"
#include "ovrak/led/Push.h"

namespace {

using ovrak::test::ledController;
using ovrak::test::ledStrip;
using ovrak::test::ledType;

const zorp::led::Library& ppLibrary() {
  static const zorp::led::Library l = zorp::led::Library::builtin();
  return l;
}

// A WLED controller (id 7) with two ports; port 1 carries a 30-pixel strip.
zorp::led::Rig ppWledRig() {
  zorp::led::Rig rig;
  rig.fixtures = {ledStrip(1, 30, "WS2812B"), ledStrip(2, 20, "WS2812B")};
  rig.controllers = {ledController(7, "wled", 2, zorp::led::kProtocolDdp, "10.0.0.9")};
  rig.controllers[0].name = "porch";
  zorp::led::Chain chain;
  chain.controller = 7;
  chain.port = 0;
  chain.ranges = {{1, 0, -1}};
  rig.chains = {chain};
  return rig;
}

led_ent::PushPlan ppPlan(const zorp::led::Rig& rig, std::int32_t index, std::string& error) {
  return led_ent::planPush(rig, led_ent::validateRig(rig, ppLibrary()), ppLibrary(), index, error);
}

TEST(PushPlan, RefusalsLeaveThePlanWithoutAKind) {
  struct Case {
    const char* what;
    std::function<void(zorp::led::Rig&)> edit;
    std::int32_t index;
    std::string error;
  };
  const Case cases[] = {
      {"index -1", [](zorp::led::Rig&) {}, -1, "no controller -1 (the rig has 1)"},
      {"index past the end", [](zorp::led::Rig&) {}, 1, "no controller 1 (the rig has 1)"},
      {"WLED without an IP", [](zorp::led::Rig& r) { r.controllers[0].ip.clear(); }, 0,
       "controller 'porch' has no IP to push to"},
      {"sACN only, another profile",
       [](zorp::led::Rig& r) {
         r.controllers[0].profile = "generic-sacn";
         for (auto& p : r.controllers[0].ports) p.protocol = zorp::led::kProtocolSacn;
       },
       0, "no push adapter for 'generic-sacn' \xE2\x80\x94 WLED (its JSON API) and Art-Net nodes (ArtAddress) only"},
      {"DDP only, another profile", [](zorp::led::Rig& r) { r.controllers[0].profile = "falcon-fpp"; }, 0,
       "no push adapter for 'falcon-fpp' \xE2\x80\x94 WLED (its JSON API) and Art-Net nodes (ArtAddress) only"},
  };
  for (const Case& c : cases) {
    zorp::led::Rig rig = ppWledRig();
    c.edit(rig);
    std::string error;
    const led_ent::PushPlan plan = ppPlan(rig, c.index, error);
    EXPECT_EQ(plan.kind, "") << c.what;
    EXPECT_TRUE(plan.ports.empty()) << c.what;
    EXPECT_TRUE(plan.notes.empty()) << c.what;
    EXPECT_EQ(error, c.error) << c.what;
  }
}

TEST(PushPlan, AdapterAndHttpPort) {
  struct Case {
    const char* what;
    std::string profile;
    std::vector<std::uint8_t> protocols;
    std::string overrides;
    std::string kind;
    std::uint16_t httpPort;
  };
  const Case cases[] = {
      {"wled by profile", "wled", {2}, "{}", "wled", 80},
      {"one artnet port among sACN ports", "generic-sacn", {1, 0, 1}, "{}", "artaddress", 80},
      {"httpPort 0", "wled", {2}, R"({"httpPort":0})", "wled", 1},
      {"httpPort 70000", "wled", {2}, R"({"httpPort":70000})", "wled", 65535},
      {"httpPort 8080.7", "wled", {2}, R"({"httpPort":8080.7})", "wled", 8080},
      {"httpPort not a number", "wled", {2}, R"({"httpPort":"8080"})", "wled", 80},
  };
  for (const Case& c : cases) {
    zorp::led::Rig rig = ppWledRig();
    rig.controllers[0].profile = c.profile;
    rig.controllers[0].overrides = c.overrides;
    rig.controllers[0].ports.clear();
    for (auto p : c.protocols) {
      zorp::led::Port port;
      port.protocol = p;
      rig.controllers[0].ports.push_back(port);
    }
    std::string error;
    const led_ent::PushPlan plan = ppPlan(rig, 0, error);
    EXPECT_EQ(plan.kind, c.kind) << c.what << ": " << error;
    EXPECT_EQ(plan.httpPort, c.httpPort) << c.what;
    EXPECT_EQ(plan.ports.size(), c.protocols.size()) << c.what;
  }
}

TEST(PushPlan, PortsTakeCountsOrderWhiteAndNulls) {
  struct Case {
    const char* what;
    std::vector<zorp::led::PixelType> types;  // the rig's own; the first fixture's type is "T"
    std::string secondType;                   // the type of a second fixture on port 1 ("" = none)
    std::string order;
    bool white;
    std::vector<std::string> notes;
  };
  const Case cases[] = {
      {"[Dim]BGR", {ledType("T", "[Dim]BGR")}, "", "BGR", false, {}},
      {"WRGB", {ledType("T", "WRGB")}, "", "RGB", true, {}},
      {"amber is inexpressible", {ledType("T", "RGBA")}, "", "", false,
       {"port 1: T has no WLED colour order \xE2\x80\x94 left as is"}},
      {"mixed", {ledType("T", "RGB")}, "WS2811", "", false,
       {"port 1: mixed pixel types \xE2\x80\x94 its colour order is left as is"}},
  };
  for (const Case& c : cases) {
    zorp::led::Rig rig = ppWledRig();
    rig.pixelTypes = c.types;
    rig.fixtures[0].inlineModel.pixelType = "T";
    if (!c.secondType.empty()) {
      rig.fixtures[1].inlineModel.pixelType = c.secondType;
      rig.chains[0].ranges.push_back({2, 0, -1});
    }
    std::string error;
    const led_ent::PushPlan plan = ppPlan(rig, 0, error);
    ASSERT_EQ(plan.ports.size(), 2u) << c.what << ": " << error;
    EXPECT_EQ(plan.ports[0].order, c.order) << c.what;
    EXPECT_EQ(plan.ports[0].hasWhite, c.white) << c.what;
    EXPECT_EQ(plan.ports[0].pixels, c.secondType.empty() ? 30 : 50) << c.what;
    EXPECT_EQ(plan.ports[1].pixels, 0) << c.what;
    EXPECT_EQ(plan.notes, c.notes) << c.what;
  }
}

TEST(PushPlan, NullPixelsAndTheTakeOverKeepTheirSum) {
  zorp::led::Rig rig = ppWledRig();
  rig.chains[0].padding.inPixels = true;
  rig.chains[0].padding.startOffset = 5;
  rig.chains[0].extra = R"({"nodeNulls":2})";
  std::string error;
  const led_ent::PushPlan plan = ppPlan(rig, 0, error);
  ASSERT_EQ(plan.kind, "wled") << error;
  EXPECT_EQ(plan.ports[0].nulls, 7);
  EXPECT_EQ(plan.ports[0].order, "GRB");

  const auto lines = led_ent::adoptPushedSettings(rig, plan);
  EXPECT_EQ(lines, (std::vector<std::string>{"the colour order is the controller's now: Ovrak sends R G B",
                                             "port 1: 5 null pixels are the controller's now"}));
  EXPECT_EQ(rig.chains[0].padding.startOffset, 0);
  EXPECT_EQ(nlohmann::json::parse(rig.chains[0].extra)["nodeNulls"], 7);
  EXPECT_EQ(nlohmann::json::parse(rig.controllers[0].overrides)["nodeColorOrder"], true);

  // The next plan asks the same of the controller, and a second take-over changes nothing.
  const led_ent::PushPlan again = ppPlan(rig, 0, error);
  EXPECT_EQ(again.ports[0].nulls, 7);
  const zorp::led::Rig before = rig;
  EXPECT_TRUE(led_ent::adoptPushedSettings(rig, again).empty());
  EXPECT_EQ(rig, before);
}

TEST(PushPlan, AStartOffsetInChannelsIsNotNullPixels) {
  zorp::led::Rig rig = ppWledRig();
  rig.chains[0].padding.startOffset = 12;
  rig.chains[0].extra = R"({"nodeNulls":1})";
  std::string error;
  const led_ent::PushPlan plan = ppPlan(rig, 0, error);
  EXPECT_EQ(plan.ports[0].nulls, 1);
  EXPECT_EQ(plan.notes,
            std::vector<std::string>{"port 1: a start offset in channels is not null pixels \xE2\x80\x94 kept in the rig"});
  const zorp::led::Rig before = rig;
  led_ent::adoptPushedSettings(rig, plan);
  EXPECT_EQ(rig.chains, before.chains);
}

TEST(PushPlan, OrderCodesAndTheirNames) {
  const char* names[] = {"GRB", "RGB", "BRG", "RBG", "BGR", "GBR"};
  for (int i = 0; i < 6; ++i) {
    EXPECT_EQ(led_ent::wledOrderCode(names[i]), i);
    EXPECT_EQ(led_ent::wledOrderName(i), names[i]);
  }
  EXPECT_EQ(led_ent::wledOrderCode("RGBW"), -1);
  EXPECT_EQ(led_ent::wledOrderName(7), "?");
}

}  // namespace
