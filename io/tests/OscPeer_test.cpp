// liblo's oscsend as the sending peer: its datagrams, read from a real UDP
// socket on 127.0.0.1, decode to the slots the command line asked for.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "ovrak/protocols/OscCodec.h"

namespace ovrak::protocols {
namespace {

struct OscPeerSocket {
  int fd = socket(AF_INET, SOCK_DGRAM, 0);
  int port = 0;
  OscPeerSocket() {
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (fd < 0 || bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) return;
    socklen_t len = sizeof addr;
    getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
    port = ntohs(addr.sin_port);
    timeval wait{20, 0};  // a guard against a hang, not a timing check
    setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof wait);
  }
  ~OscPeerSocket() {
    if (fd >= 0) close(fd);
  }
  std::vector<OscMessage> receive() {
    std::uint8_t buffer[2048];
    sockaddr_in from{};
    socklen_t len = sizeof from;
    const ssize_t n = recvfrom(fd, buffer, sizeof buffer, 0, reinterpret_cast<sockaddr*>(&from), &len);
    std::vector<OscMessage> out;
    if (n <= 0) return out;
    char sender[INET_ADDRSTRLEN] = {};
    inet_ntop(AF_INET, &from.sin_addr, sender, sizeof sender);
    parseOscPacket(buffer, static_cast<int>(n), sender, 1.0, out);
    return out;
  }
};

TEST(OscPeer, OscsendDatagramsDecode) {
  OscPeerSocket sock;
  ASSERT_GT(sock.port, 0);
  const std::string target = "oscsend 127.0.0.1 " + std::to_string(sock.port) + " ";
  ASSERT_EQ(std::system((target + "/compositor/decks/0/layers/0/opacity f 0.5").c_str()), 0);
  auto out = sock.receive();
  ASSERT_EQ(out.size(), 1u);
  EXPECT_EQ(out[0].address, "/compositor/decks/0/layers/0/opacity");
  EXPECT_EQ(out[0].sender, "127.0.0.1");
  EXPECT_EQ(out[0].values, (std::vector<float>{0.5f}));
  EXPECT_EQ(describeOscMessage(out[0]), "/compositor/decks/0/layers/0/opacity  0.5");

  ASSERT_EQ(std::system((target + "/mix sifdhTFN label -3 0.25 1.5 7").c_str()), 0);
  out = sock.receive();
  ASSERT_EQ(out.size(), 1u);
  EXPECT_EQ(out[0].text, "label");
  EXPECT_EQ(out[0].values, (std::vector<float>{0.f, -3.f, 0.25f, 1.5f, 7.f, 1.f, 0.f, 0.f}));
  EXPECT_EQ(out[0].hasValue, (std::vector<std::uint8_t>{0, 1, 1, 1, 1, 1, 1, 0}));

  ASSERT_EQ(std::system((target + "/bang").c_str()), 0);
  out = sock.receive();
  ASSERT_EQ(out.size(), 1u);
  EXPECT_EQ(describeOscMessage(out[0]), "/bang  (impulse)");
}

// The writer's bytes against "oscsend -", which writes the datagram to its output.
TEST(OscPeer, WriterMatchesOscsendByteForByte) {
  const char* addresses[] = {"/x", "/abc", "/compositor/decks/0/layers/0/opacity", "/sends/s1/value_2"};
  const float values[] = {0.f, 1.f, 0.5f, -0.125f, 3.25e-5f};
  for (const char* address : addresses) {
    for (float v : values) {
      char command[256];
      std::snprintf(command, sizeof command, "oscsend - %s f %.9g", address, static_cast<double>(v));
      FILE* pipe = popen(command, "r");
      ASSERT_TRUE(pipe);
      std::vector<std::uint8_t> theirs;
      for (int c; (c = std::fgetc(pipe)) != EOF;) theirs.push_back(static_cast<std::uint8_t>(c));
      ASSERT_EQ(pclose(pipe), 0) << command;
      std::uint8_t buffer[1024];
      const int n = writeOscFloat(buffer, sizeof buffer, address, v);
      ASSERT_GT(n, 0);
      EXPECT_EQ(std::vector<std::uint8_t>(buffer, buffer + n), theirs) << command;
    }
  }
}

}  // namespace
}  // namespace ovrak::protocols
