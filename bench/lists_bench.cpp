// The per-tick list pass: idle, and after one property of one item changed in
// eight lists of 256 items. The "allocs" counter shows heap allocations per
// iteration once warm.
#include <benchmark/benchmark.h>

#include "AllocCounter.h"

#include <atomic>
#include <cstdlib>
#include <new>

#include "ovrak/ListSchemas.h"

using namespace ovrak;

using ovrak::bench::AllocCount;
using ovrak::bench::gAllocs;

namespace {
void initSlice(StateNode& item) {
  item.ensureProp(keys::intern("gain"), PropType::Float).fval = 0.5f;
  item.ensureChild(keys::intern("inMasks")).declareListCount(6, false);
}

struct Rig {
  StateTree tree;
  Path gain = paths::parse("mapping/3/slices/200/gain");
  std::uint64_t since = 0;

  Rig() {
    for (int m = 0; m < 8; ++m) tree.ensureNode(paths::withIndex(paths::parse("mapping"), m));
    tree.declareList(paths::parse("mapping/*/slices"), 256, initSlice, true);
    tree.declareList(paths::parse("mapping/*/slices/*/inMasks"), 6, nullptr, false);
    for (int m = 0; m < 8; ++m) {
      Path list = paths::withIndex(paths::parse("mapping"), m);
      list.push_back(Seg(keys::intern("slices")));
      ListRef(tree, list).grow(256);
    }
    tree.reconcileListsSince(since);
  }
};

void BM_ListPassIdle(benchmark::State& st) {
  Rig rig;
  for (auto _ : st) benchmark::DoNotOptimize(rig.tree.reconcileListsSince(rig.since));
}
BENCHMARK(BM_ListPassIdle);

void BM_ListPassOneItemChanged(benchmark::State& st) {
  Rig rig;
  float v = 0.f;
  for (int warm = 0; warm < 4; ++warm) {
    rig.tree.setFloat(rig.gain, v += 0.001f);
    rig.tree.reconcileListsSince(rig.since);
  }
  std::size_t allocs = 0;
  for (auto _ : st) {
    rig.tree.setFloat(rig.gain, v += 0.001f);
    const std::size_t before = gAllocs.load(std::memory_order_relaxed);
    benchmark::DoNotOptimize(rig.tree.reconcileListsSince(rig.since));
    allocs += gAllocs.load(std::memory_order_relaxed) - before;
  }
  st.counters["allocs"] = benchmark::Counter(static_cast<double>(allocs), benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_ListPassOneItemChanged);
}  // namespace
