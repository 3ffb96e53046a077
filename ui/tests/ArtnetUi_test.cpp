// The Art-Net pieces of the protocol windows, drawn headless over a small
// tree and driven by clicks and typing; what they change is read from the
// outbox.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "ControlHarness.h"
#include "OutboxReaders.h"
#include "ovrak/dmx/DmxTypes.h"
#include "ovrak/protocols/Kinds.h"
#include "ovrak/protocols/ProtocolPaths.h"
#include "ovrak/protocols/ProtocolUiModel.h"
#include "ovrak/ui/ArtnetUi.h"

namespace ovrak::protocols::ui {
namespace {

class ArtnetUiTest : public ::testing::Test {
 protected:
  void draw(float x, float y, bool down) {
    h.probes.clear();
    h.mouse(x, y, down);
    h.frame([&](UiTree& tree) {
      ProtocolUiCtx ctx{&tree, &model, "artnet", keys::intern("artnet"),
                        ovrak::ui::CommandRef(tree, schema::protocolCommandsPath("artnet"))};
      body(ctx);
    });
  }
  void idle() { draw(-100.f, -100.f, false); }
  void click(const std::string& probe) {
    idle();
    ASSERT_TRUE(h.probes.count(probe)) << probe;
    const ovrak::ui::ProbeRect r = h.probes.at(probe);
    draw(r.cx(), r.cy(), true);
    draw(r.cx(), r.cy(), false);
  }
  void type(const std::string& text) {
    for (char c : text) ImGui::GetIO().AddInputCharacter(static_cast<unsigned>(c));
    draw(-100.f, -100.f, false);
  }
  void put(const std::string& path, float v) { h.tree.ensureProp(paths::parse(path), PropType::Float).fval = v; }
  void putText(const std::string& path, const std::string& v) {
    h.tree.ensureProp(paths::parse(path), PropType::Text).sval = v;
  }
  std::optional<float> written(const std::string& path) { return test::outboxSetFloat(h.outbox.entries(), path); }

