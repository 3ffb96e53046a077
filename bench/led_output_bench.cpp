// The LED output runtime at 100 000 pixels.
// - WorkerTick/*: one worker tick (take, pipeline, submit to a sink that only
//   counts) against BareCopy, the plainest way of turning the same float
//   samples into 3 (or 6) bytes per pixel in one buffer.
// - Patch, PlanCompile: the rig's patch (logic thread) and plan (worker), each
//   to be well under a tick so an edit never stalls the output. PlanCompile
//   rebakes into the worker's plan as the worker does; PlanCompileFresh bakes
//   into a new plan each time, so every per-pixel buffer is mapped anew.
// - PipelineFrame: one warm frame; allocs/iter must be 0.
#include <benchmark/benchmark.h>

#include <cmath>

#include "AllocCounter.h"
#include "ovrak/led/LedWorker.h"

namespace {

class BenchCountingSink final : public led_ent::LedSink {
 public:
  explicit BenchCountingSink(std::int64_t* count) : count_(count) {}
  void sendUniverse(const led_ent::SinkFrame& f) override { *count_ += f.data[0] + 1; }
  void blankUniverse(std::uint8_t, std::uint16_t) override {}
  void declareEndpoint(const led_ent::Endpoint&, std::uint8_t, const led_ent::SendParams&) override {}
  void setPolling(bool, double) override {}
  std::optional<ovrak::dmx::NodeSnapshot> takeStatus() override { return std::nullopt; }
  std::uint64_t composeConflicts() override { return 0; }
  std::optional<std::vector<ovrak::dmx::SenderStatus>> takeNics() override { return std::nullopt; }
  void setMerge(const led_ent::MergeSetting&) override {}
  void clearMerge(std::uint8_t, std::uint16_t) override {}
  void setInputs(const led_ent::ListenSet&) override {}
  std::vector<ovrak::dmx::InputFrame> takeInput() override { return {}; }

