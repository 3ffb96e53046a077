// Effects at 1920 x 1080 with glFinish per frame, timed by the wall clock
// (llvmpipe draws on its own threads, so this thread's CPU time says little).
// - BM_PassThroughPlugMain against BM_PassThroughBareLoop: the same pass-through
//   fragment shader drawn through plugMain (framework, samplers, uniforms) and by
//   a bare loop of glUseProgram + draw; the ratio is the framework's overhead.
// - BM_ColorPlugMain: the Color effect's frame, for scale.
// - BM_BlurRadius/8 against BM_BlurRadius/256: the Gaussian blur through plugMain at
//   an 8-pixel and a 256-pixel reach (the downsampled chain keeps the second near the first).
// - BM_Effect/<name>, every one-pass effect: its frame through plugMain at default
//   parameters (plugMain_ms) against the program of its draw into the host's target,
//   its uniforms as the plug-in left them and the textures its draw read past the input,
//   drawn by a bare loop of glUseProgram + bind + draw (bare_ms), one of each in turn;
//   `ratio` is the first over the second. Pixelate's point sampling is such a one-pass
//   effect (BM_Effect/pixelate-point). The multi-pass effects (pixelate's default, which
//   averages from mip levels it draws of its input every frame; blur, glow, feedback)
//   are held against a replay of their own
//   frame: every draw of one plugMain frame is recorded (program, uniforms, targets,
//   viewport, textures, samplers, blend) and a bare loop issues the same draws again.
// - BM_Load/<name>: dlopen, information, instantiation and the first frame of a
//   library, deinstantiated and closed again (load_ms), against compiling and linking
//   the same shader texts alone (compileLink_ms) and the same followed by one
//   frame-size draw of each program (compileLinkDraw_ms: llvmpipe builds its code on
//   the first draw, which the plug-in's first frame includes), in turn. Mesa's shader
//   cache is off for this program, so every compile is a real one on both sides.
//   `ratio` holds load_ms against compileLinkReplay_ms: the same texts compiled and
//   linked, then the first frame's own draws (recorded once from a fresh instance)
//   replayed by a bare loop into textures made anew with the sizes, formats, levels
//   and storage of the plug-in's, with its uniforms and its texture, sampler and
//   blend state. llvmpipe builds a shader variant per texture and sampler state, and
//   a draw's cost depends on its uniforms and targets, so one bare draw per program
//   does less than any first frame; ratio_linkDraw is kept beside it for comparison.
//   Before timing, the replay's picture is checked against the first frame's
//   (replay_maxdiff, in 8-bit steps): a replay that drew something else is skipped.
//   dlclose unloads an effect library, so every load is a real one: mapping,
//   relocation and the GLEW set-up each library does at its first instantiation
//   (about 10 ms on llvmpipe), which the baseline has no counterpart for.
#include <GL/glew.h>
#include <benchmark/benchmark.h>
#include <dlfcn.h>

#include <array>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <set>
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

// The same linear sampling the effect layer binds for an edge rule (clamped unless told).
GLuint linearClampSampler(GLint wrap = GL_CLAMP_TO_EDGE) {
  GLuint sampler = 0;
  glGenSamplers(1, &sampler);
  glSamplerParameteri(sampler, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
  glSamplerParameteri(sampler, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
  glSamplerParameteri(sampler, GL_TEXTURE_WRAP_S, wrap);
  glSamplerParameteri(sampler, GL_TEXTURE_WRAP_T, wrap);
  return sampler;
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
  const GLuint sampler = linearClampSampler();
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

BENCHMARK(BM_PassThroughPlugMain)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_PassThroughBareLoop)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ColorPlugMain)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_BlurRadius)->Arg(8)->Arg(256)->Unit(benchmark::kMillisecond)->UseRealTime();

// The programs that exist now. Mesa hands out names above the highest in use,
// so a fresh name bounds the search.
std::set<GLuint> liveProgramsNow() {
  const GLuint bound = glCreateProgram();
  glDeleteProgram(bound);
  std::set<GLuint> live;
  for (GLuint n = 1; n < bound; ++n)
    if (glIsProgram(n)) live.insert(n);
  return live;
}

std::vector<GLuint> programsAddedSince(const std::set<GLuint>& before) {
  std::vector<GLuint> added;
  for (GLuint n : liveProgramsNow())
    if (!before.count(n)) added.push_back(n);
  return added;
}

