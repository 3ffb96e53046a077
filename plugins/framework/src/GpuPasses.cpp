// Programs, quads, chunk pasting, the copy pass and off-screen targets.
#include "ovrak/plugin/GpuPasses.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

namespace zorp {
namespace {

constexpr const char* kPassThroughVertex = R"(#version 410 core
layout(location = 0) in vec4 vPosition;
layout(location = 1) in vec2 vUV;
out vec2 uv;
void main() {
  uv = vUV;
  gl_Position = vPosition;
}
)";

constexpr const char* kCopyFragment = R"(#version 410 core
uniform sampler2D uTex;
uniform vec2 uMaxUV;
in vec2 uv;
out vec4 fragColor;
void main() { fragColor = texture(uTex, uv * uMaxUV); }
)";

// u, v, x, y, z per vertex: two triangles over clip space, uv (0, 0) bottom-left.
constexpr float kQuadVertices[30] = {
    0, 1, -1, 1,  0,  //
    1, 1, 1,  1,  0,  //
    0, 0, -1, -1, 0,  //
    0, 0, -1, -1, 0,  //
    1, 1, 1,  1,  0,  //
    1, 0, 1,  -1, 0,  //
};

// Compile and link failures go to standard output (the debugger channel of this platform
// is standard error), never to the host's log.
void gpuPassesReport(const char* words, const char* log) {
  std::fprintf(stderr, "%s%s\n", words, log ? log : "");
  std::fprintf(stdout, "%s%s\n", words, log ? log : "");
  std::fflush(stdout);
}

GLuint gpuPassesCompileStage(GLenum kind, const char* text, const char* words) {
  const GLuint shader = glCreateShader(kind);
  if (shader == 0) return 0;
  glShaderSource(shader, 1, &text, nullptr);
  glCompileShader(shader);
  GLint ok = 0;
  glGetShaderiv(shader, GL_COMPILE_STATUS, &ok);
  if (ok == 1) return shader;
  GLint length = 0;
  glGetShaderiv(shader, GL_INFO_LOG_LENGTH, &length);
  std::vector<char> log(std::size_t(length > 0 ? length : 0) + 1, '\0');
  if (length > 0) glGetShaderInfoLog(shader, length, nullptr, log.data());
  gpuPassesReport(words, log.data());
  glDeleteShader(shader);
  return 0;
}

}  // namespace

const char* passThroughVertexSource() { return kPassThroughVertex; }

bool ShaderProgram::compile(const char* vertexText, const char* fragmentText) {
  if (!vertexText || !*vertexText || !fragmentText || !*fragmentText) return false;
  release();
  vertex_ = gpuPassesCompileStage(GL_VERTEX_SHADER, vertexText, "Vertex Shader error: ");
  if (vertex_ == 0) return false;
  fragment_ = gpuPassesCompileStage(GL_FRAGMENT_SHADER, fragmentText, "Fragment Shader error: ");
  if (fragment_ == 0) {
    release();
    return false;
  }
  program_ = glCreateProgram();
  if (program_ == 0) {
    release();
    return false;
  }
  glAttachShader(program_, vertex_);
  glAttachShader(program_, fragment_);
  glLinkProgram(program_);
  GLint ok = 0;
  glGetProgramiv(program_, GL_LINK_STATUS, &ok);
  if (ok != 1) {
    char log[1024] = {};
    glGetProgramInfoLog(program_, 1023, nullptr, log);
    gpuPassesReport("Fragment Shader error: ", log);
    release();
    return false;
  }
  return true;
}

void ShaderProgram::release() {
  if (program_) glDeleteProgram(program_);
  if (vertex_) glDeleteShader(vertex_);
  if (fragment_) glDeleteShader(fragment_);
  program_ = vertex_ = fragment_ = 0;
}

bool ScreenQuad::create() {
  release();
  glGenVertexArrays(1, &vao_);
  glGenBuffers(1, &vbo_);
  if (vao_ == 0 || vbo_ == 0) {
    release();
    return false;
  }
  glBindVertexArray(vao_);
  {
    ffglex::ScopedVBOBinding vbo(vbo_);
    glBufferData(GL_ARRAY_BUFFER, sizeof(kQuadVertices), kQuadVertices, GL_STATIC_DRAW);
    glEnableVertexAttribArray(0);
    glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, 20, reinterpret_cast<const void*>(8));
    glEnableVertexAttribArray(1);
    glVertexAttribPointer(1, 2, GL_FLOAT, GL_FALSE, 20, nullptr);
  }
  glBindVertexArray(0);
  return true;
}

