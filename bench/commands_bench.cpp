// Costs of queued command fires: queueing at fire time and the settle drain.
// The "allocs" counter shows heap allocations per iteration once warm.
#include <benchmark/benchmark.h>

#include "AllocCounter.h"

#include <atomic>
#include <cstdlib>
#include <new>

#include "ovrak/Commands.h"

using namespace ovrak;

using ovrak::bench::AllocCount;
using ovrak::bench::gAllocs;

namespace {
struct Sink {
  double sum = 0;
  std::size_t calls = 0;
};
using BenchSet = CommandSet<Sink>;

struct Rig {
  StateTree tree;
  CommandRegistry registry;
  Sink sink;
  FloatArg amount;
  TextArg label;
  BenchSet set{paths::parse("bench/commands"), [this](BenchSet& s) {
                 amount = s.addFloatArg("amount", 0.f, 1000.f, 0.f);
                 label = s.addTextArg("label");
                 const FloatArg a = amount;
                 s.addWithArgs("withArgs", {amount.path, label.path},
                               [a](Sink& k, const FireArgs& args) {
                                 k.sum += a.fromFire(args);
                                 ++k.calls;
                               });
                 s.addWithArgs("noArgs", {}, [](Sink& k, const FireArgs&) { ++k.calls; });
               }};
  Path withArgs = paths::parse("bench/commands/withArgs");
  Path noArgs = paths::parse("bench/commands/noArgs");

  Rig() {
    set.declare(tree);
    registry.attach(tree);
    set.publish(tree, &registry);
    set.run(tree, &registry, sink);
    tree.setText(label.path, "a short label");
  }

  void fireAll(bool args) {
    for (std::size_t i = 0; i < kSettleLimit; ++i) {
      if (args) tree.setFloat(amount.path, static_cast<float>(i % 1000));
      tree.fire(args ? withArgs : noArgs);
    }
  }
};

void settleBench(benchmark::State& st, bool args) {
  Rig rig;
  rig.fireAll(args);  // warm the queue's slots
  rig.registry.settle();
  std::size_t allocs = 0;
  for (auto _ : st) {
    st.PauseTiming();
    rig.fireAll(args);
    const std::size_t before = gAllocs.load(std::memory_order_relaxed);
    st.ResumeTiming();
    rig.registry.settle();
    st.PauseTiming();
    allocs += gAllocs.load(std::memory_order_relaxed) - before;
    st.ResumeTiming();
  }
  st.counters["allocs"] = benchmark::Counter(static_cast<double>(allocs), benchmark::Counter::kAvgIterations);
  st.counters["fires"] = benchmark::Counter(static_cast<double>(kSettleLimit), benchmark::Counter::kIsIterationInvariantRate);
  if (rig.sink.calls == 0) st.SkipWithError("no fire served");
}

void fireAndSettleBench(benchmark::State& st, bool args) {
  Rig rig;
  rig.fireAll(args);
  rig.registry.settle();
  const std::size_t before = gAllocs.load(std::memory_order_relaxed);
  for (auto _ : st) {
    rig.fireAll(args);
    rig.registry.settle();
  }
  st.counters["allocs"] = benchmark::Counter(static_cast<double>(gAllocs.load() - before),
                                             benchmark::Counter::kAvgIterations);
  st.counters["fires"] = benchmark::Counter(static_cast<double>(kSettleLimit), benchmark::Counter::kIsIterationInvariantRate);
}
}  // namespace

static void BM_Settle4096NoArgs(benchmark::State& st) { settleBench(st, false); }
static void BM_Settle4096WithArgs(benchmark::State& st) { settleBench(st, true); }
static void BM_FireAndSettle4096NoArgs(benchmark::State& st) { fireAndSettleBench(st, false); }
static void BM_FireAndSettle4096WithArgs(benchmark::State& st) { fireAndSettleBench(st, true); }
BENCHMARK(BM_Settle4096NoArgs);
BENCHMARK(BM_Settle4096WithArgs);
BENCHMARK(BM_FireAndSettle4096NoArgs);
BENCHMARK(BM_FireAndSettle4096WithArgs);
