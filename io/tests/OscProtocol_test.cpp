// The OSC protocol on a real listener: liblo's oscsend is the peer.
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <random>
#include <thread>

#include <gtest/gtest.h>

#include "FreePort.h"
#include "ovrak/Commands.h"
#include "ovrak/persistence/Store.h"
#include "ovrak/protocols/Kinds.h"
#include "ovrak/protocols/ProtocolSet.h"
#include "ProtocolTestHost.h"

namespace ovrak::protocols {
namespace {

namespace fs = std::filesystem;

struct OscProtoRig {
  fs::path folder = fs::temp_directory_path() / ("ovrak-oscproto-" + std::to_string(std::random_device{}()));
  TestHost host;
  StoreHub hub{(fs::create_directories(folder), folder.string())};
  ProtocolSet set{host, registry()};
  CommandRegistry commands;
  int port = test::freeLoopbackPort(SOCK_DGRAM);

  OscProtoRig() {
    ProtocolSet::describeTree(host.tree_, registry());
    for (const char* p : {"compositor/decks/0/layers/0/opacity", "test/level"})
      host.tree_.ensureProp(paths::parse(p), PropType::Float);
    host.tree_.ensureProp(paths::parse("test/on"), PropType::Bool);
    host.tree_.ensureProp(paths::parse("test/go"), PropType::Trigger);
    host.tree_.ensureProp(paths::parse("sources/0/params/Color Mix"), PropType::Float);
    set.attachStores(hub);
    set.startAll();
    commands.attach(host.tree_);
    set.publishCommands(commands);
    host.tree_.setFloat(paths::parse("protocols/osc/port"), float(port));
    host.tree_.setFloat(paths::parse("protocols/osc/enabled"), 1.f);
  }
  ~OscProtoRig() {
    hub.flushAll(host.tree_);
    fs::remove_all(folder);
  }
  OscProtocol& osc() { return static_cast<OscProtocol&>(*set.protocols[1]); }
  float value(const std::string& path) const { return host.value(path); }
  std::string text(const std::string& path) const { return host.text(path); }
  // Sends one message with oscsend and ticks until the protocol saw it.
  void send(const std::string& args) {
    const std::size_t before = osc().monitor["127.0.0.1"].size();
    const auto give = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    ASSERT_EQ(std::system(("oscsend 127.0.0.1 " + std::to_string(port) + " " + args).c_str()), 0);
    while (osc().monitor["127.0.0.1"].size() == before) {
      // The listener opens on the first tick: until then a datagram is lost, so send again.
      if (std::chrono::steady_clock::now() > give) FAIL() << "nothing arrived for " << args;
      host.clock += 0.01;
      set.tickInputs();
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
      if (before == 0 && osc().monitor["127.0.0.1"].empty())
        std::system(("oscsend 127.0.0.1 " + std::to_string(port) + " " + args).c_str());
    }
  }
};

TEST(OscProtocolTest, DirectAddressingWritesThroughTheEditPath) {
  OscProtoRig rig;
  rig.host.tree_.setFloat(paths::parse("protocols/osc/direct"), 1.f);
  rig.send("/compositor/decks/0/layers/0/opacity f 0.5");
  EXPECT_EQ(rig.value("compositor/decks/0/layers/0/opacity"), 0.5f);
  ASSERT_FALSE(rig.host.edits.empty());
  EXPECT_EQ(paths::toText(rig.host.edits.back().path), "compositor/decks/0/layers/0/opacity");
  // The peer became an endpoint, enabled, present, sending back to 9000.
  EXPECT_EQ(rig.text("protocols/osc/endpoints/127_0_0_1/host"), "127.0.0.1");
  EXPECT_EQ(rig.text("protocols/osc/endpoints/127_0_0_1/name"), "127.0.0.1");
  EXPECT_EQ(rig.value("protocols/osc/endpoints/127_0_0_1/enabled"), 1.f);
  EXPECT_EQ(rig.value("protocols/osc/endpoints/127_0_0_1/present"), 1.f);
  EXPECT_EQ(rig.value("protocols/osc/endpoints/127_0_0_1/outPort"), 9000.f);

  rig.send("/sources/0/params/Color_Mix f 0.25");
  EXPECT_EQ(rig.value("sources/0/params/Color Mix"), 0.25f);
  rig.send("/test/on f 0.7");
  EXPECT_EQ(rig.value("test/on"), 1.f);
  rig.send("/test/go i 0");  // a zero does not fire
  rig.send("/test/go");
  EXPECT_EQ(rig.value("test/go"), 1.f);

  // Off again: the same message changes nothing.
  rig.host.tree_.setFloat(paths::parse("protocols/osc/direct"), 0.f);
  rig.send("/compositor/decks/0/layers/0/opacity f 0.9");
  EXPECT_EQ(rig.value("compositor/decks/0/layers/0/opacity"), 0.5f);
}

TEST(OscProtocolTest, LearnTakesTheFirstChangeNotTheBaseline) {
  OscProtoRig rig;
  rig.host.tree_.setText(paths::parse("protocols/commands/learnPath"), "test/level");
  ASSERT_TRUE(rig.host.tree_.fire(paths::parse("protocols/commands/learnArm")));
  rig.set.runCommands(&rig.commands);
  rig.send("/fader f 0.2");  // the first value is the baseline
  EXPECT_EQ(rig.text("protocols/learn/target"), "test/level");
  rig.send("/fader f 0.2");  // unchanged
  EXPECT_EQ(rig.text("protocols/learn/target"), "test/level");
  rig.send("/fader f 0.7");
  EXPECT_EQ(rig.text("protocols/learn/target"), "");
  EXPECT_EQ(rig.text("protocols/osc/maps/o1/name"), "/fader \u00B7 127.0.0.1");
  EXPECT_EQ(rig.text("protocols/osc/maps/o1/address"), "/fader");
  EXPECT_EQ(rig.value("protocols/osc/maps/o1/endpoint"), 1.f);
  EXPECT_FLOAT_EQ(rig.value("protocols/osc/maps/o1/out"), 0.7f);
  EXPECT_EQ(rig.host.tree_.findProp(paths::parse("test/level"))->binds[3], PathId::fromText("protocols/osc/maps/o1/out"));
  rig.send("/fader f 0.3");
  EXPECT_FLOAT_EQ(rig.value("protocols/osc/maps/o1/out"), 0.3f);

  // A pattern map in Toggle mode flips on each press, also on an impulse.
  const std::string id = rig.osc().newMap("Pads");
  rig.host.tree_.setText(paths::parse("protocols/osc/maps/" + id + "/address"), "/pad/{a,b}/[0-9]");
  rig.host.tree_.setFloat(paths::parse("protocols/osc/maps/" + id + "/mode"), 1.f);
  rig.osc().assign(id, paths::parse("test/on"));
  rig.send("/pad/a/3 f 1");
  EXPECT_EQ(rig.value("protocols/osc/maps/" + id + "/out"), 1.f);
  rig.send("/pad/b/7");
  EXPECT_EQ(rig.value("protocols/osc/maps/" + id + "/out"), 0.f);
  rig.send("/pad/c/7 f 1");  // no match
  EXPECT_EQ(rig.value("protocols/osc/maps/" + id + "/out"), 0.f);
}

TEST(OscProtocolTest, AddressesAndPathsAndPeerSlugs) {
  struct Row {
    const char* address;
    const char* path;
  };
  const Row rows[] = {{"/sources/0/params/Color_Mix", "sources/0/params/Color Mix"},
                      {"/a", "a"},
                      {"/", ""},
                      {"a/b", ""},
                      {"/a//b", ""},
                      {"/a/b/", ""},
                      {"/a b", ""},
                      {"/a/*", ""},
                      {"/a/{x,y}", ""},
                      {"/a#", ""}};
  for (const Row& r : rows) EXPECT_EQ(oscAddressToPath(r.address), r.path) << r.address;
  EXPECT_EQ(pathToOscAddress("sources/0/params/Color Mix"), "/sources/0/params/Color_Mix");
  EXPECT_EQ(oscPeerSlug("192.168.1.20"), "192_168_1_20");
  EXPECT_EQ(oscPeerSlug(""), "peer");
}

}  // namespace
}  // namespace ovrak::protocols
