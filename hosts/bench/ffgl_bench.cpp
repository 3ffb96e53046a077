// Frame time of one FFGL source played through the host (time, tempo, one
// parameter and the processing call with the host's own target set up and
// timed as the engine does) against the same plug-in driven by bare plugMain
// calls into a framebuffer bound by hand, at 1920 x 1080. glFinish ends every
// frame in both. The host's "overhead" counter is its frame time over the
// bare loop's.
#include <GL/glew.h>
#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>
#include <string>

#include "FfglFixtures.h"
#include "GlTestContext.h"
#include "ovrak/ffgl/FfglAbi.h"
#include "ovrak/hosts/FfglHost.h"
#include "ovrak/hosts/FfglLibrary.h"

namespace {

namespace ff = ovrak::ffgl;

constexpr int kW = 1920;
constexpr int kH = 1080;

struct FfglBenchFixture {
  std::shared_ptr<ovrak::PluginInfo> plugin;
  std::unique_ptr<ovrak::hosts::FFGLHost> host;
  ff::InstanceId bare = nullptr;
  unsigned bareFramebuffer = 0, bareTexture = 0;
  std::string why;
  bool ready = false;
};

FfglBenchFixture& ffglFixture() {
  static FfglBenchFixture f = [] {
    FfglBenchFixture made;
    if (!ovrak::test::glContextReady(&made.why)) return made;
    made.plugin = ovrak::loadPlugin(ovrak::test::fixturePlugin("ffgl_fixture_source"));
    made.host = std::make_unique<ovrak::hosts::FFGLHost>();
    if (!made.plugin->loaded || !made.host->setPlugin(made.plugin) || !made.host->load(kW, kH)) {
      made.why = "the fixture plug-in did not load";
      return made;
    }
    for (int i = 0; i < 3; ++i) {  // past the timed first frames
      unsigned out = 0;
      made.host->render({}, out);
    }
    const ff::Viewport vp{0, 0, kW, kH};
    made.bare = made.plugin->entry(ff::kInstantiateGL, ff::fromPointer(&vp), nullptr).pointerValue;
    made.plugin->entry(ff::kInitialiseV2, ff::fromPointer(&vp), made.bare);
    glGenTextures(1, &made.bareTexture);
    glBindTexture(GL_TEXTURE_2D, made.bareTexture);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, kW, kH, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    glBindTexture(GL_TEXTURE_2D, 0);
    glGenFramebuffers(1, &made.bareFramebuffer);
    glBindFramebuffer(GL_FRAMEBUFFER, made.bareFramebuffer);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, made.bareTexture, 0);
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    made.ready = true;
    return made;
  }();
  return f;
}

double hostFrameMs = 0.0, bareFrameMs = 0.0;

void BM_FfglHostFrame(benchmark::State& state) {
  FfglBenchFixture& f = ffglFixture();
  if (!f.ready) {
    state.SkipWithError(f.why.c_str());
    return;
  }
  double t = 0.0;
  const auto start = std::chrono::steady_clock::now();
  for (auto _ : state) {
    t += 1.0 / 60.0;
    f.host->setTime(t);
    f.host->setBeatInfo(120.f, 0.5f, t * 2.0);
    f.host->setParameter(0, 0.5f);
    unsigned out = 0;
    f.host->render({}, out);
    glFinish();
    benchmark::DoNotOptimize(out);
  }
  hostFrameMs = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count() /
                double(state.iterations());
  if (bareFrameMs > 0.0) state.counters["overhead"] = hostFrameMs / bareFrameMs;
}

void BM_BarePlugMainFrame(benchmark::State& state) {
  FfglBenchFixture& f = ffglFixture();
  if (!f.ready) {
    state.SkipWithError(f.why.c_str());
    return;
  }
  double t = 0.0;
  const ff::BeatRecord beat{120.f, 0.5f};
  const ff::SetParameterRecord red{0, ff::fromFloat(0.5f)};
  ff::ProcessRecord process{0, nullptr, f.bareFramebuffer};
  const auto start = std::chrono::steady_clock::now();
  for (auto _ : state) {
    t += 1.0 / 60.0;
    f.plugin->entry(ff::kSetTime, ff::fromPointer(&t), f.bare);
    f.plugin->entry(ff::kSetBeatInfo, ff::fromPointer(&beat), f.bare);
    f.plugin->entry(ff::kSetParameter, ff::fromPointer(&red), f.bare);
    glBindFramebuffer(GL_FRAMEBUFFER, f.bareFramebuffer);
    glViewport(0, 0, kW, kH);
    f.plugin->entry(ff::kProcessOpenGL, ff::fromPointer(&process), f.bare);
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    glFinish();
  }
  bareFrameMs = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count() /
                double(state.iterations());
}

// The baseline first, so that the host's overhead can be given against it.
BENCHMARK(BM_BarePlugMainFrame)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_FfglHostFrame)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