std::string effectPath(const std::string& name) {
  return ovrak::test::deliveredPluginDir() + "/ffgl-plugin-ovrak-" + name + ".so";
}

double benchNowMs() {
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// ---- The draws of one frame, recorded and replayed by a bare loop.
// This program exports glDrawArrays (see CMakeLists.txt), so the plug-ins' calls
// land here; outside a recording it only forwards to the driver.
struct RecordedUniform {
  GLint location = -1;
  GLenum type = 0;
  std::array<GLfloat, 16> f{};
  std::array<GLint, 4> i{};
};

// A texture's sampling as a draw saw it (its own parameters, or a sampler's).
struct SamplingState {
  GLint minFilter = GL_LINEAR, magFilter = GL_LINEAR, wrapS = GL_REPEAT, wrapT = GL_REPEAT;
  GLint baseLevel = 0, maxLevel = 1000;
};

struct RecordedDraw {
  GLuint program = 0, framebuffer = 0, vertexArray = 0;
  GLuint colorTexture = 0;  // what the framebuffer draws into, and at which level
  GLint colorLevel = 0;
  GLint viewport[4] = {};
  GLuint textures[4] = {}, samplers[4] = {};
  SamplingState textureStates[4], samplerStates[4];
  GLboolean blend = GL_FALSE;
  GLint blendSrc = GL_ONE, blendDst = GL_ZERO, blendSrcA = GL_ONE, blendDstA = GL_ZERO, blendEq = GL_FUNC_ADD;
  GLenum mode = GL_TRIANGLES;
  GLint first = 0;
  GLsizei count = 0;
  std::vector<RecordedUniform> uniforms;
};

using DrawArraysFn = void (*)(GLenum, GLint, GLsizei);
std::vector<RecordedDraw>* gRecording = nullptr;

DrawArraysFn driverDrawArrays() {
  static const auto fn = reinterpret_cast<DrawArraysFn>(dlsym(RTLD_NEXT, "glDrawArrays"));
  return fn;
}

bool recordableUniform(GLenum type, int& floats, int& ints) {
  floats = ints = 0;
  switch (type) {
    case GL_FLOAT: floats = 1; return true;
    case GL_FLOAT_VEC2: floats = 2; return true;
    case GL_FLOAT_VEC3: floats = 3; return true;
    case GL_FLOAT_VEC4: floats = 4; return true;
    case GL_FLOAT_MAT2: floats = 4; return true;
    case GL_FLOAT_MAT3: floats = 9; return true;
    case GL_FLOAT_MAT4: floats = 16; return true;
    case GL_INT: case GL_BOOL: case GL_SAMPLER_2D: case GL_INT_SAMPLER_2D: case GL_UNSIGNED_INT_SAMPLER_2D:
      ints = 1; return true;
    case GL_INT_VEC2: case GL_BOOL_VEC2: ints = 2; return true;
    case GL_INT_VEC3: case GL_BOOL_VEC3: ints = 3; return true;
    case GL_INT_VEC4: case GL_BOOL_VEC4: ints = 4; return true;
    default: return false;
  }
}

void recordDraw(GLenum mode, GLint first, GLsizei count) {
  RecordedDraw d;
  GLint v = 0;
  glGetIntegerv(GL_CURRENT_PROGRAM, &v);
  d.program = GLuint(v);
  glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &v);
  d.framebuffer = GLuint(v);
  glGetIntegerv(GL_VERTEX_ARRAY_BINDING, &v);
  d.vertexArray = GLuint(v);
  glGetIntegerv(GL_VIEWPORT, d.viewport);
  GLint active = GL_TEXTURE0;
  glGetIntegerv(GL_ACTIVE_TEXTURE, &active);
  for (int u = 0; u < 4; ++u) {
    glActiveTexture(GLenum(GL_TEXTURE0 + u));
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &v);
    d.textures[u] = GLuint(v);
    glGetIntegerv(GL_SAMPLER_BINDING, &v);
    d.samplers[u] = GLuint(v);
  }
  for (int u = 0; u < 4; ++u) {
    glActiveTexture(GLenum(GL_TEXTURE0 + u));
    SamplingState& t = d.textureStates[u];
    if (d.textures[u]) {
      glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, &t.minFilter);
      glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, &t.magFilter);
      glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, &t.wrapS);
      glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, &t.wrapT);
      glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_BASE_LEVEL, &t.baseLevel);
      glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, &t.maxLevel);
    }
    SamplingState& s = d.samplerStates[u];
    if (d.samplers[u]) {
      glGetSamplerParameteriv(d.samplers[u], GL_TEXTURE_MIN_FILTER, &s.minFilter);
      glGetSamplerParameteriv(d.samplers[u], GL_TEXTURE_MAG_FILTER, &s.magFilter);
      glGetSamplerParameteriv(d.samplers[u], GL_TEXTURE_WRAP_S, &s.wrapS);
      glGetSamplerParameteriv(d.samplers[u], GL_TEXTURE_WRAP_T, &s.wrapT);
    }
  }
  glActiveTexture(GLenum(active));
  if (d.framebuffer) {
    GLint kind = GL_NONE;
    glGetFramebufferAttachmentParameteriv(GL_DRAW_FRAMEBUFFER, GL_COLOR_ATTACHMENT0,
                                          GL_FRAMEBUFFER_ATTACHMENT_OBJECT_TYPE, &kind);
    if (kind == GL_TEXTURE) {
      glGetFramebufferAttachmentParameteriv(GL_DRAW_FRAMEBUFFER, GL_COLOR_ATTACHMENT0,
                                            GL_FRAMEBUFFER_ATTACHMENT_OBJECT_NAME, &v);
      d.colorTexture = GLuint(v);
      glGetFramebufferAttachmentParameteriv(GL_DRAW_FRAMEBUFFER, GL_COLOR_ATTACHMENT0,
                                            GL_FRAMEBUFFER_ATTACHMENT_TEXTURE_LEVEL, &d.colorLevel);
    }
  }
  d.blend = glIsEnabled(GL_BLEND);
  glGetIntegerv(GL_BLEND_SRC_RGB, &d.blendSrc);
  glGetIntegerv(GL_BLEND_DST_RGB, &d.blendDst);
  glGetIntegerv(GL_BLEND_SRC_ALPHA, &d.blendSrcA);
  glGetIntegerv(GL_BLEND_DST_ALPHA, &d.blendDstA);
  glGetIntegerv(GL_BLEND_EQUATION_RGB, &d.blendEq);
  d.mode = mode, d.first = first, d.count = count;
  GLint n = 0;
  glGetProgramiv(d.program, GL_ACTIVE_UNIFORMS, &n);
  for (GLint k = 0; k < n; ++k) {
    char name[256] = {};
    GLint size = 0;
    GLenum type = 0;
    glGetActiveUniform(d.program, GLuint(k), sizeof name, nullptr, &size, &type, name);
    int floats = 0, ints = 0;
    if (!recordableUniform(type, floats, ints)) continue;
    std::string base = name;
    if (base.size() > 3 && base.compare(base.size() - 3, 3, "[0]") == 0) base.resize(base.size() - 3);
    for (GLint e = 0; e < size; ++e) {
      const std::string element = size > 1 ? base + "[" + std::to_string(e) + "]" : base;
      RecordedUniform u;
      u.location = glGetUniformLocation(d.program, element.c_str());
      u.type = type;
      if (u.location < 0) continue;
      if (floats) glGetUniformfv(d.program, u.location, u.f.data());
      else glGetUniformiv(d.program, u.location, u.i.data());
      d.uniforms.push_back(u);
    }
  }
  gRecording->push_back(std::move(d));
}

