// E1.31 packets against the standard's layout, byte by byte.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "ovrak/dmx/SacnTransport.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

ovrak::dmx::SacnPacket sacnCodecPacket(std::uint16_t slots) {
  ovrak::dmx::SacnPacket p;
  for (int i = 0; i < 16; ++i) p.cid[i] = static_cast<std::uint8_t>(0xA0 + i);
  p.sourceName = "Ovrak test";
  p.universe = 1;
  p.sequence = 7;
  p.slotCount = slots;
  for (int i = 0; i < slots; ++i) p.values[i] = static_cast<std::uint8_t>(i * 3);
  return p;
}

TEST(SacnCodec, FullDataPacketLayout) {
  std::uint8_t b[1144];
  const auto len = ovrak::dmx::encodeSacnData(sacnCodecPacket(512), b, sizeof b);
  ASSERT_EQ(len, 638u);
  Bytes want(638, 0);
  const std::uint8_t head[] = {0x00, 0x10, 0x00, 0x00, 'A', 'S', 'C', '-', 'E', '1', '.', '1', '7', 0, 0, 0,
                               0x72, 0x6E, 0, 0, 0, 4};
  std::memcpy(want.data(), head, sizeof head);
  for (int i = 0; i < 16; ++i) want[22 + i] = static_cast<std::uint8_t>(0xA0 + i);
  want[38] = 0x72;
  want[39] = 0x58;
  want[43] = 2;
  std::memcpy(&want[44], "Ovrak test", 10);
  want[108] = 100;
  want[111] = 7;
  want[113] = 0;
  want[114] = 1;
  want[115] = 0x72;
  want[116] = 0x0B;
  want[117] = 0x02;
  want[118] = 0xA1;
  want[122] = 0x01;
  want[123] = 0x02;  // 513
  want[124] = 0x01;
  for (int i = 0; i < 512; ++i) want[126 + i] = static_cast<std::uint8_t>(i * 3);
  EXPECT_EQ(Bytes(b, b + len), want);

  ovrak::dmx::SacnPacket back;
  ASSERT_TRUE(ovrak::dmx::decodeSacnData(b, len, back));
  EXPECT_EQ(back.sourceName, "Ovrak test");
  EXPECT_EQ(back.slotCount, 512);
  EXPECT_EQ(back.values[511], static_cast<std::uint8_t>(511 * 3));
}

TEST(SacnCodec, EmptyPacketAndRefusedFields) {
  std::uint8_t b[1144];
  ASSERT_EQ(ovrak::dmx::encodeSacnData(sacnCodecPacket(0), b, sizeof b), 126u);
  EXPECT_EQ(b[115], 0x70);
  EXPECT_EQ(b[116], 11);
  EXPECT_EQ(b[123], 0);
  EXPECT_EQ(b[124], 1);

  auto refused = [&](auto edit) {
    auto p = sacnCodecPacket(10);
    edit(p);
    return ovrak::dmx::encodeSacnData(p, b, sizeof b) == 0;
  };
  EXPECT_TRUE(refused([](auto& p) { p.universe = 0; }));
  EXPECT_TRUE(refused([](auto& p) { p.universe = 64000; }));
  EXPECT_TRUE(refused([](auto& p) { p.syncAddress = 64000; }));
  EXPECT_TRUE(refused([](auto& p) { p.priority = 201; }));
  EXPECT_TRUE(refused([](auto& p) { p.slotCount = 513; }));
  EXPECT_EQ(ovrak::dmx::encodeSacnData(sacnCodecPacket(10), b, 135), 0u);
}

TEST(SacnCodec, SyncPacketLayout) {
  std::array<std::uint8_t, 16> cid{};
  cid[0] = 0x11;
  std::uint8_t b[64];
  ASSERT_EQ(ovrak::dmx::encodeSacnSync(cid, 3, 7, b, sizeof b), 49u);
  Bytes want = {0x00, 0x10, 0x00, 0x00, 'A', 'S', 'C', '-', 'E', '1', '.', '1', '7', 0, 0, 0, 0x70, 0x21, 0, 0, 0, 8};
  want.resize(49, 0);
  want[22] = 0x11;
  want[38] = 0x70;
  want[39] = 0x0B;
  want[43] = 1;
  want[44] = 3;
  want[46] = 7;
  EXPECT_EQ(Bytes(b, b + 49), want);
}

TEST(SacnCodec, DecoderDropsEveryBrokenField) {
  std::uint8_t good[1144];
  const auto len = ovrak::dmx::encodeSacnData(sacnCodecPacket(24), good, sizeof good);
  struct Case {
    const char* what;
    int offset;
    std::uint8_t value;
  };
  const Case cases[] = {
      {"preamble", 1, 0x11},       {"identifier", 4, 'B'},     {"root flags", 16, 0x60},
      {"root vector", 21, 5},      {"framing length", 39, 0},  {"framing vector", 43, 1},
      {"dmp length", 116, 0},      {"dmp vector", 117, 3},     {"address type", 118, 0xA0},
      {"first address", 120, 1},   {"increment 2", 122, 2},    {"count 0", 124, 0},
      {"universe 0", 114, 0},
  };
  for (const Case& c : cases) {
    Bytes bad(good, good + len);
    bad[c.offset] = c.value;
    if (std::string(c.what) == "universe 0") bad[113] = 0;
    ovrak::dmx::SacnPacket out;
    EXPECT_FALSE(ovrak::dmx::decodeSacnData(bad.data(), bad.size(), out)) << c.what;
  }
  ovrak::dmx::SacnPacket out;
  EXPECT_FALSE(ovrak::dmx::decodeSacnData(good, len - 1, out)) << "truncated";
  EXPECT_FALSE(ovrak::dmx::decodeSacnData(good, 37, out));
  EXPECT_EQ(ovrak::dmx::sacnMulticastAddress(1), "239.255.0.1");
  EXPECT_EQ(ovrak::dmx::sacnMulticastAddress(300), "239.255.1.44");
}

}  // namespace
