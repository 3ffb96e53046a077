// What the compositor's passes cost at 1920 x 1080, each against the plainest
// GL doing the same number of full-screen passes over as many textures, in the
// same run:
// - CompositeLayers/n: a deck side of n Overlay layers (the solid background is
//   a clear, then one blend pass per layer reading backdrop and layer) against
//   BarePasses/n: a clear, then n passes of a two-texture program.
// - CompositeLayersWithEffect/n: the same, each layer first through its effect
//   pass with one live effect (Posterize) against BareEffectPasses/n: n
//   one-texture passes into a layer target, then the bare chain above.
// - LayerEffectPass against OverlayBlendPass: one layer's effect pass with one
//   live effect against one Overlay blend pass of the same size.
// - DeckHue/120 against DeckHue/0: a deck side of 4 Overlay layers with its
//   master hue at 120 degrees (one more pass) against the same deck at hue 0.
// The "overhead" counter of each is its frame time over its baseline's;
// "cpuOverhead" is the same for the process CPU time per frame, rasteriser
// threads included, which a machine loaded by other work disturbs less.
// glFinish ends every frame, as llvmpipe would otherwise skip overdrawn
// full-screen draws.
#include <GL/glew.h>
#include <sys/resource.h>
#include <benchmark/benchmark.h>

#include <array>
#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "GlTestContext.h"
#include "ovrak/engine/Renderer.h"

namespace {

using ovrak::engine::FxRackParams;
using ovrak::engine::LayerFxInput;
using ovrak::engine::PaletteDraw;
using ovrak::engine::RenderTarget;
using ovrak::engine::Renderer;

constexpr int kW = 1920;
constexpr int kH = 1080;
constexpr int kMode = 9;        // Overlay
constexpr int kEffect = 7;      // Posterize
constexpr int kDeckLayers = 4;  // the deck of the hue comparison

constexpr const char* kQuadVertex = R"(#version 410 core
layout (location = 0) in vec2 aPos;
layout (location = 1) in vec2 aTexCoord;
out vec2 TexCoord;
void main() {
  gl_Position = vec4(aPos, 0.0, 1.0);
  TexCoord = aTexCoord;
}
)";

// The plainest pass that reads two textures and writes a mix of them.
constexpr const char* kTwoTextures = R"(#version 410 core
in vec2 TexCoord;
out vec4 FragColor;
uniform sampler2D uA;
uniform sampler2D uB;
void main() {
  FragColor = texture(uA, TexCoord) * 0.5 + texture(uB, TexCoord) * 0.5;
}
)";

struct Fixture {
  std::unique_ptr<Renderer> renderer;
  std::array<unsigned, 16> layers{};
  std::array<RenderTarget, 2> bare{};
  std::array<RenderTarget, 16> bareLayers{};
  unsigned copyProgram = 0;
  unsigned twoProgram = 0;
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
    made.twoProgram = made.renderer->linkProgram(kQuadVertex, kTwoTextures);
    for (RenderTarget& t : made.bare) made.renderer->createTarget(t, kW, kH);
    for (RenderTarget& t : made.bareLayers) made.renderer->createTarget(t, kW, kH);
    made.ready = made.twoProgram != 0;
    if (!made.ready) made.why = "two-texture program failed";
    return made;
  }();
  return f;
}

std::map<std::string, double>& baselineMs() {
  static std::map<std::string, double> m;
  return m;
}

// CPU time of the whole process, every thread included.
double processCpuMs() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  const auto ms = [](const timeval& t) { return double(t.tv_sec) * 1e3 + double(t.tv_usec) / 1e3; };
  return ms(u.ru_utime) + ms(u.ru_stime);
}

double& cpuStartMs() {
  static double start = 0;
  return start;
}

std::map<std::string, double>& baselineCpuMs() {
  static std::map<std::string, double> m;
  return m;
}

