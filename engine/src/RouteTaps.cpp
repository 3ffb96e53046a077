// Route taps: the frame's routable pictures, their copies and their lookups.
#include "ovrak/engine/RouteTaps.h"

#include <GL/glew.h>

#include <cstdio>
#include <string>

#include "ovrak/engine/BlendMode.h"

namespace ovrak::engine {
namespace {

// One triangle over the target from gl_VertexID; no attributes.
constexpr const char* kRouteVertex = R"(#version 410 core
out vec2 vUv;
void main() {
  vec2 p = vec2(float((gl_VertexID << 1) & 2), float(gl_VertexID & 2));
  vUv = p;
  gl_Position = vec4(2.0 * p - 1.0, 0.0, 1.0);
}
)";

// uCopy: a plain copy. Otherwise the premultiplied tap fitted by uFit and made straight.
constexpr const char* kRouteCopyFragment = R"(#version 410 core
in vec2 vUv;
out vec4 FragColor;
uniform sampler2D uTexture;
uniform vec4 uFit;
uniform int uCopy;
void main() {
  if (uCopy != 0) {
    FragColor = texture(uTexture, vUv);
    return;
  }
  vec2 uv = (vUv - uFit.zw) / uFit.xy;
  if (uv.x < 0.0 || uv.x > 1.0 || uv.y < 0.0 || uv.y > 1.0) {
    FragColor = vec4(0.0);
    return;
  }
  vec4 c = texture(uTexture, uv);
  FragColor = c.a > 0.0 ? vec4(c.rgb / c.a, c.a) : vec4(0.0);
}
)";

// The routed picture blended over the input as a layer, straight colour out.
constexpr const char* kRouteEffectMain = R"(
in vec2 vUv;
out vec4 FragColor;
uniform sampler2D uInput;
uniform sampler2D uRoute;
uniform vec4 uFit;
uniform int uRouted;
uniform int uMode;
uniform float uOpacity;
void main() {
  vec4 s = texture(uInput, vUv);
  if (uRouted == 0) {
    FragColor = s;
    return;
  }
  vec2 uv = (vUv - uFit.zw) / uFit.xy;
  vec4 L = (uv.x < 0.0 || uv.x > 1.0 || uv.y < 0.0 || uv.y > 1.0) ? vec4(0.0) : texture(uRoute, uv);
  vec4 o = layerBlend(uMode, vec4(s.rgb * s.a, s.a), L, uOpacity);
  FragColor = o.a > 0.0 ? vec4(clamp(o.rgb / o.a, 0.0, 1.0), clamp(o.a, 0.0, 1.0)) : vec4(0.0);
}
)";

unsigned compileRouteStage(GLenum stage, const char* source) {
  const GLuint s = glCreateShader(stage);
  glShaderSource(s, 1, &source, nullptr);
  glCompileShader(s);
  GLint ok = GL_FALSE;
  glGetShaderiv(s, GL_COMPILE_STATUS, &ok);
  if (ok == GL_TRUE) return s;
  char log[1024] = {};
  glGetShaderInfoLog(s, sizeof(log), nullptr, log);
  std::fprintf(stderr, "RouteTaps: shader compile failed: %s\n", log);
  glDeleteShader(s);
  return 0;
}

unsigned linkRouteProgram(const char* fragment, const char* failure) {
  const unsigned vs = compileRouteStage(GL_VERTEX_SHADER, kRouteVertex);
  const unsigned fs = vs ? compileRouteStage(GL_FRAGMENT_SHADER, fragment) : 0;
  if (vs == 0 || fs == 0) {
    if (vs) glDeleteShader(vs);
    return 0;
  }
  GLuint program = glCreateProgram();
  glAttachShader(program, vs);
  glAttachShader(program, fs);
  glLinkProgram(program);
  glDeleteShader(vs);
  glDeleteShader(fs);
  GLint ok = GL_FALSE;
  glGetProgramiv(program, GL_LINK_STATUS, &ok);
  if (ok != GL_TRUE) {
    std::fprintf(stderr, "%s\n", failure);
    glDeleteProgram(program);
    return 0;
  }
  return program;
}

// The copy program and where its uniforms are.
struct RouteCopyPass {
  unsigned program;
  unsigned vertexArray;
  int textureLocation;
  int fitLocation;
  int copyLocation;
};

// One draw of the copy program into the target: a plain copy, or the picture fitted.
void drawRouteCopy(const RouteCopyPass& pass, unsigned framebuffer, int width, int height, unsigned texture,
                  const FitRect& fit, bool copy, bool clearFirst) {
  glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
  glViewport(0, 0, width, height);
  glDisable(GL_BLEND);
  if (clearFirst) {
    glClearColor(0.f, 0.f, 0.f, 0.f);
    glClear(GL_COLOR_BUFFER_BIT);
  }
  glUseProgram(pass.program);
  glActiveTexture(GL_TEXTURE0);
  glBindTexture(GL_TEXTURE_2D, texture);
  glUniform1i(pass.textureLocation, 0);
  glUniform1i(pass.copyLocation, copy ? 1 : 0);
  glUniform4f(pass.fitLocation, fit.sx, fit.sy, fit.ox, fit.oy);
  glBindVertexArray(pass.vertexArray);
  glDrawArrays(GL_TRIANGLES, 0, 3);
  glBindVertexArray(0);
  glBindTexture(GL_TEXTURE_2D, 0);
  glUseProgram(0);
  glBindFramebuffer(GL_FRAMEBUFFER, 0);
}

}  // namespace