void replayUniform(const RecordedUniform& u) {
  switch (u.type) {
    case GL_FLOAT: glUniform1fv(u.location, 1, u.f.data()); break;
    case GL_FLOAT_VEC2: glUniform2fv(u.location, 1, u.f.data()); break;
    case GL_FLOAT_VEC3: glUniform3fv(u.location, 1, u.f.data()); break;
    case GL_FLOAT_VEC4: glUniform4fv(u.location, 1, u.f.data()); break;
    case GL_FLOAT_MAT2: glUniformMatrix2fv(u.location, 1, GL_FALSE, u.f.data()); break;
    case GL_FLOAT_MAT3: glUniformMatrix3fv(u.location, 1, GL_FALSE, u.f.data()); break;
    case GL_FLOAT_MAT4: glUniformMatrix4fv(u.location, 1, GL_FALSE, u.f.data()); break;
    case GL_INT_VEC2: case GL_BOOL_VEC2: glUniform2iv(u.location, 1, u.i.data()); break;
    case GL_INT_VEC3: case GL_BOOL_VEC3: glUniform3iv(u.location, 1, u.i.data()); break;
    case GL_INT_VEC4: case GL_BOOL_VEC4: glUniform4iv(u.location, 1, u.i.data()); break;
    default: glUniform1iv(u.location, 1, u.i.data()); break;
  }
}

