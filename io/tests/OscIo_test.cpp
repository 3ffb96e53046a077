// The OSC I/O body on real sockets on 127.0.0.1: liblo's oscsend as the
// sending peer, liblo's own serialiser as the reference for what we send.
#include <lo/lo.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <optional>
#include <cstdlib>
#include <functional>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "FreePort.h"
#include "ovrak/protocols/OscIo.h"
#include "ovrak/remote/UdpSocket.h"

namespace ovrak::protocols {
namespace {

bool oscIoEventually(const std::function<bool()>& done) {
  const auto give = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (!done()) {
    if (std::chrono::steady_clock::now() > give) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return true;
}

std::vector<OscMessage> oscIoWaitFor(OscIo& io, std::size_t count) {
  std::vector<OscMessage> got;
  oscIoEventually([&] {
    for (auto& m : io.input.takeAll()) got.push_back(std::move(m));
    return got.size() >= count;
  });
  return got;
}

int oscIoSend(int port, const std::string& args) {
  return std::system(("oscsend 127.0.0.1 " + std::to_string(port) + " " + args).c_str());
}

TEST(OscIo, OscsendReachesTheListenerAndThePortCanMove) {
  OscIo io;
  const int first = test::freeLoopbackPort(SOCK_DGRAM);
  testing::internal::CaptureStdout();
  io.config.post({true, first});
  ASSERT_EQ(oscIoSend(first, "/compositor/decks/0/layers/0/opacity f 0.5"), 0);
  auto got = oscIoWaitFor(io, 1);
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0].address, "/compositor/decks/0/layers/0/opacity");
  EXPECT_EQ(got[0].sender, "127.0.0.1");
  ASSERT_EQ(got[0].values.size(), 1u);
  EXPECT_EQ(got[0].values[0], 0.5f);
  std::optional<std::vector<std::string>> peers;
  ASSERT_TRUE(oscIoEventually([&] { return bool(peers = io.peerList.take()); }));
  EXPECT_EQ(*peers, std::vector<std::string>{"127.0.0.1"});

  // A new port closes the old one and opens the new one in the same pass.
  const int second = test::freeLoopbackPort(SOCK_DGRAM);
  io.config.post({true, second});
  ASSERT_TRUE(oscIoEventually([&] {
    oscIoSend(second, "/moved i 3");
    return !io.input.takeAll().empty();
  }));
  const std::string said = testing::internal::GetCapturedStdout();
  EXPECT_NE(said.find("ovrak: osc listening on " + std::to_string(first) + "\n"), std::string::npos) << said;
  EXPECT_NE(said.find("ovrak: osc listening on " + std::to_string(second) + "\n"), std::string::npos) << said;
  EXPECT_FALSE(io.peerList.take());  // the same sender: no new list
}

TEST(OscIo, ABurstBeyondTheLimitKeepsTheFirst1024) {
  OscIo io;
  const int port = test::freeLoopbackPort(SOCK_DGRAM);
  io.config.post({true, port});
  UdpSocket sender;
  ASSERT_TRUE(sender.open(0, false, "127.0.0.1"));
  std::uint8_t bytes[64];
  // Wait until the listener answers, then send the burst without draining.
  ASSERT_TRUE(oscIoEventually([&] {
    const int n = writeOscFloat(bytes, sizeof bytes, "/probe", 0.f);
    sender.sendTo(bytes, std::size_t(n), "127.0.0.1", port);
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    return io.input.size() > 0;
  }));
  io.input.takeAll();
  for (int i = 0; i < 1500; ++i) {
    const int n = writeOscFloat(bytes, sizeof bytes, "/burst", float(i));
    sender.sendTo(bytes, std::size_t(n), "127.0.0.1", port);
    // Paced by the reader, so a stalled reader on a loaded machine cannot let
    // the socket's buffer overflow: only the limit may drop messages.
    if (i % 64 == 63) {
      ASSERT_TRUE(oscIoEventually([&] { return io.input.size() >= std::min<std::size_t>(i + 1, OscIo::kInputLimit); }));
    }
  }
  ASSERT_TRUE(oscIoEventually([&] { return io.input.size() >= OscIo::kInputLimit; }));
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  const auto got = io.input.takeAll();
  ASSERT_EQ(got.size(), OscIo::kInputLimit);
  // A probe still in flight when the burst began may hold a place; the burst
  // fills the rest from its first message on, in order.
  std::vector<float> burst;
  for (const auto& m : got)
    if (m.address == "/burst") burst.push_back(m.values[0]);
  ASSERT_GE(burst.size(), OscIo::kInputLimit - 8);
  for (std::size_t i = 0; i < burst.size(); ++i) EXPECT_EQ(burst[i], float(i)) << "at " << i;
}

TEST(OscIo, SendsLeaveFromAnEphemeralPortAsLibloWritesThem) {
  OscIo io;  // listening off
  UdpSocket peer;
  ASSERT_TRUE(peer.open(0, false, "127.0.0.1"));
  io.send({"localhost", peer.port, "/named", 1.f});  // not a dotted address: not sent
  io.send({"127.0.0.1", peer.port, "", 1.f});        // no address: not sent
  io.send({"127.0.0.1", 0, "/nowhere", 1.f});
  io.send({"127.0.0.1", peer.port, "/layer/opacity", 0.25f});
  std::uint8_t buffer[256];
  UdpSocket::Peer from;
  int n = -1;
  ASSERT_TRUE(oscIoEventually([&] { return (n = peer.receive(buffer, sizeof buffer, from)) > 0; }));
  lo_message m = lo_message_new();
  lo_message_add_float(m, 0.25f);
  std::size_t size = 0;
  void* want = lo_message_serialise(m, "/layer/opacity", nullptr, &size);
  ASSERT_EQ(std::size_t(n), size);
  EXPECT_EQ(std::memcmp(buffer, want, size), 0);
  std::free(want);
  lo_message_free(m);
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  EXPECT_LT(peer.receive(buffer, sizeof buffer, from), 0);  // nothing else came
}

}  // namespace
}  // namespace ovrak::protocols
