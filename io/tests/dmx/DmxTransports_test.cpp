// DDP, sACN and Art-Net discovery through a live hub on loopback; our own
// receivers check the published layouts from written-out bytes.
#include <gtest/gtest.h>

#include <fstream>

#include "DmxHubFixture.h"
#include "TempFolder.h"
#include "ovrak/dmx/ArtnetTransport.h"
#include "ovrak/dmx/SenderPool.h"

namespace {

using Bytes = std::vector<std::uint8_t>;
using ovrak::test::DmxReceiver;
using ovrak::test::dmxWaitFor;

ovrak::dmx::UniverseFrame transportsBlock(std::uint16_t index, int length, const std::string& destination) {
  ovrak::dmx::UniverseFrame f;
  f.protocol = 2;
  f.universe = index;
  f.destination = destination;
  for (int i = 0; i < length; ++i) {
    f.mask.set(i);
    f.values[i] = static_cast<std::uint8_t>(index * 7 + i);
  }
  return f;
}

std::uint8_t transportsByte(std::size_t frameOffset) {
  return static_cast<std::uint8_t>(frameOffset / 512 * 7 + frameOffset % 512);
}

TEST(DmxTransports, DdpFrameInOnePacket) {
  auto hub = ovrak::dmx::DmxIo::acquire(ovrak::test::dmxFreeConfig());
  DmxReceiver receiver("127.0.0.2", hub->ddpPort());
  auto client = hub->addClient("led ddp");
  client->sendUniverse(transportsBlock(0, 512, "127.0.0.2"));
  client->sendUniverse(transportsBlock(1, 512, "127.0.0.2"));
  client->sendUniverse(transportsBlock(2, 150, "127.0.0.2"));
  // Blocks posted across two ticks give a shorter frame first.
  auto packet = receiver.nextWhere([](const Bytes& d) { return d.size() == 10 + 1174; });
  ASSERT_EQ(packet.size(), 1184u);
  const Bytes header = {0x41, packet[1], 0x0B, 0x01, 0, 0, 0, 0, 0x04, 0x96};
  EXPECT_EQ(Bytes(packet.begin(), packet.begin() + 10), header);
  EXPECT_GE(packet[1], 1);
  EXPECT_LE(packet[1], 15);
  for (std::size_t i = 0; i < 1174; ++i) ASSERT_EQ(packet[10 + i], transportsByte(i)) << i;
}

TEST(DmxTransports, DdpFrameCutInto1440BytePackets) {
  auto hub = ovrak::dmx::DmxIo::acquire(ovrak::test::dmxFreeConfig());
  DmxReceiver receiver("127.0.0.3", hub->ddpPort());
  auto client = hub->addClient("led ddp");
  for (std::uint16_t b = 0; b < 6; ++b) client->sendUniverse(transportsBlock(b, 512, "127.0.0.3"));
  // Wait for a whole frame: the packet at offset 0 and the two behind it.
  std::vector<Bytes> frame;
  ASSERT_TRUE(dmxWaitFor([&] {
    auto d = receiver.next(100);
    if (d.size() < 10) return false;
    const std::uint32_t offset = std::uint32_t(d[4]) << 24 | d[5] << 16 | d[6] << 8 | d[7];
    if (offset == 0) frame.clear();
    frame.push_back(d);
    return frame.size() == 3 && offset == 2880;
  }));
  const std::uint32_t offsets[] = {0, 1440, 2880};
  const std::uint16_t lengths[] = {1440, 1440, 192};
  for (int j = 0; j < 3; ++j) {
    const Bytes& d = frame[j];
    const Bytes header = {static_cast<std::uint8_t>(j == 2 ? 0x41 : 0x40), frame[0][1], 0x0B, 0x01, 0,
                          static_cast<std::uint8_t>(offsets[j] >> 16), static_cast<std::uint8_t>(offsets[j] >> 8),
                          static_cast<std::uint8_t>(offsets[j]), static_cast<std::uint8_t>(lengths[j] >> 8),
                          static_cast<std::uint8_t>(lengths[j])};
    ASSERT_EQ(d.size(), 10u + lengths[j]);
    EXPECT_EQ(Bytes(d.begin(), d.begin() + 10), header) << "packet " << j;
    for (std::size_t i = 0; i < lengths[j]; ++i) ASSERT_EQ(d[10 + i], transportsByte(offsets[j] + i));
  }
}

TEST(DmxTransports, SacnCarriesTheStoredCidThenSyncAndTermination) {
  ovrak::test::TempFolder folder;
  std::ofstream(folder.file("dmx-io.json")) << "{\"cid\": \"00112233445566778899aabbccddeeff\"}";
  auto hub = ovrak::dmx::DmxIo::acquire(ovrak::test::dmxFreeConfig(folder.path().string()));
  DmxReceiver receiver("127.0.0.2", hub->sacnPort());
  auto client = hub->addClient("led sacn");
  ovrak::dmx::SendTiming timing = ovrak::dmx::defaultSendTiming(1);
  timing.sync = true;
  timing.syncAddress = 7;
  client->setSendTiming("127.0.0.2", "", 1, timing);
  client->sendUniverse(ovrak::test::dmxFrame(1, 300, "127.0.0.2", {1, 2, 3}));
  auto data = receiver.nextWhere([](const Bytes& d) { return d.size() == 638; });
  ASSERT_EQ(data.size(), 638u);
  for (int i = 0; i < 16; ++i) EXPECT_EQ(data[22 + i], i * 0x11) << "cid byte " << i;
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(&data[44])), "Ovrak test");
  EXPECT_EQ(data[109], 0);
  EXPECT_EQ(data[110], 7) << "sync address";
  EXPECT_EQ(data[113], 0x01);
  EXPECT_EQ(data[114], 0x2C) << "universe 300";
  EXPECT_EQ(data[126], 1);
  auto sync = receiver.nextWhere([](const Bytes& d) { return d.size() == 49; });
  ASSERT_EQ(sync.size(), 49u);
  EXPECT_EQ(sync[21], 8);
  EXPECT_EQ(sync[46], 7);
  EXPECT_EQ(sync[22], 0x00);
  EXPECT_EQ(sync[23], 0x11);

  client->blankUniverse(1, 300);
  std::vector<Bytes> ends;
  ASSERT_TRUE(dmxWaitFor([&] {
    auto d = receiver.next(100);
    if (d.size() == 638 && d[112] == 0x40) ends.push_back(d);
    return ends.size() == 3;
  }));
  EXPECT_EQ(std::uint8_t(ends[1][111]), std::uint8_t(ends[0][111] + 1));
  EXPECT_EQ(std::uint8_t(ends[2][111]), std::uint8_t(ends[0][111] + 2));
}

