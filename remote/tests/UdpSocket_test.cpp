// Real datagram sockets on 127.0.0.1, each test on ports the system chose.
#include "ovrak/remote/UdpSocket.h"

#include <gtest/gtest.h>
#include <net/if.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <string>
#include <vector>

namespace ovrak {
namespace {

// Waits (without a deadline the test depends on) for a datagram to be waiting.
bool datagramWaiting(const UdpSocket& s) {
  pollfd p{s.handle, POLLIN, 0};
  return ::poll(&p, 1, 10000) == 1;
}

UdpSocket& openedOnLoopback(UdpSocket& s) {
  EXPECT_TRUE(s.open(0, false, "127.0.0.1"));
  return s;
}

TEST(UdpSocket, OpenOnPortZeroTakesTheChosenPortAndASecondOpenChangesNothing) {
  UdpSocket s;
  EXPECT_FALSE(s.isOpen());
  EXPECT_EQ(s.port, 0);
  ASSERT_TRUE(s.open(0, false, "127.0.0.1"));
  sockaddr_in bound{};
  socklen_t length = sizeof bound;
  ASSERT_EQ(::getsockname(s.handle, reinterpret_cast<sockaddr*>(&bound), &length), 0);
  EXPECT_NE(s.port, 0);
  EXPECT_EQ(s.port, ntohs(bound.sin_port));

  const int handle = s.handle;
  const int port = s.port;
  EXPECT_TRUE(s.open(0, true, "127.0.0.1"));
  EXPECT_EQ(s.handle, handle);
  EXPECT_EQ(s.port, port);
  s.close();
  EXPECT_EQ(s.handle, -1);
  EXPECT_EQ(s.port, 0);
  s.close();
}

TEST(UdpSocket, DatagramsArriveWholeWithTheirSender) {
  UdpSocket receiver, sender;
  openedOnLoopback(receiver);
  openedOnLoopback(sender);
  const std::string payloads[] = {"/ovrak/fader 0.5", std::string(1400, 'x'), ""};
  for (const std::string& payload : payloads) {
    ASSERT_TRUE(sender.sendTo(payload.data(), payload.size(), "127.0.0.1", receiver.port));
    ASSERT_TRUE(datagramWaiting(receiver));
    char buffer[2048];
    UdpSocket::Peer from;
    EXPECT_EQ(receiver.receive(buffer, sizeof buffer, from), static_cast<int>(payload.size()));
    EXPECT_EQ(std::string(buffer, payload.size()), payload);
    EXPECT_EQ(from.address, "127.0.0.1");
    EXPECT_EQ(from.port, sender.port);
  }
}

TEST(UdpSocket, ADatagramLongerThanTheBufferIsDroppedAndTheNextStillArrives) {
  UdpSocket receiver, sender;
  openedOnLoopback(receiver);
  openedOnLoopback(sender);
  const std::string tooLong(600, 'a');
  ASSERT_TRUE(sender.sendTo(tooLong.data(), tooLong.size(), "127.0.0.1", receiver.port));
  ASSERT_TRUE(sender.sendTo("ok", 2, "127.0.0.1", receiver.port));
  char buffer[512];
  UdpSocket::Peer from;
  ASSERT_TRUE(datagramWaiting(receiver));
  EXPECT_EQ(receiver.receive(buffer, sizeof buffer, from), -1);
  ASSERT_TRUE(datagramWaiting(receiver));
  EXPECT_EQ(receiver.receive(buffer, sizeof buffer, from), 2);
  EXPECT_EQ(std::string(buffer, 2), "ok");
}

TEST(UdpSocket, ReceiveWithNothingWaitingLeavesThePeerAlone) {
  UdpSocket s;
  char buffer[16];
  UdpSocket::Peer from{"10.0.0.9", 1234};
  EXPECT_EQ(s.receive(buffer, sizeof buffer, from), -1) << "closed";
  openedOnLoopback(s);
  EXPECT_EQ(s.receive(buffer, sizeof buffer, from), -1);
  EXPECT_EQ(s.receive(buffer, 0, from), -1);
  EXPECT_EQ(s.receive(nullptr, sizeof buffer, from), -1);
  EXPECT_EQ(from.address, "10.0.0.9");
  EXPECT_EQ(from.port, 1234);
}

TEST(UdpSocket, SendToRefusesWhatItCannotSendWhole) {
  UdpSocket receiver, sender;
  openedOnLoopback(receiver);
  struct Case {
    const char* address;
    int port;
  };
  const Case refused[] = {{"localhost", receiver.port}, {"127.0.0.1", 0}, {"", receiver.port},
                          {"127.0.0.1", 70000}, {"127.0.0.1.5", receiver.port}};
  EXPECT_FALSE(sender.sendTo("x", 1, "127.0.0.1", receiver.port)) << "closed";
  openedOnLoopback(sender);
  for (const Case& c : refused) EXPECT_FALSE(sender.sendTo("x", 1, c.address, c.port)) << c.address << ":" << c.port;
  EXPECT_FALSE(sender.sendTo(nullptr, 1, "127.0.0.1", receiver.port));
  pollfd p{receiver.handle, POLLIN, 0};
  EXPECT_EQ(::poll(&p, 1, 0), 0) << "nothing was sent";
}

TEST(UdpSocket, OpenFailuresAreWordedAndLeaveTheSocketClosed) {
  UdpSocket s;
  testing::internal::CaptureStderr();
  EXPECT_FALSE(s.open(0, false, "localhost"));
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "ovrak: udp bind address localhost is not IPv4\n");
  EXPECT_FALSE(s.isOpen());