void applyBlend(const RecordedDraw& d) {
  if (d.blend) {
    glEnable(GL_BLEND);
    glBlendFuncSeparate(GLenum(d.blendSrc), GLenum(d.blendDst), GLenum(d.blendSrcA), GLenum(d.blendDstA));
    glBlendEquation(GLenum(d.blendEq));
  } else {
    glDisable(GL_BLEND);
  }
}

void unbindReplayState() {
  glBindVertexArray(0);
  glDisable(GL_BLEND);
  glUseProgram(0);
  for (int u = 3; u >= 0; --u) {
    glActiveTexture(GLenum(GL_TEXTURE0 + u));
    glBindTexture(GL_TEXTURE_2D, 0);
    glBindSampler(GLuint(u), 0);
  }
}

// The recorded draws issued again, each with its own state, then glFinish.
void replayDraws(const std::vector<RecordedDraw>& draws) {
  for (const RecordedDraw& d : draws) {
    glBindFramebuffer(GL_FRAMEBUFFER, d.framebuffer);
    glViewport(d.viewport[0], d.viewport[1], d.viewport[2], d.viewport[3]);
    glUseProgram(d.program);
    for (const RecordedUniform& u : d.uniforms) replayUniform(u);
    for (int u = 0; u < 4; ++u) {
      glActiveTexture(GLenum(GL_TEXTURE0 + u));
      glBindTexture(GL_TEXTURE_2D, d.textures[u]);
      glBindSampler(GLuint(u), d.samplers[u]);
    }
    glActiveTexture(GL_TEXTURE0);
    applyBlend(d);
    glBindVertexArray(d.vertexArray);
    driverDrawArrays()(d.mode, d.first, d.count);
  }
  unbindReplayState();
  glFinish();
}

// Frames through plugMain and frames of the plug-in's own linked program drawn
// by a bare loop (uniforms as the plug-in's last frame left them), one of each
// in turn, so a machine whose load swings weighs on both alike.
void BM_EffectPair(benchmark::State& state, const std::string& name, std::vector<std::pair<int, float>> params,
                   GLint wrap) {
  BenchFrame& f = benchFrame();
  if (!f.ready) {
    state.SkipWithError("no GL context");
    return;
  }
  BenchPlugin p(effectPath(name));
  if (!p.inst) {
    state.SkipWithError("plug-in did not instantiate");
    return;
  }
  for (auto [i, v] : params) p.set(std::uint32_t(i), v);
  for (int i = 0; i < 3; ++i) p.frame(f);
  // The program that draws into the host's target.
  std::vector<RecordedDraw> draws;
  gRecording = &draws;
  p.frame(f);
  gRecording = nullptr;
  if (draws.empty() || draws.back().framebuffer != f.fbo) {
    state.SkipWithError("no draw into the host's target");
    return;
  }
  const RecordedDraw& last = draws.back();
  const GLuint program = last.program;
  zorp::ScreenQuad quad;
  quad.create();
  const GLuint sampler = linearClampSampler(wrap);
  // Units past the input hold what the plug-in's draw read, so both sides sample
  // the same textures.
  auto bare = [&] {
    glBindFramebuffer(GL_FRAMEBUFFER, f.fbo);
    glUseProgram(program);
    for (int u = 1; u < 4; ++u) {
      glActiveTexture(GLenum(GL_TEXTURE0 + u));
      glBindTexture(GL_TEXTURE_2D, last.textures[u]);
      glBindSampler(GLuint(u), last.samplers[u]);
    }
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, f.input);
    glBindSampler(0, sampler);
    quad.draw();
    glFinish();
    glUseProgram(0);
    for (int u = 3; u >= 0; --u) {
      glActiveTexture(GLenum(GL_TEXTURE0 + u));
      glBindTexture(GL_TEXTURE_2D, 0);
      glBindSampler(GLuint(u), 0);
    }
  };
  for (int i = 0; i < 3; ++i) bare();
  double plugMs = 0, bareMs = 0;
  for (auto _ : state) {
    const double t0 = benchNowMs();
    p.frame(f);
    const double t1 = benchNowMs();
    bare();
    bareMs += benchNowMs() - t1;
    plugMs += t1 - t0;
  }
  const double n = double(state.iterations());
  state.counters["plugMain_ms"] = plugMs / n;
  state.counters["bare_ms"] = bareMs / n;
  state.counters["ratio"] = bareMs > 0 ? plugMs / bareMs : 0;
  glDeleteSamplers(1, &sampler);
  quad.release();
}

