// Declaring the full tree of a fresh project (the boot pass and every fresh
// show tree), re-declaring over a tree that holds it, and the deck and output
// queries that run many times per frame (they must read 0 "allocs/iter").
#include <benchmark/benchmark.h>

#include "AllocCounter.h"

#include <atomic>
#include <cstdlib>
#include <new>

#include "ovrak/KeyCatalog.h"
#include "ovrak/StateTree.h"
#include "ovrak/schema/DeckDeclare.h"
#include "ovrak/schema/DeckQueries.h"
#include "ovrak/schema/OutputConfig.h"
#include "ovrak/schema/Sections.h"
#include "ovrak/schema/Settings.h"
#include "ovrak/schema/UiLayout.h"
#include "ovrak/schema/Workbench.h"

using namespace ovrak;

using ovrak::bench::AllocCount;
using ovrak::bench::gAllocs;

namespace {

// The schema sections of the declaration pass, in its order.
void declareFreshProject(StateTree& tree) {
  static const std::vector<schema::FocusWindow> windows = {{"deck0", "Deck 1"}, {"library", "Library"}};
  schema::declareEngineSettings(tree);
  schema::declareAppSettings(tree, "/cfg", "1.0");
  schema::declareOutputs(tree);
  schema::declareUiLayout(tree);
  schema::declareUiFocus(tree, windows);
  schema::declareMacroPad(tree);
  schema::declareCompositor(tree);
  schema::declareTempo(tree);
  schema::declareActiveShow(tree);
  schema::declareHistoryReadouts(tree);
  schema::declareWorkbench(tree);
  schema::declareSwapOps(tree);
}
}  // namespace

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
