// The loopback listener's readiness: one poll tells which connections have
// bytes or an end to read and whether anyone knocks, on real sockets.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "ovrak/remote/TcpSocket.h"

namespace ovrak {
namespace {

int tcpTestConnect(int port) {
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(static_cast<std::uint16_t>(port));
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
    ::close(fd);
    return -1;
  }
  return fd;
}

// Polls until `done` holds; loopback delivery is quick but not instant.
bool tcpTestEventually(TcpListener& listener, const std::function<bool()>& done) {
  for (int i = 0; i < 500; ++i) {
    listener.pollReady();
    if (done()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return false;
}

TEST(TcpListenerReady, OnlyConnectionsWithBytesOrAnEndMayReadAndAKnockIsAccepted) {
  TcpListener listener;
  std::string error;
  ASSERT_TRUE(listener.open(0, error)) << error;
  listener.pollReady();
  EXPECT_FALSE(listener.accept().has_value());  // nobody knocked

  const int a = tcpTestConnect(listener.port());
  const int b = tcpTestConnect(listener.port());
  ASSERT_GE(a, 0);
  ASSERT_GE(b, 0);
  std::optional<TcpConnection> first, second;
  ASSERT_TRUE(tcpTestEventually(listener, [&] {
    if (!first) first = listener.accept();
    if (first && !second) second = listener.accept();
    return first && second;
  }));

  // Quiet connections: nothing to read.
  listener.pollReady();
  EXPECT_FALSE(listener.mayRead(*first));
  EXPECT_FALSE(listener.mayRead(*second));

  ASSERT_EQ(::send(a, "get x\n", 6, 0), 6);
  ASSERT_TRUE(tcpTestEventually(listener, [&] { return listener.mayRead(*first); }));
  EXPECT_FALSE(listener.mayRead(*second));
  EXPECT_EQ(first->receive(1024), TcpConnection::ReceiveResult::Ok);
  EXPECT_EQ(first->inBuffer, "get x\n");
  listener.pollReady();
  EXPECT_FALSE(listener.mayRead(*first));  // all of it was read

  ::close(b);  // an end is something to read too
  ASSERT_TRUE(tcpTestEventually(listener, [&] { return listener.mayRead(*second); }));
  EXPECT_EQ(second->receive(1024), TcpConnection::ReceiveResult::Ok);
  EXPECT_TRUE(second->peerClosed);
  ::close(a);
}

}  // namespace
}  // namespace ovrak