// A multi-pass effect's frames through plugMain and the replay of one of them, in turn.
void BM_MultiPassPair(benchmark::State& state, const std::string& name) {
  BenchFrame& f = benchFrame();
  if (!f.ready || !driverDrawArrays()) {
    state.SkipWithError("no GL context");
    return;
  }
  BenchPlugin p(effectPath(name));
  if (!p.inst) {
    state.SkipWithError("plug-in did not instantiate");
    return;
  }
  for (int i = 0; i < 3; ++i) p.frame(f);
  std::vector<RecordedDraw> draws;
  gRecording = &draws;
  p.frame(f);
  gRecording = nullptr;
  if (draws.size() < 2) {
    state.SkipWithError("not a multi-pass effect");
    return;
  }
  for (int i = 0; i < 3; ++i) replayDraws(draws);
  double plugMs = 0, bareMs = 0;
  for (auto _ : state) {
    const double t0 = benchNowMs();
    p.frame(f);
    const double t1 = benchNowMs();
    replayDraws(draws);
    bareMs += benchNowMs() - t1;
    plugMs += t1 - t0;
  }
  const double n = double(state.iterations());
  state.counters["draws"] = double(draws.size());
  state.counters["plugMain_ms"] = plugMs / n;
  state.counters["bare_ms"] = bareMs / n;
  state.counters["ratio"] = bareMs > 0 ? plugMs / bareMs : 0;
}

struct ShaderTexts {
  std::string vertex, fragment;
};

// A texture a plug-in made for itself, by size, format and levels, and how it was stored.
struct TextureSpec {
  GLuint name = 0;
  GLint width = 0, height = 0, levels = 1;
  GLint format = GL_RGBA8;
  bool immutable = false;
};

// What a library's first frame did: the programs it linked (by their texts) and
// the draws of its first frame, with the textures it drew into or read.
struct FirstFrame {
  std::vector<GLuint> programs;
  std::vector<ShaderTexts> texts;
  std::vector<RecordedDraw> draws;
  std::vector<TextureSpec> textures;
  std::vector<std::uint8_t> picture;  // what the first frame left in the host's target
};

TextureSpec describeTexture(GLuint name) {
  TextureSpec t;
  t.name = name;
  GLint bound = 0;
  glGetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
  glBindTexture(GL_TEXTURE_2D, name);
  glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_WIDTH, &t.width);
  glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_HEIGHT, &t.height);
  glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_INTERNAL_FORMAT, &t.format);
  GLint immutable = GL_FALSE;
  glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_IMMUTABLE_FORMAT, &immutable);
  t.immutable = immutable == GL_TRUE;
  if (t.immutable) {
    glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_IMMUTABLE_LEVELS, &t.levels);
  } else {
    GLint w = 0;
    for (t.levels = 1; t.levels < 16; ++t.levels) {
      glGetTexLevelParameteriv(GL_TEXTURE_2D, t.levels, GL_TEXTURE_WIDTH, &w);
      if (w == 0) break;
    }
  }
  glBindTexture(GL_TEXTURE_2D, GLuint(bound));
  return t;
}

