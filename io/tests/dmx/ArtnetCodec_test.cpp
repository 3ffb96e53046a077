// Art-Net packets against the Art-Net 4 layout, byte by byte.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "ovrak/dmx/ArtnetTransport.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

Bytes artnetCodecHead(std::size_t size, std::uint8_t opHigh) {
  Bytes b(size, 0);
  const char id[8] = {'A', 'r', 't', '-', 'N', 'e', 't', 0};
  std::memcpy(b.data(), id, 8);
  b[8] = 0x00;
  b[9] = opHigh;
  return b;
}

TEST(ArtnetCodec, OwnPollReplyIsExactly239BytesAsTheTableSays) {
  std::uint8_t buffer[300];
  const auto len = ovrak::dmx::writeArtPollReply(ovrak::dmx::ownArtPollReply(6454, "stage"), buffer, sizeof buffer);
  ASSERT_EQ(len, 239u);
  Bytes want = artnetCodecHead(239, 0x21);
  want[14] = 0x36;  // 6454 little-endian
  want[15] = 0x19;
  const char shortName[] = "Ovrak";
  std::memcpy(&want[26], shortName, 5);
  const char longName[] = "Ovrak stage";
  std::memcpy(&want[44], longName, 11);
  want[172] = 0x00;
  want[173] = 0x01;  // NumPorts
  want[174] = 0x80;  // one output port
  EXPECT_EQ(Bytes(buffer, buffer + len), want);
  EXPECT_EQ(ovrak::dmx::writeArtPollReply(ovrak::dmx::ownArtPollReply(6454, "x"), buffer, 238), 0u);
}

TEST(ArtnetCodec, ArtDmxSyncPollAndAddressLayouts) {
  std::uint8_t b[600];
  const std::uint8_t data[3] = {1, 2, 3};
  // Port address net 3, sub-net 2, universe 1.
  ASSERT_EQ(ovrak::dmx::writeArtDmx(b, sizeof b, 0x0321, 9, data, 3), 21u);
  const Bytes dmx = {'A', 'r', 't', '-', 'N', 'e', 't', 0, 0x00, 0x50, 0, 14, 9, 0, 0x21, 0x03, 0x00, 0x03, 1, 2, 3};
  EXPECT_EQ(Bytes(b, b + 21), dmx);
  EXPECT_EQ(ovrak::dmx::writeArtDmx(b, sizeof b, 1, 0, data, 0), 0u);
  EXPECT_EQ(ovrak::dmx::writeArtDmx(b, sizeof b, 1, 0, nullptr, 513), 0u);

  ASSERT_EQ(ovrak::dmx::writeArtSync(b, sizeof b), 14u);
  EXPECT_EQ(Bytes(b, b + 14), (Bytes{'A', 'r', 't', '-', 'N', 'e', 't', 0, 0x00, 0x52, 0, 14, 0, 0}));
  ASSERT_EQ(ovrak::dmx::writeArtPoll(b, sizeof b), 14u);
  EXPECT_EQ(Bytes(b, b + 14), (Bytes{'A', 'r', 't', '-', 'N', 'e', 't', 0, 0x00, 0x20, 0, 14, 0x02, 0}));

  ovrak::dmx::ArtAddressRequest r;
  r.netSwitch = 0x81;
  r.bindIndex = 2;
  r.shortName = "a-very-long-short-name";  // 22 bytes: 17 kept
  r.longName = "Long";
  r.swIn = {1, 2, 3, 4};
  r.swOut = {5, 6, 7, 8};
  r.subSwitch = 0x83;
  r.acnPriority = 100;
  r.command = 0x90;
  ASSERT_EQ(ovrak::dmx::writeArtAddress(r, b, sizeof b), 107u);
  Bytes want = artnetCodecHead(107, 0x60);
  want[11] = 14;
  want[12] = 0x81;
  want[13] = 2;
  std::memcpy(&want[14], "a-very-long-short", 17);
  std::memcpy(&want[32], "Long", 4);
  for (int i = 0; i < 4; ++i) {
    want[96 + i] = static_cast<std::uint8_t>(1 + i);
    want[100 + i] = static_cast<std::uint8_t>(5 + i);
  }
  want[104] = 0x83;
  want[105] = 100;
  want[106] = 0x90;
  EXPECT_EQ(Bytes(b, b + 107), want);
}

TEST(ArtnetCodec, ParsesRepliesOfEveryAcceptedLength) {
  Bytes reply = artnetCodecHead(239, 0x21);
  reply[10] = 10;
  reply[13] = 7;
  reply[14] = 0x36;
  reply[15] = 0x19;
  reply[18] = 0xFF;  // net switch keeps 7 bits
  reply[19] = 0xF3;  // sub switch keeps 4
  std::memcpy(&reply[26], "node", 4);
  std::memcpy(&reply[44], "Long node", 9);
  reply[173] = 6;
  reply[190] = 0x12;
  reply[207] = 192;
  reply[211] = 4;
  reply[212] = 9;
  ovrak::dmx::ArtPollReplyInfo info;
  ASSERT_TRUE(ovrak::dmx::parseArtPollReply(reply.data(), reply.size(), info));
  EXPECT_EQ(info.ip, (std::array<std::uint8_t, 4>{10, 0, 0, 7}));
  EXPECT_EQ(info.port, 6454);
  EXPECT_EQ(info.netSwitch, 0x7F);
  EXPECT_EQ(info.subSwitch, 0x03);
  EXPECT_EQ(info.shortName, "node");
  EXPECT_EQ(info.longName, "Long node");
  EXPECT_EQ(info.numPorts, 6);
  EXPECT_EQ(info.swOut[0], 0x12);
  EXPECT_EQ(info.bindIp[0], 192);
  EXPECT_EQ(info.bindIndex, 4);
  EXPECT_EQ(info.status2, 9);

  for (std::size_t n : {207u, 208u, 210u}) {
    ovrak::dmx::ArtPollReplyInfo shortInfo;
    ASSERT_TRUE(ovrak::dmx::parseArtPollReply(reply.data(), n, shortInfo)) << n;
    EXPECT_EQ(shortInfo.bindIp, (std::array<std::uint8_t, 4>{})) << n;
    EXPECT_EQ(shortInfo.bindIndex, 0) << n;
    EXPECT_EQ(shortInfo.status2, 0) << n;
  }
  EXPECT_FALSE(ovrak::dmx::parseArtPollReply(reply.data(), 206, info));
  EXPECT_FALSE(ovrak::dmx::parseArtPollReply(nullptr, 239, info));
  Bytes wrongOp = reply;
  wrongOp[9] = 0x20;
  EXPECT_FALSE(ovrak::dmx::parseArtPollReply(wrongOp.data(), wrongOp.size(), info));
  Bytes wrongId = reply;
  wrongId[7] = 'x';
  EXPECT_FALSE(ovrak::dmx::parseArtPollReply(wrongId.data(), wrongId.size(), info));
}

}  // namespace
