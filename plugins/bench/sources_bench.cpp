// Sources at 1920 x 1080 with glFinish per frame.
// - BM_SourcePlugMain/<name> against BM_SourceBareLoop/<name>: each one-pass source
//   through plugMain (clocks, flash, parameter mapping, uniforms) and its own linked
//   program copied out of the instance (the same fragment text and the same uniform
//   values) drawn by a bare loop of glUseProgram + quad; the ratio is the layer's cost.
// - BM_LightningLargest and BM_ParticlesLargest: the two CPU-built sources at their
//   largest counts, firing or bursting every frame; "allocs/iter" must read 0 once warm.
// - BM_TextReposition against BM_TextRebuild: text frames of 200 characters through
//   plugMain where each frame changes the tracking (the layout only repositions)
//   against frames where each frame changes the text (a full rebuild). The 1080p draw
//   is the same in both and dwarfs the change, so each changed frame is followed by an
//   untimed frame with nothing changed; "change_cpu_us" is the host thread's CPU time of
//   the changed frame less that of the unchanged one: what the change itself costs.
// - BM_LayoutReposition against BM_LayoutRebuild: the same two changes on the text
//   layout alone (no GL), where the frame's drawing does not hide them.
// - BM_TextWhileScanning: text frames with a font scan of the machine's font folders
//   running over and over on another thread, against the same frames without it. The
//   machine's load drifts more than a scan costs, so both run in the same benchmark in
//   alternating blocks of frames; "quiet_ms" and "scanning_ms" are the median frame wall
//   times of each (bursts of other work on the machine skew a mean) and "ratio" the second
//   over the first. The scanning thread lowers its
//   priority as the library's scan thread does; BM_TextWhileScanningUnlowered keeps it at
//   the frames' priority, to show what that buys.
#include <GL/glew.h>
#include <benchmark/benchmark.h>
#include <dlfcn.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <ctime>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "AllocCounter.h"
#include "FontCatalog.h"
#include "TextLayout.h"
#include "GlTestContext.h"
#include "PluginDirs.h"
#include "ovrak/ffgl/FfglAbi.h"
#include "ovrak/plugin/GpuPasses.h"

namespace {

namespace ff = ovrak::ffgl;
constexpr int kSrcBenchW = 1920;
constexpr int kSrcBenchH = 1080;

constexpr const char* kOnePassSources[] = {"solid",  "gradient", "checker", "plasma", "stripes", "noise",
                                           "strobe", "rays",     "dots",    "scan",   "voronoi", "tunnel",
                                           "rings",  "blobs",    "clouds",  "waves",  "grid",    "tiles",
                                           "shapes", "bars",     "starfield"};

struct SrcBenchFrame {
  GLuint target = 0, fbo = 0;
  bool ready = false;
  SrcBenchFrame() {
    std::string why;
    if (!ovrak::test::glContextReady(&why)) return;
    glGenTextures(1, &target);
    glBindTexture(GL_TEXTURE_2D, target);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, kSrcBenchW, kSrcBenchH, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    glBindTexture(GL_TEXTURE_2D, 0);
    glGenFramebuffers(1, &fbo);
    glBindFramebuffer(GL_FRAMEBUFFER, fbo);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, target, 0);
    glViewport(0, 0, kSrcBenchW, kSrcBenchH);
    ready = true;
  }
};

SrcBenchFrame& srcBenchFrame() {
  static SrcBenchFrame frame;
  return frame;
}

GLuint srcBenchNewestProgram() {
  GLuint newest = 0;
  for (GLuint id = 1; id < 4096; ++id)
    if (glIsProgram(id)) newest = id;
  return newest;
}

struct SrcBenchPlugin {
  void* lib = nullptr;
  ff::PlugMain pm = nullptr;
  void* inst = nullptr;
  double time = 0.0;
  explicit SrcBenchPlugin(const std::string& name) {
    lib = dlopen((ovrak::test::deliveredPluginDir() + "/ffgl-plugin-ovrak-" + name + ".so").c_str(),
                 RTLD_NOW | RTLD_LOCAL);
    if (!lib) return;
    pm = reinterpret_cast<ff::PlugMain>(dlsym(lib, "plugMain"));
    ff::Viewport vp{0, 0, kSrcBenchW, kSrcBenchH};
    inst = pm ? pm(ff::kInstantiateGL, ff::fromPointer(&vp), nullptr).pointerValue : nullptr;
  }
  ~SrcBenchPlugin() {
    if (inst) pm(ff::kDeinstantiateGL, ff::fromUint(0), inst);
    if (lib) dlclose(lib);
  }
  void set(std::uint32_t i, float v) {
    ff::SetParameterRecord r{i, ff::fromFloat(v)};
    pm(ff::kSetParameter, ff::fromPointer(&r), inst);
  }
  void setText(std::uint32_t i, const std::string& text) {
    ff::SetParameterRecord r{i, ff::fromPointer(text.c_str())};
    pm(ff::kSetParameter, ff::fromPointer(&r), inst);
  }
  void frame(const SrcBenchFrame& f) {
    time += 1.0 / 60.0;
    pm(ff::kSetTime, ff::fromPointer(&time), inst);
    ff::ProcessRecord rec{0, nullptr, f.fbo};
    pm(ff::kProcessOpenGL, ff::fromPointer(&rec), inst);
    glFinish();
  }
};

