// The Art-Net protocol on a live hub: a desk is a plain socket on loopback
// sending ArtDmx packets written here; sends are read back from the hub's
// merged universe.
#include <chrono>
#include <filesystem>
#include <functional>
#include <random>
#include <thread>

#include <gtest/gtest.h>

#include "dmx/DmxHubFixture.h"
#include "ovrak/Binds.h"
#include "ovrak/Commands.h"
#include "ovrak/dmx/ArtnetTransport.h"
#include "ovrak/persistence/Store.h"
#include "ovrak/protocols/Kinds.h"
#include "ovrak/protocols/ProtocolSet.h"
#include "ProtocolTestHost.h"

namespace ovrak::protocols {
namespace {

namespace fs = std::filesystem;

struct ArtnetProtoRig {
  fs::path folder = fs::temp_directory_path() / ("ovrak-artproto-" + std::to_string(std::random_device{}()));
  // Acquired first, on free ports: the protocol's own acquire finds it alive.
  std::shared_ptr<dmx::DmxIo> hub = dmx::DmxIo::acquire(test::dmxFreeConfig());
  test::DmxReceiver desk{"127.0.0.3", 0};
  TestHost host;
  StoreHub stores{(fs::create_directories(folder), folder.string())};
  ProtocolSet set{host, registry()};
  CommandRegistry commands;