void ScreenQuad::draw() const {
  if (!ready()) return;
  glBindVertexArray(vao_);
  glDrawArrays(GL_TRIANGLES, 0, 6);
  glBindVertexArray(0);
}

void ScreenQuad::release() {
  if (vbo_) glDeleteBuffers(1, &vbo_);
  if (vao_) glDeleteVertexArrays(1, &vao_);
  vao_ = vbo_ = 0;
}

bool Pass::build(const char* fragmentText) {
  release();
  if (!program_.compile(passThroughVertexSource(), fragmentText)) return false;
  if (!quad_.create()) {
    release();
    return false;
  }
  return true;
}

void Pass::release() {
  cache_.clear();
  cachedFor_ = 0;
  program_.release();
  quad_.release();
}

GLint Pass::uniformLocation(const char* name) {
  const GLuint program = program_.program();
  if (program != cachedFor_) {
    cache_.clear();
    cachedFor_ = program;
  }
  if (program == 0) return glGetUniformLocation(0, name);
  // A member, not a thread_local: a thread_local with a destructor keeps glibc
  // from unloading the library on dlclose while the host's thread lives.
  key_.assign(name);
  if (auto it = cache_.find(key_); it != cache_.end()) return it->second;
  const GLint location = glGetUniformLocation(program, name);
  cache_.emplace(key_, location);
  return location;
}

std::string injectChunks(const char* text, const char* first, const char* second, const char* third) {
  const std::string t = text ? text : "";
  const std::size_t eol = t.find('\n');
  std::string out = eol == std::string::npos ? t + "\n" : t.substr(0, eol + 1);
  out += first ? first : "";
  out += '\n';
  for (const char* chunk : {second, third}) {
    if (!chunk) continue;
    out += chunk;
    out += '\n';
  }
  if (eol != std::string::npos) out += t.substr(eol + 1);
  return out;
}

std::string injectChunk(const char* text, const char* chunk) { return injectChunks(text, chunk, nullptr); }

void CopyPass::copyTexture(GLuint texture, float maxU, float maxV) {
  if (!ready_) {
    if (!pass_.build(kCopyFragment)) {
      pass_.release();
      return;
    }
    ready_ = true;
  }
  ScopedProgramUse use(pass_.program());
  ScopedTextureUnit unit(0);
  ffglex::Scoped2DTextureBinding bind(texture);
  pass_.set1i("uTex", 0);
  pass_.set2f("uMaxUV", maxU, maxV);
  pass_.draw();
}

void CopyPass::release() {
  pass_.release();
  ready_ = false;
}

}  // namespace zorp

namespace zorp::gpupasses {

bool Target::allocate(int width, int height, GLenum format) {
  glGenFramebuffers(1, &fbo_);
  glGenTextures(1, &texture_);
  if (!fbo_ || !texture_) return false;
  width_ = width;
  height_ = height;
  {
    ffglex::Scoped2DTextureBinding bind(texture_);
    int levels = 1;
    if (levels_ == Levels::Chain)
      for (int side = width > height ? width : height; side > 1; side >>= 1) ++levels;
    if (levels > 1 && glTexStorage2D) {
      glTexStorage2D(GL_TEXTURE_2D, levels, format, width, height);
    } else {  // no immutable storage before GL 4.2: each level in turn
      for (int level = 0; level < levels; ++level)
        glTexImage2D(GL_TEXTURE_2D, level, GLint(format), std::max(1, width >> level), std::max(1, height >> level),
                     0, GL_RGBA, format == GL_RGBA16F ? GL_FLOAT : GL_UNSIGNED_BYTE, nullptr);
    }
    levelCount_ = levels;
    if (levels > 1) glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, levels - 1);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
  }
  // A store too large for memory is a failed target, not an error left for the host.
  if (glGetError() == GL_OUT_OF_MEMORY) return false;
  GLint draw = 0, read = 0;
  glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &draw);
  glGetIntegerv(GL_READ_FRAMEBUFFER_BINDING, &read);
  ScopedFramebufferBinding restore{GLuint(draw), GLuint(read)};
  glBindFramebuffer(GL_FRAMEBUFFER, fbo_);
  glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, texture_, 0);
  return glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
}

bool Target::attachDepth() {
  if (depth_) return true;
  if (!fbo_) return false;
  glGenRenderbuffers(1, &depth_);
  if (!depth_) return false;
  glBindRenderbuffer(GL_RENDERBUFFER, depth_);
  glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH_COMPONENT24, width_, height_);
  glBindRenderbuffer(GL_RENDERBUFFER, 0);
  GLint draw = 0, read = 0;
  glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &draw);
  glGetIntegerv(GL_READ_FRAMEBUFFER_BINDING, &read);
  ScopedFramebufferBinding restore{GLuint(draw), GLuint(read)};
  glBindFramebuffer(GL_FRAMEBUFFER, fbo_);
  glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, depth_);
  if (glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE) return true;
  glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, 0);
  glDeleteRenderbuffers(1, &depth_);
  depth_ = 0;
  return false;
}

