// Route taps: the frame's routable pictures, their copies and their lookups.
#include "ovrak/engine/RouteTaps.h"

#include <GL/glew.h>

#include <cstdio>

namespace ovrak::engine {
namespace {

// One triangle over the target from gl_VertexID; no attributes.
constexpr const char* kVertex = R"(#version 410 core
out vec2 vUv;
void main() {
  vec2 p = vec2(float((gl_VertexID << 1) & 2), float(gl_VertexID & 2));
  vUv = p;
  gl_Position = vec4(2.0 * p - 1.0, 0.0, 1.0);
}
)";

// uCopy: a plain copy. Otherwise the premultiplied tap fitted by uFit and made straight.
constexpr const char* kCopyFragment = R"(#version 410 core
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

unsigned compileStage(GLenum stage, const char* source) {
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

}  // namespace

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
      glBindFramebuffer(GL_FRAMEBUFFER, t.framebuffer);
      glViewport(0, 0, width, height);
      glDisable(GL_BLEND);
      glUseProgram(copyProgram_);
      glActiveTexture(GL_TEXTURE0);
      glBindTexture(GL_TEXTURE_2D, texture);
      glUniform1i(textureLocation_, 0);
      glUniform1i(copyLocation_, 1);
      glUniform4f(fitLocation_, 1.f, 1.f, 0.f, 0.f);
      glBindVertexArray(vertexArray_);
      glDrawArrays(GL_TRIANGLES, 0, 3);
      glBindVertexArray(0);
      glBindTexture(GL_TEXTURE_2D, 0);
      glUseProgram(0);
      glBindFramebuffer(GL_FRAMEBUFFER, 0);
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
  const unsigned vs = compileStage(GL_VERTEX_SHADER, kVertex);
  const unsigned fs = vs ? compileStage(GL_FRAGMENT_SHADER, kCopyFragment) : 0;
  if (vs == 0 || fs == 0) {
    if (vs) glDeleteShader(vs);
    return false;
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
    std::fprintf(stderr, "RouteTaps: program link failed\n");
    glDeleteProgram(program);
    return false;
  }
  copyProgram_ = program;
  textureLocation_ = glGetUniformLocation(program, "uTexture");
  fitLocation_ = glGetUniformLocation(program, "uFit");
  copyLocation_ = glGetUniformLocation(program, "uCopy");
  glGenVertexArrays(1, &vertexArray_);
  copyFailed_ = false;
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
  if (vertexArray_) glDeleteVertexArrays(1, &vertexArray_);
  copyProgram_ = vertexArray_ = 0;
  copyFailed_ = false;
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
