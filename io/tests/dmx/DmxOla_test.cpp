// The hub against OLA's olad, each in a network namespace of its own.
#include <gtest/gtest.h>

#include "DmxHubFixture.h"
#include "OlaPeer.h"

namespace {

using ovrak::test::OlaPeer;
using ovrak::test::dmxWaitFor;

std::shared_ptr<ovrak::dmx::DmxIo> olaHub() {
  ovrak::dmx::DmxIoConfig config;  // the real ports: this namespace is the test's own
  config.name = "ola test";
  return ovrak::dmx::DmxIo::acquire(config);
}

bool olaStarts(OlaPeer& peer) {
  std::string why;
  if (peer.start(why)) return true;
  std::printf("skipped: %s\n", why.c_str());
  return false;
}

TEST(DmxOla, ArtnetAndSacnUniversesReachOlad) {
  OVRAK_DMX_IN_OWN_NETNS();
  OlaPeer peer;
  if (!olaStarts(peer)) GTEST_SKIP() << "olad cannot run here";
  for (int i = 0; i < 4; ++i) {
    // OLA's Art-Net ports take the low four bits of their universe: 17..20 listen to 1..4.
    ASSERT_TRUE(peer.patch(OlaPeer::kArtnetDevice, i, true, 17 + i));
    ASSERT_TRUE(peer.patch(OlaPeer::kSacnDevice, i, true, 1 + i));
  }
  auto hub = olaHub();
  auto artnet = hub->addClient("led artnet");
  auto sacn = hub->addClient("led sacn");
  auto values = [](int u) {
    return std::vector<std::uint8_t>{static_cast<std::uint8_t>(u * 10), static_cast<std::uint8_t>(u * 10 + 1), 200, 0,
                                     5};
  };
  for (int u = 1; u <= 4; ++u) {
    artnet->sendUniverse(ovrak::test::dmxFrame(0, static_cast<std::uint16_t>(u), OlaPeer::kAddress, values(u)));
    sacn->sendUniverse(ovrak::test::dmxFrame(1, static_cast<std::uint16_t>(u), OlaPeer::kAddress, values(u)));
  }
  for (int u = 1; u <= 4; ++u) {
    const auto sent = values(u);
    std::vector<int> want(sent.begin(), sent.end());
    want.push_back(0);  // Art-Net lengths are made even
    std::vector<int> got;
    EXPECT_TRUE(dmxWaitFor([&] { return (got = peer.dmx(16 + u)) == want; }, 15)) << "Art-Net " << u;
    std::vector<int> full(512, 0);
    std::copy(sent.begin(), sent.end(), full.begin());
    EXPECT_TRUE(dmxWaitFor([&] { return (got = peer.dmx(u)) == full; }, 15)) << "sACN " << u;
  }
}

TEST(DmxOla, DeskMergedIntoUniverse2) {
  OVRAK_DMX_IN_OWN_NETNS();
  OlaPeer peer;
  if (!olaStarts(peer)) GTEST_SKIP() << "olad cannot run here";
  ASSERT_TRUE(peer.patch(OlaPeer::kArtnetDevice, 0, false, 2));  // OLA universe 2 out as Art-Net 2
  auto hub = olaHub();
  ovrak::test::DmxReceiver out("127.0.0.2", hub->artnetPort());
  auto client = hub->addClient("led desk");
  ovrak::dmx::MergeSettings merge;
  merge.protocol = 0;
  merge.universe = 2;
  merge.ranges = {{3, 3, 1}};  // channel 3 LTP, the rest HTP
  merge.timeout = 1.0;
  client->setMerge(merge);
  client->sendUniverse(ovrak::test::dmxFrame(0, 2, "127.0.0.2", {100, 100, 100, 0}));
  auto seen = [&](auto accept) {
    return !out.nextWhere([&](const std::vector<std::uint8_t>& d) { return ovrak::test::dmxIsArtDmx(d) && accept(d); },
                          10000)
                .empty();
  };
  ASSERT_TRUE(seen([](auto& d) { return d[18] == 100; }));
  OlaPeer::Desk desk(peer, 2);
  ASSERT_TRUE(desk.send({50, 200, 40, 0}));
  EXPECT_TRUE(seen([](auto& d) { return d[18] == 100 && d[19] == 200 && d[20] == 40; }))
      << "HTP takes the higher value, LTP the desk's newer change";
  client->sendUniverse(ovrak::test::dmxFrame(0, 2, "127.0.0.2", {100, 100, 90, 0}));
  EXPECT_TRUE(seen([](auto& d) { return d[19] == 200 && d[20] == 90; })) << "LTP: the client's newer change";
  desk.close();
  EXPECT_TRUE(seen([](auto& d) { return d[19] == 100 && d[20] == 90; })) << "a silent desk drops out";
}

}  // namespace
