// What the OSC protocol sends back on a fake clock: echoes paced by the
// feedback policy, pad lights and rate-capped sends, received on a real
// socket on 127.0.0.1. The I/O thread sends in queue order, so a marker
// queued after a pass proves that the pass sent nothing.
#include <chrono>
#include <filesystem>
#include <functional>
#include <random>
#include <thread>

#include <gtest/gtest.h>

#include "ovrak/Binds.h"
#include "ovrak/Commands.h"
#include "ovrak/persistence/Store.h"
#include "ovrak/protocols/Kinds.h"
#include "ovrak/protocols/ProtocolSet.h"
#include "ovrak/remote/UdpSocket.h"
#include "ProtocolTestHost.h"

namespace ovrak::protocols {
namespace {

namespace fs = std::filesystem;

struct OscFbRig {
  fs::path folder = fs::temp_directory_path() / ("ovrak-oscfb-" + std::to_string(std::random_device{}()));
  TestHost host;
  StoreHub hub{(fs::create_directories(folder), folder.string())};
  ProtocolSet set{host, registry()};
  CommandRegistry commands;
  UdpSocket peer;

  OscFbRig() {
    ProtocolSet::describeTree(host.tree_, registry());
    for (const char* p : {"macros/sel/0/value", "test/level", "sources/0/params/Color Mix"})
      host.tree_.ensureProp(paths::parse(p), PropType::Float);
    host.tree_.ensureProp(paths::parse("test/pad/fire"), PropType::Trigger);
    host.tree_.ensureProp(paths::parse("test/pad/state"), PropType::Int);
    set.attachStores(hub);
    set.startAll();
    commands.attach(host.tree_);
    set.publishCommands(commands);
    EXPECT_TRUE(peer.open(0, false, "127.0.0.1"));
  }
  ~OscFbRig() {
    hub.flushAll(host.tree_);
    fs::remove_all(folder);
  }
  OscProtocol& osc() { return static_cast<OscProtocol&>(*set.protocols[1]); }
  void put(const std::string& path, float v) { host.tree_.setFloat(paths::parse(path), v); }
  void putText(const std::string& path, const std::string& v) { host.tree_.setText(paths::parse(path), v); }
  std::string text(const std::string& path) {
    const Property* p = host.tree_.findProp(paths::parse(path));
    return p ? p->sval : "<missing>";
  }
  void fire(const std::string& path) {
    ASSERT_TRUE(host.tree_.fire(paths::parse(path)));
    set.runCommands(&commands);
  }
  void pass(double at) {
    host.clock = at;
    set.tickOutputs();
  }
  // Every message the pass sent, in order, up to a marker queued after it.
  std::vector<OscMessage> sent() {
    osc().io().send({"127.0.0.1", peer.port, "/marker", 0.f});
    std::vector<OscMessage> got;
    std::uint8_t buffer[1024];
    UdpSocket::Peer from;
    const auto give = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (std::chrono::steady_clock::now() < give) {
      const int n = peer.receive(buffer, sizeof buffer, from);
      if (n < 0) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
        continue;
      }
      std::vector<OscMessage> one;
      parseOscPacket(buffer, n, from.address, 0.0, one);
      for (OscMessage& m : one) {
        if (m.address == "/marker") return got;
        got.push_back(std::move(m));
      }
    }
    ADD_FAILURE() << "the marker never came";
    return got;
  }
  // A numbered peer at 127.0.0.1 that listens on the test's socket.
  void addPeer() {
    putText("protocols/osc/commands/endpointHost", "127.0.0.1");
    fire("protocols/osc/commands/endpointAdd");
    ASSERT_EQ(text("protocols/osc/commands/endpointSlug"), "127_0_0_1");
    ASSERT_EQ(osc().endpointOrdinal("127_0_0_1", true), 1);
    put("protocols/osc/endpoints/127_0_0_1/outPort", float(peer.port));
  }
};

TEST(OscFeedback, EchoFollowsThePolicy) {
  OscFbRig rig;
  rig.addPeer();
  const std::string m = rig.osc().newMap("Fader");
  const std::string at = "protocols/osc/maps/" + m + "/";
  rig.putText(at + "address", "/fader/1");
  rig.put(at + "endpoint", 1.f);
  rig.put(at + "inMax", 127.f);
  rig.putText(at + "target", "macros/sel/0/value");
  // The same map on any peer and one on a pattern: never echoed.
  for (const char* address : {"/any", "/fader/*"}) {
    const std::string other = rig.osc().newMap("Other");
    rig.putText("protocols/osc/maps/" + other + "/address", address);
    rig.put("protocols/osc/maps/" + other + "/endpoint", std::string(address) == "/any" ? 0.f : 1.f);
    rig.putText("protocols/osc/maps/" + other + "/target", "macros/sel/0/value");
  }

  rig.put("macros/sel/0/value", 0.5f);
  rig.pass(1.0);
  auto got = rig.sent();
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0].address, "/fader/1");
  EXPECT_FLOAT_EQ(got[0].values[0], 63.5f);  // back in the input's own range

  rig.pass(1.1);  // standing still
  EXPECT_TRUE(rig.sent().empty());

  // The surface itself moves the fader: no echo within the hold, nor of its own value.
  rig.osc().now = 2.0;
  rig.osc().noteInput(m, 0.7f);
  rig.put("macros/sel/0/value", 0.7f);
  rig.pass(2.05);
  rig.put("macros/sel/0/value", 0.8f);
  rig.pass(2.06);
  EXPECT_TRUE(rig.sent().empty());
  rig.pass(2.2);  // held long enough; 0.8 was changed elsewhere
  got = rig.sent();
  ASSERT_EQ(got.size(), 1u);
  EXPECT_FLOAT_EQ(got[0].values[0], 0.8f * 127.f);

  // Freeze: silent while a bind drives it, once when the drive ends, again on a new selection.
  rig.put(at + "feedbackMode", 1.f);
  rig.host.driven = true;
  rig.put("macros/sel/0/value", 0.2f);
  rig.pass(3.0);
  EXPECT_TRUE(rig.sent().empty());
  rig.host.selection = 7;
  rig.pass(3.01);
  EXPECT_EQ(rig.sent().size(), 1u);
  rig.host.driven = false;
  rig.pass(3.02);
  got = rig.sent();
  ASSERT_EQ(got.size(), 1u);
  EXPECT_FLOAT_EQ(got[0].values[0], 0.2f * 127.f);

  // A peer whose outPort is 0 gets nothing.
  rig.put("protocols/osc/endpoints/127_0_0_1/outPort", 0.f);
  rig.host.selection = 8;
  rig.pass(4.0);
  EXPECT_TRUE(rig.sent().empty());
}

