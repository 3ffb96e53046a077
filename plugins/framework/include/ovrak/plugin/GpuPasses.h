#pragma once
// The GL tools of every plug-in: programs with their failure report, a
// uniform-location cache, the full-frame quad, chunk pasting, scoped bindings
// that put state back, a copy pass, and off-screen targets with a scope that
// moves drawing between them and the host's framebuffer. Host's GL thread only.
#include <GL/glew.h>

#include <string>
#include <unordered_map>

namespace zorp {

// The pass-through vertex stage every pass uses.
const char* passThroughVertexSource();

class ShaderProgram {
 public:
  // False (with the driver's log printed) on any failure; nothing is left behind.
  bool compile(const char* vertexText, const char* fragmentText);
  void release();
  GLuint program() const { return program_; }
  bool usable() const { return program_ != 0; }

 private:
  GLuint vertex_ = 0;
  GLuint fragment_ = 0;
  GLuint program_ = 0;
};

class ScreenQuad {
 public:
  bool create();
  void draw() const;
  void release();
  bool ready() const { return vao_ != 0 && vbo_ != 0; }

 private:
  GLuint vao_ = 0;
  GLuint vbo_ = 0;
};

class Pass {
 public:
  // The pass-through vertex stage with `fragmentText`, then the quad.
  bool build(const char* fragmentText);
  void release();
  GLint uniformLocation(const char* name);
  GLuint program() const { return program_.program(); }
  void draw() const { quad_.draw(); }

  // The uniform setters do nothing for a location of -1, as GL does.
  void set1i(const char* name, GLint v) { glUniform1i(uniformLocation(name), v); }
  void set1f(const char* name, GLfloat v) { glUniform1f(uniformLocation(name), v); }
  void set2f(const char* name, GLfloat x, GLfloat y) { glUniform2f(uniformLocation(name), x, y); }
  void set3f(const char* name, GLfloat x, GLfloat y, GLfloat z) { glUniform3f(uniformLocation(name), x, y, z); }
  void set4f(const char* name, GLfloat x, GLfloat y, GLfloat z, GLfloat w) {
    glUniform4f(uniformLocation(name), x, y, z, w);
  }

 private:
  ShaderProgram program_;
  GLuint cachedFor_ = 0;
  std::unordered_map<std::string, GLint> cache_;
  std::string key_;  // the looked-up name, its storage kept from call to call
  ScreenQuad quad_;
};

// `text` with `chunk` pasted after its first line (a version line).
std::string injectChunk(const char* text, const char* chunk);
std::string injectChunks(const char* text, const char* first, const char* second, const char* third = nullptr);

// Draws a texture's logical part over the bound framebuffer; builds itself on first use.
class CopyPass {
 public:
  void copyTexture(GLuint texture, float maxU, float maxV);
  void release();

 private:
  Pass pass_;
  bool ready_ = false;
};

// The host's render target for one processing call.
struct HostTarget {
  GLuint framebuffer = 0;
  GLint x = 0, y = 0, width = 0, height = 0;
  bool known = false;
};

}  // namespace zorp

namespace ffglex {

class ScopedBufferBinding {
 public:
  ScopedBufferBinding(GLenum target, GLuint buffer) : target_(target) { glBindBuffer(target_, buffer); }
  virtual ~ScopedBufferBinding() { glBindBuffer(target_, 0); }
  ScopedBufferBinding(const ScopedBufferBinding&) = delete;
  ScopedBufferBinding& operator=(const ScopedBufferBinding&) = delete;

 private:
  GLenum target_;
};

class ScopedVBOBinding : public ScopedBufferBinding {
 public:
  explicit ScopedVBOBinding(GLuint buffer) : ScopedBufferBinding(GL_ARRAY_BUFFER, buffer) {}
};

class ScopedTextureBinding {
 public:
  ScopedTextureBinding(GLenum target, GLuint texture) : target_(target) { glBindTexture(target_, texture); }
  virtual ~ScopedTextureBinding() { glBindTexture(target_, 0); }
  ScopedTextureBinding(const ScopedTextureBinding&) = delete;
  ScopedTextureBinding& operator=(const ScopedTextureBinding&) = delete;

 private:
  GLenum target_;
};

class Scoped2DTextureBinding : public ScopedTextureBinding {
 public:
  explicit Scoped2DTextureBinding(GLuint texture) : ScopedTextureBinding(GL_TEXTURE_2D, texture) {}
};

}  // namespace ffglex