int Target::reallocate(int width, int height, GLenum format) {
  format = format == GL_RGBA16F ? GL_RGBA16F : GL_RGBA8;
  width = width < 1 ? 1 : width;
  height = height < 1 ? 1 : height;
  if (fbo_ && width == width_ && height == height_ && format == format_) return 0;
  // A size that could not be made is not asked for again every frame.
  if (!fbo_ && width == failedWidth_ && height == failedHeight_ && format == failedFormat_) return -1;
  release();
  // Past the driver's limit the texture cannot be made; asking would only leave a GL error.
  GLint most = 0;
  glGetIntegerv(GL_MAX_TEXTURE_SIZE, &most);
  if (most > 0 && (width > most || height > most)) {
    failedWidth_ = width;
    failedHeight_ = height;
    failedFormat_ = format;
    return -1;
  }
  format_ = format;
  if (!allocate(width, height, format)) {
    release();
    failedWidth_ = width;
    failedHeight_ = height;
    failedFormat_ = format;
    return -1;
  }
  failedWidth_ = failedHeight_ = 0;
  return 1;
}

bool Target::ensure(int width, int height, GLenum format) {
  if (reallocate(width, height, format) <= 0) return false;
  GLint draw = 0, read = 0;
  glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &draw);
  glGetIntegerv(GL_READ_FRAMEBUFFER_BINDING, &read);
  const bool scissor = glIsEnabled(GL_SCISSOR_TEST) == GL_TRUE;
  if (scissor) glDisable(GL_SCISSOR_TEST);
  {
    ScopedFramebufferBinding restore{GLuint(draw), GLuint(read)};
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, fbo_);
    const GLfloat clear[4] = {0, 0, 0, 0};
    glClearBufferfv(GL_COLOR, 0, clear);
  }
  if (scissor) glEnable(GL_SCISSOR_TEST);
  return true;
}

bool Target::ensure(int width, int height, GLenum format, Scope& scope) {
  if (!scope.host().known) return ensure(width, height, format);
  if (reallocate(width, height, format) <= 0) return false;
  glBindFramebuffer(GL_DRAW_FRAMEBUFFER, fbo_);
  const GLfloat clear[4] = {0, 0, 0, 0};
  glClearBufferfv(GL_COLOR, 0, clear);
  glBindFramebuffer(GL_DRAW_FRAMEBUFFER, scope.host().framebuffer);
  return true;
}

void Target::release() {
  if (fbo_) glDeleteFramebuffers(1, &fbo_);
  if (depth_) glDeleteRenderbuffers(1, &depth_);
  if (texture_) glDeleteTextures(1, &texture_);
  fbo_ = depth_ = texture_ = 0;
  width_ = height_ = 0;
  levelCount_ = 0;
  failedWidth_ = failedHeight_ = 0;
}

Scope::Scope(const HostTarget& host) : host_(host) {
  if (host.known) {
    savedDraw_ = savedRead_ = GLint(host.framebuffer);
    savedViewport_[0] = host.x;
    savedViewport_[1] = host.y;
    savedViewport_[2] = host.width;
    savedViewport_[3] = host.height;
  } else {
    glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &savedDraw_);
    glGetIntegerv(GL_READ_FRAMEBUFFER_BINDING, &savedRead_);
    glGetIntegerv(GL_VIEWPORT, savedViewport_);
  }
}

Scope::~Scope() {
  if (bound_) restoreHost();
}

bool Scope::bindTarget(Target& target) {
  if (target.framebuffer() == 0) return false;
  if (target.depthRenderbuffer() == 0 && glIsEnabled(GL_DEPTH_TEST) == GL_TRUE) target.attachDepth();
  bound_ = true;
  glBindFramebuffer(GL_FRAMEBUFFER, target.framebuffer());
  glViewport(0, 0, target.width(), target.height());
  return true;
}

void Scope::restoreHost() {
  if (!bound_) return;
  glBindFramebuffer(GL_DRAW_FRAMEBUFFER, GLuint(savedDraw_));
  glBindFramebuffer(GL_READ_FRAMEBUFFER, GLuint(savedRead_));
  glViewport(savedViewport_[0], savedViewport_[1], savedViewport_[2], savedViewport_[3]);
  bound_ = false;
}

}  // namespace zorp::gpupasses
