#include <gtest/gtest.h>

#include "ovrak/dmx/UniverseTable.h"

namespace {

using ovrak::dmx::UniverseFrame;
using ovrak::dmx::UniverseTable;

UniverseFrame tableFrame(int first, int last, std::uint8_t value, std::string destination = "127.0.0.2") {
  UniverseFrame f;
  f.protocol = 0;
  f.universe = 1;
  f.destination = std::move(destination);
  f.mask.setRange(first, last);
  for (int c = first; c <= last; ++c) f.values[c - 1] = value;
  return f;
}

const ovrak::dmx::MergedUniverse& tableMerged(const UniverseTable& t) { return t.merged().at({0, 1}); }

TEST(UniverseTable, LaterClientWinsAndOverlapsAreReported) {
  UniverseTable t;
  t.applyFrame(1, tableFrame(1, 10, 50));
  t.applyFrame(2, tableFrame(5, 20, 100));
  const auto& conflicts = t.update(0);
  ASSERT_EQ(conflicts.size(), 6u);
  for (int i = 0; i < 6; ++i) {
    EXPECT_EQ(conflicts[i].channel, 5 + i);
    EXPECT_EQ(conflicts[i].firstClient, 1u);
    EXPECT_EQ(conflicts[i].secondClient, 2u);
  }
  const auto& m = tableMerged(t);
  EXPECT_EQ(m.values[0], 50);
  EXPECT_EQ(m.values[4], 100);
  EXPECT_EQ(m.values[9], 100);
  EXPECT_EQ(m.length, 20);
  EXPECT_EQ(m.destinations.size(), 1u) << "two clients naming one destination give one entry";
  EXPECT_EQ(m.version, 1u);
}

TEST(UniverseTable, HtpDeskMergeFillsTheDeskLength) {
  UniverseTable t;
  t.applyFrame(1, tableFrame(1, 10, 50));
  t.applyFrame(2, tableFrame(5, 20, 100));
  t.setMerge(2, {0, 1, 0, {}, 10.0});
  std::uint8_t desk[512] = {};
  desk[0] = 200;
  t.deskInput(0, 1, desk, 512, 1.0);
  t.update(1.0);
  const auto& m = tableMerged(t);
  EXPECT_EQ(m.values[0], 200);
  EXPECT_EQ(m.values[4], 100);
  EXPECT_EQ(m.values[9], 100);
  EXPECT_EQ(m.values[20], 0);
  EXPECT_TRUE(m.mask.test(511));
  EXPECT_EQ(m.length, 512);

  // Silent past its timeout: back to the clients alone.
  t.update(11.5);
  EXPECT_EQ(tableMerged(t).values[0], 50);
  EXPECT_EQ(tableMerged(t).length, 20);
}

TEST(UniverseTable, LtpTakesTheLatestChangeAndTiesGoToTheClient) {
  UniverseTable t;
  t.setMerge(1, {0, 1, 1, {}, 10.0});
  t.applyFrame(1, tableFrame(1, 1, 10));
  t.update(1.0);  // the contribution's change memory starts at 1.0
  std::uint8_t desk[1] = {90};
  t.deskInput(0, 1, desk, 1, 2.0);
  t.update(2.0);
  EXPECT_EQ(tableMerged(t).values[0], 90) << "the desk changed last";
  t.applyFrame(1, tableFrame(1, 1, 20));
  t.update(3.0);
  EXPECT_EQ(tableMerged(t).values[0], 20) << "the client changed last";
  desk[0] = 91;
  t.deskInput(0, 1, desk, 1, 4.0);
  t.applyFrame(1, tableFrame(1, 1, 30));
  t.update(4.0);
  EXPECT_EQ(tableMerged(t).values[0], 30) << "a simultaneous change goes to the contribution";
}

TEST(UniverseTable, VersionsWithdrawalsAndRepeatedSettings) {
  UniverseTable t;
  t.applyFrame(1, tableFrame(1, 3, 7));
  t.update(0);
  t.applyFrame(1, tableFrame(1, 3, 7));
  t.update(0);
  EXPECT_EQ(tableMerged(t).version, 1u) << "equal content keeps its version";
  t.applyFrame(1, tableFrame(1, 3, 8));
  t.update(0);
  EXPECT_EQ(tableMerged(t).version, 2u);

  t.setMerge(1, {0, 1, 0, {{1, 4, 1}}, 10.0});
  t.update(0);
  t.setMerge(1, {0, 1, 0, {{1, 4, 1}}, 10.0});
  t.applyFrame(2, tableFrame(400, 400, 1, ""));  // another universe key stays untouched
  EXPECT_EQ(t.deskKeys().size(), 1u);
  t.clearMerge(2, 0, 1);  // not the owner: nothing
  EXPECT_EQ(t.deskKeys().size(), 1u);

  UniverseFrame withdraw;
  withdraw.protocol = 0;
  withdraw.universe = 1;
  t.applyFrame(1, withdraw);
  t.update(0);
  ASSERT_EQ(t.merged().count({0, 1}), 1u) << "client 2 still contributes";
  t.removeClient(2);
  t.update(0);
  EXPECT_TRUE(t.merged().empty());
  EXPECT_EQ(t.deskKeys().size(), 1u) << "the desk belongs to client 1";
  t.removeClient(1);
  EXPECT_TRUE(t.deskKeys().empty());
}

}  // namespace
