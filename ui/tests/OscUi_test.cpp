// The OSC parts of the protocol windows, drawn headless over a small tree
// and driven by clicks and typing; what they change is read from the outbox.
#include <gtest/gtest.h>

#include <string>

#include "ProtocolWindowHarness.h"
#include "ovrak/protocols/Kinds.h"
#include "ovrak/ui/OscUi.h"

namespace ovrak::protocols::ui {
namespace {

class OscUiTest : public ::testing::Test {
 protected:
  void SetUp() override {
    OscProtocol::describeTree(p.h.tree);
    p.putText("protocols/osc/endpoints/p1/host", "10.0.0.7");
    p.put("protocols/osc/endpoints/p1/outPort", 9000.f);
    p.put("protocols/osc/maps/o1/argIndex", 0.f);
    p.put("protocols/osc/maps/o1/inMin", 0.f);
    p.put("protocols/osc/maps/o1/inMax", 1.f);
    p.putText("protocols/osc/sends/s1/host", "");
    p.put("protocols/osc/sends/s1/port", 9000.f);
    p.put("protocols/osc/sends/s1/rateHz", 30.f);
    p.putText("protocols/osc/sends/s1/address", "");
    p.putText("protocols/osc/maps/o1/address", "/fader/1");
    p.putText("protocols/osc/sends/s1/path", "");
    p.body = [&](ProtocolUiCtx& ctx) {
      osc.drawEnable(ctx);
      osc.drawEndpointCells(ctx, "p1", p.node("protocols/osc/endpoints/p1"));
      osc.drawInputRange(ctx, "o1", p.node("protocols/osc/maps/o1"), 0);
      osc.drawMapFields(ctx, "o1", p.node("protocols/osc/maps/o1"));
      osc.drawSendHead(ctx, "s1", p.node("protocols/osc/sends/s1"));
    };
  }

  test::ProtocolWindowHarness p{"osc"};
  OscUi osc;
};

TEST_F(OscUiTest, TypedNumbersAreClampedBeforeTheyAreWritten) {
  p.expectWrites({
      {"Port", "70000", "protocols/osc/port", 65535.f},
      {"Port", "0", "protocols/osc/port", 1.f},
      {"Send to", "-5", "protocols/osc/endpoints/p1/outPort", 0.f},  // the peer's echo off
      {"Argument #", "20", "protocols/osc/maps/o1/argIndex", 15.f},
      {"##port", "99999", "protocols/osc/sends/s1/port", 65535.f},
      {"Hz", "500", "protocols/osc/sends/s1/rateHz", 120.f},
      {"Hz", "0", "protocols/osc/sends/s1/rateHz", 0.1f},
      {"In max", "127", "protocols/osc/maps/o1/inMax", 127.f},  // a 0..127 fader's own units
      {"In min", "-1", "protocols/osc/maps/o1/inMin", -1.f},
  });
}

TEST_F(OscUiTest, AddPeerWaitsForAHostAndEmptiesTheFieldAfterwards) {
  p.body = [&](ProtocolUiCtx& ctx) { osc.drawAddEndpoint(ctx); };
  p.click("+ Add peer");
  EXPECT_TRUE(p.h.outbox.entries().empty()) << "disabled while the host field is empty";

  p.typeInto("##peerhost", "192.168.1.20");
  p.click("+ Add peer");
  const auto fires = test::outboxFires(p.h.outbox.entries());
  ASSERT_EQ(fires.size(), 1u);
  EXPECT_EQ(fires[0].path, "protocols/osc/commands/endpointAdd");
  const std::vector<std::pair<std::string, std::string>> args{
      {"protocols/osc/commands/endpointHost", "192.168.1.20"}};
  EXPECT_EQ(fires[0].args, args);
  EXPECT_STREQ(osc.peerHost, "");
}

TEST_F(OscUiTest, SwitchesOffSayWhatIsNotHappening) {
  EXPECT_TRUE(p.drawn("Not listening."));
  EXPECT_TRUE(p.drawn("(off \u2014 addresses serve mappings only)"));
  EXPECT_TRUE(p.drawn("10.0.0.7  (quiet)")) << "a peer not present reads as quiet";
  p.click("Listen for OSC");
  EXPECT_EQ(p.written("protocols/osc/enabled"), 1.f);
  p.click("Direct tree addressing");
  EXPECT_EQ(p.written("protocols/osc/direct"), 1.f);

  p.put("protocols/osc/enabled", 1.f);
  p.put("protocols/osc/direct", 1.f);
  p.put("protocols/osc/endpoints/p1/present", 1.f);
  EXPECT_FALSE(p.drawn("Not listening."));
  EXPECT_FALSE(p.drawn("(off \u2014 addresses serve mappings only)"));
  EXPECT_TRUE(p.drawn("10.0.0.7"));
}

TEST_F(OscUiTest, TextFieldsWriteWhatIsTypedAndTheSendAddressHintFollowsItsPath) {
  p.typeInto("Address", "/xy/{a,b}");
  EXPECT_EQ(p.writtenText("protocols/osc/maps/o1/address"), "/xy/{a,b}");
  p.typeInto("##host", "lights.local");
  EXPECT_EQ(p.writtenText("protocols/osc/sends/s1/host"), "lights.local");

  p.body = [&](ProtocolUiCtx& ctx) { osc.drawSendFields(ctx, "s1", p.node("protocols/osc/sends/s1")); };
  EXPECT_TRUE(p.drawn("hint//\u2026"));
  p.putText("protocols/osc/sends/s1/path", "sources/0/params/Color Mix");
  EXPECT_TRUE(p.drawn("hint//sources/0/params/Color_Mix"));
}

TEST(OscUiText, InputLinesNameAddressArgumentAndPeer) {
  StateTree tree;
  UiOutbox outbox;
  UiTree ui(tree, outbox);
  struct Case {
    const char* address;
    float arg, endpoint;
    const char* line;
  };
  const Case cases[] = {
      {"/fader/1", 2.f, 3.f, "/fader/1 \u00B7 arg 2 \u00B7 Peer 3"},
      {"", 0.f, 0.f, "(no address)"},
      {"/a/*", 0.f, 1.f, "/a/* \u00B7 Peer 1"},
      {"/b", 1.4f, 0.f, "/b \u00B7 arg 1"},
  };
  const OscUi osc;
  for (const Case& c : cases) {
    StateNode map;
    map.ensureProp(keys::intern("address"), PropType::Text).sval = c.address;
    map.ensureProp(keys::intern("argIndex"), PropType::Float).fval = c.arg;
    map.ensureProp(keys::intern("endpoint"), PropType::Float).fval = c.endpoint;
    EXPECT_EQ(osc.describeInput(ui, map), c.line);
  }
  StateNode peer;
  EXPECT_EQ(osc.trafficKey("p1", peer), "p1") << "a peer without a host is found by its slug";
  peer.ensureProp(keys::intern("host"), PropType::Text).sval = "10.0.0.7";
  EXPECT_EQ(osc.trafficKey("p1", peer), "10.0.0.7");
}

}  // namespace
}  // namespace ovrak::protocols::ui