  ArtnetProtoRig() {
    ProtocolSet::describeTree(host.tree_, registry());
    for (const char* p : {"test/level", "test/fine", "test/other"})
      host.tree_.ensureProp(paths::parse(p), PropType::Float);
    set.attachStores(stores);
    set.startAll();
    commands.attach(host.tree_);
    set.publishCommands(commands);
  }
  ~ArtnetProtoRig() {
    stores.flushAll(host.tree_);
    fs::remove_all(folder);
  }
  ArtnetProtocol& art() { return static_cast<ArtnetProtocol&>(*set.protocols[2]); }
  float value(const std::string& path) const { return host.value(path); }
  std::string text(const std::string& path) const { return host.text(path); }
  void put(const std::string& path, float v) { ASSERT_TRUE(host.tree_.setFloat(paths::parse(path), v)) << path; }
  void setText(const std::string& path, const std::string& v) {
    ASSERT_TRUE(host.tree_.setText(paths::parse(path), v)) << path;
  }
  std::string map(const std::string& endpoint, int channel, int width, const std::string& target) {
    const std::string id = art().newMap("m");
    const std::string base = "protocols/artnet/maps/" + id + "/";
    setText(base + "endpoint", endpoint);
    put(base + "channel", float(channel));
    put(base + "width", float(width));
    setText(base + "target", target);
    return id;
  }
  void tick() {
    host.clock += 0.01;
    set.tickInputs();
    set.runCommands(&commands);
    set.tickOutputs();
  }
  // Switches the listener on, waits for the hub's socket, and sends the
  // desk's first frame of universe 1: a baseline, which changes nothing.
  void listen() {
    put("protocols/artnet/enabled", 1.f);
    ASSERT_TRUE(test::dmxWaitFor([&] {
      tick();
      return hub->artnetOpen();
    }));
    ASSERT_TRUE(desk.sendTo("127.0.0.1", hub->artnetPort(), test::dmxArtDmxPacket(1, std::vector<std::uint8_t>(16, 0))));
  }
  // Sends the desk's frame of universe 1 until `done` holds, ticking between.
  bool sendUntil(const std::vector<std::uint8_t>& channels, const std::function<bool()>& done) {
    const auto give = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    auto lastSend = std::chrono::steady_clock::now() - std::chrono::seconds(1);
    while (std::chrono::steady_clock::now() < give) {
      if (std::chrono::steady_clock::now() - lastSend > std::chrono::milliseconds(100)) {
        desk.sendTo("127.0.0.1", hub->artnetPort(), test::dmxArtDmxPacket(1, channels));
        lastSend = std::chrono::steady_clock::now();
      }
      tick();
      if (done()) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return false;
  }
};

std::vector<std::uint8_t> artnetChannels(std::initializer_list<std::pair<int, int>> set, std::size_t length = 16) {
  std::vector<std::uint8_t> v(length, 0);
  for (auto [channel, value] : set) v[std::size_t(channel - 1)] = std::uint8_t(value);
  return v;
}

TEST(ArtnetProtocolTest, DeskChannelsDriveMapsAnd16BitPairs) {
  ArtnetProtoRig rig;
  const std::string stage = rig.art().addEndpoint(0, 0, 1, 0, "Stage");
  const std::string twin = rig.art().addEndpoint(0, 0, 1, 0, "Twin");  // the same universe, second
  ASSERT_EQ(stage, "stage");
  rig.map(stage, 5, 0, "test/level");
  rig.map(stage, 10, 1, "test/fine");
  rig.map(twin, 5, 0, "test/other");
  rig.listen();

  ASSERT_TRUE(rig.sendUntil(artnetChannels({{5, 51}, {10, 0x12}, {11, 0x34}}),
                            [&] { return rig.value("test/fine") > 0.f; }));
  EXPECT_FLOAT_EQ(rig.value("test/level"), 51.f / 255.f);
  EXPECT_FLOAT_EQ(rig.value("test/fine"), float(0x1234) / 65535.f);
  EXPECT_EQ(rig.value("test/other"), 0.f) << "a universe's frames go to its first endpoint only";

  // Only the fine half moves: the 16-bit map still fires.
  ASSERT_TRUE(rig.sendUntil(artnetChannels({{5, 51}, {10, 0x12}, {11, 0x35}}),
                            [&] { return rig.value("test/fine") == float(0x1235) / 65535.f; }));
  EXPECT_FLOAT_EQ(rig.value("test/level"), 51.f / 255.f);

  const auto& lines = rig.art().monitor["stage"];
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(lines.back().text, "ch 11  \u2192  53");
  EXPECT_TRUE(rig.art().monitor["twin"].empty());

  // Off: the client goes, and the hub's frames with it.
  rig.put("protocols/artnet/enabled", 0.f);
  rig.tick();
  EXPECT_EQ(rig.art().link.client, nullptr);
  rig.desk.sendTo("127.0.0.1", rig.hub->artnetPort(), test::dmxArtDmxPacket(1, artnetChannels({{5, 200}})));
  for (int i = 0; i < 20; ++i) {
    rig.tick();
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  EXPECT_FLOAT_EQ(rig.value("test/level"), 51.f / 255.f);
}

TEST(ArtnetProtocolTest, LearnTakesAChannelMovedTwiceByTwoOrMore) {
  ArtnetProtoRig rig;
  rig.art().addEndpoint(0, 0, 1, 0, "Stage");
  rig.listen();
  ASSERT_TRUE(rig.sendUntil(artnetChannels({{8, 1}}), [&] { return !rig.art().monitor["stage"].empty(); }));
  rig.setText("protocols/commands/learnPath", "test/level");
  ASSERT_TRUE(rig.host.tree_.fire(paths::parse("protocols/commands/learnArm")));
  rig.tick();

  // Channel 8 creeps by one step a frame and never qualifies; channel 7
  // jumps twice.
  const std::size_t seen = rig.art().monitor["stage"].size();
  ASSERT_TRUE(rig.sendUntil(artnetChannels({{7, 100}, {8, 2}}), [&] { return rig.art().monitor["stage"].size() > seen; }));
  EXPECT_EQ(rig.text("protocols/artnet/maps/a1/endpoint"), "<missing>") << "one jump is not enough";
  ASSERT_TRUE(rig.sendUntil(artnetChannels({{7, 150}, {8, 3}}),
                            [&] { return rig.text("protocols/artnet/maps/a1/endpoint") == "stage"; }));
  EXPECT_EQ(rig.value("protocols/artnet/maps/a1/channel"), 7.f);
  EXPECT_EQ(rig.value("protocols/artnet/maps/a1/width"), 0.f);
  EXPECT_EQ(rig.text("protocols/artnet/maps/a1/name"), "Stage \u00B7 ch 7");
  EXPECT_FLOAT_EQ(rig.value("protocols/artnet/maps/a1/out"), 150.f / 255.f)
      << "the map, bound to the target, takes the desk's value at once";
  EXPECT_TRUE(rig.host.tree_.findProp(paths::parse("test/level"))->binds[std::size_t(BindClass::ArtNet)]);
}

TEST(ArtnetProtocolTest, SendsComposeUniversesTheHubTransmits) {
  ArtnetProtoRig rig;
  test::DmxReceiver out("127.0.0.2", rig.hub->artnetPort());
  ASSERT_TRUE(out.bound());
  const std::string wall = rig.art().addEndpoint(0, 0, 2, 1, "Wall");
  rig.setText("protocols/artnet/endpoints/" + wall + "/dest", "127.0.0.2");
  const std::string in = rig.art().addEndpoint(0, 0, 3, 0, "Desk");
  auto send = [&](const std::string& endpoint, int channel, int width, const std::string& path) {
    const std::string id = rig.art().newSend();
    const std::string base = "protocols/artnet/sends/" + id + "/";
    rig.put(base + "enabled", 1.f);
    rig.setText(base + "path", path);
    rig.setText(base + "endpoint", endpoint);
    rig.put(base + "channel", float(channel));
    rig.put(base + "width", float(width));
    return id;
  };
  const std::string inverted = send(wall, 1, 0, "test/level");
  rig.put("protocols/artnet/sends/" + inverted + "/outMin", 1.f);
  rig.put("protocols/artnet/sends/" + inverted + "/outMax", 0.f);
  const std::string wide = send(wall, 3, 1, "test/fine");
  send(wall, 512, 1, "test/fine");  // no room for the fine half: skipped
  send(in, 1, 0, "test/level");     // an In universe: nothing
  rig.put("test/level", 0.25f);
  rig.put("test/fine", 1.f);

  rig.tick();
  EXPECT_TRUE(rig.art().lastFrames.empty()) << "the listener is off";
  rig.put("protocols/artnet/enabled", 1.f);
  rig.tick();
  ASSERT_EQ(rig.art().lastFrames.size(), 1u);
  const ArtnetProtocol::SendFrame& frame = rig.art().lastFrames.begin()->second;
  EXPECT_EQ(frame.universe, 2);
  EXPECT_EQ(frame.length, 4);
  auto wire = out.nextWhere([](const std::vector<std::uint8_t>& d) {
    return test::dmxIsArtDmx(d) && d.size() >= 22 && d[14] == 2 && d[15] == 0 && d[18] == 191;
  });
  ASSERT_FALSE(wire.empty()) << "0.25 in a window from 1 down to 0 is 191";
  EXPECT_EQ(wire[19], 0);
  EXPECT_EQ(wire[20], 0xFF);
  EXPECT_EQ(wire[21], 0xFF);

  // The last send of the universe goes: withdrawn at the next tick.
  rig.art().removeSend(inverted);
  rig.art().removeSend(wide);
  rig.tick();
  EXPECT_TRUE(rig.art().lastFrames.empty());
  EXPECT_TRUE(rig.art().link.cache.empty());
}

TEST(ArtnetProtocolTest, EndpointAddNamesClampsAndKeepsAnExistingUniverse) {
  ArtnetProtoRig rig;
  auto add = [&](int net, int subnet, int universe, int dir, const std::string& name) {
    rig.setText("protocols/artnet/commands/endpointName", name);
    rig.put("protocols/artnet/commands/net", float(net));
    rig.put("protocols/artnet/commands/subnet", float(subnet));
    rig.put("protocols/artnet/commands/universe", float(universe));
    rig.put("protocols/artnet/commands/dir", float(dir));
    EXPECT_TRUE(rig.host.tree_.fire(paths::parse("protocols/artnet/commands/endpointAdd")));
    rig.tick();
    return rig.text("protocols/artnet/commands/endpointSlug");
  };
  const std::string slug = add(0, 0, 3, 0, "");
  EXPECT_EQ(rig.text("protocols/artnet/endpoints/" + slug + "/name"), "Universe 0-0-3");
  EXPECT_EQ(rig.value("protocols/artnet/endpoints/" + slug + "/enabled"), 1.f);
  EXPECT_EQ(rig.value("protocols/artnet/endpoints/" + slug + "/dir"), 0.f);
  EXPECT_EQ(rig.art().portAddressOf(slug), 3);
  EXPECT_EQ(add(9, 9, 9, 1, "Universe 0-0-3"), slug);
  EXPECT_EQ(rig.art().portAddressOf(slug), 3) << "an existing endpoint keeps its universe";
  const std::string wide = add(200, 15, 15, 1, "Far");
  EXPECT_EQ(rig.value("protocols/artnet/endpoints/" + wide + "/net"), 127.f);
  EXPECT_EQ(rig.art().portAddressOf(wide), 0x7FFF);
  EXPECT_EQ(rig.art().portAddressOf("nothing"), -1);
}

TEST(ArtnetProtocolTest, ChannelReadingAndModes) {
  dmx::InputFrame frame;
  frame.length = 100;
  frame.values[0] = 255;
  frame.values[49] = 0x80;
  frame.values[50] = 0x01;
  frame.values[149] = 77;  // beyond the length
  StateNode map;
  auto with = [&](int channel, int width, int mode, bool invert) -> StateNode& {
    map = StateNode();
    map.ensureProp(keys::intern("channel"), PropType::Int).fval = float(channel);
    map.ensureProp(keys::intern("width"), PropType::Option).fval = float(width);
    map.ensureProp(keys::intern("mode"), PropType::Option).fval = float(mode);
    map.ensureProp(keys::intern("invert"), PropType::Bool).fval = invert ? 1.f : 0.f;
    return map;
  };
  struct ReadCase {
    int channel, width;
    std::uint32_t raw;
  };
  for (const ReadCase& c : {ReadCase{1, 0, 255}, ReadCase{50, 1, 0x8001}, ReadCase{150, 0, 0}, ReadCase{100, 1, 0},
                            ReadCase{0, 0, 0}}) {
    EXPECT_EQ(ArtnetProtocol::readChannel(with(c.channel, c.width, 0, false), frame), c.raw) << c.channel;
  }
  frame.length = 512;
  frame.values[511] = 3;
  EXPECT_EQ(ArtnetProtocol::readChannel(with(512, 1, 0, false), frame), 3u * 256u) << "no fine half after 512";

  struct ModeCase {
    int mode;
    bool invert;
    std::uint32_t raw;
    float previous, expected;
  };
  const ModeCase modes[] = {
      {0, false, 51, 0.f, 0.2f},  {0, true, 51, 0.f, 0.8f},   {1, false, 200, 0.f, 1.f}, {1, false, 200, 1.f, 0.f},
      {1, false, 10, 0.3f, 0.3f}, {1, true, 200, 0.2f, 0.f},  {1, true, 200, 0.7f, 1.f}, {2, false, 200, 0.f, 1.f},
      {2, false, 10, 1.f, 0.f},   {2, true, 10, 0.f, 1.f},    {7, false, 200, 0.4f, 0.4f},
  };
  for (const ModeCase& c : modes)
    EXPECT_FLOAT_EQ(ArtnetProtocol::mapValue(with(1, 0, c.mode, c.invert), c.raw, c.previous), c.expected)
        << "mode " << c.mode << " invert " << c.invert << " raw " << c.raw;
  EXPECT_EQ(ArtnetProtocol::sourceLabel("", 12), "Universe \u00B7 ch 12");
  EXPECT_EQ(ArtnetProtocol::sourceLabel("Stage", 12), "Stage \u00B7 ch 12");
}


std::vector<std::uint8_t> artnetPollReply(const std::string& shortName, const std::string& longName,
                                          std::uint8_t net, std::uint8_t sub, std::initializer_list<int> outs) {
  dmx::ArtPollReplyInfo info;
  info.shortName = shortName;
  info.longName = longName;
  info.netSwitch = net;
  info.subSwitch = sub;
  info.numPorts = std::uint16_t(outs.size());
  int i = 0;
  for (int u : outs) {
    info.swOut[std::size_t(i)] = std::uint8_t(u);
    info.swIn[std::size_t(i++)] = std::uint8_t(u);
  }
  std::vector<std::uint8_t> bytes(dmx::kArtPollReplySize);
  bytes.resize(dmx::writeArtPollReply(info, bytes.data(), bytes.size()));
  return bytes;
}

TEST(ArtnetProtocolTest, TheInterfaceRecordCarriesSetsMonitorAndDiscoveredNodes) {
  ArtnetProtoRig rig;
  const std::string stage = rig.art().addEndpoint(0, 0, 1, 0, "Stage");
  rig.listen();
  ASSERT_TRUE(rig.sendUntil(artnetChannels({{3, 40}}), [&] { return !rig.art().monitor[stage].empty(); }));

  // Two nodes announce themselves: one named, one without a short name.
  test::DmxReceiver bare{"127.0.0.4", 0};
  const auto named = artnetPollReply("Desk", "Main desk", 1, 2, {3, 4});
  const auto unnamed = artnetPollReply("", "", 0, 0, {7});
  const auto give = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (rig.art().discoveredNodes.size() < 2 && std::chrono::steady_clock::now() < give) {
    rig.desk.sendTo("127.0.0.1", rig.hub->artnetPort(), named);
    bare.sendTo("127.0.0.1", rig.hub->artnetPort(), unnamed);
    for (int i = 0; i < 10; ++i) {
      rig.tick();
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
  }
  ASSERT_EQ(rig.art().discoveredNodes.size(), 2u);

  std::vector<ProtocolUiModel> models(5);  // extra records from before are dropped
  rig.set.fillUiModels(models, rig.host.clock);
  ASSERT_EQ(models.size(), 3u);
  EXPECT_EQ(models[0].name, "midi");
  EXPECT_EQ(models[1].name, "osc");
  const ProtocolUiModel& art = models[2];
  EXPECT_EQ(art.name, "artnet");
  EXPECT_EQ(art.activeSetSlug, rig.art().store.activeSlug);
  EXPECT_FALSE(art.activeSetSlug.empty());
  EXPECT_EQ(art.sets, rig.art().setList.list);
  ASSERT_EQ(art.monitor.count(stage), 1u);
  EXPECT_EQ(art.monitor.at(stage).back().text, "ch 3  \u2192  40");
  EXPECT_TRUE(models[0].nodes.empty());

  std::map<std::string, DiscoveredNode> rows;
  for (const DiscoveredNode& n : art.nodes) rows[n.key] = n;
  ASSERT_EQ(rows.count("127.0.0.3"), 1u);
  ASSERT_EQ(rows.count("127.0.0.4"), 1u);
  const DiscoveredNode& desk = rows["127.0.0.3"];
  EXPECT_EQ(desk.label, "Desk  127.0.0.3");
  EXPECT_EQ(desk.tooltip, "Main desk");
  EXPECT_EQ(desk.suggestedName, "Desk");
  ASSERT_EQ(desk.ports.size(), 2u);
  EXPECT_EQ(desk.ports[0].label, "net 1 / sub 2 / uni 3");
  EXPECT_EQ(desk.ports[1].label, "net 1 / sub 2 / uni 4");
  const std::vector<std::pair<std::string, int>> fields{{"net", 1}, {"subnet", 2}, {"universe", 3}};
  EXPECT_EQ(desk.ports[0].fields, fields);
  const DiscoveredNode& plain = rows["127.0.0.4"];
  EXPECT_EQ(plain.label, "127.0.0.4");
  EXPECT_EQ(plain.suggestedName, "127.0.0.4") << "a node without a short name suggests its address";
  ASSERT_EQ(plain.ports.size(), 1u);
  EXPECT_EQ(plain.ports[0].label, "net 0 / sub 0 / uni 7");

  // A refill replaces the rows; it does not append to them.
  rig.set.fillUiModels(models, rig.host.clock);
  EXPECT_EQ(models[2].nodes.size(), 2u);
}

}  // namespace
}  // namespace ovrak::protocols