// Targets that move while their maps stand still, after passes that sent
// nothing: a value changed elsewhere, a target that arrives late, a map that
// takes target text, all beside maps whose targets follow binds.
TEST(OscFeedback, TargetsThatMoveWhileTheirMapsStandStillAreEchoed) {
  OscFbRig rig;
  rig.addPeer();
  auto echoMap = [&](const std::string& address, const std::string& target) {
    const std::string m = rig.osc().newMap("Fader");
    const std::string at = "protocols/osc/maps/" + m + "/";
    rig.putText(at + "address", address);
    rig.put(at + "endpoint", 1.f);
    rig.put(at + "inMax", 100.f);
    rig.putText(at + "target", target);
    return m;
  };
  for (int i = 0; i < 20; ++i) {
    const std::string m = rig.osc().newMap("Bound");
    rig.putText("protocols/osc/maps/" + m + "/address", "/bound/" + std::to_string(i));
    rig.put("protocols/osc/maps/" + m + "/endpoint", 1.f);
    ASSERT_TRUE(rig.host.tree_.bindAs(paths::parse("test/level"), PathId::fromText("protocols/osc/maps/" + m + "/out"),
                                      BindClass::Osc));
  }
  rig.put("macros/sel/0/value", 0.125f);
  echoMap("/sel", "macros/sel/0/value");
  echoMap("/late", "test/late/value");
  const std::string plain = echoMap("/plain", "");

  struct Step {
    const char* what;
    std::function<void()> edit;
    std::vector<std::pair<std::string, float>> want;  // address, value
  };
  const std::vector<Step> steps = {
      {"the first pass", [] {}, {{"/sel", 12.5f}}},
      {"standing still", [] {}, {}},
      {"a bound value moves", [&] { rig.put("test/level", 0.375f); }, {}},
      {"the target changed elsewhere", [&] { rig.put("macros/sel/0/value", 0.25f); }, {{"/sel", 25.f}}},
      {"standing still again", [] {}, {}},
      {"the late target arrives",
       [&] { rig.host.tree_.ensureProp(paths::parse("test/late/value"), PropType::Float).fval = 0.5f; },
       {{"/late", 50.f}}},
      {"a map takes target text", [&] { rig.putText("protocols/osc/maps/" + plain + "/target", "test/level"); },
       {{"/plain", 37.5f}}},
      {"the late target changed elsewhere", [&] { rig.put("test/late/value", 0.75f); }, {{"/late", 75.f}}},
      {"standing still at last", [] {}, {}},
  };
  double at = 1.0;
  for (const Step& s : steps) {
    for (int idle = 0; idle < 3; ++idle) {  // passes with nothing new in between
      rig.pass(at += 0.2);
      if (idle == 0) s.edit();
    }
    std::vector<std::pair<std::string, float>> got;
    for (const OscMessage& msg : rig.sent()) got.emplace_back(msg.address, msg.values.empty() ? -1.f : msg.values[0]);
    EXPECT_EQ(got, s.want) << s.what;
  }
}