// A copy of `from`: its shaders' texts linked again, and every active uniform's value.
GLuint srcBenchCopyProgram(GLuint from) {
  GLuint shaders[4] = {};
  GLsizei count = 0;
  glGetAttachedShaders(from, 4, &count, shaders);
  const GLuint to = glCreateProgram();
  for (GLsizei i = 0; i < count; ++i) {
    GLint type = 0, length = 0;
    glGetShaderiv(shaders[i], GL_SHADER_TYPE, &type);
    glGetShaderiv(shaders[i], GL_SHADER_SOURCE_LENGTH, &length);
    std::string text(std::size_t(length), '\0');
    glGetShaderSource(shaders[i], length, nullptr, text.data());
    const GLuint s = glCreateShader(GLenum(type));
    const char* p = text.c_str();
    glShaderSource(s, 1, &p, nullptr);
    glCompileShader(s);
    glAttachShader(to, s);
    glDeleteShader(s);
  }
  glLinkProgram(to);
  glUseProgram(to);
  GLint uniforms = 0;
  glGetProgramiv(from, GL_ACTIVE_UNIFORMS, &uniforms);
  for (GLint u = 0; u < uniforms; ++u) {
    char name[128];
    GLint size = 0;
    GLenum type = 0;
    glGetActiveUniform(from, GLuint(u), sizeof name, nullptr, &size, &type, name);
    std::string base(name);
    if (base.size() > 3 && base.compare(base.size() - 3, 3, "[0]") == 0) base.resize(base.size() - 3);
    for (GLint k = 0; k < size; ++k) {
      const std::string one = size > 1 ? base + "[" + std::to_string(k) + "]" : base;
      const GLint src = glGetUniformLocation(from, one.c_str()), dst = glGetUniformLocation(to, one.c_str());
      if (src < 0 || dst < 0) continue;
      GLfloat f[4] = {};
      GLint n[4] = {};
      switch (type) {
        case GL_FLOAT: glGetUniformfv(from, src, f); glUniform1fv(dst, 1, f); break;
        case GL_FLOAT_VEC2: glGetUniformfv(from, src, f); glUniform2fv(dst, 1, f); break;
        case GL_FLOAT_VEC3: glGetUniformfv(from, src, f); glUniform3fv(dst, 1, f); break;
        case GL_FLOAT_VEC4: glGetUniformfv(from, src, f); glUniform4fv(dst, 1, f); break;
        default: glGetUniformiv(from, src, n); glUniform1iv(dst, 1, n); break;
      }
    }
  }
  glUseProgram(0);
  return to;
}

void srcBenchPlugMain(benchmark::State& state, const char* name) {
  const SrcBenchFrame& f = srcBenchFrame();
  if (!f.ready) return state.SkipWithError("no GL context");
  SrcBenchPlugin p(name);
  if (!p.inst) return state.SkipWithError("plug-in did not instantiate");
  for (int i = 0; i < 3; ++i) p.frame(f);
  for (auto _ : state) p.frame(f);
}

void srcBenchBareLoop(benchmark::State& state, const char* name) {
  const SrcBenchFrame& f = srcBenchFrame();
  if (!f.ready) return state.SkipWithError("no GL context");
  GLuint program = 0;
  {
    SrcBenchPlugin p(name);
    if (!p.inst) return state.SkipWithError("plug-in did not instantiate");
    for (int i = 0; i < 3; ++i) p.frame(f);
    program = srcBenchCopyProgram(srcBenchNewestProgram());
  }
  zorp::ScreenQuad quad;
  quad.create();
  auto draw = [&] {
    glBindFramebuffer(GL_FRAMEBUFFER, f.fbo);
    glViewport(0, 0, kSrcBenchW, kSrcBenchH);
    glUseProgram(program);
    quad.draw();
    glFinish();
  };
  for (int i = 0; i < 3; ++i) draw();
  for (auto _ : state) draw();
  glUseProgram(0);
  quad.release();
  glDeleteProgram(program);
}

