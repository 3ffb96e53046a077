// Hot-path costs of the state tree.
#include <benchmark/benchmark.h>

#include "ovrak/StateTree.h"

using namespace ovrak;

static void BM_SetFloatCachedPathId(benchmark::State& st) {
  StateTree t;
  const PathId id = PathId::fromText("compositor/decks/3/layers/7/opacity");
  t.ensureProp(PathId::entry(id).segs, PropType::Float);
  const Path& cached = PathId::entry(id).segs;
  float v = 0.f;
  for (auto _ : st) {
    v = v > 0.9f ? 0.f : v + 0.001f;
    benchmark::DoNotOptimize(t.setFloat(cached, v));
  }
}
BENCHMARK(BM_SetFloatCachedPathId);

static void BM_SetFloatByPathText(benchmark::State& st) {
  StateTree t;
  t.ensureProp(paths::parse("compositor/decks/3/layers/7/opacity"), PropType::Float);
  float v = 0.f;
  for (auto _ : st) {
    v = v > 0.9f ? 0.f : v + 0.001f;
    benchmark::DoNotOptimize(t.setFloat(paths::parse("compositor/decks/3/layers/7/opacity"), v));
  }
}
BENCHMARK(BM_SetFloatByPathText);

static void BM_VersionStampDeepPath(benchmark::State& st) {
  StateTree t;
  const Path p = paths::parse("a/b/c/d/e/f/g/h/i/j/k/l/value");
  t.ensureProp(p, PropType::Float);
  for (auto _ : st) t.markPath(PathView(p).first(p.size() - 1), ++t.version);
}
BENCHMARK(BM_VersionStampDeepPath);
