// Cost of one emit on the event bus by number of subscribers.
#include <benchmark/benchmark.h>

#include "ovrak/EventBus.h"
#include "ovrak/Events.h"

using namespace ovrak;

// Clearing as often as a tick would keeps the recorded list warm (no growth).
constexpr int kEmitsPerTick = 1024;

static void BM_EmitSmallEvent(benchmark::State& st) {
  EventBus bus;
  long long sum = 0;
  for (int i = 0; i < st.range(0); ++i)
    bus.subscribe<SlotsSwapped>([&sum](const SlotsSwapped& e) { sum += e.a + e.b; });
  int n = 0;
  for (auto _ : st) {
    bus.emit(SlotsSwapped{n, n + 1});
    if (++n == kEmitsPerTick) {
      bus.clearAll();
      n = 0;
    }
  }
  benchmark::DoNotOptimize(sum);
}
BENCHMARK(BM_EmitSmallEvent)->Arg(0)->Arg(1)->Arg(8);

// An event with a text: the recorded copy costs a string copy.
static void BM_EmitTextEvent(benchmark::State& st) {
  EventBus bus;
  std::size_t sum = 0;
  for (int i = 0; i < st.range(0); ++i)
    bus.subscribe<SlotFailed>([&sum](const SlotFailed& e) { sum += e.message.size(); });
  const std::string message = "plug-in failed to instantiate at 1920x1080";
  int n = 0;
  for (auto _ : st) {
    bus.emit(SlotFailed{n, message, false});
    if (++n == kEmitsPerTick) {
      bus.clearAll();
      n = 0;
    }
  }
  benchmark::DoNotOptimize(sum);
}
BENCHMARK(BM_EmitTextEvent)->Arg(0)->Arg(1)->Arg(8);
