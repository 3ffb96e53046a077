// The autopilot's order engine choosing the next of 256 cards (every fifth
// excluded, weights 0..4) and taking it, as one autopilot step does:
// - BM_PilotOrder/<mode>: `advancePilot` on the chosen card, which ends the
//   pass where due and chooses again; target: no allocation (allocs/iter);
// - BM_PlainOrder/<mode>: the same choice by the plainest means: collect the
//   eligible positions into a vector, then a standard distribution picks one
//   (uniform over the unplayed for Shuffle, discrete by weight for Weighted).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <random>
#include <vector>

#include "AllocCounter.h"
#include "ovrak/cards/PilotOrder.h"

namespace {

ovrak::cards::PilotCards orderBenchTable() {
  ovrak::cards::PilotCards t;
  t.count = ovrak::cards::kPilotCardsMax;
  for (int p = 0; p < t.count; ++p) {
    ovrak::cards::PilotCard& c = t.cards[static_cast<std::size_t>(p)];
    c.id = p + 1;
    c.exclude = p % 5 == 4;
    c.weight = static_cast<float>(p % 5);
  }
  return t;
}

void BM_PilotOrder(benchmark::State& st) {
  using namespace ovrak::cards;
  PilotSettings settings;
  settings.mode = static_cast<int>(st.range(0));
  settings.timing = kPilotTrigger;
  const PilotCards table = orderBenchTable();
  const EligibleSet eligible = eligibleSet(table, settings);
  PilotState state;
  ProgressClock clock;
  clock.restart(0.0);
  startPilot(settings, table, eligible, state, 0, clock, 12345, -1);
  for (int i = 0; i < 1000; ++i) advancePilot(settings, table, eligible, state, state.next.position, clock, -1);
  ovrak::bench::AllocCount allocs{st};
  for (auto _ : st) {
    const PilotNext n = advancePilot(settings, table, eligible, state, state.next.position, clock, -1);
    benchmark::DoNotOptimize(n);
  }
}
BENCHMARK(BM_PilotOrder)
    ->ArgName("mode")
    ->Arg(ovrak::cards::kPilotForward)
    ->Arg(ovrak::cards::kPilotRandom)
    ->Arg(ovrak::cards::kPilotShuffle)
    ->Arg(ovrak::cards::kPilotWeighted);

void BM_PlainOrder(benchmark::State& st) {
  using namespace ovrak::cards;
  const int mode = static_cast<int>(st.range(0));
  const PilotCards table = orderBenchTable();
  std::mt19937_64 rng(12345);
  std::vector<int> played;
  int current = 0;
  for (auto _ : st) {
    std::vector<int> eligible;
    std::vector<double> weights;
    for (int p = 0; p < table.count; ++p) {
      const PilotCard& c = table.cards[static_cast<std::size_t>(p)];
      if (c.exclude || p == current) continue;
      if (mode == kPilotShuffle && std::find(played.begin(), played.end(), c.id) != played.end()) continue;
      eligible.push_back(p);
      weights.push_back(c.weight);
    }
    if (eligible.empty()) {
      played.clear();
      continue;
    }
    int next = 0;
    if (mode == kPilotForward) {
      const auto after = std::upper_bound(eligible.begin(), eligible.end(), current);
      next = after == eligible.end() ? eligible.front() : *after;
    } else if (mode == kPilotWeighted) {
      std::discrete_distribution<std::size_t> pick(weights.begin(), weights.end());
      next = eligible[pick(rng)];
    } else {
      std::uniform_int_distribution<std::size_t> pick(0, eligible.size() - 1);
      next = eligible[pick(rng)];
    }
    if (mode == kPilotShuffle) played.push_back(table.cards[static_cast<std::size_t>(next)].id);
    current = next;
    benchmark::DoNotOptimize(current);
  }
}
BENCHMARK(BM_PlainOrder)
    ->ArgName("mode")
    ->Arg(ovrak::cards::kPilotForward)
    ->Arg(ovrak::cards::kPilotRandom)
    ->Arg(ovrak::cards::kPilotShuffle)
    ->Arg(ovrak::cards::kPilotWeighted);

}  // namespace