double msSince(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

bool ready(benchmark::State& state) {
  if (fixture().ready) return true;
  state.SkipWithError(("no GL: " + fixture().why).c_str());
  return false;
}

void recordBaseline(benchmark::State& state, const std::string& key, double totalMs) {
  baselineMs()[key] = totalMs / double(state.iterations());
  baselineCpuMs()[key] = (processCpuMs() - cpuStartMs()) / double(state.iterations());
}

void reportOverhead(benchmark::State& state, const std::string& baseline, double totalMs) {
  const double ms = totalMs / double(state.iterations());
  const auto found = baselineMs().find(baseline);
  if (found != baselineMs().end() && found->second > 0) state.counters["overhead"] = ms / found->second;
  const double cpu = (processCpuMs() - cpuStartMs()) / double(state.iterations());
  const auto cpuFound = baselineCpuMs().find(baseline);
  if (cpuFound != baselineCpuMs().end() && cpuFound->second > 0) state.counters["cpuOverhead"] = cpu / cpuFound->second;
}

// One clear, then per layer one two-texture pass (backdrop, layer) ping-ponging.
void bareChain(Fixture& f, int n, const unsigned* layers) {
  const unsigned p = f.twoProgram;
  glViewport(0, 0, kW, kH);
  glBindFramebuffer(GL_FRAMEBUFFER, f.bare[1].framebuffer);
  glClearColor(0.f, 0.f, 0.f, 1.f);
  glClear(GL_COLOR_BUFFER_BIT);
  glClearColor(0.f, 0.f, 0.f, 0.f);
  glUseProgram(p);
  glUniform1i(f.renderer->uniforms().location(p, "uA"), 0);
  glUniform1i(f.renderer->uniforms().location(p, "uB"), 1);
  glBindVertexArray(f.renderer->quadVertexArray());
  unsigned backdrop = f.bare[1].texture;
  for (int k = 0; k < n; ++k) {
    RenderTarget& t = f.bare[std::size_t(k % 2)];
    glBindFramebuffer(GL_FRAMEBUFFER, t.framebuffer);
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, backdrop);
    glActiveTexture(GL_TEXTURE1);
    glBindTexture(GL_TEXTURE_2D, layers[k]);
    glDrawArrays(GL_TRIANGLES, 0, 6);
    backdrop = t.texture;
  }
  glBindVertexArray(0);
  glUseProgram(0);
  glBindFramebuffer(GL_FRAMEBUFFER, 0);
}

// One one-texture pass per layer into its own target.
void bareLayerPasses(Fixture& f, int n) {
  const unsigned p = f.copyProgram;
  glViewport(0, 0, kW, kH);
  glUseProgram(p);
  glUniform1i(f.renderer->uniforms().location(p, "uTexture"), 0);
  glBindVertexArray(f.renderer->quadVertexArray());
  glActiveTexture(GL_TEXTURE0);
  for (int k = 0; k < n; ++k) {
    glBindFramebuffer(GL_FRAMEBUFFER, f.bareLayers[std::size_t(k)].framebuffer);
    glBindTexture(GL_TEXTURE_2D, f.layers[std::size_t(k)]);
    glDrawArrays(GL_TRIANGLES, 0, 6);
  }
  glBindVertexArray(0);
  glUseProgram(0);
  glBindFramebuffer(GL_FRAMEBUFFER, 0);
}

LayerFxInput oneEffect() {
  LayerFxInput in;
  in.rack.effect = {kEffect, 0, 0, 0};
  in.rack.amount = {1.f, 0.f, 0.f, 0.f};
  in.rack.character = {0.5f, 0.5f, 0.5f, 0.5f};
  return in;
}

void BM_BarePasses(benchmark::State& state) {
  if (!ready(state)) return;
  Fixture& f = fixture();
  const int n = int(state.range(0));
  bareChain(f, n, f.layers.data());  // warm: targets made, programs compiled
  glFinish();
  double totalMs = 0;
  cpuStartMs() = processCpuMs();
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    bareChain(f, n, f.layers.data());
    glFinish();
    totalMs += msSince(start);
  }
  recordBaseline(state, "bare" + std::to_string(n), totalMs);
}

void BM_CompositeLayers(benchmark::State& state) {
  if (!ready(state)) return;
  Fixture& f = fixture();
  const int n = int(state.range(0));
  std::array<float, 16> opacities{};
  std::array<int, 16> modes{};
  opacities.fill(0.8f);
  modes.fill(kMode);
  f.renderer->compositeDeck(0, n, f.layers, opacities, modes);
  glFinish();
  double totalMs = 0;
  cpuStartMs() = processCpuMs();
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    f.renderer->resetPassCounts();
    benchmark::DoNotOptimize(f.renderer->compositeDeck(0, n, f.layers, opacities, modes));
    glFinish();
    totalMs += msSince(start);
  }
  reportOverhead(state, "bare" + std::to_string(n), totalMs);
  state.counters["passes"] = f.renderer->passCount(0);
}

