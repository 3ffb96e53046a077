#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <fstream>
#include <set>
#include <sstream>
#include <thread>

#include "DmxHubFixture.h"
#include "TempFolder.h"

namespace {

using ovrak::test::DmxReceiver;
using ovrak::test::dmxFrame;
using ovrak::test::dmxWaitFor;

// True when nothing holds the UDP port: a bind without SO_REUSEADDR succeeds.
bool dmxHubPortFree(std::uint16_t port) {
  const int fd = ::socket(AF_INET, SOCK_DGRAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(port);
  const bool ok = ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
  ::close(fd);
  return ok;
}

TEST(DmxHub, OneHubPerProcessAndAFreshOneAfterTheLastHolder) {
  ovrak::test::TempFolder folder;
  auto first = ovrak::dmx::DmxIo::acquire(ovrak::test::dmxFreeConfig());
  auto secondConfig = ovrak::test::dmxFreeConfig(folder.path().string());
  secondConfig.name = "other";
  auto second = ovrak::dmx::DmxIo::acquire(secondConfig);
  EXPECT_EQ(first, second);
  EXPECT_EQ(second->name(), "test");
  EXPECT_NE(second->artnetPort(), secondConfig.artnetPort);
  EXPECT_EQ(second->configDir(), folder.path().string()) << "an empty folder is taken up";
  auto a = first->addClient("a");
  auto b = first->addClient("b");
  EXPECT_EQ(a->id(), 1u);
  EXPECT_EQ(b->id(), 2u);
  std::weak_ptr<ovrak::dmx::DmxIo> watch = first;
  first.reset();
  second.reset();
  EXPECT_FALSE(watch.expired()) << "clients keep the hub";
  a.reset();
  b.reset();
  EXPECT_TRUE(watch.expired());
  auto fresh = ovrak::dmx::DmxIo::acquire(ovrak::test::dmxFreeConfig());
  EXPECT_EQ(fresh->addClient("c")->id(), 1u);
}

TEST(DmxHub, ComponentIdFileIsReadOrReplaced) {
  struct Case {
    const char* what;
    std::string content;
    bool kept;
  };
  const std::string upper = "{\"cid\": \"0123456789ABCDEF0123456789abcdef\"}";
  const Case cases[] = {
      {"uppercase digits", upper, true},
      {"31 digits", "{\"cid\": \"0123456789abcdef0123456789abcde\"}", false},
      {"33 digits", "{\"cid\": \"0123456789abcdef0123456789abcdef0\"}", false},
      {"not hexadecimal", "{\"cid\": \"0123456789abcdef0123456789abcdeg\"}", false},
      {"a number", "{\"cid\": 12}", false},
      {"broken JSON", "{\"cid\": ", false},
      {"not an object", "[1]", false},
  };
  for (const Case& c : cases) {
    ovrak::test::TempFolder folder;
    const std::string path = folder.file("dmx-io.json");
    std::ofstream(path) << c.content;
    const auto id = ovrak::dmx::componentIdIn(folder.path().string());
    std::stringstream after;
    after << std::ifstream(path).rdbuf();
    if (c.kept) {
      EXPECT_EQ(after.str(), c.content) << c.what;
      EXPECT_EQ(id[0], 0x01) << c.what;
      EXPECT_EQ(id[7], 0xEF) << c.what;
      continue;
    }
    char hex[33] = {};
    for (int i = 0; i < 16; ++i) std::snprintf(hex + 2 * i, 3, "%02x", id[i]);
    EXPECT_EQ(after.str(), "{\n  \"cid\": \"" + std::string(hex) + "\"\n}\n") << c.what;
    EXPECT_EQ(id[6] & 0xF0, 0x40) << c.what;
    EXPECT_EQ(id[8] & 0xC0, 0x80) << c.what;
    EXPECT_EQ(ovrak::dmx::componentIdIn(folder.path().string()), id) << c.what << ": read back";
  }
}

TEST(DmxHub, ComponentIdWithoutFolderOrWhenUnwritable) {
  EXPECT_NE(ovrak::dmx::componentIdIn(""), ovrak::dmx::componentIdIn("")) << "no file: a new one each time";
  ovrak::test::TempFolder folder;
  std::filesystem::create_directories(folder.file("dmx-io.json"));  // a folder where the file should be
  testing::internal::CaptureStderr();
  const auto id = ovrak::dmx::componentIdIn(folder.path().string());
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_EQ(err, "ovrak: could not write " + folder.file("dmx-io.json") + "\n");
  EXPECT_EQ(id[6] & 0xF0, 0x40);
}

TEST(DmxHub, ArtnetFramesReachTheirDestinationWithSequences) {
  auto hub = ovrak::dmx::DmxIo::acquire(ovrak::test::dmxFreeConfig());
  DmxReceiver receiver("127.0.0.2", hub->artnetPort());
  ASSERT_TRUE(receiver.bound());
  auto client = hub->addClient("led a");
  client->sendUniverse(dmxFrame(0, 0x0123, "127.0.0.2", {10, 20, 30}));
  auto packet = receiver.nextWhere(ovrak::test::dmxIsArtDmx);
  const std::vector<std::uint8_t> want = {'A', 'r', 't', '-', 'N', 'e', 't', 0, 0x00, 0x50, 0, 14, 1, 0,
                                          0x23, 0x01, 0x00, 0x04, 10, 20, 30, 0};
  EXPECT_EQ(packet, want);
  EXPECT_TRUE(hub->artnetOpen());
  client->sendUniverse(dmxFrame(0, 0x0123, "127.0.0.2", {11, 20, 30}));
  packet = receiver.nextWhere(ovrak::test::dmxIsArtDmx);
  ASSERT_EQ(packet.size(), 22u);
  EXPECT_EQ(packet[12], 2);
  EXPECT_EQ(packet[18], 11);
  EXPECT_TRUE(dmxWaitFor([&] { return hub->sentCount(0) >= 2; }));

  // Withdrawn: the output stops and, with nothing left, the socket closes.
  client->blankUniverse(0, 0x0123);
  EXPECT_TRUE(dmxWaitFor([&] { return !hub->artnetOpen(); }));
}

TEST(DmxHub, ArtAddressLeavesForItsNodeAsWritten) {
  auto hub = ovrak::dmx::DmxIo::acquire(ovrak::test::dmxFreeConfig());
  DmxReceiver node("127.0.0.2", hub->artnetPort());
  ASSERT_TRUE(node.bound());
  auto client = hub->addClient("setup");
  ovrak::dmx::ArtAddressRequest r;
  r.destination = "127.0.0.2";
  r.netSwitch = 0x81;  // programs net 1
  r.bindIndex = 1;
  r.shortName = "Wall";
  r.longName = "Wall left";
  r.swIn = {0x7F, 0x7F, 0x7F, 0x7F};  // no change
  r.swOut = {0x80, 0x81, 0x7F, 0x7F};
  r.subSwitch = 0x82;
  r.acnPriority = 255;  // no change
  r.command = 0x04;     // LED locate
  client->queueArtAddress(r);
  const auto packet = node.nextWhere([](const std::vector<std::uint8_t>& d) {
    return d.size() >= 10 && d[8] == 0x00 && d[9] == 0x60;
  });
  // OpAddress: ID, OpCode 0x6000 low byte first, ProtVer 14, NetSwitch,
  // BindIndex, PortName[18], LongName[64], SwIn[4], SwOut[4], SubSwitch,
  // AcnPriority, Command.
  std::vector<std::uint8_t> want(107, 0);
  std::memcpy(want.data(), "Art-Net", 8);
  want[9] = 0x60;
  want[11] = 14;
  want[12] = 0x81;
  want[13] = 1;
  std::memcpy(&want[14], "Wall", 4);
  std::memcpy(&want[32], "Wall left", 9);
  for (int i = 0; i < 4; ++i) want[std::size_t(96 + i)] = 0x7F;
  want[100] = 0x80;
  want[101] = 0x81;
  want[102] = 0x7F;
  want[103] = 0x7F;
  want[104] = 0x82;
  want[105] = 255;
  want[106] = 0x04;
  EXPECT_EQ(packet, want);
}

TEST(DmxHub, LiveRateStaysAt44PerSecondForChangingData) {
  auto hub = ovrak::dmx::DmxIo::acquire(ovrak::test::dmxFreeConfig());
  DmxReceiver receiver("127.0.0.2", hub->artnetPort());
  auto client = hub->addClient("led rate");
  std::atomic<bool> stop{false};
  std::thread feeder([&] {
    for (int k = 0; !stop; ++k) {
      client->sendUniverse(dmxFrame(0, 1, "127.0.0.2", {static_cast<std::uint8_t>(k), 1}));
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  });
  ASSERT_FALSE(receiver.nextWhere(ovrak::test::dmxIsArtDmx).empty());
  const auto start = std::chrono::steady_clock::now();
  int count = 0;
  while (std::chrono::steady_clock::now() - start < std::chrono::seconds(3))
    if (ovrak::test::dmxIsArtDmx(receiver.next(100))) ++count;
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  stop = true;
  feeder.join();
  // Only the upper bound is a property of the code; a loaded machine sends fewer.
  EXPECT_LE(count, 44 * seconds + 2);
  EXPECT_GE(count, 20 * seconds) << "far below 44 per second";
}

TEST(DmxHub, EveryFrameOf64UniversesArrivesOnce) {
  auto hub = ovrak::dmx::DmxIo::acquire(ovrak::test::dmxFreeConfig());
  DmxReceiver receiver("127.0.0.2", hub->artnetPort(), 32 << 20);
  auto client = hub->addClient("led loss");
  constexpr int kUniverses = 64, kFrames = 440;  // 10 s at 44 Hz
  std::vector<std::vector<int>> got(kUniverses);
  std::atomic<bool> done{false};
  std::atomic<int> arrived{0};  // `got` itself is only read after the join
  std::thread reader([&] {
    while (!done) {
      auto d = receiver.next(50);
      if (!ovrak::test::dmxIsArtDmx(d) || d.size() < 20) continue;
      const int u = d[14] | d[15] << 8;
      if (u >= kUniverses) continue;
      got[u].push_back(d[18] << 8 | d[19]);
      arrived.fetch_add(1, std::memory_order_release);
    }
  });
  const std::uint64_t base = hub->sentCount(0);
  for (int k = 0; k < kFrames; ++k) {
    for (int u = 0; u < kUniverses; ++u)
      client->sendUniverse(dmxFrame(0, static_cast<std::uint16_t>(u), "127.0.0.2",
                                    {static_cast<std::uint8_t>(k >> 8), static_cast<std::uint8_t>(k & 0xFF)}));
    // Each frame is sent before the next is posted, so none is merged away.
    if (!dmxWaitFor([&] { return hub->sentCount(0) >= base + std::uint64_t(kUniverses) * (k + 1); })) {
      ADD_FAILURE() << "frame " << k << " was not sent";
      break;  // the reader is still joined below
    }
  }
  client.reset();
  dmxWaitFor([&] { return arrived.load(std::memory_order_acquire) >= kUniverses * kFrames; });
  done = true;
  reader.join();
  for (int u = 0; u < kUniverses; ++u) {
    ASSERT_EQ(got[u].size(), std::size_t(kFrames)) << "universe " << u;
    for (int k = 0; k < kFrames; ++k) ASSERT_EQ(got[u][k], k) << "universe " << u;
  }
}

// A client that hands over frames faster than the I/O thread takes them (a
// late thread, a burst): the pacing may hold a frame back, but one it can let
// go within the rate is never replaced unsent, and the order holds.
TEST(DmxHub, FramesHandedOverBackToBackLeaveInOrderWithinTheRate) {
  auto hub = ovrak::dmx::DmxIo::acquire(ovrak::test::dmxFreeConfig());
  DmxReceiver receiver("127.0.0.2", hub->artnetPort());
  ASSERT_TRUE(receiver.bound());
  auto client = hub->addClient("led burst");
  constexpr int kUniverses = 8, kFrames = 3;
  for (int k = 1; k <= kFrames; ++k)
    for (int u = 0; u < kUniverses; ++u)
      client->sendUniverse(dmxFrame(0, static_cast<std::uint16_t>(u), "127.0.0.2", {static_cast<std::uint8_t>(k)}));
  std::vector<std::vector<int>> got(kUniverses);
  int complete = 0;
  while (complete < kUniverses) {
    const auto d = receiver.next(3000);
    if (d.empty()) break;
    if (!ovrak::test::dmxIsArtDmx(d) || d.size() < 19 || d[14] >= kUniverses) continue;
    std::vector<int>& seen = got[d[14]];
    if (!seen.empty() && seen.back() == d[18]) continue;  // a keep-alive
    seen.push_back(d[18]);
    if (d[18] == kFrames) ++complete;
  }
  for (int u = 0; u < kUniverses; ++u) EXPECT_EQ(got[u], (std::vector<int>{1, 2, 3})) << "universe " << u;
}

TEST(DmxHub, ClientsComeAndGoFromEightThreadsWhileFramesFlow) {
  std::weak_ptr<ovrak::dmx::DmxIo> watch;
  std::uint16_t port = 0;
  {
    auto hub = ovrak::dmx::DmxIo::acquire(ovrak::test::dmxFreeConfig());
    watch = hub;
    port = hub->artnetPort();
    DmxReceiver receiver("127.0.0.2", port);
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t)
      threads.emplace_back([&, t] {
        for (int round = 0; round < 40; ++round) {
          auto c = hub->addClient("led " + std::to_string(t));
          c->setInputs({true, {1, 2}, {}, false});
          for (int k = 0; k < 5; ++k)
            c->sendUniverse(dmxFrame(0, static_cast<std::uint16_t>(t), "127.0.0.2", {static_cast<std::uint8_t>(k)}));
          c->takeInput();
          c->takeSenders();
          if (round % 3 == 0) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
      });
    for (auto& th : threads) th.join();
    EXPECT_FALSE(receiver.nextWhere(ovrak::test::dmxIsArtDmx, 5000).empty()) << "frames flowed";
  }
  EXPECT_TRUE(watch.expired()) << "the hub stops with its last holder";
  // The socket is closed: the port can be bound again without reuse.
  EXPECT_TRUE(dmxHubPortFree(port));
}


// The test lets go of the hub first, so whichever client thread ends last
// stops the I/O thread from its own stack.
TEST(DmxHub, TheLastClientOnAnyThreadStopsTheHub) {
  std::weak_ptr<ovrak::dmx::DmxIo> watch;
  auto hub = ovrak::dmx::DmxIo::acquire(ovrak::test::dmxFreeConfig());
  watch = hub;
  const std::uint16_t port = hub->artnetPort();
  auto receiver = std::make_unique<DmxReceiver>("127.0.0.2", port);
  std::vector<std::unique_ptr<ovrak::dmx::DmxClient>> firsts;
  for (int t = 0; t < 8; ++t) firsts.push_back(hub->addClient("first " + std::to_string(t)));
  hub.reset();
  std::vector<std::thread> threads;
  for (int t = 0; t < 8; ++t)
    threads.emplace_back([&firsts, t] {
      std::unique_ptr<ovrak::dmx::DmxClient> client = std::move(firsts[t]);
      // Threads end at different times, so the last holder differs from run to run.
      for (int round = 0; round < 10 + 5 * t; ++round) {
        auto next = client->hub().addClient("led " + std::to_string(t));
        next->sendUniverse(dmxFrame(0, static_cast<std::uint16_t>(t), "127.0.0.2", {static_cast<std::uint8_t>(round)}));
        next->takeSenders();
        client = std::move(next);
        if (round % 4 == 0) std::this_thread::sleep_for(std::chrono::milliseconds(1));
      }
    });
  for (auto& th : threads) th.join();
  EXPECT_TRUE(watch.expired()) << "the last client thread stopped the hub";
  EXPECT_FALSE(receiver->nextWhere(ovrak::test::dmxIsArtDmx, 5000).empty()) << "frames flowed";
  receiver.reset();
  EXPECT_TRUE(dmxHubPortFree(port)) << "the stopped hub closed its socket";
}

}  // namespace
