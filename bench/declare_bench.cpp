// Declaring the full tree of a fresh project (the boot pass and every fresh
// show tree), re-declaring over a tree that holds it, and the deck and output
// queries that run many times per frame (they must read 0 "allocs/iter").
#include <benchmark/benchmark.h>

#include "AllocCounter.h"

#include <atomic>
#include <cstdlib>
#include <new>

#include "DeclaredTree.h"
#include "ovrak/schema/DeckQueries.h"

using namespace ovrak;

using ovrak::bench::AllocCount;
using ovrak::bench::declareFreshProject;
using ovrak::bench::gAllocs;

static void BM_DeclareFreshProject(benchmark::State& st) {
  { StateTree warm; declareFreshProject(warm); }
  for (auto _ : st) {
    StateTree tree;
    declareFreshProject(tree);
    benchmark::DoNotOptimize(tree.version);
  }
}
BENCHMARK(BM_DeclareFreshProject)->Unit(benchmark::kMillisecond);

static void BM_RedeclareProject(benchmark::State& st) {
  StateTree tree;
  declareFreshProject(tree);
  AllocCount count{st};
  for (auto _ : st) {
    declareFreshProject(tree);
    benchmark::DoNotOptimize(tree.version);
  }
}
BENCHMARK(BM_RedeclareProject)->Unit(benchmark::kMillisecond);

static void BM_DeclareOneDeck(benchmark::State& st) {
  StateTree tree;
  schema::declareDeck(tree, 3, 3);
  for (auto _ : st) {
    schema::declareDeck(tree, 3, static_cast<int>(st.range(0)));
    benchmark::DoNotOptimize(tree.version);
  }
}
BENCHMARK(BM_DeclareOneDeck)->Arg(3)->Arg(16)->Unit(benchmark::kMicrosecond);

static void BM_DeckQueriesPerFrame(benchmark::State& st) {
  StateTree tree;
  declareFreshProject(tree);
  for (int d = 0; d < 8; ++d) {
    tree.findProp(std::vector<Seg>{keys::compositor(), keys::decks(), Seg(keys::index(d)), keys::live()})->fval = 1;
    schema::declareDeck(tree, d, 4);
  }
  AllocCount count{st};
  for (auto _ : st) {
    int sum = 0;
    for (int d = 0; d < 8; ++d) {
      sum += schema::deckMode(tree, d) + schema::hasPreviewSide(tree, d) + schema::deckHasLayers(tree, d);
      sum += schema::layerStack(tree, d, 0).layers.count + schema::deckPick(tree, d);
      sum += schema::deckRenderSize(tree, d).width;
    }
    for (int o = 0; o < 8; ++o) sum += schema::outputSize(tree, o).height + schema::isOutputLive(tree, o);
    benchmark::DoNotOptimize(sum);
  }
}
BENCHMARK(BM_DeckQueriesPerFrame);

static void BM_OutputConfigsPerStep(benchmark::State& st) {
  StateTree tree;
  schema::declareOutputs(tree);
  schema::OutputConfigCache cache;
  const auto all = +[](int) { return true; };
  schema::outputChanges(schema::outputConfigs(tree, all), cache);
  for (auto _ : st) {
    auto changes = schema::outputChanges(schema::outputConfigs(tree, all), cache);
    benchmark::DoNotOptimize(changes);
  }
}
BENCHMARK(BM_OutputConfigsPerStep);