// The programs a library links on instantiation, as texts, and its first frame's draws.
FirstFrame firstFrameOf(const std::string& path) {
  FirstFrame first;
  BenchFrame& f = benchFrame();
  const std::set<GLuint> before = liveProgramsNow();
  BenchPlugin p(path);
  if (!p.inst || !driverDrawArrays()) return first;
  glBindFramebuffer(GL_FRAMEBUFFER, f.fbo);
  glClearColor(0.f, 0.f, 0.f, 0.f);
  glClear(GL_COLOR_BUFFER_BIT);
  gRecording = &first.draws;
  p.frame(f);
  gRecording = nullptr;
  first.picture = ovrak::test::readTexture(f.target);
  for (GLuint program : programsAddedSince(before)) {
    GLuint shaders[4] = {};
    GLsizei n = 0;
    glGetAttachedShaders(program, 4, &n, shaders);
    ShaderTexts t;
    for (GLsizei i = 0; i < n; ++i) {
      GLint kind = 0, length = 0;
      glGetShaderiv(shaders[i], GL_SHADER_TYPE, &kind);
      glGetShaderiv(shaders[i], GL_SHADER_SOURCE_LENGTH, &length);
      std::string text(std::size_t(std::max(length, 1)), '\0');
      glGetShaderSource(shaders[i], length, nullptr, text.data());
      text.resize(std::strlen(text.c_str()));
      (kind == GL_VERTEX_SHADER ? t.vertex : t.fragment) = text;
    }
    first.programs.push_back(program);
    first.texts.push_back(std::move(t));
  }
  // The plug-in's own textures, described while they still exist.
  std::set<GLuint> own;
  for (const RecordedDraw& d : first.draws) {
    if (d.framebuffer != f.fbo && d.colorTexture) own.insert(d.colorTexture);
    for (GLuint t : d.textures)
      if (t && t != f.input && t != f.target) own.insert(t);
  }
  for (GLuint t : own) first.textures.push_back(describeTexture(t));
  return first;
}

// dlopen, information, instantiation and the first frame, then deinstantiated and closed.
bool loadAndFirstFrame(const std::string& path, BenchFrame& f) {
  void* lib = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  auto pm = lib ? reinterpret_cast<ff::PlugMain>(dlsym(lib, "plugMain")) : nullptr;
  void* inst = nullptr;
  if (pm) {
    benchmark::DoNotOptimize(pm(ff::kGetInfo, ff::fromUint(0), nullptr).pointerValue);
    ff::Viewport vp{0, 0, kBenchW, kBenchH};
    inst = pm(ff::kInstantiateGL, ff::fromPointer(&vp), nullptr).pointerValue;
  }
  if (inst) {
    ff::Texture tex{kBenchW, kBenchH, kBenchW, kBenchH, f.input};
    ff::Texture* inputs[1] = {&tex};
    ff::ProcessRecord rec{1, inputs, f.fbo};
    pm(ff::kProcessOpenGL, ff::fromPointer(&rec), inst);
    glFinish();
    pm(ff::kDeinstantiateGL, ff::fromUint(0), inst);
  }
  if (lib) dlclose(lib);
  return inst != nullptr;
}

// The same programs compiled and linked by hand; `draw` adds one frame-size draw of each.
bool compileLink(const std::vector<ShaderTexts>& texts, const zorp::ScreenQuad& quad, BenchFrame& f, bool draw) {
  for (const ShaderTexts& t : texts) {
    zorp::ShaderProgram program;
    if (!program.compile(t.vertex.c_str(), t.fragment.c_str())) return false;
    if (draw) {
      glBindFramebuffer(GL_FRAMEBUFFER, f.fbo);
      glUseProgram(program.program());
      glActiveTexture(GL_TEXTURE0);
      glBindTexture(GL_TEXTURE_2D, f.input);
      quad.draw();
      glUseProgram(0);
    }
    glFinish();
    program.release();
  }
  return true;
}

