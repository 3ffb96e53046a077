// Frame time of compositing 1, 4 and 16 layers at 1920 x 1080 in a mid-weight
// blend mode (Overlay), against a bare loop of the same number of full-screen
// textured passes (the background pass included). glFinish ends every frame, as
// llvmpipe would otherwise skip overdrawn full-screen draws. The composite's
// "overhead" counter is its frame time over the bare loop's for the same count.
#include <GL/glew.h>
#include <benchmark/benchmark.h>

#include <array>
#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
#include <vector>

#include "GlTestContext.h"
#include "ovrak/engine/Renderer.h"

namespace {

using ovrak::engine::RenderTarget;
using ovrak::engine::Renderer;

constexpr int kW = 1920;
constexpr int kH = 1080;
constexpr int kMode = 9;  // Overlay

struct Fixture {
  std::unique_ptr<Renderer> renderer;
  std::array<unsigned, 16> layers{};
  std::array<RenderTarget, 2> bare{};
  unsigned copyProgram = 0;
  std::string why;
  bool ready = false;
};

Fixture& fixture() {
  static Fixture f = [] {
    Fixture made;
    if (!ovrak::test::glContextReady(&made.why)) return made;
    made.renderer = std::make_unique<Renderer>();
    if (!made.renderer->init()) {
      made.why = "renderer init failed";
      return made;
    }
    made.renderer->setDeckSize(0, kW, kH);
    made.renderer->setBackgroundType(1);
    std::vector<std::uint8_t> px(std::size_t(kW) * kH * 4);
    for (int i = 0; i < 16; ++i) {
      for (int y = 0; y < kH; ++y)
        for (int x = 0; x < kW; ++x) {
          std::uint8_t* p = &px[(std::size_t(y) * kW + x) * 4];
          const std::uint8_t a = std::uint8_t(128 + (x + i * 37) % 128);
          p[0] = std::uint8_t((x * a) / 1920 / 2);
          p[1] = std::uint8_t((y * a) / 1080 / 2);
          p[2] = std::uint8_t((i * 16 * a) / 255);
          p[3] = a;
        }
      made.layers[std::size_t(i)] = ovrak::test::makeTexture(kW, kH, px);
    }
    made.copyProgram = made.renderer->programs().copy;
    for (RenderTarget& t : made.bare) made.renderer->createTarget(t, kW, kH);
    made.ready = true;
    return made;
  }();
  return f;
}

std::map<int, double>& bareMs() {
  static std::map<int, double> m;
  return m;
}

void BM_BarePasses(benchmark::State& state) {
  Fixture& f = fixture();
  if (!f.ready) {
    state.SkipWithError(("no GL: " + f.why).c_str());
    return;
  }
  const int n = int(state.range(0));
  const unsigned p = f.copyProgram;
  double totalMs = 0;
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    glViewport(0, 0, kW, kH);
    glUseProgram(p);
    glUniform1i(f.renderer->uniforms().location(p, "uTexture"), 0);
    glBindVertexArray(f.renderer->quadVertexArray());
    glActiveTexture(GL_TEXTURE0);
    unsigned input = f.layers[0];
    for (int k = 0; k <= n; ++k) {  // n layers plus the background pass
      RenderTarget& t = f.bare[std::size_t(k % 2)];
      glBindFramebuffer(GL_FRAMEBUFFER, t.framebuffer);
      glBindTexture(GL_TEXTURE_2D, input);
      glDrawArrays(GL_TRIANGLES, 0, 6);
      input = t.texture;
    }
    glBindVertexArray(0);
    glUseProgram(0);
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    glFinish();
    totalMs += std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
  }
  bareMs()[n] = totalMs / double(state.iterations());
}

void BM_CompositeLayers(benchmark::State& state) {
  Fixture& f = fixture();
  if (!f.ready) {
    state.SkipWithError(("no GL: " + f.why).c_str());
    return;
  }
  const int n = int(state.range(0));
  std::array<float, 16> opacities{};
  std::array<int, 16> modes{};
  opacities.fill(0.8f);
  modes.fill(kMode);
  double totalMs = 0;
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    f.renderer->resetPassCounts();
    benchmark::DoNotOptimize(f.renderer->compositeDeck(0, n, f.layers, opacities, modes));
    glFinish();
    totalMs += std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
  }
  const double ms = totalMs / double(state.iterations());
  const auto bare = bareMs().find(n);
  if (bare != bareMs().end() && bare->second > 0) state.counters["overhead"] = ms / bare->second;
  state.counters["passes"] = f.renderer->passCount(0);
}

// The bare loop runs first so that each composite can report its ratio.
BENCHMARK(BM_BarePasses)->Arg(1)->Arg(4)->Arg(16)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_CompositeLayers)->Arg(1)->Arg(4)->Arg(16)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
