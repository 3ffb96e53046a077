// Cost of building the cached path tables (the one-time work on first use)
// and of the lookups that per-frame code makes against them. Warm lookups
// inside the tables' bounds must read 0 "allocs/iter".
#include <benchmark/benchmark.h>

#include "AllocCounter.h"

#include <atomic>
#include <cstdlib>
#include <new>

#include "ovrak/KeyCatalog.h"
#include "ovrak/SchemaPaths.h"

using namespace ovrak;

using ovrak::bench::AllocCount;
using ovrak::bench::gAllocs;

namespace {
}  // namespace

// One key-path table element per call: the unit of every keyed table build.
static void BM_KeyPathTableElement(benchmark::State& st) {
  const Path& base = schema::generatorSlotPath(300);
  for (auto _ : st) benchmark::DoNotOptimize(paths::keyPathTable(base, paths::kGeneratorKeys));
}
BENCHMARK(BM_KeyPathTableElement);

// The largest tables, rebuilt the way their first use builds them.
static void BM_BuildGeneratorKeyTable(benchmark::State& st) {
  for (auto _ : st) {
    std::array<paths::KeyPathTable, schema::kGeneratorSlots> t;
    for (int g = 0; g < schema::kGeneratorSlots; ++g)
      t[g] = paths::keyPathTable(schema::generatorSlotPath(g), paths::kGeneratorKeys);
    benchmark::DoNotOptimize(t);
  }
}
BENCHMARK(BM_BuildGeneratorKeyTable)->Unit(benchmark::kMicrosecond);

static void BM_BuildLayerKeyTable(benchmark::State& st) {
  for (auto _ : st) {
    std::array<paths::KeyPathTable, schema::kLayerSlots> t;
    for (int s = 0; s < schema::kLayerSlots; ++s)
      t[s] = paths::keyPathTable(schema::slotPath(s), paths::kLayerKeys);
    benchmark::DoNotOptimize(t);
  }
}
BENCHMARK(BM_BuildLayerKeyTable)->Unit(benchmark::kMicrosecond);

static void BM_BuildEffectCountTable(benchmark::State& st) {
  for (auto _ : st) {
    std::array<Path, schema::kEffectTargets> t;
    for (int i = 0; i < schema::kEffectTargets; ++i) t[i] = paths::withSeg(schema::targetEffectsPath(i), keys::count());
    benchmark::DoNotOptimize(t);
  }
}
BENCHMARK(BM_BuildEffectCountTable)->Unit(benchmark::kMicrosecond);

// Warm lookups: what the engine bridge pays per call.
static void BM_GeneratorKeyLookupLastKey(benchmark::State& st) {
  const Seg key = Seg(keys::intern("fadeSec"));  // last of 17: the worst linear search
  schema::generatorKeyPath(0, key);
  int g = 0;
  AllocCount count{st};
  for (auto _ : st) {
    benchmark::DoNotOptimize(&schema::generatorKeyPath(g, key));
    g = (g + 1) & 511;
  }
}
BENCHMARK(BM_GeneratorKeyLookupLastKey);

static void BM_TargetEffectsLookup(benchmark::State& st) {
  schema::targetEffectsPath(0);
  int t = 0;
  AllocCount count{st};
  for (auto _ : st) {
    benchmark::DoNotOptimize(&schema::targetEffectsPath(t));
    t = t == 783 ? 0 : t + 1;
  }
}
BENCHMARK(BM_TargetEffectsLookup);

// The out-of-table fallback: one path built and parked.
static void BM_OutOfRangeFallback(benchmark::State& st) {
  const Seg key = Seg(keys::intern("notListed"));
  AllocCount count{st};
  for (auto _ : st) benchmark::DoNotOptimize(&schema::slotKeyPath(7, key));
}
BENCHMARK(BM_OutOfRangeFallback);

static void BM_SlotPathParse(benchmark::State& st) {
  const Path p = paths::parse("compositor/decks/5/preview/layers/9/mask/params/speed");
  AllocCount count{st};
  for (auto _ : st) {
    int gen = 0;
    std::size_t next = 0;
    benchmark::DoNotOptimize(schema::matchSlotPart(p, gen, next));
    benchmark::DoNotOptimize(gen);
  }
}
BENCHMARK(BM_SlotPathParse);
