// Send scheduling on a fake clock: one call of plan per simulated millisecond.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>

#include "ovrak/dmx/SendScheduler.h"
#include "ovrak/dmx/UniverseTable.h"

namespace {

using ovrak::dmx::SendRecord;

struct SchedulerRig {
  ovrak::dmx::UniverseTable table;
  ovrak::dmx::SendScheduler scheduler;
  std::vector<SendRecord> records;
  double now = 0;

  void post(std::uint8_t protocol, std::uint16_t universe, int slots, std::uint8_t value,
            const std::string& destination = "127.0.0.2", std::uint32_t client = 1) {
    ovrak::dmx::UniverseFrame f;
    f.protocol = protocol;
    f.universe = universe;
    f.destination = destination;
    if (slots > 0) f.mask.setRange(1, slots);
    for (int i = 0; i < slots; ++i) f.values[i] = value;
    table.applyFrame(client, f);
  }
  // One tick at `now`, then the clock moves by a millisecond.
  std::vector<SendRecord>& tick() {
    table.update(now);
    scheduler.refresh(table);
    scheduler.plan(now, records);
    now += 0.001;
    return records;
  }
};

TEST(SendScheduler, ChangedDataAt44HzUnchangedOnceASecond) {
  struct Case {
    const char* what;
    bool changing;
    double keepAlive;
    double maxRate;
    int lowest, highest;  // data records over 10 s
  };
  const Case cases[] = {
      {"changed every tick", true, 1.0, 0, 430, 450},
      {"unchanged", false, 1.0, 0, 10, 11},
      {"unchanged, no keep-alive", false, 0, 0, 1, 1},
      {"changed, maxRate 10", true, 1.0, 10, 99, 101},
  };
  for (const Case& c : cases) {
    SchedulerRig rig;
    auto t = ovrak::dmx::defaultSendTiming(0);
    t.keepAlive = c.keepAlive;
    t.maxRate = c.maxRate;
    rig.scheduler.setTiming("127.0.0.2", "", 0, t);
    int sent = 0;
    for (int ms = 0; ms < 10000; ++ms) {
      rig.post(0, 1, 8, c.changing ? static_cast<std::uint8_t>(ms) : 5);
      for (const auto& r : rig.tick()) sent += r.kind == SendRecord::kData;
    }
    EXPECT_GE(sent, c.lowest) << c.what;
    EXPECT_LE(sent, c.highest) << c.what;
  }
}

TEST(SendScheduler, JitteryCappedRateSourceKeepsEveryFrameAFasterOneIsCapped) {
  struct Case {
    const char* what;
    double hz;
    int jitter[4];  // ms added to successive ticks, repeating
    bool keepsAll;
  };
  const Case cases[] = {
      {"44 Hz, steady", 44, {0, 0, 0, 0}, true},
      {"44 Hz, early then late by 3 ms", 44, {-3, 3, -3, 3}, true},
      {"44 Hz, uneven jitter", 44, {3, -2, -3, 1}, true},
      // The late frame leaves at once; the next one, right behind it, is held
      // and then replaced unless it may go a whole interval early.
      {"44 Hz, every fourth frame 35 ms late", 44, {0, 0, 0, 35}, true},
      {"60 Hz, capped", 60, {0, 0, 0, 0}, false},
  };
  for (const Case& c : cases) {
    SchedulerRig rig;
    std::vector<int> posted, received;
    for (int ms = 0; ms < 10000; ++ms) {
      const int k = static_cast<int>(posted.size());
      if (ms >= static_cast<int>(k * 1000 / c.hz) + 5 + c.jitter[k % 4]) {
        // The frame counter rides in the first two slots.
        ovrak::dmx::UniverseFrame f;
        f.universe = 1;
        f.destination = "127.0.0.2";
        f.mask.setRange(1, 2);
        f.values[0] = static_cast<std::uint8_t>(k >> 8);
        f.values[1] = static_cast<std::uint8_t>(k & 0xff);
        rig.table.applyFrame(1, f);
        posted.push_back(k);
      }
      for (const auto& r : rig.tick())
        if (r.kind == SendRecord::kData) received.push_back(r.values[0] << 8 | r.values[1]);
    }
    if (c.keepsAll) {
      EXPECT_EQ(received, posted) << c.what;
    } else {
      EXPECT_GT(posted.size(), 590u) << c.what;
      EXPECT_NEAR(static_cast<double>(received.size()), 440, 10) << c.what;
      EXPECT_TRUE(std::is_sorted(received.begin(), received.end())) << c.what;
    }
  }
}

TEST(SendScheduler, SequencesLengthsAndSharedCounters) {
  SchedulerRig rig;
  rig.post(0, 1, 3, 9);
  rig.post(0, 1, 3, 9, "127.0.0.3", 2);
  rig.post(0, 2, 0, 0);
  rig.post(1, 5, 3, 9);
  rig.post(2, 0, 0, 0);
  auto& records = rig.tick();
  std::map<std::string, std::vector<int>> seen;
  for (const auto& r : records) seen[std::to_string(r.protocol) + "/" + r.destination].push_back(r.length);
  EXPECT_EQ(seen["0/127.0.0.2"], (std::vector<int>{4})) << "3 slots go out as 4";
  EXPECT_EQ(seen["1/127.0.0.2"], (std::vector<int>{512})) << "sACN sends whole universes";
  ASSERT_EQ(records.size(), 3u) << "frames without channels make no universe";
  EXPECT_EQ(records[0].destination, "127.0.0.2");
  EXPECT_EQ(records[0].sequence, 1);
  EXPECT_EQ(records[2].destination, "127.0.0.3");
  EXPECT_EQ(records[2].sequence, 2) << "two destinations of one universe share the counter";

  ovrak::dmx::SendScheduler s;
  for (int i = 1; i <= 255; ++i) EXPECT_EQ(s.nextSequence(0, 1), i);
  EXPECT_EQ(s.nextSequence(0, 1), 1);
  EXPECT_EQ(s.nextSequence(1, 1), 1) << "one counter per protocol and universe";

  SchedulerRig zero;
  zero.post(0, 1, 1, 1);
  zero.post(2, 0, 1, 1);
  zero.tick();
  EXPECT_EQ(zero.records[0].length, 2) << "Art-Net: at least 2";
  EXPECT_EQ(zero.records[1].length, 1) << "DDP: at least 1";
}

TEST(SendScheduler, RemovedOutputGetsBlankThenStopAndSyncFollowsData) {
  SchedulerRig rig;
  auto t = ovrak::dmx::defaultSendTiming(1);
  t.blankOnStop = true;
  t.sync = true;
  t.syncAddress = 7;
  rig.scheduler.setTiming("127.0.0.2", "", 1, t);
  rig.post(1, 1, 4, 9);
  rig.post(1, 2, 4, 9);
  auto& first = rig.tick();
  ASSERT_EQ(first.size(), 3u);
  EXPECT_EQ(first[0].kind, SendRecord::kData);
  EXPECT_EQ(first[1].kind, SendRecord::kData);
  EXPECT_EQ(first[2].kind, SendRecord::kSync) << "one sync after all the tick's data";
  EXPECT_EQ(first[2].syncAddress, 7);
  EXPECT_EQ(first[0].syncAddress, 7);

  ovrak::dmx::UniverseFrame withdraw;
  withdraw.protocol = 1;
  withdraw.universe = 2;
  rig.table.applyFrame(1, withdraw);
  auto& after = rig.tick();
  ASSERT_EQ(after.size(), 2u);
  EXPECT_EQ(after[0].kind, SendRecord::kBlank);
  EXPECT_EQ(after[0].universe, 2);
  EXPECT_EQ(after[0].sequence, 2);
  EXPECT_EQ(after[0].length, 512);
  EXPECT_EQ(after[1].kind, SendRecord::kStop);
  EXPECT_EQ(after[1].sequence, 3) << "the stop's sequence is not stored";
  EXPECT_EQ(after[1].values[0], 9);
  EXPECT_EQ(rig.scheduler.nextSequence(1, 2), 3);
}

TEST(SendScheduler, BurstCapHoldsTheThirdPacketUntilTheWindowRestarts) {
  SchedulerRig rig;
  auto t = ovrak::dmx::defaultSendTiming(0);
  t.burstLimit = 2;
  t.burstWindow = 1.0;
  rig.scheduler.setTiming("127.0.0.2", "", 0, t);
  std::vector<double> times;
  for (int ms = 0; ms < 2100; ++ms) {
    const double at = rig.now;
    rig.post(0, 1, 2, static_cast<std::uint8_t>(ms));
    for (const auto& r : rig.tick())
      if (r.kind == SendRecord::kData) times.push_back(at);
  }
  ASSERT_EQ(times.size(), 6u);
  EXPECT_LT(times[1], 0.1);
  EXPECT_GE(times[2], 1.0);
  EXPECT_GE(times[4], 2.0);
}

TEST(SendScheduler, QuietUniversesKeepTheirPaceBesideABusyOneAndLateChangesApply) {
  SchedulerRig rig;
  for (std::uint16_t u = 1; u <= 3; ++u) rig.post(0, u, 4, 5);
  ASSERT_EQ(rig.tick().size(), 3u);
  auto count = [&](double seconds, const std::function<void(int)>& each) {
    std::map<std::string, int> sent;
    for (int ms = 0; ms < int(seconds * 1000); ++ms) {
      each(ms);
      for (const auto& r : rig.tick())
        ++sent[std::to_string(r.kind) + "/" + std::to_string(r.universe) + "/" + r.destination];
    }
    return sent;
  };
  auto busy = [&](int ms) { rig.post(0, 2, 4, static_cast<std::uint8_t>(ms)); };
  auto sent = count(2.5, busy);
  EXPECT_NEAR(sent["0/2/127.0.0.2"], 110, 2) << "the busy universe at 44 Hz";
  EXPECT_EQ(sent["0/1/127.0.0.2"], 2) << "a quiet one once a second";
  EXPECT_EQ(sent["0/3/127.0.0.2"], 2);

  // Universe 3 moves to another destination: the old one stops, the new one starts at once.
  rig.post(0, 3, 4, 5, "127.0.0.3");
  sent = count(0.001, busy);
  EXPECT_EQ(sent["2/3/127.0.0.2"], 1);
  EXPECT_EQ(sent["0/3/127.0.0.3"], 1);

  // A rate limit set while outputs run applies to them.
  auto t = ovrak::dmx::defaultSendTiming(0);
  t.maxRate = 10;
  rig.scheduler.setTiming("127.0.0.2", "", 0, t);
  sent = count(2.0, busy);
  EXPECT_NEAR(sent["0/2/127.0.0.2"], 20, 1);

  // Two table updates with no refresh between them: both are taken up.
  ovrak::dmx::UniverseFrame withdraw;
  withdraw.universe = 1;
  rig.table.applyFrame(1, withdraw);
  rig.table.update(rig.now);
  rig.post(0, 4, 4, 5);
  sent = count(0.001, busy);
  EXPECT_EQ(sent["2/1/127.0.0.2"], 1) << "the withdrawn universe stops";
  EXPECT_EQ(sent["0/4/127.0.0.2"], 1) << "the new one starts";
}

}  // namespace
