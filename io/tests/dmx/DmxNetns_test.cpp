// Cases whose defaults would reach the LAN (broadcast, multicast, ArtPoll, a
// named adapter) run inside a network namespace of their own.
#include <gtest/gtest.h>

#include <arpa/inet.h>

#include <fstream>

#include "DmxHubFixture.h"
#include "TempFolder.h"
#include "ovrak/dmx/SacnTransport.h"

namespace {

using Bytes = std::vector<std::uint8_t>;
using ovrak::test::DmxReceiver;
using ovrak::test::dmxWaitFor;

void netnsJoin(DmxReceiver& r, const char* group) {
  ip_mreq m{};
  ::inet_pton(AF_INET, group, &m.imr_multiaddr);
  ::inet_pton(AF_INET, "127.0.0.1", &m.imr_interface);
  ASSERT_EQ(::setsockopt(r.fd(), IPPROTO_IP, IP_ADD_MEMBERSHIP, &m, sizeof m), 0);
}

TEST(DmxNetns, DefaultDestinationsBroadcastAndMulticast) {
  OVRAK_DMX_IN_OWN_NETNS();
  auto hub = ovrak::dmx::DmxIo::acquire(ovrak::test::dmxFreeConfig());
  DmxReceiver broadcast("255.255.255.255", hub->artnetPort());
  DmxReceiver group("239.255.0.9", hub->sacnPort());
  netnsJoin(group, "239.255.0.9");
  auto client = hub->addClient("led defaults");
  client->sendUniverse(ovrak::test::dmxFrame(0, 4, "", {1, 2}));
  client->sendUniverse(ovrak::test::dmxFrame(1, 9, "", {3}));
  auto artdmx = broadcast.nextWhere(ovrak::test::dmxIsArtDmx);
  ASSERT_EQ(artdmx.size(), 20u);
  EXPECT_EQ(artdmx[14], 4);
  auto sacn = group.nextWhere([](const Bytes& d) { return d.size() == 638; });
  ASSERT_EQ(sacn.size(), 638u);
  EXPECT_EQ(sacn[114], 9);
}

TEST(DmxNetns, PollingFindsAFakeNode) {
  OVRAK_DMX_IN_OWN_NETNS();
  auto hub = ovrak::dmx::DmxIo::acquire(ovrak::test::dmxFreeConfig());
  DmxReceiver node("255.255.255.255", hub->artnetPort());
  DmxReceiver nodeReplies("127.0.0.7", 0);
  auto fast = hub->addClient("led discovery");
  auto slow = hub->addClient("artnet protocol");
  slow->setPolling({true, 3.0});
  fast->setPolling({true, 0.02});
  std::string from;
  int fromPort = 0;
  auto poll = node.next(5000, &from, &fromPort);
  ASSERT_EQ(poll, (Bytes{'A', 'r', 't', '-', 'N', 'e', 't', 0, 0x00, 0x20, 0, 14, 0x02, 0}));
  // Polls leave every 0.05 s at the fastest; count a few to see the timer runs.
  int polls = 0;
  const auto start = std::chrono::steady_clock::now();
  while (std::chrono::steady_clock::now() - start < std::chrono::milliseconds(500))
    if (node.next(100).size() == 14) ++polls;
  EXPECT_LE(polls, 11) << "never faster than 0.05 s";
  EXPECT_GE(polls, 2);

  Bytes reply(239, 0);
  const char id[8] = {'A', 'r', 't', '-', 'N', 'e', 't', 0};
  std::memcpy(reply.data(), id, 8);
  reply[9] = 0x21;
  std::memcpy(&reply[26], "fake", 4);
  reply[173] = 1;
  reply[190] = 2;
  ASSERT_TRUE(nodeReplies.sendTo(from, fromPort, reply));
  std::optional<ovrak::dmx::NodeSnapshot> status;
  ASSERT_TRUE(dmxWaitFor([&] {
    if (auto s = slow->takeStatus(); s && !s->nodes.empty()) status = s;
    return status.has_value();
  }));
  EXPECT_EQ(status->nodes[0].address, "127.0.0.7");
  EXPECT_EQ(status->nodes[0].shortName, "fake");
  EXPECT_EQ(status->nodes[0].universes, (std::vector<std::uint16_t>{2, 0}));
  EXPECT_EQ(status->universes, (std::vector<std::uint16_t>{0, 2}));
  // A client that comes later gets the last snapshot at once.
  auto late = hub->addClient("late");
  ASSERT_TRUE(dmxWaitFor([&] { return late->takeStatus().has_value(); }));
}

TEST(DmxNetns, SacnInputFromAJoinedGroupDropsOwnAndPreviewPackets) {
  OVRAK_DMX_IN_OWN_NETNS();
  ovrak::test::TempFolder folder;
  std::ofstream(folder.file("dmx-io.json")) << "{\"cid\": \"02000000000000000000000000000000\"}";
  auto hub = ovrak::dmx::DmxIo::acquire(ovrak::test::dmxFreeConfig(folder.path().string()));
  auto client = hub->addClient("sacn listener");
  client->setInputs({false, {}, {5, 6}, false});
  ASSERT_TRUE(dmxWaitFor([&] { return hub->sacnOpen(); }));
  DmxReceiver source("127.0.0.8", 0);
  auto packet = [&](std::uint8_t value, bool preview, std::uint8_t startCode, std::uint8_t cidByte) {
    ovrak::dmx::SacnPacket p;
    p.cid[0] = cidByte;
    p.universe = 5;
    p.slotCount = 4;
    p.values[1] = value;
    p.preview = preview;
    p.startCode = startCode;
    Bytes b(1144);
    b.resize(ovrak::dmx::encodeSacnData(p, b.data(), b.size()));
    return b;
  };
  const int port = hub->sacnPort();
  source.sendTo("239.255.0.5", port, packet(0, false, 0, 1));  // baseline
  source.sendTo("239.255.0.5", port, packet(9, true, 0, 1));
  source.sendTo("239.255.0.5", port, packet(9, false, 0xCC, 1));
  source.sendTo("239.255.0.5", port, packet(9, false, 0, 2));  // our own cid
  source.sendTo("239.255.0.5", port, packet(40, false, 0, 1));
  std::vector<ovrak::dmx::InputFrame> frames;
  ASSERT_TRUE(dmxWaitFor([&] {
    for (auto& f : client->takeInput()) frames.push_back(std::move(f));
    return !frames.empty();
  }));
  ASSERT_EQ(frames.size(), 1u);
  EXPECT_EQ(frames[0].protocol, 1);
  EXPECT_EQ(frames[0].changes, (std::vector<ovrak::dmx::ChannelChange>{{2, 40, 0}}))
      << "preview, non-zero start codes and our own cid were dropped";
}

TEST(DmxNetns, NamedAdapterReportsDownAndRebindsOnReturn) {
  OVRAK_DMX_IN_OWN_NETNS();
  ASSERT_EQ(std::system("ip link add dmxv0 type veth peer name dmxv1 && ip addr add 10.78.0.1/24 brd + dev dmxv0 && "
                        "ip addr add 10.78.0.2/24 brd + dev dmxv1 && ip link set dmxv0 up && ip link set dmxv1 up"),
            0);
  auto hub = ovrak::dmx::DmxIo::acquire(ovrak::test::dmxFreeConfig());
  auto client = hub->addClient("led veth");
  std::vector<ovrak::dmx::SenderStatus> last;
  auto statusIs = [&](auto accept) {
    return dmxWaitFor([&] {
      if (auto s = client->takeSenders()) last = *s;
      return !last.empty() && accept(last[0]);
    });
  };
  std::atomic<bool> stop{false};
  std::thread feeder([&] {
    for (int k = 0; !stop; ++k) {
      auto f = ovrak::test::dmxFrame(0, 1, "10.78.0.9", {static_cast<std::uint8_t>(k)});
      f.interface = "dmxv0";
      client->sendUniverse(std::move(f));
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
  });
  EXPECT_TRUE(statusIs([](auto& s) { return s.open && s.address == "10.78.0.1" && s.message.empty(); }));
  ASSERT_EQ(std::system("ip link set dmxv0 down"), 0);
  EXPECT_TRUE(statusIs([](auto& s) { return !s.open && s.message == "NIC dmxv0 is down"; }));
  ASSERT_EQ(std::system("ip link set dmxv0 up"), 0);
  EXPECT_TRUE(statusIs([](auto& s) { return s.open && s.address == "10.78.0.1" && s.message.empty(); }));
  ASSERT_EQ(std::system("ip link del dmxv0"), 0);
  EXPECT_TRUE(statusIs([](auto& s) { return !s.open && s.message == "NIC dmxv0 is not present"; }));
  stop = true;
  feeder.join();
}

}  // namespace