TEST(DmxTransports, HubAnswersArtPollWithItsOwnReply) {
  auto hub = ovrak::dmx::DmxIo::acquire(ovrak::test::dmxFreeConfig());
  auto client = hub->addClient("artnet protocol");
  client->setInputs({true, {1}, {}, false});
  ASSERT_TRUE(dmxWaitFor([&] { return hub->artnetOpen(); }));
  DmxReceiver poller("127.0.0.4", 0);
  const Bytes poll = {'A', 'r', 't', '-', 'N', 'e', 't', 0, 0x00, 0x20, 0, 14, 0x02, 0};
  ASSERT_TRUE(poller.sendTo("127.0.0.1", hub->artnetPort(), poll));
  auto reply = poller.next();
  ASSERT_EQ(reply.size(), 239u);
  EXPECT_EQ(reply[9], 0x21);
  EXPECT_EQ(reply[10] | reply[11] | reply[12] | reply[13], 0) << "IP 0.0.0.0";
  EXPECT_EQ(reply[14] | reply[15] << 8, hub->artnetPort());
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(&reply[44])), "Ovrak test");
  EXPECT_EQ(reply[173], 1);
  EXPECT_EQ(reply[174], 0x80);
  Bytes wrongVersion = poll;
  wrongVersion[11] = 13;
  ASSERT_TRUE(poller.sendTo("127.0.0.1", hub->artnetPort(), wrongVersion));
  EXPECT_TRUE(poller.next(300).empty()) << "a poll of another ProtVer is not answered";
}

Bytes transportsPollReply(std::uint16_t numPorts, std::uint8_t net, std::uint8_t sub, Bytes swOut, Bytes swIn,
                          const std::string& shortName) {
  Bytes r(239, 0);
  const char id[8] = {'A', 'r', 't', '-', 'N', 'e', 't', 0};
  std::memcpy(r.data(), id, 8);
  r[9] = 0x21;
  r[18] = net;
  r[19] = sub;
  std::memcpy(&r[26], shortName.data(), shortName.size());
  r[172] = static_cast<std::uint8_t>(numPorts >> 8);
  r[173] = static_cast<std::uint8_t>(numPorts);
  std::copy(swIn.begin(), swIn.end(), r.begin() + 186);
  std::copy(swOut.begin(), swOut.end(), r.begin() + 190);
  return r;
}