// Fires (lightning) or bursts (particles) every frame at the largest counts.
void srcBenchLargest(benchmark::State& state, const char* name, std::vector<std::pair<int, float>> params,
                     int flash) {
  const SrcBenchFrame& f = srcBenchFrame();
  if (!f.ready) return state.SkipWithError("no GL context");
  SrcBenchPlugin p(name);
  if (!p.inst) return state.SkipWithError("plug-in did not instantiate");
  for (auto [i, v] : params) p.set(std::uint32_t(i), v);
  for (int i = 0; i < 120; ++i) {
    p.set(std::uint32_t(flash), 1.f);
    p.frame(f);
    p.set(std::uint32_t(flash), 0.f);
  }
  ovrak::bench::AllocCount allocs{state};
  for (auto _ : state) {
    p.set(std::uint32_t(flash), 1.f);
    p.frame(f);
    p.set(std::uint32_t(flash), 0.f);
  }
}

// CPU time of the calling (host) thread: the frame's drawing runs on the rasteriser's own threads.
double srcBenchThreadMs() {
  timespec ts{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
  return double(ts.tv_sec) * 1e3 + double(ts.tv_nsec) * 1e-6;
}

// 200 characters of words; `variant` changes one letter so each is a new text.
std::string srcBenchText(int variant) {
  std::string t;
  while (t.size() < 200) t += "Lorem ipsum dolor sit amet, consectetur adipiscing elit. ";
  t.resize(200);
  t[0] = char('A' + variant % 26);
  return t;
}

// Text frames until the library's font scan has published and the text is drawn.
bool srcBenchTextReady(SrcBenchPlugin& p, const SrcBenchFrame& f) {
  p.setText(13, srcBenchText(0));
  std::vector<std::uint8_t> row(std::size_t(kSrcBenchW) * 4);
  for (int i = 0; i < 500; ++i) {
    p.frame(f);
    glReadPixels(0, kSrcBenchH / 2, kSrcBenchW, 1, GL_RGBA, GL_UNSIGNED_BYTE, row.data());
    for (std::size_t k = 3; k < row.size(); k += 4)
      if (row[k] > 0) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return false;
}

void srcBenchTextChange(benchmark::State& state, bool rebuild) {
  const SrcBenchFrame& f = srcBenchFrame();
  if (!f.ready) return state.SkipWithError("no GL context");
  SrcBenchPlugin p("text");
  if (!p.inst) return state.SkipWithError("plug-in did not instantiate");
  if (!srcBenchTextReady(p, f)) return state.SkipWithError("no font drawn");
  const std::string texts[2] = {srcBenchText(1), srcBenchText(2)};
  int k = 0;
  double changed = 0.0, unchanged = 0.0;
  for (auto _ : state) {
    ++k;
    const double a = srcBenchThreadMs();
    if (rebuild) p.setText(13, texts[k & 1]);
    else p.set(21, (k & 1) ? 0.1f : 0.f);  // Tracking
    p.frame(f);
    const double b = srcBenchThreadMs();
    state.PauseTiming();
    const double c = srcBenchThreadMs();
    p.frame(f);
    unchanged += srcBenchThreadMs() - c;
    state.ResumeTiming();
    changed += b - a;
  }
  const double n = double(std::max<benchmark::IterationCount>(1, state.iterations()));
  state.counters["frame_cpu_ms"] = changed / n;
  state.counters["same_frame_cpu_ms"] = unchanged / n;
  state.counters["change_cpu_us"] = (changed - unchanged) * 1e3 / n;
}

void srcBenchLayoutChange(benchmark::State& state, bool rebuild) {
  static zorp::text::FontCatalog* catalog = zorp::text::buildFontCatalogFrom(zorp::text::fontFolders());
  zorp::text::TextLayout layout;
  layout.setCatalog(catalog);
  const std::string texts[2] = {srcBenchText(0), srcBenchText(1)};
  const zorp::text::TextStyle style{-1, 700, false, false};
  zorp::text::ParagraphStyle para;
  layout.update(texts[0], style, para);
  if (layout.instances.empty()) return state.SkipWithError("no font drawn");
  int k = 0;
  for (auto _ : state) {
    ++k;
    if (rebuild) {
      benchmark::DoNotOptimize(layout.update(texts[k & 1], style, para));
    } else {
      para.tracking = (k & 1) ? 0.05f : 0.f;
      benchmark::DoNotOptimize(layout.update(texts[0], style, para));
    }
  }
}

void srcBenchTextScan(benchmark::State& state, bool lowered) {
  const SrcBenchFrame& f = srcBenchFrame();
  if (!f.ready) return state.SkipWithError("no GL context");
  SrcBenchPlugin p("text");
  if (!p.inst) return state.SkipWithError("plug-in did not instantiate");
  if (!srcBenchTextReady(p, f)) return state.SkipWithError("no font drawn");
  // `idle` doubles as the scan's stop flag, so a block of quiet frames cuts a scan short.
  std::atomic<bool> idle{true}, quit{false};
  std::atomic<int> scans{0};
  std::mutex m;
  std::condition_variable wake;
  std::thread scan([&] {
    if (lowered) zorp::text::lowerScanPriority();
    std::unique_lock<std::mutex> lock(m);
    while (!quit.load()) {
      if (idle.load()) {
        wake.wait(lock);
        continue;
      }
      lock.unlock();
      delete zorp::text::buildFontCatalogFrom(zorp::text::fontFolders(), &idle);
      if (!idle.load()) scans.fetch_add(1);
      lock.lock();
    }
  });
  constexpr int kBlock = 8;
  std::vector<double> ms[2];
  ms[0].reserve(std::size_t(state.max_iterations));
  ms[1].reserve(std::size_t(state.max_iterations));
  int k = 0;
  for (auto _ : state) {
    const int scanning = (k++ / kBlock) & 1;
    if (k % kBlock == 1) {
      std::lock_guard<std::mutex> lock(m);
      idle.store(!scanning);
      wake.notify_one();
    }
    const auto t0 = std::chrono::steady_clock::now();
    p.frame(f);
    ms[scanning].push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count());
  }
  {
    std::lock_guard<std::mutex> lock(m);
    quit.store(true);
    idle.store(true);
    wake.notify_one();
  }
  scan.join();
  const auto median = [](std::vector<double>& v) {
    if (v.empty()) return 0.0;
    std::nth_element(v.begin(), v.begin() + std::ptrdiff_t(v.size() / 2), v.end());
    return v[v.size() / 2];
  };
  const double quiet = median(ms[0]), busy = median(ms[1]);
  state.counters["quiet_ms"] = quiet;
  state.counters["scanning_ms"] = busy;
  state.counters["ratio"] = busy / std::max(1e-9, quiet);
  state.counters["scans"] = scans.load();
}

}  // namespace

