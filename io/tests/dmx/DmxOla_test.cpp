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

TEST(DmxOla, EveryFrameOfFourUniversesReachesOladOnce) {
  OVRAK_DMX_IN_OWN_NETNS();
  OlaPeer peer;
  if (!olaStarts(peer)) GTEST_SKIP() << "olad cannot run here";
  constexpr int kUniverses = 4, kFrames = 440;  // 10 s at 44 Hz
  for (int i = 0; i < kUniverses; ++i) ASSERT_TRUE(peer.patch(OlaPeer::kSacnDevice, i, true, 1 + i));
  OlaPeer::Recorder recorder(peer, "1,2,3,4", 60);
  ASSERT_TRUE(recorder.running());
  auto hub = olaHub();
  auto client = hub->addClient("led loss");
  // Each frame leaves before the next is posted, so none is merged away.
  std::uint64_t sent = hub->sentCount(1);
  auto post = [&](int counter) {
    for (int u = 1; u <= kUniverses; ++u)
      client->sendUniverse(ovrak::test::dmxFrame(
          1, static_cast<std::uint16_t>(u), OlaPeer::kAddress,
          {static_cast<std::uint8_t>(counter >> 8), static_cast<std::uint8_t>(counter & 0xFF), 1}));
    sent += kUniverses;
    return dmxWaitFor([&] { return hub->sentCount(1) >= sent; });
  };
  // Two seconds of frames the count leaves out, while the recorder joins.
  for (int k = 0; k < 88; ++k) ASSERT_TRUE(post(0xF000 + k));
  ASSERT_TRUE(dmxWaitFor([&] { return peer.dmx(kUniverses).size() >= 2 && peer.dmx(kUniverses)[0] == 0xF0; }, 15))
      << peer.log();
  // Keep-alives may have left while olad was asked: count from here, or the
  // first frame's wait passes at once and the next frame merges it away.
  sent = hub->sentCount(1);
  for (int k = 0; k < kFrames; ++k) ASSERT_TRUE(post(k));
  // The last frame has reached olad before the recording ends.
  ASSERT_TRUE(dmxWaitFor([&] {
    const auto v = peer.dmx(kUniverses);
    return v.size() >= 2 && (v[0] << 8 | v[1]) == kFrames - 1;
  }, 15));
  client.reset();
  const auto frames = recorder.finish();
  for (int u = 1; u <= kUniverses; ++u) {
    std::vector<int> counted;
    if (auto it = frames.find(u); it != frames.end())
      for (int c : it->second)
        if (c < 0xF000) counted.push_back(c);
    ASSERT_EQ(counted.size(), std::size_t(kFrames)) << "universe " << u;
    for (int k = 0; k < kFrames; ++k) ASSERT_EQ(counted[std::size_t(k)], k) << "universe " << u;
  }
}

}  // namespace