// The first frame done again by hand: the programs compiled and linked, the
// plug-in's textures made anew (same sizes, formats, levels and storage), and its
// draws replayed into them with the recorded uniforms and texture, sampler and
// blend state, then glFinish; everything deleted again.
bool compileLinkReplay(const FirstFrame& first, const zorp::ScreenQuad& quad, BenchFrame& f) {
  std::vector<zorp::ShaderProgram> programs(first.texts.size());
  for (std::size_t i = 0; i < first.texts.size(); ++i)
    if (!programs[i].compile(first.texts[i].vertex.c_str(), first.texts[i].fragment.c_str())) return false;
  auto programFor = [&](GLuint original) -> GLuint {
    for (std::size_t i = 0; i < first.programs.size(); ++i)
      if (first.programs[i] == original) return programs[i].program();
    return 0;
  };
  std::vector<GLuint> textures(first.textures.size());
  if (!textures.empty()) glGenTextures(GLsizei(textures.size()), textures.data());
  for (std::size_t i = 0; i < textures.size(); ++i) {
    const TextureSpec& t = first.textures[i];
    glBindTexture(GL_TEXTURE_2D, textures[i]);
    if (t.immutable) {
      glTexStorage2D(GL_TEXTURE_2D, t.levels, GLenum(t.format), t.width, t.height);
    } else {
      const bool half = t.format == GL_RGBA16F || t.format == GL_RGBA32F;
      for (int level = 0; level < t.levels; ++level)
        glTexImage2D(GL_TEXTURE_2D, level, t.format, std::max(1, t.width >> level), std::max(1, t.height >> level), 0,
                     GL_RGBA, half ? GL_FLOAT : GL_UNSIGNED_BYTE, nullptr);
    }
  }
  glBindTexture(GL_TEXTURE_2D, 0);
  auto textureFor = [&](GLuint original) -> GLuint {
    if (original == f.input || original == f.target || original == 0) return original;
    for (std::size_t i = 0; i < first.textures.size(); ++i)
      if (first.textures[i].name == original) return textures[i];
    return 0;
  };
  std::vector<GLuint> fbos, samplers;
  for (const RecordedDraw& d : first.draws) {
    GLuint program = programFor(d.program);
    if (program == 0) continue;
    if (d.framebuffer == f.fbo || d.colorTexture == 0) {
      glBindFramebuffer(GL_FRAMEBUFFER, f.fbo);
    } else {
      GLuint fbo = 0;
      glGenFramebuffers(1, &fbo);
      fbos.push_back(fbo);
      glBindFramebuffer(GL_FRAMEBUFFER, fbo);
      glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, textureFor(d.colorTexture),
                             d.colorLevel);
    }
    glViewport(d.viewport[0], d.viewport[1], d.viewport[2], d.viewport[3]);
    glUseProgram(program);
    for (const RecordedUniform& u : d.uniforms) replayUniform(u);
    for (int u = 0; u < 4; ++u) {
      glActiveTexture(GLenum(GL_TEXTURE0 + u));
      const GLuint texture = textureFor(d.textures[u]);
      glBindTexture(GL_TEXTURE_2D, texture);
      if (texture && texture != f.input) {
        const SamplingState& t = d.textureStates[u];
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, t.minFilter);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, t.magFilter);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, t.wrapS);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, t.wrapT);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_BASE_LEVEL, t.baseLevel);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, t.maxLevel);
      }
      GLuint sampler = 0;
      if (d.samplers[u]) {
        const SamplingState& s = d.samplerStates[u];
        glGenSamplers(1, &sampler);
        samplers.push_back(sampler);
        glSamplerParameteri(sampler, GL_TEXTURE_MIN_FILTER, s.minFilter);
        glSamplerParameteri(sampler, GL_TEXTURE_MAG_FILTER, s.magFilter);
        glSamplerParameteri(sampler, GL_TEXTURE_WRAP_S, s.wrapS);
        glSamplerParameteri(sampler, GL_TEXTURE_WRAP_T, s.wrapT);
      }
      glBindSampler(GLuint(u), sampler);
    }
    glActiveTexture(GL_TEXTURE0);
    applyBlend(d);
    quad.draw();
  }
  glFinish();
  unbindReplayState();
  glBindFramebuffer(GL_FRAMEBUFFER, f.fbo);
  glViewport(0, 0, kBenchW, kBenchH);
  if (!samplers.empty()) glDeleteSamplers(GLsizei(samplers.size()), samplers.data());
  if (!fbos.empty()) glDeleteFramebuffers(GLsizei(fbos.size()), fbos.data());
  if (!textures.empty()) glDeleteTextures(GLsizei(textures.size()), textures.data());
  for (zorp::ShaderProgram& p : programs) p.release();
  return true;
}