TEST(DmxTransports, DiscoveryListsNodesAndExpiresThem) {
  const auto port = static_cast<std::uint16_t>(ovrak::test::freeLoopbackPort(SOCK_DGRAM));
  ovrak::dmx::ArtnetTransport transport(port, "x");
  transport.setOpen(true);
  ASSERT_TRUE(transport.isOpen());
  transport.setInputs(false, {}, true);
  DmxReceiver node("127.0.0.5", 0), other("127.0.0.6", 0);
  std::vector<ovrak::dmx::InputFrame> input;
  auto pump = [&](double now) {
    for (int i = 0; i < 50; ++i) {
      transport.receive(now, input, nullptr);
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
  };
  node.sendTo("127.0.0.1", port, transportsPollReply(6, 1, 2, {3, 4, 3, 5, 9, 9}, {3, 0, 0, 0}, "six"));
  other.sendTo("127.0.0.1", port, transportsPollReply(0, 0, 0, {}, {}, "none"));
  pump(100.0);
  ovrak::dmx::NodeSnapshot snapshot;
  ASSERT_TRUE(transport.expire(100.0, snapshot));
  ASSERT_EQ(snapshot.nodes.size(), 2u);
  EXPECT_EQ(snapshot.nodes[0].address, "127.0.0.5");
  EXPECT_EQ(snapshot.nodes[0].shortName, "six");
  EXPECT_EQ(snapshot.nodes[0].universes, (std::vector<std::uint16_t>{0x123, 0x124, 0x120, 0x125}))
      << "only the first four ports count, each address once";
  EXPECT_TRUE(snapshot.nodes[1].universes.empty());
  // The same reply again changes nothing.
  node.sendTo("127.0.0.1", port, transportsPollReply(6, 1, 2, {3, 4, 3, 5, 9, 9}, {3, 0, 0, 0}, "six"));
  pump(105.0);
  EXPECT_FALSE(transport.expire(105.0, snapshot));
  EXPECT_FALSE(transport.expire(110.0, snapshot)) << "seen 10 s ago stays";
  ASSERT_TRUE(transport.expire(115.5, snapshot)) << "universes go after 10 s";
  EXPECT_TRUE(snapshot.universes.empty());
  EXPECT_EQ(snapshot.nodes.size(), 2u);
  ASSERT_TRUE(transport.expire(130.5, snapshot)) << "the node heard at 100 goes after 30 s";
  ASSERT_EQ(snapshot.nodes.size(), 1u);
  EXPECT_EQ(snapshot.nodes[0].address, "127.0.0.5");
  ASSERT_TRUE(transport.expire(135.5, snapshot));
  EXPECT_TRUE(snapshot.nodes.empty());
}

TEST(DmxTransports, MissingAdapterIsReportedOnceAndSendsNothing) {
  int listings = 0;
  ovrak::dmx::SenderPool pool([&] {
    ++listings;
    return std::vector<ovrak::net::NetworkInterface>{{"lo", "127.0.0.1", "255.0.0.0", "", 1, true}};
  });
  pool.tick(0);
  EXPECT_EQ(pool.socketFor("nope0").socket, nullptr);
  ASSERT_TRUE(pool.takeChanged());
  auto status = pool.statusList();
  ASSERT_EQ(status.size(), 1u);
  EXPECT_EQ(status[0].message, "NIC nope0 is not present");
  EXPECT_FALSE(status[0].open);
  for (int i = 1; i <= 25; ++i) {
    pool.tick(i * 0.1);
    pool.socketFor("nope0");
  }
  EXPECT_FALSE(pool.takeChanged()) << "the same message is not posted again";
  EXPECT_LE(listings, 4) << "adapters are listed at most once a second";
  const auto lo = pool.socketFor("lo");
  ASSERT_NE(lo.socket, nullptr);
  EXPECT_EQ(*lo.broadcast, "255.255.255.255");
  pool.tick(6.0);
  EXPECT_TRUE(pool.statusList().empty()) << "unused for 3 s: dropped";
}

}  // namespace
