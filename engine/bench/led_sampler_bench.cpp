// An engine frame at 1920 x 1080 with and without LED sampling, in the same run:
// - DeckFrame: a deck side of 4 Overlay layers composited, then glFinish.
// - DeckFrameWithLed: the same frame, then the LED sampler's frame over the
//   deck's picture with 100 000 bilinear taps (draw, read-back start, poll of
//   earlier read-backs) and the LED engine part's take of the newest result.
// "overhead" is the frame time over DeckFrame's; "cpuOverhead" the same for
// the process CPU time per frame, rasteriser threads included. glFinish ends
// every frame, as llvmpipe would otherwise skip overdrawn full-screen draws.
#include <GL/glew.h>
#include <sys/resource.h>
#include <benchmark/benchmark.h>

#include <array>
#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "GlTestContext.h"
#include "ovrak/engine/LedExchange.h"
#include "ovrak/engine/LedSampler.h"
#include "ovrak/engine/Renderer.h"

namespace {

constexpr int kLsbW = 1920;
constexpr int kLsbH = 1080;
constexpr int kLsbLayers = 4;
constexpr int kLsbOverlay = 9;

struct LsbFixture {
  std::unique_ptr<ovrak::engine::Renderer> renderer;
  std::array<unsigned, 16> layers{};
  ovrak::engine::LedExchange exchange;
  ovrak::engine::LedSampler sampler;
  std::string why;
  bool ready = false;
};

LsbFixture& lsbFixture() {
  static LsbFixture f;
  static const bool made = [] {
    if (!ovrak::test::glContextReady(&f.why)) return false;
    f.renderer = std::make_unique<ovrak::engine::Renderer>();
    if (!f.renderer->init()) {
      f.why = "renderer init failed";
      return false;
    }
    f.renderer->setDeckSize(0, kLsbW, kLsbH);
    f.renderer->setBackgroundType(1);
    std::vector<std::uint8_t> px(std::size_t(kLsbW) * kLsbH * 4);
    for (int i = 0; i < kLsbLayers; ++i) {
      for (int y = 0; y < kLsbH; ++y)
        for (int x = 0; x < kLsbW; ++x) {
          std::uint8_t* p = &px[(std::size_t(y) * kLsbW + x) * 4];
          p[0] = std::uint8_t(x * 255 / kLsbW);
          p[1] = std::uint8_t(y * 255 / kLsbH);
          p[2] = std::uint8_t(i * 60);
          p[3] = 200;
        }
      f.layers[std::size_t(i)] = ovrak::test::makeTexture(kLsbW, kLsbH, px);
    }
    // 100 000 taps spread over the whole canvas, one group stretched over it.
    auto list = std::make_shared<ovrak::LedTapList>();
    list->identity = 1;
    ovrak::LedTapGroup g;
    g.fit = 2;
    g.rectCx = kLsbW / 2.f;
    g.rectCy = kLsbH / 2.f;
    g.rectW = kLsbW;
    g.rectH = kLsbH;
    g.canvasWidth = kLsbW;
    g.canvasHeight = kLsbH;
    list->groups.push_back(g);
    const int n = ovrak::engine::LedSampler::kMaxTaps;
    list->taps.resize(std::size_t(n));
    for (int i = 0; i < n; ++i) {
      ovrak::LedTap& t = list->taps[std::size_t(i)];
      t.x = float(i % 400) * (kLsbW / 400.f) + 1.3f;
      t.y = float(i / 400) * (kLsbH / 250.f) + 0.7f;
      t.mode = 1;
    }
    f.sampler.setExchange(&f.exchange);
    f.exchange.putTaps(list);
    f.exchange.active = true;
    f.ready = true;
    return true;
  }();
  (void)made;
  return f;
}

double lsbCpuMs() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  const auto ms = [](const timeval& t) { return double(t.tv_sec) * 1e3 + double(t.tv_usec) / 1e3; };
  return ms(u.ru_utime) + ms(u.ru_stime);
}

double gLsbBaseMs = 0, gLsbBaseCpuMs = 0;

unsigned lsbDeck(LsbFixture& f) {
  std::array<float, 16> opacities{};
  std::array<int, 16> modes{};
  opacities.fill(0.8f);
  modes.fill(kLsbOverlay);
  return f.renderer->compositeDeck(0, kLsbLayers, f.layers, opacities, modes);
}

template <class Frame>
void lsbRun(benchmark::State& state, Frame frame, bool baseline) {
  LsbFixture& f = lsbFixture();
  if (!f.ready) {
    state.SkipWithError(("no GL: " + f.why).c_str());
    return;
  }
  for (int i = 0; i < 5; ++i) frame(f);  // warm: programs, targets and read-back buffers made
  glFinish();
  double totalMs = 0;
  const double cpuStart = lsbCpuMs();
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    frame(f);
    glFinish();
    totalMs += std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
  }
  const double ms = totalMs / double(state.iterations());
  const double cpu = (lsbCpuMs() - cpuStart) / double(state.iterations());
  if (baseline) {
    gLsbBaseMs = ms;
    gLsbBaseCpuMs = cpu;
  } else {
    if (gLsbBaseMs > 0) state.counters["overhead"] = ms / gLsbBaseMs;
    if (gLsbBaseCpuMs > 0) state.counters["cpuOverhead"] = cpu / gLsbBaseCpuMs;
  }
}

void BM_DeckFrame(benchmark::State& state) {
  lsbRun(state, [](LsbFixture& f) { benchmark::DoNotOptimize(lsbDeck(f)); }, true);
}
BENCHMARK(BM_DeckFrame)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_DeckFrameWithLed(benchmark::State& state) {
  ovrak::engine::LedSampleResult taken;
  lsbRun(
      state,
      [&taken](LsbFixture& f) {
        const unsigned deck = lsbDeck(f);
        const std::array<ovrak::engine::LedSampler::DeckPicture, 1> decks{{{deck, kLsbW, kLsbH}}};
        f.sampler.frame(decks, {});
        f.exchange.takeResult(taken);
      },
      false);
  state.counters["tapsRead"] = double(taken.tapCount);
}
BENCHMARK(BM_DeckFrameWithLed)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
