// Rebuilding a deck's autopilot card table of 256 cards, each holding the look
// of a declared deck of 16 layer slots with content, mask and effect:
// - warm: the parse cache holds every card (the per-tick path: hash each state,
//   compare, copy flags); target at least 20x faster than cold and no
//   allocation (allocs/iter);
// - cold: the same rebuild with the cache emptied first, so every look is
//   parsed and walked as it would be without the cache.
#include <benchmark/benchmark.h>

#include <set>
#include <string>
#include <unordered_set>
#include <vector>

#include "AllocCounter.h"
#include "DeclaredTree.h"
#include "ovrak/cards/CardRecord.h"
#include "ovrak/cards/Looks.h"
#include "ovrak/cards/PilotCards.h"

namespace {

std::vector<ovrak::cards::CardRecord> pilotBenchCards() {
  using namespace ovrak;
  StateTree t = bench::fullShowTree();
  for (int l = 0; l < 16; ++l) {
    const std::string slot = "compositor/decks/0/layers/" + std::to_string(l);
    t.ensureProp(paths::parse(slot + "/content/plugin"), PropType::Text);
    t.ensureProp(paths::parse(slot + "/mask/plugin"), PropType::Text);
    t.setText(paths::parse(slot + "/mask/plugin"), "circle.fs");
    t.setFloat(paths::parse(slot + "/fx/0/effect"), float(l % 11));
  }
  std::vector<cards::CardRecord> out;
  for (int c = 0; c < 256; ++c) {
    for (int l = 0; l < 16; ++l)
      t.setText(paths::parse("compositor/decks/0/layers/" + std::to_string(l) + "/content/plugin"),
                "gen-" + std::to_string((c + l) % 40));
    cards::CardRecord card;
    card.id = c + 1;
    card.name = "Card " + std::to_string(c + 1);
    card.state = cards::contentText(cards::captureContent(t, 0, 0));
    out.push_back(std::move(card));
  }
  return out;
}

struct PilotBenchInputs {
  std::vector<ovrak::cards::CardRecord> cards = pilotBenchCards();
  std::unordered_set<std::string> known;
  std::set<std::string> missingClips{"/clips/gone.mov"};
  PilotBenchInputs() {
    for (int g = 0; g < 40; g += 2) known.insert("gen-" + std::to_string(g));
  }
  ovrak::cards::GeneratorAvailability view() const { return {&known, &missingClips, false}; }
};

void BM_PilotCardsWarm(benchmark::State& st) {
  const PilotBenchInputs in;
  const auto view = in.view();
  ovrak::cards::ContentInfoCache cache;
  ovrak::cards::PilotCards table;
  ovrak::cards::fillPilotCards(in.cards, cache, table, &view, false);
  std::size_t allocs = 0;
  for (auto _ : st) {
    // Counted around the rebuild alone: the benchmark loop allocates once at its start.
    const std::size_t before = ovrak::bench::gAllocs.load();
    ovrak::cards::fillPilotCards(in.cards, cache, table, &view, false);
    allocs += ovrak::bench::gAllocs.load() - before;
    benchmark::DoNotOptimize(table);
  }
  st.counters["allocs/iter"] = benchmark::Counter(static_cast<double>(allocs), benchmark::Counter::kAvgIterations);
  st.counters["bytes/card"] = static_cast<double>(in.cards[0].state.size());
}
BENCHMARK(BM_PilotCardsWarm)->Unit(benchmark::kMicrosecond);

void BM_PilotCardsCold(benchmark::State& st) {
  const PilotBenchInputs in;
  const auto view = in.view();
  ovrak::cards::ContentInfoCache cache;
  ovrak::cards::PilotCards table;
  ovrak::bench::AllocCount allocs{st};
  for (auto _ : st) {
    cache.clear();
    ovrak::cards::fillPilotCards(in.cards, cache, table, &view, false);
    benchmark::DoNotOptimize(table);
  }
}
BENCHMARK(BM_PilotCardsCold)->Unit(benchmark::kMicrosecond);

}  // namespace
