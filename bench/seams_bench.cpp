// Costs of the seams: a sync after one change must cost in proportion to the
// changed path, not to the tree; a sync after a change everywhere, and a whole
// copy, cost in proportion to the tree. The whole copy (BM_WholeCopy, the
// plain assign the seams replace) is the baseline: BM_SyncOneChange at 8 decks
// without the live pass should stay within 1 % of BM_WholeCopy/8.
#include <benchmark/benchmark.h>

#include <string>

#include "ovrak/Seams.h"
#include "ovrak/StateTree.h"

using namespace ovrak;

namespace {

constexpr int kLayers = 16;
constexpr int kPropsPerLayer = 30;

Path layerPath(int d, int l) {
  return paths::parse("compositor/decks/" + std::to_string(d) + "/layers/" + std::to_string(l));
}

Path propPath(int d, int l, int p) {
  Path path = layerPath(d, l);
  std::string name = "p";  // not "p" + to_string: GCC 12 warns falsely on that (-Wrestrict)
  name += std::to_string(p);
  path.emplace_back(keys::intern(name));
  return path;
}

// `decks` decks of 16 layers with 30 properties each; every tenth is a signal.
StateTree showTree(int decks) {
  StateTree t;
  auto names = std::make_shared<std::vector<std::string>>(std::vector<std::string>{"add", "alpha", "screen"});
  for (int d = 0; d < decks; ++d)
    for (int l = 0; l < kLayers; ++l)
      for (int p = 0; p < kPropsPerLayer; ++p) {
        Property& prop = t.ensureProp(propPath(d, l, p), p % 5 == 4 ? PropType::Option : PropType::Float);
        if (p % 5 == 4) prop.optionNames = names;
        prop.signal = p % 10 == 9;
      }
  for (int i = 0; i < 40; ++i) t.ensureProp(paths::parse(std::string("settings/s").append(std::to_string(i))), PropType::Text);
  t.markAll();
  return t;
}

std::int64_t nodeCount(const StateNode& n) {
  std::int64_t c = 1;
  for (const auto& [k, ch] : n.children) c += nodeCount(ch);
  return c;
}

}  // namespace

// The whole copy that the incremental one replaces.
static void BM_WholeCopy(benchmark::State& st) {
  const StateTree src = showTree(static_cast<int>(st.range(0)));
  StateTree dst;
  for (auto _ : st) {
    dst = src;
    benchmark::DoNotOptimize(dst.root.children.data());
  }
  st.counters["nodes"] = static_cast<double>(nodeCount(src.root));
}
BENCHMARK(BM_WholeCopy)->Arg(1)->Arg(2)->Arg(4)->Arg(8);

// One property changed: only the path root/compositor/decks/d/layers/l is copied.
static void BM_SyncOneChange(benchmark::State& st) {
  StateTree src = showTree(static_cast<int>(st.range(0)));
  const bool live = st.range(1) != 0;
  StateTree dst;
  StateTree::syncInto(src, dst, false, live);
  const Path changed = propPath(0, 3, 7);
  float v = 0.f;
  for (auto _ : st) {
    v = v > 0.9f ? 0.f : v + 0.01f;
    src.setFloat(changed, v);
    StateTree::syncInto(src, dst, false, live);
  }
  st.counters["nodes"] = static_cast<double>(nodeCount(src.root));
}
BENCHMARK(BM_SyncOneChange)
    ->ArgNames({"decks", "live"})
    ->Args({1, 0})
    ->Args({2, 0})
    ->Args({4, 0})
    ->Args({8, 0})
    ->Args({1, 1})
    ->Args({8, 1});

// One property changed in every layer: every layer node gets a full sync.
static void BM_SyncEveryLayerChanged(benchmark::State& st) {
  const int decks = static_cast<int>(st.range(0));
  StateTree src = showTree(decks);
  StateTree dst;
  StateTree::syncInto(src, dst, false, false);
  float v = 0.f;
  std::vector<Path> changed;
  for (int d = 0; d < decks; ++d)
    for (int l = 0; l < kLayers; ++l) changed.push_back(propPath(d, l, 7));
  for (auto _ : st) {
    v = v > 0.9f ? 0.f : v + 0.01f;
    for (const Path& p : changed) src.setFloat(p, v);
    StateTree::syncInto(src, dst, false, false);
  }
  st.counters["nodes"] = static_cast<double>(nodeCount(src.root));
}
BENCHMARK(BM_SyncEveryLayerChanged)->Arg(1)->Arg(8);

// The setters alone, to subtract from the benchmark above.
static void BM_SetEveryLayer(benchmark::State& st) {
  StateTree src = showTree(8);
  std::vector<Path> changed;
  for (int d = 0; d < 8; ++d)
    for (int l = 0; l < kLayers; ++l) changed.push_back(propPath(d, l, 7));
  float v = 0.f;
  for (auto _ : st) {
    v = v > 0.9f ? 0.f : v + 0.01f;
    for (const Path& p : changed) src.setFloat(p, v);
  }
}
BENCHMARK(BM_SetEveryLayer);

// Nothing changed: one root comparison, or the live pass alone.
static void BM_SyncNoChange(benchmark::State& st) {
  const StateTree src = showTree(8);
  const bool live = st.range(0) != 0;
  StateTree dst;
  StateTree::syncInto(src, dst, false, live);
  for (auto _ : st) StateTree::syncInto(src, dst, false, live);
}
BENCHMARK(BM_SyncNoChange)->ArgName("live")->Arg(0)->Arg(1);

// The engine snapshot seam after one change, through the filter.
static void BM_SyncFilteredOneChange(benchmark::State& st) {
  StateTree src = showTree(8);
  EngineTreeFilter filter;
  filter.hiddenKeys.push_back(keys::intern("settings"));
  StateTree dst;
  syncFiltered(src, filter, dst);
  const Path changed = propPath(5, 9, 2);
  float v = 0.f;
  for (auto _ : st) {
    v = v > 0.9f ? 0.f : v + 0.01f;
    src.setFloat(changed, v);
    syncFiltered(src, filter, dst);
  }
}
BENCHMARK(BM_SyncFilteredOneChange);