int main(int argc, char** argv) {
  for (const char* name : kOnePassSources) {
    benchmark::RegisterBenchmark((std::string("BM_SourcePlugMain/") + name).c_str(), srcBenchPlugMain, name)
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark((std::string("BM_SourceBareLoop/") + name).c_str(), srcBenchBareLoop, name)
        ->Unit(benchmark::kMillisecond);
  }
  // Speed 1 with Auto Rate 1, most branches; flash index 11.
  benchmark::RegisterBenchmark("BM_LightningLargest", srcBenchLargest, "lightning",
                               std::vector<std::pair<int, float>>{{0, 1.f}, {13, 1.f}, {14, 1.f}}, 11)
      ->Unit(benchmark::kMillisecond);
  // Count 1 (4096) with Speed 1; flash index 12.
  benchmark::RegisterBenchmark("BM_ParticlesLargest", srcBenchLargest, "particles",
                               std::vector<std::pair<int, float>>{{0, 1.f}, {15, 1.f}}, 12)
      ->Unit(benchmark::kMillisecond);
  benchmark::RegisterBenchmark("BM_TextReposition", srcBenchTextChange, false)->Unit(benchmark::kMillisecond);
  benchmark::RegisterBenchmark("BM_TextRebuild", srcBenchTextChange, true)->Unit(benchmark::kMillisecond);
  benchmark::RegisterBenchmark("BM_LayoutReposition", srcBenchLayoutChange, false)->Unit(benchmark::kMicrosecond);
  benchmark::RegisterBenchmark("BM_LayoutRebuild", srcBenchLayoutChange, true)->Unit(benchmark::kMicrosecond);
  // Blocks of 8 frames: 40 quiet and 40 scanning.
  benchmark::RegisterBenchmark("BM_TextWhileScanning", srcBenchTextScan, true)
      ->Iterations(640)
      ->Unit(benchmark::kMillisecond);
  benchmark::RegisterBenchmark("BM_TextWhileScanningUnlowered", srcBenchTextScan, false)
      ->Iterations(640)
      ->Unit(benchmark::kMillisecond);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