// A library's load and first frame, its programs compiled and linked alone, the
// same with one draw each, and the same replaying the first frame's draws, in turn.
void BM_LoadPair(benchmark::State& state, const std::string& name) {
  BenchFrame& f = benchFrame();
  if (!f.ready) {
    state.SkipWithError("no GL context");
    return;
  }
  const std::string path = effectPath(name);
  const FirstFrame first = firstFrameOf(path);
  if (first.texts.empty() || first.draws.empty()) {
    state.SkipWithError("no programs");
    return;
  }
  zorp::ScreenQuad quad;
  quad.create();
  // A replay that draws another picture would be another workload.
  glBindFramebuffer(GL_FRAMEBUFFER, f.fbo);
  glClearColor(0.f, 0.f, 0.f, 0.f);
  glClear(GL_COLOR_BUFFER_BIT);
  if (!compileLinkReplay(first, quad, f)) {
    quad.release();
    state.SkipWithError("a program did not build");
    return;
  }
  const std::vector<std::uint8_t> replayed = ovrak::test::readTexture(f.target);
  int worst = replayed.size() == first.picture.size() ? 0 : 255;
  for (std::size_t i = 0; worst <= 255 && i < replayed.size() && i < first.picture.size(); ++i)
    worst = std::max(worst, std::abs(int(replayed[i]) - int(first.picture[i])));
  state.counters["replay_maxdiff"] = double(worst);
  if (worst > 2) {
    quad.release();
    state.SkipWithError("the replay draws another picture than the first frame");
    return;
  }
  double loadMs = 0, linkMs = 0, linkDrawMs = 0, replayMs = 0;
  for (auto _ : state) {
    const double t0 = benchNowMs();
    const bool loaded = loadAndFirstFrame(path, f);
    const double t1 = benchNowMs();
    const bool linked = compileLink(first.texts, quad, f, false);
    const double t2 = benchNowMs();
    const bool drawn = compileLink(first.texts, quad, f, true);
    const double t3 = benchNowMs();
    const bool replayed = compileLinkReplay(first, quad, f);
    const double t4 = benchNowMs();
    if (!loaded || !linked || !drawn || !replayed) {
      state.SkipWithError(!loaded ? "the library did not load" : "a program did not build");
      break;
    }
    loadMs += t1 - t0, linkMs += t2 - t1, linkDrawMs += t3 - t2, replayMs += t4 - t3;
  }
  quad.release();
  const double n = double(std::max<benchmark::IterationCount>(state.iterations(), 1));
  state.counters["programs"] = double(first.texts.size());
  state.counters["draws"] = double(first.draws.size());
  state.counters["load_ms"] = loadMs / n;
  state.counters["compileLink_ms"] = linkMs / n;
  state.counters["compileLinkDraw_ms"] = linkDrawMs / n;
  state.counters["compileLinkReplay_ms"] = replayMs / n;
  state.counters["ratio_link"] = linkMs > 0 ? loadMs / linkMs : 0;
  state.counters["ratio_linkDraw"] = linkDrawMs > 0 ? loadMs / linkDrawMs : 0;
  state.counters["ratio"] = replayMs > 0 ? loadMs / replayMs : 0;
}

const char* const kOnePassEffects[] = {"palette",   "transform", "levels",     "color",
                                       "tint",      "threshold", "luma-key",   "chroma-key",
                                       "mask",      "vignette",  "mirror",     "kaleido",
                                       "repeat"};
const char* const kMultiPassEffects[] = {"pixelate", "blur", "glow", "feedback"};

void registerEffectTables() {
  // Kaleido's default edge rule samples its input mirrored; the others clamp.
  for (const char* name : kOnePassEffects)
    benchmark::RegisterBenchmark((std::string("BM_Effect/") + name).c_str(), BM_EffectPair, std::string(name),
                                 std::vector<std::pair<int, float>>{},
                                 std::string(name) == "kaleido" ? GL_MIRRORED_REPEAT : GL_CLAMP_TO_EDGE)
        ->Unit(benchmark::kMillisecond)->UseRealTime();
  // Point sampling is pixelate's final draw alone, reading the input.
  benchmark::RegisterBenchmark("BM_Effect/pixelate-point", BM_EffectPair, std::string("pixelate"),
                               std::vector<std::pair<int, float>>{{3, 0.f}}, GL_CLAMP_TO_EDGE)
      ->Unit(benchmark::kMillisecond)->UseRealTime();
  for (const char* name : kMultiPassEffects)
    benchmark::RegisterBenchmark((std::string("BM_Effect/") + name).c_str(), BM_MultiPassPair, std::string(name))
        ->Unit(benchmark::kMillisecond)->UseRealTime();
  std::vector<std::string> all(std::begin(kOnePassEffects), std::end(kOnePassEffects));
  all.insert(all.end(), std::begin(kMultiPassEffects), std::end(kMultiPassEffects));
  for (const std::string& name : all)
    benchmark::RegisterBenchmark(("BM_Load/" + name).c_str(), BM_LoadPair, name)
        ->Unit(benchmark::kMillisecond)->UseRealTime();
}

}  // namespace

extern "C" void glDrawArrays(GLenum mode, GLint first, GLsizei count) {
  if (gRecording) recordDraw(mode, first, count);
  driverDrawArrays()(mode, first, count);
}

int main(int argc, char** argv) {
  // Every compile a real one, on both sides of the load comparison.
  setenv("MESA_SHADER_CACHE_DISABLE", "true", 1);
  registerEffectTables();
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