void BM_BareEffectPasses(benchmark::State& state) {
  if (!ready(state)) return;
  Fixture& f = fixture();
  const int n = int(state.range(0));
  std::array<unsigned, 16> layerPictures{};
  for (int k = 0; k < 16; ++k) layerPictures[std::size_t(k)] = f.bareLayers[std::size_t(k)].texture;
  bareLayerPasses(f, n);
  bareChain(f, n, layerPictures.data());
  glFinish();
  double totalMs = 0;
  cpuStartMs() = processCpuMs();
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    bareLayerPasses(f, n);
    bareChain(f, n, layerPictures.data());
    glFinish();
    totalMs += msSince(start);
  }
  recordBaseline(state, "bareFx" + std::to_string(n), totalMs);
}

void BM_CompositeLayersWithEffect(benchmark::State& state) {
  if (!ready(state)) return;
  Fixture& f = fixture();
  const int n = int(state.range(0));
  std::array<float, 16> opacities{};
  std::array<int, 16> modes{};
  std::array<unsigned, 16> pictures{};
  opacities.fill(0.8f);
  modes.fill(kMode);
  const LayerFxInput in = oneEffect();
  for (int k = 0; k < n; ++k)
    pictures[std::size_t(k)] = f.renderer->layerFx(k, f.layers[std::size_t(k)], in, false, nullptr);
  f.renderer->compositeDeck(0, n, pictures, opacities, modes);
  glFinish();
  double totalMs = 0;
  cpuStartMs() = processCpuMs();
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    f.renderer->resetPassCounts();
    for (int k = 0; k < n; ++k)
      pictures[std::size_t(k)] = f.renderer->layerFx(k, f.layers[std::size_t(k)], in, false, nullptr);
    benchmark::DoNotOptimize(f.renderer->compositeDeck(0, n, pictures, opacities, modes));
    glFinish();
    totalMs += msSince(start);
  }
  reportOverhead(state, "bareFx" + std::to_string(n), totalMs);
  state.counters["passes"] = f.renderer->passCount(0);
}

void BM_OverlayBlendPass(benchmark::State& state) {
  if (!ready(state)) return;
  Fixture& f = fixture();
  RenderTarget& target = f.bare[0];
  glViewport(0, 0, kW, kH);
  glBindVertexArray(f.renderer->quadVertexArray());
  f.renderer->blendLayer(target, f.layers[1], f.layers[0], 0.8f, kMode);
  glBindVertexArray(0);
  glFinish();
  double totalMs = 0;
  cpuStartMs() = processCpuMs();
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    glViewport(0, 0, kW, kH);
    glBindVertexArray(f.renderer->quadVertexArray());
    f.renderer->blendLayer(target, f.layers[1], f.layers[0], 0.8f, kMode);
    glBindVertexArray(0);
    glFinish();
    totalMs += msSince(start);
  }
  recordBaseline(state, "blend", totalMs);
}

void BM_LayerEffectPass(benchmark::State& state) {
  if (!ready(state)) return;
  Fixture& f = fixture();
  const LayerFxInput in = oneEffect();
  f.renderer->layerFx(0, f.layers[0], in, false, nullptr);
  glFinish();
  double totalMs = 0;
  cpuStartMs() = processCpuMs();
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    benchmark::DoNotOptimize(f.renderer->layerFx(0, f.layers[0], in, false, nullptr));
    glFinish();
    totalMs += msSince(start);
  }
  reportOverhead(state, "blend", totalMs);
}

void BM_DeckHue(benchmark::State& state) {
  if (!ready(state)) return;
  Fixture& f = fixture();
  const float hue = float(state.range(0));
  std::array<float, 16> opacities{};
  std::array<int, 16> modes{};
  opacities.fill(0.8f);
  modes.fill(kMode);
  const FxRackParams rack;
  const PaletteDraw palette;
  f.renderer->deckFx(0, f.renderer->compositeDeck(0, kDeckLayers, f.layers, opacities, modes), rack, hue, 1.f, palette);
  glFinish();
  double totalMs = 0;
  cpuStartMs() = processCpuMs();
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    const unsigned composite = f.renderer->compositeDeck(0, kDeckLayers, f.layers, opacities, modes);
    benchmark::DoNotOptimize(f.renderer->deckFx(0, composite, rack, hue, 1.f, palette));
    glFinish();
    totalMs += msSince(start);
  }
  if (hue == 0.f)
    recordBaseline(state, "hue0", totalMs);
  else
    reportOverhead(state, "hue0", totalMs);
}

// Each baseline runs before what is compared with it.
BENCHMARK(BM_BarePasses)->Arg(1)->Arg(4)->Arg(16)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_CompositeLayers)->Arg(1)->Arg(4)->Arg(16)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_BareEffectPasses)->Arg(16)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_CompositeLayersWithEffect)->Arg(16)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_OverlayBlendPass)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_LayerEffectPass)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_DeckHue)->Arg(0)->Arg(120)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
