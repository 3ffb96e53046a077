#include <gtest/gtest.h>

#include <cstring>

#include <nlohmann/json.hpp>

#include "DmxHubFixture.h"
#include "ovrak/led/Push.h"

namespace {

using Json = nlohmann::json;

led_ent::PushPlan apPlan(std::string name, std::vector<std::int32_t> universes, std::string ip = "127.0.0.2") {
  led_ent::PushPlan p;
  p.controllerId = 4;
  p.kind = "artaddress";
  p.ip = std::move(ip);
  p.name = std::move(name);
  for (std::size_t i = 0; i < universes.size(); ++i) {
    led_ent::PortPlan q;
    q.port = static_cast<std::int32_t>(i);
    q.universe = universes[i];
    q.pixels = 170;
    p.ports.push_back(q);
  }
  return p;
}

Json apConfig(std::string shortName, std::string longName, std::vector<int> ports) {
  return {{"shortName", std::move(shortName)}, {"longName", std::move(longName)}, {"ports", ports}};
}

TEST(ArtAddressAdapter, ReadsTheNodeHeardAtItsAddress) {
  led_ent::ArtAddressAdapter a(ovrak::dmx::DmxIoConfig{});
  std::vector<led_ent::DiscoveredNode> nodes(2);
  nodes[0].address = "10.0.0.20";
  nodes[1].address = "10.0.0.2";
  nodes[1].shortName = "Node";
  nodes[1].longName = "Node long";
  nodes[1].universes = {0, 1};
  Json config;
  std::string error;
  ASSERT_TRUE(a.read(apPlan("x", {0}, "10.0.0.2"), nodes, config, error));
  EXPECT_EQ(config, apConfig("Node", "Node long", {0, 1}));
  EXPECT_FALSE(a.read(apPlan("x", {0}, "10.0.0.3"), nodes, config, error));
  EXPECT_EQ(error, "no ArtPollReply heard from 10.0.0.3 \xE2\x80\x94 Ovrak hears Art-Net nodes only while the LED output is Setup or Live");
}

TEST(ArtAddressAdapter, DiffNamesAndPorts) {
  using C = std::vector<led_ent::PushChange>;
  struct Case {
    const char* what;
    led_ent::PushPlan plan;
    Json config;
    C changes;
    std::vector<std::string> notes;
  };
  const std::string name24 = "Stage left truss node 01";  // 24 characters
  const std::string name70(70, 'n');
  const Case cases[] = {
      {"24 characters", apPlan(name24, {}), apConfig("", "", {}),
       C{{"short name", "", name24.substr(0, 17)}, {"long name", "", name24}}, {}},
      {"70 characters", apPlan(name70, {}), apConfig(name70.substr(0, 17), "", {}), C{{"long name", "", name70.substr(0, 63)}}, {}},
      {"no name, fewer ports heard", apPlan("", {16, 17, 40, 18}), apConfig("old", "old", {16, 1}),
       C{{"port 2 universe", "1", "17"}, {"port 4 universe", "?", "18"}},
       {"port 3: not on its group's Net / Sub-Net \xE2\x80\x94 not pushed"}},
  };
  for (const Case& c : cases) {
    led_ent::ArtAddressAdapter a(ovrak::dmx::DmxIoConfig{});
    std::vector<std::string> notes;
    EXPECT_EQ(a.diff(c.plan, c.config, notes), c.changes) << c.what;
    EXPECT_EQ(notes, c.notes) << c.what;
  }
}

TEST(ArtAddressAdapter, OneRequestPerGroupWithChanges) {
  // Port 1 at 291 (0x123): NetSwitch 0x81, SubSwitch 0x82, SwOut 0x83.
  auto one = led_ent::buildArtAddressRequests(apPlan("", {291}), apConfig("", "", {0}));
  ASSERT_EQ(one.size(), 1u);
  EXPECT_EQ(one[0].destination, "127.0.0.2");
  EXPECT_EQ(one[0].netSwitch, 0x81);
  EXPECT_EQ(one[0].subSwitch, 0x82);
  EXPECT_EQ(one[0].bindIndex, 0);
  EXPECT_EQ(one[0].swOut, (std::array<std::uint8_t, 4>{0x83, 0x7F, 0x7F, 0x7F}));
  EXPECT_EQ(one[0].swIn, (std::array<std::uint8_t, 4>{0x7F, 0x7F, 0x7F, 0x7F}));
  EXPECT_EQ(one[0].shortName, "");

  // Eight ports: the second group, already right, sends nothing.
  auto eight = led_ent::buildArtAddressRequests(apPlan("", {0, 1, 2, 3, 4, 5, 6, 7}), apConfig("", "", {0, 1, 2, 9, 4, 5, 6, 7}));
  ASSERT_EQ(eight.size(), 1u);
  EXPECT_EQ(eight[0].swOut, (std::array<std::uint8_t, 4>{0x7F, 0x7F, 0x7F, 0x83}));
  auto second = led_ent::buildArtAddressRequests(apPlan("", {0, 1, 2, 3, 4, 5, 6, 7}), apConfig("", "", {0, 1, 2, 3, 4}));
  ASSERT_EQ(second.size(), 1u);
  EXPECT_EQ(second[0].bindIndex, 2);

  // Names alone keep group 0; nothing to change sends nothing.
  auto names = led_ent::buildArtAddressRequests(apPlan("Wall", {}), apConfig("", "", {}));
  ASSERT_EQ(names.size(), 1u);
  EXPECT_EQ(names[0].shortName, "Wall");
  EXPECT_EQ(names[0].netSwitch, 0x7F);
  EXPECT_TRUE(led_ent::buildArtAddressRequests(apPlan("", {3}), apConfig("", "", {3})).empty());
}

TEST(ArtAddressAdapter, ThePushLeavesThroughTheHub) {
  const ovrak::dmx::DmxIoConfig config = ovrak::test::dmxFreeConfig();
  auto hub = ovrak::dmx::DmxIo::acquire(config);
  ovrak::test::DmxReceiver node("127.0.0.2", hub->artnetPort());
  ASSERT_TRUE(node.bound());
  led_ent::ArtAddressAdapter a(config);
  std::string error;
  ASSERT_TRUE(a.push(apPlan("Wall", {0x123}), apConfig("", "", {0}), error)) << error;
  const auto packet = node.nextWhere([](const std::vector<std::uint8_t>& d) { return d.size() >= 10 && d[9] == 0x60; });
  ASSERT_EQ(packet.size(), 107u);
  EXPECT_EQ(packet[12], 0x81);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(&packet[14])), "Wall");
  EXPECT_EQ(packet[100], 0x83);
  EXPECT_EQ(packet[104], 0x82);
  EXPECT_TRUE(a.push(apPlan("", {3}), apConfig("", "", {3}), error)) << "nothing to send touches no network";
}

}  // namespace