  test::ControlHarness h;
  ArtnetUi art;
  ProtocolUiModel model;
  std::function<void(ProtocolUiCtx&)> body;
};

TEST_F(ArtnetUiTest, TheAddRowClampsItsNumbersAndFiresEndpointAdd) {
  ArtnetProtocol::describeTree(h.tree);  // the command's props
  body = [&](ProtocolUiCtx& ctx) { art.drawAddEndpoint(ctx); };
  click("##newnet");
  type("300");
  EXPECT_EQ(art.newNet, 127);
  click("##newuni");
  type("-1");
  EXPECT_EQ(art.newUniverse, 0);
  click("##newsubnet");
  type("5");
  click("##newuniname");
  type("Stage");
  click("+ Add universe");

  const auto fires = test::outboxFires(h.outbox.entries());
  ASSERT_EQ(fires.size(), 1u);
  EXPECT_EQ(fires[0].path, "protocols/artnet/commands/endpointAdd");
  const std::vector<std::pair<std::string, std::string>> args{
      {"protocols/artnet/commands/net", "127"},      {"protocols/artnet/commands/subnet", "5"},
      {"protocols/artnet/commands/universe", "0"},   {"protocols/artnet/commands/dir", "0"},
      {"protocols/artnet/commands/endpointName", "Stage"}};
  EXPECT_EQ(fires[0].args, args);
  EXPECT_STREQ(art.newName, "") << "the name empties";
  EXPECT_EQ(art.newNet, 127) << "the numbers stay for the next universe";
}

TEST_F(ArtnetUiTest, ADiscoveredPortFillsTheAddressAndANameOnlyWhenNoneIsTyped) {
  model.nodes.push_back(ArtnetProtocol::nodeRow({"10.0.0.5", "Desk", "Main desk", {0x123, 0x124}}));
  model.nodes.push_back(ArtnetProtocol::nodeRow({"10.0.0.6", "", "", {7}}));
  model.nodes.push_back(ArtnetProtocol::nodeRow({"10.0.0.7", "Quiet", "", {}}));
  body = [&](ProtocolUiCtx& ctx) { art.drawAddEndpoint(ctx); };
  std::snprintf(art.newName, sizeof art.newName, "Mine");

  click("10.0.0.5/net 1 / sub 2 / uni 4");
  EXPECT_EQ(art.newNet, 1);
  EXPECT_EQ(art.newSubnet, 2);
  EXPECT_EQ(art.newUniverse, 4);
  EXPECT_STREQ(art.newName, "Mine");

  art.newName[0] = '\0';
  click("10.0.0.6/net 0 / sub 0 / uni 7");
  EXPECT_EQ(art.newNet, 0);
  EXPECT_EQ(art.newUniverse, 7);
  EXPECT_STREQ(art.newName, "10.0.0.6") << "a node without a short name lends its address";
  EXPECT_TRUE(h.outbox.entries().empty()) << "picking a port only fills the row";
}

TEST_F(ArtnetUiTest, AnEndpointRowClampsItsAddressAndOffersADestinationOnlyForOut) {
  put("protocols/artnet/endpoints/stage/net", 0.f);
  put("protocols/artnet/endpoints/stage/subnet", 0.f);
  put("protocols/artnet/endpoints/stage/universe", 1.f);
  put("protocols/artnet/endpoints/stage/dir", 0.f);
  putText("protocols/artnet/endpoints/stage/dest", "");
  body = [&](ProtocolUiCtx& ctx) {
    const StateNode* node = ctx.tree->tree().findNode(paths::parse("protocols/artnet/endpoints/stage"));
    art.drawEndpointCells(ctx, "stage", *node);
  };
  idle();
  EXPECT_FALSE(h.probes.count("##unidest")) << "an In universe has no destination";
  click("##net");
  type("300");
  EXPECT_EQ(written("protocols/artnet/endpoints/stage/net"), 127.f);

  put("protocols/artnet/endpoints/stage/dir", 1.f);
  click("##unidest");
  type("10.0.0.9");
  EXPECT_EQ(test::outboxSetText(h.outbox.entries(), "protocols/artnet/endpoints/stage/dest"), "10.0.0.9");
}

TEST_F(ArtnetUiTest, AMapsWidthKeepsItsChannelInsideTheUniverse) {
  struct Case {
    float channel, width;
    const char* choose;
    std::optional<float> channelWritten;
  };
  const Case cases[] = {
      {512.f, 0.f, "16-bit", 511.f},        // the pair must fit
      {511.f, 1.f, "8-bit", std::nullopt},  // back to 8-bit leaves it
      {200.f, 0.f, "16-bit", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.choose);
    h.outbox = UiOutbox();
    put("protocols/artnet/maps/a1/channel", c.channel);
    put("protocols/artnet/maps/a1/width", c.width);
    body = [&](ProtocolUiCtx& ctx) {
      const StateNode* map = ctx.tree->tree().findNode(paths::parse("protocols/artnet/maps/a1"));
      art.drawMapFields(ctx, "a1", *map);
    };
    click("Width");
    click(c.choose);
    EXPECT_EQ(written("protocols/artnet/maps/a1/width"), std::string(c.choose) == "16-bit" ? 1.f : 0.f);
    EXPECT_EQ(written("protocols/artnet/maps/a1/channel"), c.channelWritten);
  }
}

TEST_F(ArtnetUiTest, ASendsUniverseListOffersOutUniversesByName) {
  put("protocols/artnet/endpoints/deskin/dir", 0.f);
  putText("protocols/artnet/endpoints/deskin/name", "Desk In");
  put("protocols/artnet/endpoints/stage/dir", 1.f);
  putText("protocols/artnet/endpoints/stage/name", "Stage");
  put("protocols/artnet/endpoints/plain/dir", 1.f);
  putText("protocols/artnet/sends/s1/endpoint", "");
  put("protocols/artnet/sends/s1/channel", 512.f);
  put("protocols/artnet/sends/s1/width", 1.f);
  body = [&](ProtocolUiCtx& ctx) {
    const StateNode* send = ctx.tree->tree().findNode(paths::parse("protocols/artnet/sends/s1"));
    art.drawSendHead(ctx, "s1", *send);
  };
  click("##senduni");
  EXPECT_TRUE(h.probes.count("Stage"));
  EXPECT_TRUE(h.probes.count("plain")) << "an unnamed universe shows its slug";
  EXPECT_FALSE(h.probes.count("Desk In"));
  EXPECT_FALSE(h.probes.count("no Out universes"));
  click("Stage");
  EXPECT_EQ(test::outboxSetText(h.outbox.entries(), "protocols/artnet/sends/s1/endpoint"), "stage");

  put("protocols/artnet/endpoints/stage/dir", 0.f);
  put("protocols/artnet/endpoints/plain/dir", 0.f);
  click("##senduni");
  EXPECT_TRUE(h.probes.count("no Out universes"));
}

TEST(ArtnetUiText, InputDescriptionsAndSendReadouts) {
  StateTree tree;
  UiOutbox outbox;
  UiTree ui(tree, outbox);
  tree.ensureProp(paths::parse("protocols/artnet/endpoints/stage/name"), PropType::Text).sval = "Stage";
  const auto mapNode = [&](const char* endpoint, float channel, float width) {
    StateNode map;
    map.ensureProp(keys::intern("endpoint"), PropType::Text).sval = endpoint;
    if (channel >= 0.f) map.ensureProp(keys::intern("channel"), PropType::Float).fval = channel;
    map.ensureProp(keys::intern("width"), PropType::Float).fval = width;
    return map;
  };
  const ArtnetUi art;
  EXPECT_EQ(art.describeInput(ui, mapNode("", -1.f, 0.f)), "(no universe) \u00B7 ch 0");
  EXPECT_EQ(art.describeInput(ui, mapNode("stage", 12.f, 1.f)), "Stage \u00B7 ch 12 \u00B7 16-bit");
  EXPECT_EQ(art.describeInput(ui, mapNode("back", 7.4f, 0.f)), "back \u00B7 ch 7");

  struct Send {
    float outMin, outMax, width, value;
    int channel;
  };
  const Send sends[] = {
      {0.f, 1.f, 0.f, 0.5f, 128},   {0.f, 1.f, 1.f, 0.5f, 32768}, {1.f, 0.f, 0.f, 0.25f, 191},  // inverted
      {0.3f, 0.3f, 0.f, 0.9f, 0},   {0.f, 1.f, 0.f, 2.f, 255},    {0.f, 1.f, 1.f, -1.f, 0},
  };
  for (const Send& s : sends) {
    StateNode send;
    send.ensureProp(keys::intern("outMin"), PropType::Float).fval = s.outMin;
    send.ensureProp(keys::intern("outMax"), PropType::Float).fval = s.outMax;
    send.ensureProp(keys::intern("width"), PropType::Float).fval = s.width;
    EXPECT_EQ(ArtnetProtocol::sendChannelValue(send, s.value), s.channel) << s.outMin << ".." << s.outMax;
  }
}

}  // namespace
}  // namespace ovrak::protocols::ui