namespace zorp {

class ScopedProgramUse {
 public:
  explicit ScopedProgramUse(GLuint program) { glUseProgram(program); }
  ~ScopedProgramUse() { glUseProgram(0); }
  ScopedProgramUse(const ScopedProgramUse&) = delete;
  ScopedProgramUse& operator=(const ScopedProgramUse&) = delete;
};

class ScopedTextureUnit {
 public:
  explicit ScopedTextureUnit(GLuint unit) { glActiveTexture(GL_TEXTURE0 + unit); }
  ~ScopedTextureUnit() { glActiveTexture(GL_TEXTURE0); }
  ScopedTextureUnit(const ScopedTextureUnit&) = delete;
  ScopedTextureUnit& operator=(const ScopedTextureUnit&) = delete;
};

class ScopedVertexArrayBinding {
 public:
  explicit ScopedVertexArrayBinding(GLuint vao) { glBindVertexArray(vao); }
  ~ScopedVertexArrayBinding() { glBindVertexArray(0); }
  ScopedVertexArrayBinding(const ScopedVertexArrayBinding&) = delete;
  ScopedVertexArrayBinding& operator=(const ScopedVertexArrayBinding&) = delete;
};

class ScopedFramebufferBinding {
 public:
  ScopedFramebufferBinding(GLuint draw, GLuint read) : draw_(draw), read_(read) {}
  ~ScopedFramebufferBinding() {
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, draw_);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, read_);
  }
  ScopedFramebufferBinding(const ScopedFramebufferBinding&) = delete;
  ScopedFramebufferBinding& operator=(const ScopedFramebufferBinding&) = delete;

 private:
  GLuint draw_, read_;
};

class ScopedBlendOff {
 public:
  ScopedBlendOff() : was_(glIsEnabled(GL_BLEND) == GL_TRUE) {
    if (was_) glDisable(GL_BLEND);
  }
  ~ScopedBlendOff() {
    if (was_) glEnable(GL_BLEND);
  }
  ScopedBlendOff(const ScopedBlendOff&) = delete;
  ScopedBlendOff& operator=(const ScopedBlendOff&) = delete;

 private:
  bool was_;
};

}  // namespace zorp

namespace zorp::gpupasses {

class Scope;

class Target {
 public:
  // The levels the texture holds: one, or the whole mip chain made at once as
  // immutable storage (levels added one by one make the driver move the texture).
  enum class Levels { One, Chain };
  Target() = default;
  explicit Target(Levels levels) : levels_(levels) {}
  ~Target() = default;  // GL objects are released by release(), on the GL thread
  Target(const Target&) = delete;
  Target& operator=(const Target&) = delete;

  // True when it (re)allocated (then cleared to transparent black).
  bool ensure(int width, int height, GLenum format);
  bool ensure(int width, int height, GLenum format, Scope& scope);
  // The same without the clear, for a target whose next draw covers every pixel:
  // a new target's contents are undefined until then.
  bool ensureToOverwrite(int width, int height, GLenum format) { return reallocate(width, height, format) > 0; }
  void release();
  // The depth renderbuffer, attached when a pass first draws into the target with
  // depth testing on (0 until then): no delivered pass does, and the driver would
  // zero-fill a frame-size store for every target.
  bool attachDepth();
  GLuint depthRenderbuffer() const { return depth_; }
  GLuint framebuffer() const { return fbo_; }
  GLuint texture() const { return texture_; }
  int width() const { return width_; }
  int height() const { return height_; }
  // Mip levels of the current texture (0 when none).
  int levelCount() const { return levelCount_; }

 private:
  bool allocate(int width, int height, GLenum format);
  // 1 when (re)allocated, 0 when size and format are unchanged, -1 when allocation failed.
  int reallocate(int width, int height, GLenum format);
  int width_ = 0, height_ = 0;
  GLenum format_ = 0;
  int failedWidth_ = 0, failedHeight_ = 0;
  GLenum failedFormat_ = 0;
  GLuint fbo_ = 0, depth_ = 0, texture_ = 0;
  Levels levels_ = Levels::One;
  int levelCount_ = 0;
};

class Scope {
 public:
  explicit Scope(const HostTarget& host);
  ~Scope();
  Scope(const Scope&) = delete;
  Scope& operator=(const Scope&) = delete;

  // Binds the target (with its viewport) and runs `draw`; nothing without a framebuffer.
  template <class Draw>
  void drawInto(Target& target, Draw&& draw) {
    if (bindTarget(target)) draw();
  }
  void drawInto(Target& target) { bindTarget(target); }
  // Back to the host's framebuffer and viewport, then `draw`.
  template <class Draw>
  void drawToHost(Draw&& draw) {
    restoreHost();
    draw();
  }
  void drawToHost() { restoreHost(); }
  const HostTarget& host() const { return host_; }

 private:
  bool bindTarget(Target& target);
  void restoreHost();
  HostTarget host_;
  GLint savedDraw_ = 0, savedRead_ = 0;
  GLint savedViewport_[4] = {0, 0, 0, 0};
  bool bound_ = false;
};

}  // namespace zorp::gpupasses