 private:
  std::int64_t* count_;
};

// 16 controllers x 16 ports, one strip per port: 100 000 pixels in all.
std::shared_ptr<led_ent::Baked> benchRig(bool wide) {
  auto b = std::make_shared<led_ent::Baked>();
  zorp::led::Rig& rig = b->rig;
  zorp::led::PixelType t;
  t.name = wide ? "RGB16" : "RGB8";
  t.layout = *zorp::led::parseChannelLayout(wide ? "[R:16][G:16][B:16]" : "RGB");
  rig.pixelTypes.push_back(t);
  const int perUniverse = wide ? 85 : 170;
  for (int c = 0; c < 16; ++c) {
    zorp::led::Controller ctl;
    ctl.id = c + 1;
    ctl.profile = "generic-artnet";
    ctl.ip = "10.0.0." + std::to_string(c + 1);
    ctl.ports.resize(16);
    rig.controllers.push_back(ctl);
  }
  for (int f = 0; f < 256; ++f) {
    zorp::led::Fixture x;
    x.id = f + 1;
    x.hasInlineModel = true;
    x.inlineModel.count = f < 255 ? 390 : 100000 - 255 * 390;
    x.inlineModel.path.push_back({{0, 0}, {0, 0}, {1, 0}, {1, 0}});
    x.inlineModel.pixelType = t.name;
    rig.fixtures.push_back(x);
    auto& port = rig.controllers[f / 16].ports[f % 16];
    port.universe = (f % 16) * ((x.inlineModel.count + perUniverse - 1) / perUniverse + 1);
    rig.patchFixture(f + 1, f / 16 + 1, f % 16);
  }
  rig.correction.hasGamma = true;
  rig.correction.gamma = {2.2f, 2.2f, 2.2f, 2.2f};
  b->library = zorp::led::Library::builtin();
  b->patch = led_ent::validateRig(rig, b->library);
  b->version = 1;
  return b;
}

void BM_WorkerTick(benchmark::State& state) {
  const bool wide = state.range(0) != 0;
  auto baked = benchRig(wide);
  ovrak::LedHub hub;
  std::int64_t count = 0;
  led_ent::LedWorker worker([&count](const std::string&) { return std::make_unique<BenchCountingSink>(&count); }, &hub);
  worker.postRig(baked);
  worker.postSettings({});
  ovrak::LedSampledFrame f;
  f.planSerial = 1;
  f.pixelCount = baked->patch.pixelCount;
  f.samples.resize(static_cast<std::size_t>(f.pixelCount) * 4);
  for (std::size_t i = 0; i < f.samples.size(); ++i) f.samples[i] = static_cast<float>(i % 997) / 997.f;
  hub.sampled.put(std::move(f));
  ovrak::StepContext ctx;
  worker.step(ctx);
  for (auto _ : state) {
    ctx.now += 1.0 / 44;
    worker.step(ctx);
  }
  benchmark::DoNotOptimize(count);
  state.counters["ns/pixel"] = benchmark::Counter(static_cast<double>(baked->patch.pixelCount),
                                                  benchmark::Counter::kIsIterationInvariantRate |
                                                      benchmark::Counter::kInvert);
  state.counters["universes"] = static_cast<double>(baked->patch.universes.size());
}
BENCHMARK(BM_WorkerTick)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void BM_BareCopy(benchmark::State& state) {
  const int bytes = state.range(0) ? 6 : 3;
  const int n = 100000;
  std::vector<float> samples(static_cast<std::size_t>(n) * 3);
  for (std::size_t i = 0; i < samples.size(); ++i) samples[i] = static_cast<float>(i % 997) / 997.f;
  std::vector<std::uint8_t> out(static_cast<std::size_t>(n) * bytes);
  for (auto _ : state) {
    std::uint8_t* o = out.data();
    for (int i = 0; i < n; ++i)
      for (int c = 0; c < 3; ++c) {
        const float v = samples[static_cast<std::size_t>(c) * n + i];
        if (bytes == 6) {
          const auto code = static_cast<std::uint16_t>(v * 65535.f + 0.5f);
          *o++ = static_cast<std::uint8_t>(code >> 8);
          *o++ = static_cast<std::uint8_t>(code);
        } else {
          *o++ = static_cast<std::uint8_t>(v * 255.f + 0.5f);
        }
      }
    benchmark::DoNotOptimize(out.data());
    benchmark::ClobberMemory();
  }
  state.counters["ns/pixel"] = benchmark::Counter(n, benchmark::Counter::kIsIterationInvariantRate |
                                                         benchmark::Counter::kInvert);
}
BENCHMARK(BM_BareCopy)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void BM_Patch(benchmark::State& state) {
  auto baked = benchRig(false);
  for (auto _ : state) benchmark::DoNotOptimize(led_ent::validateRig(baked->rig, baked->library));
}
BENCHMARK(BM_Patch)->Unit(benchmark::kMillisecond);

void BM_PlanCompile(benchmark::State& state) {
  auto baked = benchRig(false);
  led_ent::OutputPlan plan;
  for (auto _ : state) {
    led_ent::bakeRig(plan, baked->rig, baked->patch, baked->library);
    benchmark::DoNotOptimize(plan.pixelCount);
  }
}
BENCHMARK(BM_PlanCompile)->Unit(benchmark::kMillisecond);

void BM_PlanCompileFresh(benchmark::State& state) {
  auto baked = benchRig(false);
  for (auto _ : state) {
    auto plan = std::make_unique<led_ent::OutputPlan>();
    led_ent::bakeRig(*plan, baked->rig, baked->patch, baked->library);
    benchmark::DoNotOptimize(plan->pixelCount);
  }
}
BENCHMARK(BM_PlanCompileFresh)->Unit(benchmark::kMillisecond);

void BM_PipelineFrame(benchmark::State& state) {
  auto baked = benchRig(false);
  baked->rig.temporal = {0.1f, true};
  led_ent::OutputPlan plan;
  led_ent::bakeRig(plan, baked->rig, baked->patch, baked->library);
  led_ent::SampleFrame samples;
  samples.resize(plan.pixelCount);
  std::vector<led_ent::UniverseFrame> frames;
  led_ent::FrameSettings fs;
  double now = 0;
  led_ent::computeFrame(plan, samples, fs, nullptr, now, frames);
  led_ent::computeFrame(plan, samples, fs, nullptr, now += 0.02, frames);
  ovrak::bench::AllocCount allocs{state};
  for (auto _ : state) led_ent::computeFrame(plan, samples, fs, nullptr, now += 0.02, frames);
}
BENCHMARK(BM_PipelineFrame)->Unit(benchmark::kMillisecond);

}  // namespace
