// One engine frame of the tempo clock, following a MIDI beat clock that posts
// a sample every frame (the busiest case), against the plainest clock: a beat
// count advanced by the tempo. Both report their allocations per step; the
// clock's warm step must make none.
#include <benchmark/benchmark.h>

#include "../../bench/AllocCounter.h"
#include "ovrak/engine/EngineLinks.h"

namespace {

using namespace ovrak;

constexpr float kTempoBenchDt = 1.f / 60.f;

struct TempoBenchShare final : BeatClockShare {
  BeatClockSample next;
  bool takeBeatClock(BeatClockSample& out) override {
    out = next;
    return true;
  }
};

void BM_TempoStepFollowingMidi(benchmark::State& state) {
  TempoClock clock;
  TempoBenchShare share;
  share.next.running = true;
  share.next.bpm = 128.0;
  double t = 0.0;
  auto frame = [&] {
    t += kTempoBenchDt;
    share.next.time = t;
    share.next.beats += 128.0 / 60.0 * kTempoBenchDt;
    return clock.step(kTempoBenchDt, 120.f, TempoMidi, 1.f, &share, t);
  };
  for (int i = 0; i < 600; ++i) frame();  // locked and warm
  ovrak::bench::AllocCount allocs{state};
  for (auto _ : state) benchmark::DoNotOptimize(frame());
}
BENCHMARK(BM_TempoStepFollowingMidi);

void BM_TempoPlainBeatCount(benchmark::State& state) {
  double beats = 0.0;
  ovrak::bench::AllocCount allocs{state};
  for (auto _ : state) {
    beats += 128.0 / 60.0 * kTempoBenchDt;
    benchmark::DoNotOptimize(beats);
  }
}
BENCHMARK(BM_TempoPlainBeatCount);

}  // namespace

BENCHMARK_MAIN();
