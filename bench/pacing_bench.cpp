// Pacing jitter of a worker: how late each paced frame's wait ends against
// the time the pacer aimed for (sleep actual - sleep requested), in microseconds.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <future>
#include <vector>

#include "ovrak/PartWorker.h"

using namespace ovrak;

namespace {
// Paces at a fixed rate for a number of frames, then stops.
struct PacedPart : Part {
  float fps = 60.f;
  int frames = 0;
  int left = 0;
  std::promise<void> done;

  TickColumns tickColumns() override {
    TickColumns c;
    c.stages = {"work", "sleep (requested)", "sleep (actual)"};
    c.sleepRequestedColumn = 1;
    c.sleepActualColumn = 2;
    return c;
  }
  void start(ProfileHistory&) override { left = frames; }
  StepResult step(const StepContext&) override {
    StepResult r;
    r.fps = fps;
    if (left-- <= 0) r.kind = std::uint8_t(StepKind::stop);
    return r;
  }
  void finish() override { done.set_value(); }
};

double percentile(std::vector<double>& v, double p) {
  if (v.empty()) return 0.0;
  const std::size_t i = std::min(v.size() - 1, std::size_t(p * double(v.size() - 1) + 0.5));
  std::nth_element(v.begin(), v.begin() + std::ptrdiff_t(i), v.end());
  return v[i];
}

void BM_PacingLateness(benchmark::State& st) {
  const float fps = float(st.range(0));
  const int frames = std::min(kProfileRows, int(fps / 2));  // half a second per run
  std::vector<double> lateUs;
  for (auto _ : st) {
    PacedPart part;
    part.fps = fps;
    part.frames = frames;
    auto done = part.done.get_future();
    PartWorker worker(&part, 0, "engine", true);
    worker.start();
    if (done.wait_for(std::chrono::seconds(30)) != std::future_status::ready) {
      st.SkipWithError("worker did not finish");
      break;
    }
    joinWorker(worker);
    const ProfileHistory& h = worker.history;
    for (int i = 1; i < h.count; ++i) {  // the first wait starts from the worker's start
      const ProfileRow& row = h.rows[std::size_t(i)];
      lateUs.push_back(double(row.stages[2] - row.stages[1]) * 1000.0);
    }
  }
  st.counters["median_late_us"] = percentile(lateUs, 0.5);
  st.counters["p99_late_us"] = percentile(lateUs, 0.99);
  st.counters["frames"] = double(lateUs.size());
}
}  // namespace

BENCHMARK(BM_PacingLateness)->Arg(60)->Arg(240)->Iterations(4)->Unit(benchmark::kMillisecond)->UseRealTime();