bool isValidRouteSource(std::string_view text) {
  return text.empty() || text == "none" || parseRouteSource(text).kind != 0;
}

FitRect fitRect(int fitMode, int pictureWidth, int pictureHeight, int targetWidth, int targetHeight) {
  FitRect r;
  if (fitMode == 2 || pictureWidth < 1 || pictureHeight < 1 || targetWidth < 1 || targetHeight < 1) return r;
  const double p = double(pictureWidth) / double(pictureHeight);
  const double t = double(targetWidth) / double(targetHeight);
  if ((fitMode == 0 && p <= t) || (fitMode == 1 && p > t)) {
    r.sx = float(p / t);
    r.sy = 1.f;
  } else {
    r.sx = 1.f;
    r.sy = float(t / p);
  }
  r.ox = (1.f - r.sx) / 2.f;
  r.oy = (1.f - r.sy) / 2.f;
  return r;
}

int routeTapIndex(const RouteTapKey& key) {
  switch (key.kind) {
    case 1: return key.a >= 0 && key.a <= 7 ? key.a : -1;
    case 2: return key.a >= 0 && key.a <= 7 ? 8 + key.a : -1;
    case 3: return key.a >= 0 && key.a <= 7 && key.b >= 0 && key.b <= 15 ? 16 + 16 * key.a + key.b : -1;
    case 4: return key.c >= 0 && key.c <= 7 ? 144 + key.c : -1;
    default: return -1;
  }
}

int routeTapIndex(const RouteSource& source) {
  return routeTapIndex(RouteTapKey{source.kind, source.deck, source.layer, source.output});
}

void RouteTaps::beginFrame(std::uint64_t generation) {
  ++frameSerial_;
  lookups_ = misses_ = copies_ = 0;
  lookupGeneration_ = generation;
}

void RouteTaps::record(int index, unsigned texture, int width, int height) {
  RouteTap& t = taps_[std::size_t(index)];
  t.texture = width > 0 && height > 0 ? texture : 0u;
  t.width = width;
  t.height = height;
  t.serial = frameSerial_;
  t.generation = writeGeneration_;
}

void RouteTaps::publish(const RouteTapKey& key, unsigned texture, int width, int height) {
  const int index = routeTapIndex(key);
  if (index >= 0) record(index, texture, width, height);
}

void RouteTaps::publishCopy(const RouteTapKey& key, unsigned texture, int width, int height) {
  const int index = routeTapIndex(key);
  if (index < 0) return;
  if (index < 16 && texture != 0 && width > 0 && height > 0 && ensureProgram()) {
    CopyTarget& t = copyTargets_[std::size_t(index)];
    if (ensureCopyTarget(t, width, height)) {
      const RouteCopyPass pass{copyProgram_, vertexArray_, textureLocation_, fitLocation_, copyLocation_};
      drawRouteCopy(pass, t.framebuffer, width, height, texture, FitRect{}, true, false);
      ++copies_;
      texture = t.texture;
    }
  }
  record(index, texture, width, height);
}

RouteTapResult RouteTaps::lookup(const RouteSource& source) {
  RouteTapResult r;
  const int index = routeTapIndex(source);
  if (index < 0) return r;
  ++lookups_;
  const RouteTap& t = taps_[std::size_t(index)];
  if (t.texture == 0 || t.serial == 0 || t.serial + 1 != frameSerial_) {
    r.state = 2;
    ++misses_;
    return r;
  }
  if (t.generation != lookupGeneration_) {
    r.state = 3;
    ++misses_;
    return r;
  }
  r.texture = t.texture;
  r.width = t.width;
  r.height = t.height;
  r.state = 0;
  return r;
}

bool RouteTaps::ensureProgram() {
  if (copyProgram_ != 0) return true;
  if (copyFailed_) return false;
  copyFailed_ = true;  // tried once until release
  const unsigned program = linkRouteProgram(kRouteCopyFragment, "RouteTaps: program link failed");
  if (program == 0) return false;
  copyProgram_ = program;
  textureLocation_ = glGetUniformLocation(program, "uTexture");
  fitLocation_ = glGetUniformLocation(program, "uFit");
  copyLocation_ = glGetUniformLocation(program, "uCopy");
  glGenVertexArrays(1, &vertexArray_);
  copyFailed_ = false;
  return true;
}

