// Rebuilding a deck's autopilot card table of 256 cards, each holding a look
// of 16 layer slots with content, mask and effect props:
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
#include "ovrak/cards/CardRecord.h"
#include "ovrak/cards/Looks.h"
#include "ovrak/cards/PilotCards.h"

namespace {

nlohmann::json pilotBenchProp(const std::string& name, const nlohmann::json& value) {
  nlohmann::json p{{"name", name}, {"type", value.is_string() ? "text" : "float"}};
  p[value.is_string() ? "sval" : "fval"] = value;
  return p;
}

nlohmann::json pilotBenchSlot(const std::string& name, const std::string& plugin) {
  nlohmann::json props = nlohmann::json::array({pilotBenchProp("plugin", plugin)});
  for (int i = 0; i < 12; ++i) props.push_back(pilotBenchProp("param" + std::to_string(i), i * 0.125));
  return {{"name", name}, {"props", props}};
}

std::vector<ovrak::cards::CardRecord> pilotBenchCards() {
  std::vector<ovrak::cards::CardRecord> cards;
  for (int c = 0; c < 256; ++c) {
    nlohmann::json layers = nlohmann::json::array();
    for (int l = 0; l < 16; ++l) {
      nlohmann::json fx = nlohmann::json::array();
      for (int e = 0; e < 2; ++e) fx.push_back(pilotBenchSlot(std::to_string(e), "effect-" + std::to_string(e)));
      layers.push_back({{"name", std::to_string(l)},
                        {"props", {pilotBenchProp("opacity", 1.0), pilotBenchProp("blend", 0.0)}},
                        {"children",
                         {pilotBenchSlot("content", "gen-" + std::to_string((c + l) % 40)),
                          pilotBenchSlot("mask", "circle.fs"),
                          {{"name", "fx"}, {"children", fx}}}}});
    }
    cards.push_back(ovrak::cards::CardRecord{
        .id = c + 1,
        .name = "Card " + std::to_string(c + 1),
        .state = ovrak::cards::contentText(nlohmann::json{{"layers", {{"children", layers}}}})});
  }
  return cards;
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
