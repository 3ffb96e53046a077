// Effects at 1920 x 1080 with glFinish per frame.
// - BM_PassThroughPlugMain against BM_PassThroughBareLoop: the same pass-through
//   fragment shader drawn through plugMain (framework, samplers, uniforms) and by
//   a bare loop of glUseProgram + draw; the ratio is the framework's overhead.
// - BM_ColorPlugMain: the Color effect's frame, for scale.
// - BM_BlurRadius/8 against BM_BlurRadius/256: the Gaussian blur through plugMain at
//   an 8-pixel and a 256-pixel reach (the downsampled chain keeps the second near the first).
#include <GL/glew.h>
#include <benchmark/benchmark.h>
#include <dlfcn.h>

#include <string>
#include <vector>

#include "GlTestContext.h"
#include "PluginDirs.h"
#include "ovrak/ffgl/FfglAbi.h"
#include "ovrak/plugin/GpuPasses.h"

namespace {

namespace ff = ovrak::ffgl;
constexpr int kBenchW = 1920;
constexpr int kBenchH = 1080;

struct BenchFrame {
  unsigned input = 0;
  GLuint target = 0, fbo = 0;
  bool ready = false;
  BenchFrame() {
    std::string why;
    if (!ovrak::test::glContextReady(&why)) return;
    std::vector<std::uint8_t> px(std::size_t(kBenchW) * kBenchH * 4);
    for (std::size_t i = 0; i < px.size(); ++i) px[i] = std::uint8_t(i * 7);
    input = ovrak::test::makeTexture(kBenchW, kBenchH, px);
    glGenTextures(1, &target);
    glBindTexture(GL_TEXTURE_2D, target);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, kBenchW, kBenchH, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    glBindTexture(GL_TEXTURE_2D, 0);
    glGenFramebuffers(1, &fbo);
    glBindFramebuffer(GL_FRAMEBUFFER, fbo);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, target, 0);
    glViewport(0, 0, kBenchW, kBenchH);
    ready = true;
  }
};

BenchFrame& benchFrame() {
  static BenchFrame frame;
  return frame;
}

struct BenchPlugin {
  void* lib = nullptr;
  ff::PlugMain pm = nullptr;
  void* inst = nullptr;
  explicit BenchPlugin(const std::string& path) {
    lib = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!lib) return;
    pm = reinterpret_cast<ff::PlugMain>(dlsym(lib, "plugMain"));
    ff::Viewport vp{0, 0, kBenchW, kBenchH};
    inst = pm ? pm(ff::kInstantiateGL, ff::fromPointer(&vp), nullptr).pointerValue : nullptr;
  }
  ~BenchPlugin() {
    if (inst) pm(ff::kDeinstantiateGL, ff::fromUint(0), inst);
    if (lib) dlclose(lib);
  }
  void set(std::uint32_t i, float v) {
    ff::SetParameterRecord r{i, ff::fromFloat(v)};
    pm(ff::kSetParameter, ff::fromPointer(&r), inst);
  }
  void frame(BenchFrame& f) {
    ff::Texture tex{kBenchW, kBenchH, kBenchW, kBenchH, f.input};
    ff::Texture* inputs[1] = {&tex};
    ff::ProcessRecord rec{1, inputs, f.fbo};
    pm(ff::kProcessOpenGL, ff::fromPointer(&rec), inst);
    glFinish();
  }
};

void runPlugin(benchmark::State& state, const std::string& path, std::vector<std::pair<int, float>> params = {}) {
  BenchFrame& f = benchFrame();
  if (!f.ready) {
    state.SkipWithError("no GL context");
    return;
  }
  BenchPlugin p(path);
  if (!p.inst) {
    state.SkipWithError("plug-in did not instantiate");
    return;
  }
  for (auto [i, v] : params) p.set(std::uint32_t(i), v);
  // The driver builds its shader variants and the plug-in its targets on the first frames.
  for (int i = 0; i < 3; ++i) p.frame(f);
  for (auto _ : state) p.frame(f);
}

void BM_PassThroughPlugMain(benchmark::State& state) { runPlugin(state, ovrak::test::tablePluginPath()); }

void BM_PassThroughBareLoop(benchmark::State& state) {
  BenchFrame& f = benchFrame();
  if (!f.ready) {
    state.SkipWithError("no GL context");
    return;
  }
  zorp::Pass pass;
  pass.build(R"(#version 410 core
uniform sampler2D InputTexture;
uniform vec2 MaxUV;
in vec2 uv;
out vec4 fragColor;
void main() { fragColor = texture(InputTexture, uv * MaxUV); }
)");
  // The same linear, clamped sampling the effect layer binds.
  GLuint sampler = 0;
  glGenSamplers(1, &sampler);
  glSamplerParameteri(sampler, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
  glSamplerParameteri(sampler, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
  glSamplerParameteri(sampler, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
  glSamplerParameteri(sampler, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
  auto draw = [&] {
    glBindFramebuffer(GL_FRAMEBUFFER, f.fbo);
    glUseProgram(pass.program());
    glBindTexture(GL_TEXTURE_2D, f.input);
    glBindSampler(0, sampler);
    pass.set1i("InputTexture", 0);
    pass.set2f("MaxUV", 1.f, 1.f);
    pass.draw();
    glFinish();
  };
  for (int i = 0; i < 3; ++i) draw();
  for (auto _ : state) draw();
  glBindSampler(0, 0);
  glDeleteSamplers(1, &sampler);
  pass.release();
}

void BM_ColorPlugMain(benchmark::State& state) {
  runPlugin(state, ovrak::test::deliveredPluginDir() + "/ffgl-plugin-ovrak-color.so", {{0, 0.1f}, {4, 30.f}});
}

void BM_BlurRadius(benchmark::State& state) {
  const float c = float(state.range(0)) / float(kBenchH);
  runPlugin(state, ovrak::test::deliveredPluginDir() + "/ffgl-plugin-ovrak-blur.so", {{0, c}});
}

BENCHMARK(BM_PassThroughPlugMain)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PassThroughBareLoop)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ColorPlugMain)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BlurRadius)->Arg(8)->Arg(256)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