bool RouteTaps::ensureEffectProgram() {
  if (effectProgram_ != 0) return true;
  if (effectFailed_ || !ensureProgram()) return false;
  effectFailed_ = true;  // tried once until release
  const std::string fragment = std::string("#version 410 core\n") + std::string(layerBlendGlsl()) + kRouteEffectMain;
  const unsigned program = linkRouteProgram(fragment.c_str(), "RouteTaps: effect program link failed");
  if (program == 0) return false;
  effectProgram_ = program;
  effectInputLocation_ = glGetUniformLocation(program, "uInput");
  effectRouteLocation_ = glGetUniformLocation(program, "uRoute");
  effectFitLocation_ = glGetUniformLocation(program, "uFit");
  effectRoutedLocation_ = glGetUniformLocation(program, "uRouted");
  effectModeLocation_ = glGetUniformLocation(program, "uMode");
  effectOpacityLocation_ = glGetUniformLocation(program, "uOpacity");
  effectFailed_ = false;
  return true;
}

bool RouteTaps::drawFitted(unsigned framebuffer, int width, int height, const RouteTapResult& routed, int fitMode) {
  if (routed.texture == 0 || !ensureProgram()) {
    clearTarget(framebuffer, width, height);
    return routed.texture == 0;
  }
  const RouteCopyPass pass{copyProgram_, vertexArray_, textureLocation_, fitLocation_, copyLocation_};
  drawRouteCopy(pass, framebuffer, width, height, routed.texture,
               fitRect(fitMode, routed.width, routed.height, width, height), false, true);
  return true;
}

bool RouteTaps::drawBlended(unsigned framebuffer, int width, int height, unsigned input, const RouteTapResult& routed,
                            int fitMode, int blendMode, float opacity) {
  if (!ensureEffectProgram()) {
    clearTarget(framebuffer, width, height);
    return false;
  }
  const bool found = routed.texture != 0 && routed.state == 0;
  const FitRect fit = found ? fitRect(fitMode, routed.width, routed.height, width, height) : FitRect{};
  glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
  glViewport(0, 0, width, height);
  glDisable(GL_BLEND);
  glUseProgram(effectProgram_);
  glActiveTexture(GL_TEXTURE1);
  glBindTexture(GL_TEXTURE_2D, found ? routed.texture : input);
  glActiveTexture(GL_TEXTURE0);
  glBindTexture(GL_TEXTURE_2D, input);
  glUniform1i(effectInputLocation_, 0);
  glUniform1i(effectRouteLocation_, 1);
  glUniform4f(effectFitLocation_, fit.sx, fit.sy, fit.ox, fit.oy);
  glUniform1i(effectRoutedLocation_, found ? 1 : 0);
  glUniform1i(effectModeLocation_, blendMode);
  glUniform1f(effectOpacityLocation_, opacity);
  glBindVertexArray(vertexArray_);
  glDrawArrays(GL_TRIANGLES, 0, 3);
  glBindVertexArray(0);
  glActiveTexture(GL_TEXTURE1);
  glBindTexture(GL_TEXTURE_2D, 0);
  glActiveTexture(GL_TEXTURE0);
  glBindTexture(GL_TEXTURE_2D, 0);
  glUseProgram(0);
  glBindFramebuffer(GL_FRAMEBUFFER, 0);
  return true;
}

bool RouteTaps::ensureCopyTarget(CopyTarget& t, int width, int height) {
  if (t.framebuffer && t.width == width && t.height == height) return true;
  if (t.framebuffer) glDeleteFramebuffers(1, &t.framebuffer);
  if (t.texture) glDeleteTextures(1, &t.texture);
  t = CopyTarget{};
  if (width < 1 || height < 1) return false;
  glGenTextures(1, &t.texture);
  glBindTexture(GL_TEXTURE_2D, t.texture);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, width, height, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
  glBindTexture(GL_TEXTURE_2D, 0);
  glGenFramebuffers(1, &t.framebuffer);
  glBindFramebuffer(GL_FRAMEBUFFER, t.framebuffer);
  glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, t.texture, 0);
  const bool complete = glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
  glBindFramebuffer(GL_FRAMEBUFFER, 0);
  if (!complete) {
    glDeleteFramebuffers(1, &t.framebuffer);
    glDeleteTextures(1, &t.texture);
    t = CopyTarget{};
    return false;
  }
  t.width = width;
  t.height = height;
  return true;
}

void RouteTaps::release() {
  for (CopyTarget& t : copyTargets_) {
    if (t.framebuffer) glDeleteFramebuffers(1, &t.framebuffer);
    if (t.texture) glDeleteTextures(1, &t.texture);
    t = CopyTarget{};
  }
  if (copyProgram_) glDeleteProgram(copyProgram_);
  if (effectProgram_) glDeleteProgram(effectProgram_);
  if (vertexArray_) glDeleteVertexArrays(1, &vertexArray_);
  copyProgram_ = effectProgram_ = vertexArray_ = 0;
  copyFailed_ = effectFailed_ = false;
  taps_.fill(RouteTap{});
}

void clearTarget(unsigned framebuffer, int width, int height) {
  glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
  glViewport(0, 0, width, height);
  glClearColor(0.f, 0.f, 0.f, 0.f);
  glClear(GL_COLOR_BUFFER_BIT);
  glBindFramebuffer(GL_FRAMEBUFFER, 0);
}

}  // namespace ovrak::engine