TEST(OscFeedback, PadLightsFollowTheStateAndTheLightsText) {
  OscFbRig rig;
  rig.addPeer();
  const std::string m = rig.osc().newMap("Pad");
  const std::string at = "protocols/osc/maps/" + m + "/";
  rig.putText(at + "address", "/pad/1");
  rig.put(at + "endpoint", 1.f);
  rig.put(at + "mode", 2.f);
  rig.putText(at + "target", "test/pad/fire");

  struct Step {
    int state;
    const char* lights;
    double at;
    std::vector<float> want;  // values sent by the pass
  };
  const Step steps[] = {
      {6, "", 1.0, {127.f}},                     // playing lights by default
      {6, "", 1.1, {}},                          // unchanged
      {1, "", 1.2, {0.f}},                       // empty
      {9, "", 1.3, {}},                          // an unknown state reads as none: the same 0
      {6, "0 0 5 7 13 21 29", 1.4, {29.f}},      // a new table sends at once
      {5, "0 0 5 7 13 21 29", 1.405, {}},        // within the interval
      {5, "0 0 5 7 13 21 29", 1.5, {21.f}},
  };
  for (const Step& s : steps) {
    rig.put("test/pad/state", float(s.state));
    rig.putText(at + "lights", s.lights);
    rig.pass(s.at);
    std::vector<float> values;
    for (const OscMessage& msg : rig.sent()) {
      EXPECT_EQ(msg.address, "/pad/1");
      values.push_back(msg.values.empty() ? -1.f : msg.values[0]);
    }
    EXPECT_EQ(values, s.want) << "state " << s.state << " at " << s.at;
  }
  // A new selection relights the pad as it stands.
  rig.host.selection = 3;
  rig.pass(1.6);
  EXPECT_EQ(rig.sent().size(), 1u);
  // No longer a pad: its memo goes, so it lights again once it is one.
  rig.putText(at + "target", "test/level");
  rig.pass(1.7);
  rig.putText(at + "target", "test/pad/fire");
  rig.pass(1.8);
  EXPECT_EQ(rig.sent().size(), 1u);
}

