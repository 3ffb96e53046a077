// The autopilot's order engine: choices by mode, pass ends, reasons, seeding,
// and the due check, driven by taking each choice as a Take would.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "ovrak/cards/PilotOrder.h"

namespace ovrak::cards {
namespace {

// Cards at positions 0..n-1 with ids 10 + position.
PilotCards orderTable(int n) {
  PilotCards t;
  t.count = n;
  for (int p = 0; p < n && p < kPilotCardsMax; ++p) t.cards[static_cast<std::size_t>(p)].id = 10 + p;
  return t;
}

struct OrderRun {
  PilotSettings settings;
  PilotCards table;
  EligibleSet eligible;
  PilotState state;
  ProgressClock clock;

  PilotNext start(int current, std::uint64_t seed = 7) {
    eligible = eligibleSet(table, settings);
    clock.restart(0.0);
    return startPilot(settings, table, eligible, state, current, clock, seed, -1);
  }
  // Takes each choice in turn; the positions that went on air.
  std::vector<int> takeChoices(int takes) {
    std::vector<int> out;
    for (int i = 0; i < takes && state.next.position >= 0; ++i) {
      const int p = state.next.position;
      out.push_back(p);
      advancePilot(settings, table, eligible, state, p, clock, -1);
    }
    return out;
  }
};

TEST(PilotOrder, PingPongRunsToTheFarEndAndBackForEachPass) {
  OrderRun r;
  r.settings.mode = kPilotPingPong;
  r.table = orderTable(5);
  r.start(0);
  EXPECT_EQ(r.takeChoices(7), (std::vector<int>{1, 2, 3, 4, 3, 2, 1}));
  EXPECT_EQ(r.state.passes, 0);
  EXPECT_EQ(r.takeChoices(1), std::vector<int>{0});
  EXPECT_EQ(r.state.passes, 1);
  EXPECT_EQ(r.takeChoices(8), (std::vector<int>{1, 2, 3, 4, 3, 2, 1, 0}));
  EXPECT_EQ(r.state.passes, 2);
}

TEST(PilotOrder, StepOrdersSkipIneligibleCardsAndWrap) {
  struct Case {
    const char* name;
    int mode;
    std::vector<int> excluded;
    int current;
    std::vector<int> taken;
  };
  const Case cases[] = {
      {"forward wraps over the end", kPilotForward, {0, 2, 4}, 4, {1, 3, 1}},
      {"forward without a card on air", kPilotForward, {}, -1, {0, 1, 2, 3, 4, 0}},
      {"backward without a card on air starts at the last", kPilotBackward, {4}, -1, {3, 2, 1, 0, 3}},
      {"backward wraps under the start", kPilotBackward, {1}, 0, {4, 3, 2, 0}},
  };
  for (const Case& c : cases) {
    OrderRun r;
    r.settings.mode = c.mode;
    r.table = orderTable(5);
    for (int p : c.excluded) r.table.cards[static_cast<std::size_t>(p)].exclude = true;
    r.start(c.current);
    EXPECT_EQ(r.takeChoices(static_cast<int>(c.taken.size())), c.taken) << c.name;
  }
}

TEST(PilotOrder, RandomOverOneOtherCardDrawsNothing) {
  OrderRun r;
  r.settings.mode = kPilotRandom;
  r.table = orderTable(3);
  r.table.cards[2].exclude = true;
  r.start(0);
  const PilotRandom before = r.state.random;
  EXPECT_EQ(r.takeChoices(4), (std::vector<int>{1, 0, 1, 0}));
  EXPECT_EQ(r.state.random.s, before.s);
}

TEST(PilotOrder, ShufflePlaysEveryCardOnceAPass) {
  OrderRun r;
  r.settings.mode = kPilotShuffle;
  r.table = orderTable(6);
  r.start(0);
  for (int pass = 1; pass <= 3; ++pass) {
    // The card on air at the pass's start is played again last at the earliest.
    const std::vector<int> taken = r.takeChoices(pass == 1 ? 5 : 6);
    std::vector<int> seen(6, 0);
    for (int p : taken) ++seen[static_cast<std::size_t>(p)];
    for (int p = 0; p < 6; ++p)
      if (pass > 1 || p != 0) {
        EXPECT_EQ(seen[static_cast<std::size_t>(p)], 1) << "pass " << pass << " card " << p;
      }
    EXPECT_EQ(r.state.passes, pass);
    EXPECT_EQ(r.state.historyCount, 0);
  }
}

TEST(PilotOrder, ReasonsWhenNothingCanBeChosen) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  struct Case {
    const char* name;
    int mode;
    std::vector<float> weights;  // per card; negative: excluded
    int current;
    int reason;
  };
  const Case cases[] = {
      {"no card eligible", kPilotForward, {-1, -1}, -1, kReasonNoneEligible},
      {"no card eligible, weighted", kPilotWeighted, {-1, -1}, -1, kReasonNoneEligible},
      {"only the card on air", kPilotRandom, {1, -1, -1}, 0, kReasonOnlyOnAir},
      {"the others weigh 0", kPilotWeighted, {1, 0, 0}, 0, kReasonWeightless},
      {"a weight that is not a number weighs 0", kPilotWeighted, {5, nan, 0}, 0, kReasonWeightless},
  };
  for (const Case& c : cases) {
    OrderRun r;
    r.settings.mode = c.mode;
    r.table = orderTable(static_cast<int>(c.weights.size()));
    for (std::size_t p = 0; p < c.weights.size(); ++p) {
      r.table.cards[p].weight = c.weights[p];
      r.table.cards[p].exclude = c.weights[p] < 0.f;
    }
    const PilotNext n = r.start(c.current);
    EXPECT_EQ(n.position, -1) << c.name;
    EXPECT_EQ(n.reason, c.reason) << c.name;
  }
  EXPECT_STREQ(pilotReasonText(kReasonWeightless), "every eligible card weighs 0");
  EXPECT_STREQ(pilotReasonText(42), "");
}

TEST(PilotOrder, WeightAboveTenCountsAsTen) {
  OrderRun r;
  r.settings.mode = kPilotWeighted;
  r.table = orderTable(3);
  r.table.cards[1].weight = 10.f;
  r.table.cards[2].weight = 1000.f;
  r.start(0);
  int second = 0;
  const int draws = 4000;
  for (int i = 0; i < draws; ++i)
    if (chooseNext(r.settings, r.table, r.eligible, r.state, 0, -1).position == 2) ++second;
  EXPECT_NEAR(second, draws / 2, draws / 20);
}

TEST(PilotOrder, EligibleRange) {
  struct Case {
    int count, rangeIn, rangeOut, first, last, eligible;
  };
  const Case cases[] = {
      {10, 5, 2, 2, 5, 4}, {10, 0, -1, 0, 9, 10}, {10, 50, -1, 9, 9, 1}, {300, 0, -1, 0, 255, 256}, {0, 0, -1, -1, -1, 0},
  };
  for (const Case& c : cases) {
    PilotCards t = orderTable(c.count);
    t.count = c.count;
    PilotSettings s;
    s.rangeIn = c.rangeIn;
    s.rangeOut = c.rangeOut;
    const EligibleSet e = eligibleSet(t, s);
    EXPECT_EQ(e.first, c.first) << c.rangeIn << ".." << c.rangeOut;
    EXPECT_EQ(e.last, c.last) << c.rangeIn << ".." << c.rangeOut;
    EXPECT_EQ(e.count, c.eligible) << c.rangeIn << ".." << c.rangeOut;
  }
  PilotCards t = orderTable(4);
  t.cards[0].blank = true;
  t.cards[1].missing = true;
  t.cards[2].exclude = true;
  PilotSettings s;
  EXPECT_EQ(eligibleSet(t, s).count, 2);  // blank skipped, missing kept
  s.skipBlank = false;
  s.skipMissing = true;
  const EligibleSet e = eligibleSet(t, s);
  EXPECT_TRUE(e.has(0));
  EXPECT_FALSE(e.has(1));
  EXPECT_FALSE(e.has(2));  // excluded whatever the settings
}

TEST(PilotOrder, CardFollowComesFirstInEveryMode) {
  for (int mode = kPilotForward; mode <= kPilotWeighted; ++mode) {
    OrderRun r;
    r.settings.mode = mode;
    r.table = orderTable(6);
    r.table.cards[1].follow = 14;  // card 1 is followed by position 4
    EXPECT_EQ(r.start(1).position, 4) << "mode " << mode;
    r.table.cards[4].exclude = true;
    r.eligible = eligibleSet(r.table, r.settings);
    const PilotNext n = chooseNext(r.settings, r.table, r.eligible, r.state, 1, -1);
    EXPECT_NE(n.position, 4) << "mode " << mode;
    if (mode == kPilotForward) {
      EXPECT_EQ(n.position, 2);
    }
  }
}

TEST(PilotOrder, OncePassEndsWithTheEndCard) {
  OrderRun r;
  r.settings.end = 1;
  r.settings.endCard = 14;
  r.table = orderTable(5);
  r.table.cards[4].exclude = true;  // the end card need not be eligible
  r.start(0);
  EXPECT_EQ(r.takeChoices(3), (std::vector<int>{1, 2, 3}));
  EXPECT_TRUE(r.state.passDone);
  EXPECT_EQ(r.state.next.position, 4);
  EXPECT_TRUE(r.state.next.ending);
  r.takeChoices(1);
  EXPECT_TRUE(r.state.finished);
  EXPECT_EQ(r.state.next.position, -1);

  OrderRun unknown;
  unknown.settings.end = 1;
  unknown.settings.endCard = 99;
  unknown.table = orderTable(3);
  unknown.start(0);
  unknown.takeChoices(2);
  EXPECT_TRUE(unknown.state.next.ending);
  EXPECT_EQ(unknown.state.next.position, -1);
  EXPECT_EQ(unknown.state.next.reason, kReasonNone);
}

TEST(PilotOrder, SameSeedSameSequenceAndJitterDrawsFromIt) {
  for (int mode : {kPilotRandom, kPilotShuffle, kPilotWeighted}) {
    const auto run = [mode](std::uint64_t seed, float jitter) {
      OrderRun r;
      r.settings.mode = mode;
      r.settings.jitter = jitter;
      r.table = orderTable(12);
      for (int p = 0; p < 12; ++p) r.table.cards[static_cast<std::size_t>(p)].weight = 1.f + static_cast<float>(p % 3);
      r.start(0, seed);
      return r.takeChoices(30);
    };
    EXPECT_EQ(run(5, 0.f), run(5, 0.f)) << "mode " << mode;
    EXPECT_NE(run(5, 0.f), run(6, 0.f)) << "mode " << mode;
    EXPECT_NE(run(5, 0.f), run(5, 0.5f)) << "mode " << mode;
  }
}

TEST(PilotOrder, GeneratorFollowsThePublishedAlgorithms) {
  // SplitMix64 from 0 fills the state; xoshiro256** from {1, 2, 3, 4}.
  PilotRandom r;
  r.seed(0);
  EXPECT_EQ(r.s, (std::array<std::uint64_t, 4>{0xe220a8397b1dcdafull, 0x6e789e6aa1b965f4ull, 0x06c45d188009454full,
                                                 0xf88bb8a8724c81ecull}));
  r.s = {1, 2, 3, 4};
  EXPECT_EQ(r.next(), 11520u);
  EXPECT_EQ(r.next(), 0u);
  EXPECT_EQ(r.next(), 1509978240u);
  EXPECT_EQ(r.next(), 1215971899390074240u);
  for (int i = 0; i < 1000; ++i) {
    const double u = r.uniform();
    EXPECT_TRUE(u >= 0.0 && u < 1.0);
    EXPECT_LT(r.below(7), 7u);
  }
}

TEST(PilotOrder, DueMomentByTiming) {
  struct Case {
    const char* name;
    int timing;
    int phrase;
    float dwell;
    float ownDwell;
    double start;  // beats, or seconds for Seconds
    double due;
  };
  const Case cases[] = {
      {"bars on a 4-bar phrase", kPilotBars, 4, 4.f, -1.f, 1.0, 32.0},
      {"bars land on the boundary itself", kPilotBars, 1, 2.f, -1.f, 0.0, 8.0},
      {"less than a bar counts as one", kPilotBars, 1, 0.2f, -1.f, 0.0, 4.0},
      {"beats to the next whole beat", kPilotBeats, 1, 2.f, -1.f, 2.5, 5.0},
      {"the card's own dwell wins", kPilotBeats, 1, 2.f, 8.f, 0.0, 8.0},
      {"seconds", kPilotSeconds, 1, 3.f, -1.f, 10.0, 13.0},
      {"seconds at least a quarter", kPilotSeconds, 1, 0.f, -1.f, 10.0, 10.25},
      {"trigger", kPilotTrigger, 1, 3.f, -1.f, 10.0, 0.0},
  };
  for (const Case& c : cases) {
    PilotSettings s;
    s.timing = c.timing;
    s.phrase = c.phrase;
    s.dwell = c.dwell;
    PilotCards t = orderTable(2);
    t.cards[0].dwell = c.ownDwell;
    PilotState st;
    st.current = 0;
    st.dwellStartBeats = st.dwellStartSeconds = c.start;
    EXPECT_DOUBLE_EQ(dueMoment(s, t, st), c.due) << c.name;
  }
}

TEST(PilotOrder, DueReportGate) {
  PilotSettings s;
  s.timing = kPilotSeconds;
  s.lead = 2.f;
  PilotState st;
  st.dwellStartSeconds = 10.0;
  st.due = 14.0;
  ProgressClock clock;
  clock.seconds = 12.0;
  PilotGate gate;
  DueReport r = dueReport(s, st, clock, gate);
  EXPECT_DOUBLE_EQ(r.remaining, 2.0);
  EXPECT_FLOAT_EQ(r.progress, 0.5f);
  EXPECT_FALSE(r.due);
  EXPECT_TRUE(r.window);
  clock.seconds = 14.0;
  gate.held = true;
  EXPECT_FALSE(dueReport(s, st, clock, gate).due);
  gate.nextRequest = true;
  EXPECT_TRUE(dueReport(s, st, clock, gate).due);
  st.due = st.dwellStartSeconds;
  EXPECT_FLOAT_EQ(dueReport(s, st, clock, PilotGate{}).progress, 1.f);

  s.timing = kPilotFollow;
  PilotGate follow;
  follow.followedRuns = true;
  follow.followedWindow = true;
  follow.followedProgress = 1.5f;
  follow.followedRemaining = 0.75;
  r = dueReport(s, st, clock, follow);
  EXPECT_FALSE(r.due);
  EXPECT_TRUE(r.window);
  EXPECT_FLOAT_EQ(r.progress, 1.f);
  EXPECT_DOUBLE_EQ(r.remaining, 0.75);
  follow.followedTook = true;
  EXPECT_TRUE(dueReport(s, st, clock, follow).due);
}

TEST(PilotOrder, ClockWeighsByRateAndStandsStillWhileHeld) {
  ProgressClock c;
  c.restart(8.0);
  EXPECT_DOUBLE_EQ(c.position, 8.0);
  c.advance(9.0, 0.5f, 1.f, false);
  c.advance(10.0, 0.5f, 0.5f, false);
  c.advance(11.0, 0.5f, 1.f, true);
  c.advance(30.0, 0.5f, 3.f, false);  // a jump counts at most 4 beats, a weight at most 1
  EXPECT_DOUBLE_EQ(c.position, 8.0 + 1.0 + 0.5 + 4.0);
  EXPECT_DOUBLE_EQ(c.seconds, 0.5 + 0.25 + 0.5);
  EXPECT_FLOAT_EQ(fadeSecondsForBeats(4.f, 120.f), 2.f);
  EXPECT_FLOAT_EQ(fadeSecondsForBeats(64.f, 60.f), 10.f);
  EXPECT_FLOAT_EQ(fadeSecondsForBeats(4.f, 0.f), 0.f);
}

}  // namespace
}  // namespace ovrak::cards
