// Per-frame costs of the signal path: engine publishes, the application's
// push and poll, the interface's push by text. "allocs/iter" must read 0.
#include <benchmark/benchmark.h>

#include "AllocCounter.h"

#include <atomic>
#include <cstdlib>
#include <new>
#include <string>

#include "ovrak/Signals.h"
#include "ovrak/StateTree.h"

using namespace ovrak;

using ovrak::bench::AllocCount;
using ovrak::bench::gAllocs;

namespace {

std::vector<Path> makePaths(const char* root, int n) {
  std::vector<Path> out;
  for (int i = 0; i < n; ++i) {
    Path p = paths::parse(std::string(root) + "/" + std::to_string(i / 8) + "/value" + std::to_string(i % 8));
    PathId::of(p);
    out.push_back(std::move(p));
  }
  return out;
}


void engineFrame(SignalSink& sink, SignalJournal& journal, double& clock, const std::vector<Path>& ps, float v) {
  clock += 1.0 / 60.0;
  journal.clear();
  for (const Path& p : ps) sink.publish(p, v);
  for (int i = 0; i < 40; ++i) sink.publish(ps[0], v + i);  // past the per-key cap
}

void BM_EnginePublishFrame(benchmark::State& st) {
  const auto ps = makePaths("bench/engine", 64);
  StateTree tree;
  for (const Path& p : ps) tree.ensureProp(p, PropType::Float);
  SignalJournal journal;
  double clock = 0.0;
  SignalSink sink(&tree, &journal, &clock);
  float v = 0.f;
  engineFrame(sink, journal, clock, ps, v);
  AllocCount count{st};
  for (auto _ : st) {
    v += 1.f;
    engineFrame(sink, journal, clock, ps, v);
    benchmark::DoNotOptimize(journal.entries().data());
  }
}
BENCHMARK(BM_EnginePublishFrame);

void BM_AppPushAndPoll(benchmark::State& st) {
  const auto moving = makePaths("bench/app/audio", 64);
  const auto still = makePaths("bench/app/other", 200);
  SignalRingStore store;
  SignalJournal journal;
  for (const Path& p : still) journal.record(PathId::of(p), 1.f, 0.0);
  store.push(journal);
  SignalFeed feed;
  feed.setPrefixes({paths::parse("bench/app/modulators"), paths::parse("bench/app/audio")});
  std::vector<SignalBatch> out;
  double t = 0.0;
  auto frame = [&] {
    journal.clear();
    t += 1.0 / 60.0;
    for (const Path& p : moving)
      for (int k = 0; k < 4; ++k) journal.record(PathId::of(p), static_cast<float>(t), t);
    store.push(journal);
    feed.poll(store, out);
  };
  frame();
  frame();
  AllocCount count{st};
  for (auto _ : st) {
    frame();
    benchmark::DoNotOptimize(out.data());
  }
}
BENCHMARK(BM_AppPushAndPoll);

void BM_UiPushText(benchmark::State& st) {
  const auto ps = makePaths("bench/ui/audio", 64);
  std::vector<SignalBatch> batches;
  for (const Path& p : ps) batches.push_back({PathId::text(PathId::of(p)), std::vector<SignalSample>(4, {0.5, 1.f})});
  SignalRingStore store;
  store.pushText(batches);
  AllocCount count{st};
  for (auto _ : st) {
    store.pushText(batches);
    benchmark::DoNotOptimize(store.rings().size());
  }
}
BENCHMARK(BM_UiPushText);

}  // namespace