TEST(OscFeedback, SendsLeaveOnChangeAtTheirRate) {
  OscFbRig rig;
  rig.fire("protocols/osc/commands/sendAdd");
  const std::string s = rig.text("protocols/osc/commands/sendId");
  ASSERT_EQ(s, "s1");
  const std::string at = "protocols/osc/sends/" + s + "/";
  EXPECT_EQ(rig.host.tree_.findProp(paths::parse(at + "port"))->fval, 9000.f);
  EXPECT_EQ(rig.host.tree_.findProp(paths::parse(at + "rateHz"))->fval, 30.f);
  rig.putText(at + "path", "sources/0/params/Color Mix");
  rig.putText(at + "host", "127.0.0.1");
  rig.put(at + "port", float(rig.peer.port));
  rig.put(at + "rateHz", 10.f);
  rig.pass(0.0);
  EXPECT_TRUE(rig.sent().empty());  // not enabled
  rig.put(at + "enabled", 1.f);

  // A value that moves every frame for two seconds: at most ten a second.
  std::vector<OscMessage> all;
  for (int frame = 0; frame < 120; ++frame) {
    rig.put("sources/0/params/Color Mix", float(frame) / 120.f);
    rig.pass(1.0 + frame / 60.0);
    for (OscMessage& msg : rig.sent()) all.push_back(std::move(msg));
  }
  EXPECT_GE(all.size(), 15u);
  EXPECT_LE(all.size(), 20u);
  ASSERT_FALSE(all.empty());
  EXPECT_EQ(all[0].address, "/sources/0/params/Color_Mix");
  EXPECT_EQ(all[0].values[0], 0.f);
  // A value held back by the rate leaves on a later pass; then nothing more.
  rig.pass(5.0);
  for (OscMessage& msg : rig.sent()) all.push_back(std::move(msg));
  EXPECT_EQ(all.back().values[0], 119.f / 120.f);
  rig.pass(9.0);
  EXPECT_TRUE(rig.sent().empty());
  // A loaded set sends every send once more; its own address wins over the path's.
  rig.putText(at + "address", "/mix");
  rig.osc().clearCaches();
  rig.pass(21.0);
  const std::vector<OscMessage> again = rig.sent();
  ASSERT_EQ(again.size(), 1u);
  EXPECT_EQ(again[0].address, "/mix");

  rig.fire("protocols/osc/commands/sendRemove");
  EXPECT_EQ(rig.host.tree_.findNode(paths::parse("protocols/osc/sends/s1")), nullptr);
  rig.putText("protocols/osc/commands/sendId", "s9");  // unknown: nothing
  rig.fire("protocols/osc/commands/sendRemove");
  rig.pass(22.0);
  EXPECT_TRUE(rig.sent().empty());
}

TEST(OscFeedback, LightsTexts) {
  struct Row {
    const char* text;
    int entry;
    float value;
    int channel;
  };
  const Row rows[] = {
      {"", 0, 0.f, 0},           {"", 6, 127.f, 0},           {"0 0 5 7 13 21 29", 6, 29.f, 0},
      {"21/2", 0, 21.f, 2},      {"21/17", 0, 21.f, 0},       {"21/x", 0, 21.f, 0},
      {"x 5", 0, 0.f, 0},        {"x 5", 1, 5.f, 0},          {",,\t1.5,\r\n2", 1, 2.f, 0},
      {"1e3 +4", 0, 0.f, 0},     {"1e3 +4", 1, 4.f, 0},       {"1 2 3 4 5 6 7 8", 6, 7.f, 0},
      {"-3/-4", 0, -3.f, 0},     {"9/16", 0, 9.f, 16},        {"9/99999999999", 0, 9.f, 0},
      {"1..2 3", 0, 0.f, 0},     {"/2", 0, 0.f, 0},
  };
  for (const Row& r : rows) {
    const LightTable t = parseLights(r.text);
    EXPECT_EQ(t[std::size_t(r.entry)].value, r.value) << '"' << r.text << "\" entry " << r.entry;
    EXPECT_EQ(t[std::size_t(r.entry)].channel, r.channel) << '"' << r.text << "\" entry " << r.entry;
  }
}

}  // namespace
}  // namespace ovrak::protocols
