// What background shader compiles cost the frame, in the same run:
// - ShaderFrame/0: one ISF host drawing a 1920 x 1080 frame (glFinish ends it)
//   with the compile thread idle: the baseline.
// - ShaderFrame/8: the same frame while the compile thread works through eight
//   shaders at all times (each finished compile is replaced by a new shader
//   text, so nothing is served from a cache); the results are dropped unbuilt,
//   as a frame that already built a program leaves them for a later frame.
// The "overhead" counter of /8 is its frame time over /0's; "compiles" counts
// the shaders that finished meanwhile and were replaced.
#include <GL/glew.h>
#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "GlTestContext.h"
#include "IsfTestSupport.h"
#include "ovrak/engine/IsfCompiler.h"
#include "ovrak/hosts/IsfHost.h"
#include "ovrak/isf/ShaderRecord.h"

namespace {

constexpr int kIsfBenchW = 1920, kIsfBenchH = 1080;

// A shader with some work per pixel; `salt` makes each text new.
std::string isfBenchShader(int salt) {
  return "/*{\"ISFVSN\": 2}*/\nvoid main() {\n  vec2 p = isf_FragNormCoord * 8.0;\n  float a = 0.0;\n"
         "  for (int i = 0; i < 6; ++i) { a += sin(p.x * float(i) + TIME) * cos(p.y * float(i) + " +
         std::to_string(salt) + ".0); }\n  gl_FragColor = vec4(fract(a), fract(a * 0.5), fract(a * 0.25), 1.0);\n}\n";
}

struct IsfBenchRig {
  ovrak::test::CompileRig compile;
  ovrak::engine::IsfCompiler* compiler = nullptr;
  std::unique_ptr<ovrak::hosts::IsfHost> frame;
  std::vector<std::unique_ptr<ovrak::hosts::IsfHost>> background;
  int salt = 1;
  bool ready = false;
};

IsfBenchRig& isfBenchRig() {
  static IsfBenchRig rig = [] {
    IsfBenchRig r;
    if (!r.compile.start().empty()) return r;
    r.compiler = r.compile.compiler.get();
    r.frame = std::make_unique<ovrak::hosts::IsfHost>(r.compiler, nullptr, nullptr);
    r.frame->silent = true;
    r.frame->adopt(ovrak::isf::makeShaderRecord("/bench/frame.fs", isfBenchShader(0), "", ""));
    if (!r.frame->load(kIsfBenchW, kIsfBenchH)) return r;
    for (int i = 0; i < 20000 && !r.frame->isLoaded() && !r.frame->hasFailed(); ++i) {
      if (r.frame->pollLoad()) r.frame->finishLoad();
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    r.ready = r.frame->isLoaded();
    return r;
  }();
  return rig;
}

// Keeps `count` compiles in flight: a finished or idle host gets a new text.
void isfBenchFeed(IsfBenchRig& rig, std::size_t count) {
  while (rig.background.size() < count) {
    auto host = std::make_unique<ovrak::hosts::IsfHost>(rig.compiler, nullptr, nullptr);
    host->silent = true;
    host->adopt(ovrak::isf::makeShaderRecord("/bench/bg.fs", isfBenchShader(rig.salt++), "", ""));
    host->load(64, 64);
    rig.background.push_back(std::move(host));
  }
  for (auto& host : rig.background)
    if (host->pollLoad() || !host->isLoading())
      host->reload(ovrak::isf::makeShaderRecord("/bench/bg.fs", isfBenchShader(rig.salt++), "", ""));
}

double isfBenchIdleMs = 0.0;

void BM_ShaderFrame(benchmark::State& state) {
  IsfBenchRig& rig = isfBenchRig();
  if (!rig.ready) {
    state.SkipWithError("no GL context or compile context");
    return;
  }
  const auto compiling = std::size_t(state.range(0));
  if (compiling == 0) rig.background.clear();  // cancels what is queued
  const int saltBefore = rig.salt;
  double time = 0.0;
  double total = 0.0;
  std::int64_t frames = 0;
  for (auto _ : state) {
    if (compiling > 0) isfBenchFeed(rig, compiling);
    const auto start = std::chrono::steady_clock::now();
    rig.frame->setTime(time += 1.0 / 60.0);
    unsigned out = 0;
    rig.frame->render({}, out);
    glFinish();
    const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    state.SetIterationTime(ms / 1000.0);
    total += ms;
    ++frames;
  }
  const double mean = frames > 0 ? total / double(frames) : 0.0;
  if (compiling == 0) isfBenchIdleMs = mean;
  else if (isfBenchIdleMs > 0.0) state.counters["overhead"] = mean / isfBenchIdleMs;
  // Shaders handed to the compile thread, so a run shows the thread was busy.
  if (compiling > 0) state.counters["compiles"] = double(rig.salt - saltBefore - int(compiling));
  rig.background.clear();
  state.SetItemsProcessed(frames);
}
BENCHMARK(BM_ShaderFrame)->Arg(0)->Arg(8)->Arg(0)->Arg(8)->Unit(benchmark::kMillisecond)->UseManualTime()->MinTime(3.0);

}  // namespace

BENCHMARK_MAIN();