  // A port held by a socket without address reuse.
  const int holder = ::socket(AF_INET, SOCK_DGRAM, 0);
  sockaddr_in at{};
  at.sin_family = AF_INET;
  at.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ASSERT_EQ(::bind(holder, reinterpret_cast<sockaddr*>(&at), sizeof at), 0);
  socklen_t length = sizeof at;
  ASSERT_EQ(::getsockname(holder, reinterpret_cast<sockaddr*>(&at), &length), 0);
  const int held = ntohs(at.sin_port);
  testing::internal::CaptureStderr();
  EXPECT_FALSE(s.open(static_cast<std::uint16_t>(held), false, "127.0.0.1"));
  const std::string message = testing::internal::GetCapturedStderr();
  EXPECT_EQ(message.rfind("ovrak: udp bind " + std::to_string(held) + " failed: socket error ", 0), 0u) << message;
  EXPECT_FALSE(s.isOpen());
  EXPECT_EQ(s.port, 0);
  ::close(holder);
}

TEST(UdpSocket, MulticastOptionsNeedAnOpenSocketAndSaneValues) {
  UdpSocket s;
  EXPECT_FALSE(s.setMulticastTtl(1));
  EXPECT_FALSE(s.setMulticastLoop(true));
  EXPECT_FALSE(s.joinGroup("239.255.0.1", ""));
  EXPECT_FALSE(s.leaveGroup("239.255.0.1", ""));
  openedOnLoopback(s);
  EXPECT_FALSE(s.setMulticastTtl(256));
  EXPECT_TRUE(s.setMulticastTtl(1));
  EXPECT_TRUE(s.setMulticastTtl(255));
  EXPECT_TRUE(s.setMulticastLoop(false));

  testing::internal::CaptureStderr();
  EXPECT_FALSE(s.joinGroup("not-an-ip", ""));
  EXPECT_FALSE(s.joinGroup("239.255.0.1", "eth-zero"));
  const std::string messages = testing::internal::GetCapturedStderr();
  EXPECT_NE(messages.find("ovrak: udp join not-an-ip failed: "), std::string::npos) << messages;
  EXPECT_NE(messages.find("ovrak: udp join 239.255.0.1 failed: "), std::string::npos) << messages;
  testing::internal::CaptureStderr();
  EXPECT_FALSE(s.leaveGroup("not-an-ip", ""));
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
}

TEST(UdpSocket, APinnedSenderLeavesThroughItsInterface) {
  const int loopbackIndex = static_cast<int>(::if_nametoindex("lo"));
  ASSERT_NE(loopbackIndex, 0);
  UdpSocket receiver, sender;
  openedOnLoopback(receiver);
  openedOnLoopback(sender);
  EXPECT_FALSE(sender.openPinned("", loopbackIndex));
  EXPECT_FALSE(sender.isOpen()) << "an empty interface closes the socket";

  ASSERT_TRUE(sender.openPinned("127.0.0.1", loopbackIndex));
  ASSERT_TRUE(sender.sendTo("pinned", 6, "127.0.0.1", receiver.port));
  ASSERT_TRUE(datagramWaiting(receiver));
  char buffer[16];
  UdpSocket::Peer from;
  EXPECT_EQ(receiver.receive(buffer, sizeof buffer, from), 6);
  EXPECT_EQ(from.port, sender.port);

  testing::internal::CaptureStderr();
  EXPECT_FALSE(sender.openPinned("127.0.0.1", 999999));
  const std::string message = testing::internal::GetCapturedStderr();
  EXPECT_EQ(message.rfind("ovrak: udp pin to interface 999999 (127.0.0.1) failed: socket error ", 0), 0u) << message;
  EXPECT_FALSE(sender.isOpen());
}

}  // namespace
}  // namespace ovrak
