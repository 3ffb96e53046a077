// Art-Net input and desk merge through a live hub, fed from a plain socket on
// loopback.
#include <gtest/gtest.h>

#include "DmxHubFixture.h"

namespace {

using ovrak::test::DmxReceiver;
using ovrak::test::dmxArtDmxPacket;
using ovrak::test::dmxWaitFor;

struct InputRig {
  std::shared_ptr<ovrak::dmx::DmxIo> hub = ovrak::dmx::DmxIo::acquire(ovrak::test::dmxFreeConfig());
  DmxReceiver desk{"127.0.0.3", 0};
  void send(const std::vector<std::uint8_t>& packet) { ASSERT_TRUE(desk.sendTo("127.0.0.1", hub->artnetPort(), packet)); }
  // Frames of `client` until `want` have come.
  static std::vector<ovrak::dmx::InputFrame> take(ovrak::dmx::DmxClient& client, std::size_t want) {
    std::vector<ovrak::dmx::InputFrame> all;
    dmxWaitFor([&] {
      for (auto& f : client.takeInput()) all.push_back(std::move(f));
      return all.size() >= want;
    });
    return all;
  }
};

TEST(DmxInput, ChangesOnlyOnChangeAndEveryFrameWhenAsked) {
  InputRig rig;
  auto changes = rig.hub->addClient("changes");
  auto every = rig.hub->addClient("every");
  // The socket opens in the tick that applied the first subscription; the
  // second one lands long before the first change is sent.
  every->setInputs({true, {1}, {}, true});
  changes->setInputs({true, {1, 1}, {}, false});
  ASSERT_TRUE(dmxWaitFor([&] { return rig.hub->artnetOpen(); }));

  rig.send(dmxArtDmxPacket(1, {0, 7, 0, 0, 0}));  // baseline
  auto first = InputRig::take(*every, 1);
  ASSERT_EQ(first.size(), 1u);
  EXPECT_TRUE(first[0].repeat);
  EXPECT_EQ(first[0].changes, (std::vector<ovrak::dmx::ChannelChange>{{2, 7, 0}}));
  EXPECT_EQ(first[0].sender, "127.0.0.3");
  rig.send(dmxArtDmxPacket(1, {0, 7, 0, 0, 0}));  // unchanged
  EXPECT_EQ(InputRig::take(*every, 1).size(), 1u);

  // Refused packets: wrong ProtVer, Length 0 and 513, shorter than Length.
  rig.send(dmxArtDmxPacket(1, {9, 9, 9, 9, 9}, 0, 13));
  rig.send(dmxArtDmxPacket(1, {9, 9, 9, 9, 9}, 0, 15));
  rig.send(dmxArtDmxPacket(1, {}));
  rig.send(dmxArtDmxPacket(1, std::vector<std::uint8_t>(513, 9)));
  auto lying = dmxArtDmxPacket(1, {9, 9, 9, 9, 9});
  lying[17] = 6;
  rig.send(lying);
  rig.send({'A', 'r', 't', '-', 'N', 'e', 't', 0, 0x00, 0x50, 0, 14, 0, 0, 1});
  rig.send(dmxArtDmxPacket(2, {9}));  // not listened

  rig.send(dmxArtDmxPacket(1, {0, 7, 0, 0, 255, 0}));
  auto changed = InputRig::take(*changes, 1);
  ASSERT_EQ(changed.size(), 1u) << "the refused packets gave nothing";
  EXPECT_FALSE(changed[0].repeat);
  EXPECT_EQ(changed[0].changes, (std::vector<ovrak::dmx::ChannelChange>{{5, 255, 0}, {6, 0, 0}}))
      << "a longer frame lists every channel beyond the old length";
  EXPECT_EQ(changed[0].length, 6);
  auto everyChanged = InputRig::take(*every, 1);
  ASSERT_EQ(everyChanged.size(), 1u);
  EXPECT_EQ(everyChanged[0].changes, changed[0].changes);
}

TEST(DmxInput, AFullQueueCountsWhatItDrops) {
  InputRig rig;
  auto idle = rig.hub->addClient("idle");
  auto busy = rig.hub->addClient("busy");
  idle->setInputs({true, {3}, {}, false});
  busy->setInputs({true, {3}, {}, false});
  ASSERT_TRUE(dmxWaitFor([&] { return rig.hub->artnetOpen(); }));
  std::this_thread::sleep_for(std::chrono::milliseconds(50));  // both subscriptions applied
  rig.send(dmxArtDmxPacket(3, {0}));
  constexpr int kFrames = 300;
  std::size_t busyGot = 0;
  for (int k = 1; k <= kFrames; ++k) {
    rig.send(dmxArtDmxPacket(3, {static_cast<std::uint8_t>(k % 2 ? 1 : 2)}));
    if (k % 50 == 0) {
      dmxWaitFor([&] {
        busyGot += busy->takeInput().size();
        return busyGot >= std::size_t(k);
      });
    }
  }
  ASSERT_EQ(busyGot, std::size_t(kFrames)) << "the other client still gets every frame";
  EXPECT_EQ(idle->droppedInput(), std::uint64_t(kFrames - 256));
  EXPECT_EQ(idle->takeInput().size(), 256u);
}

TEST(DmxInput, DeskMergeHtpLtpAndTimeout) {
  InputRig rig;
  DmxReceiver out("127.0.0.2", rig.hub->artnetPort());
  auto client = rig.hub->addClient("led desk");
  ovrak::dmx::MergeSettings merge;
  merge.protocol = 0;
  merge.universe = 2;
  merge.defaultMode = 0;
  merge.ranges = {{3, 3, 1}};  // channel 3 LTP
  merge.timeout = 1.0;
  client->setMerge(merge);
  client->sendUniverse(ovrak::test::dmxFrame(0, 2, "127.0.0.2", {100, 100, 100, 0}));
  auto latest = [&](auto accept) {
    return out.nextWhere([&](const std::vector<std::uint8_t>& d) { return ovrak::test::dmxIsArtDmx(d) && accept(d); });
  };
  ASSERT_FALSE(latest([](auto& d) { return d[18] == 100; }).empty());
  rig.send(dmxArtDmxPacket(2, {50, 200, 40, 0}));
  auto merged = latest([](auto& d) { return d[19] == 200; });
  ASSERT_FALSE(merged.empty());
  EXPECT_EQ(merged[18], 100) << "HTP: the higher value";
  EXPECT_EQ(merged[19], 200);
  EXPECT_EQ(merged[20], 40) << "LTP: the desk changed last";
  client->sendUniverse(ovrak::test::dmxFrame(0, 2, "127.0.0.2", {100, 100, 90, 0}));
  EXPECT_FALSE(latest([](auto& d) { return d[20] == 90 && d[19] == 200; }).empty()) << "LTP: now the client";
  // Silent for longer than its timeout: the desk drops out.
  EXPECT_FALSE(latest([](auto& d) { return d[19] == 100 && d[20] == 90; }).empty());
}

// The hub hears its own frames when a universe also goes to its own socket.
// The watcher on 127.0.0.2 gets the same merged frames (one sequence serves
// every destination), so it shows whether the hub took its echo for a desk:
// an HTP echo would hold a lowered channel up for as long as it echoes.
TEST(DmxInput, TheHubsOwnFramesAreNoDeskInput) {
  InputRig rig;
  DmxReceiver out("127.0.0.2", rig.hub->artnetPort());
  auto merging = rig.hub->addClient("merging");
  ovrak::dmx::MergeSettings merge;
  merge.protocol = 0;
  merge.universe = 2;
  merge.defaultMode = 0;  // HTP
  merge.timeout = 1.0;
  merging->setMerge(merge);
  merging->sendUniverse(ovrak::test::dmxFrame(0, 2, "127.0.0.2", {200, 0, 0, 0}));
  auto mirror = rig.hub->addClient("mirror");
  ovrak::dmx::UniverseFrame back;
  back.protocol = 0;
  back.universe = 2;
  back.destination = "127.0.0.1";  // the hub's own socket
  back.mask.set(7);
  back.values[7] = 7;
  mirror->sendUniverse(back);
  auto latest = [&](auto accept) {
    return out.nextWhere([&](const std::vector<std::uint8_t>& d) {
      return ovrak::test::dmxIsArtDmx(d) && d.size() >= 26 && accept(d);
    });
  };
  ASSERT_FALSE(latest([](auto& d) { return d[18] == 200 && d[25] == 7; }).empty());

  merging->sendUniverse(ovrak::test::dmxFrame(0, 2, "127.0.0.2", {10, 0, 0, 0}));
  EXPECT_FALSE(latest([](auto& d) { return d[18] == 10; }).empty()) << "the echo of 200 held channel 1";

  // A real desk still merges.
  rig.send(dmxArtDmxPacket(2, {0, 150, 0, 0}));
  const auto desk = latest([](auto& d) { return d[19] == 150; });
  ASSERT_FALSE(desk.empty());
  EXPECT_EQ(desk[18], 10);
  EXPECT_EQ(desk[25], 7);
}

}  // namespace
