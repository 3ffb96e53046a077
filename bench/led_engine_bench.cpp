// The LED engine part's frame in Live with 100 000 taps sampled, as the engine
// thread runs it: the settings read and published, the sampler's read-back
// taken from the exchange and turned into float planes for the LED worker,
// and the worker's side (take the frame, hand it back) in the same loop.
// - EnginePartLiveFrame: that frame, warm; "thread allocs/iter" must be 0.
// - PlainConversion: the same conversion by the plainest means, a fresh
//   vector of floats per frame filled from the half floats.
#include <benchmark/benchmark.h>

#include <vector>

#include "AllocCounter.h"
#include "ovrak/Keys.h"
#include "ovrak/StateTree.h"
#include "ovrak/engine/LedExchange.h"
#include "ovrak/led/LedEnginePart.h"
#include "ovrak/led/LedHub.h"
#include "ovrak/led/LedLogic.h"

namespace {

constexpr int kLebTaps = 100000;

ovrak::engine::LedSampleResult lebResult() {
  ovrak::engine::LedSampleResult r;
  r.listIdentity = 1;
  r.tapCount = kLebTaps;
  r.values.resize(std::size_t(kLebTaps) * 4);
  for (std::size_t i = 0; i < r.values.size(); ++i) r.values[i] = std::uint16_t(0x3C00 - (i & 0xFF));
  return r;
}

void BM_EnginePartLiveFrame(benchmark::State& state) {
  ovrak::LedHub hub;
  ovrak::engine::LedExchange exchange;
  ovrak::LedEnginePart part(&hub);
  part.setExchange(&exchange);
  ovrak::StateTree tree;
  ovrak::schema::declareLed(tree);
  tree.findProp(ovrak::paths::parse("led/mode"))->fval = 2;
  ovrak::engine::LedSampleResult sampler = lebResult();  // the sampler's buffer, traded each frame
  const auto frame = [&] {
    exchange.swapResult(sampler);
    sampler.tapCount = kLebTaps;
    sampler.values.resize(std::size_t(kLebTaps) * 4);
    part.step(tree);
    if (auto f = hub.sampled.take()) {
      benchmark::DoNotOptimize(f->samples.data());
      hub.sampledBack.put(std::move(*f));
    }
  };
  for (int i = 0; i < 3; ++i) frame();
  ovrak::bench::ThreadAllocCount allocs{state};
  for (auto _ : state) frame();
}
BENCHMARK(BM_EnginePartLiveFrame)->Unit(benchmark::kMicrosecond);

void BM_PlainConversion(benchmark::State& state) {
  const ovrak::engine::LedSampleResult r = lebResult();
  ovrak::bench::ThreadAllocCount allocs{state};
  for (auto _ : state) {
    std::vector<float> planes(std::size_t(kLebTaps) * 4);
    for (int i = 0; i < kLebTaps; ++i)
      for (int c = 0; c < 4; ++c)
        planes[std::size_t(c) * kLebTaps + i] = ovrak::LedEnginePart::halfToFloat(r.values[std::size_t(i) * 4 + c]);
    benchmark::DoNotOptimize(planes.data());
  }
}
BENCHMARK(BM_PlainConversion)->Unit(benchmark::kMicrosecond);

}  // namespace
