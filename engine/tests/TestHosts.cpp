#include "TestHosts.h"

#include <GL/glew.h>

#include <cmath>
#include <cstdint>
#include <string>

namespace ovrak::test {

bool TestHost::setParameter(int index, float value) {
  if (index < 0 || index >= int(params.size())) return false;
  ParameterInfo& p = params[std::size_t(index)];
  if (p.type == 14 || p.type == 100) return false;
  p.value = value;
  return true;
}

bool TestHost::setText(int index, const std::string& text) {
  if (index < 0 || index >= int(params.size())) return false;
  ParameterInfo& p = params[std::size_t(index)];
  if (p.type != 14 && p.type != 100) return false;
  p.text = text;
  return true;
}

SolidHost::~SolidHost() {
  if (texture_) glDeleteTextures(1, &texture_);
}

void SolidHost::unload() {
  if (texture_) glDeleteTextures(1, &texture_);
  texture_ = 0;
  TestHost::unload();
}

bool SolidHost::render(std::span<const unsigned>, unsigned& out) {
  if (!loaded) return false;
  const int w = width > 0 ? width : 16;
  const int h = height > 0 ? height : 16;
  if (texture_ == 0 || uploaded_ != colour || uploadedWidth_ != w || uploadedHeight_ != h) {
    if (texture_ == 0) glGenTextures(1, &texture_);
    std::vector<std::uint8_t> pixels(std::size_t(w) * std::size_t(h) * 4);
    for (std::size_t i = 0; i < pixels.size(); ++i)
      pixels[i] = std::uint8_t(std::lround(std::fmin(std::fmax(colour[i % 4], 0.f), 1.f) * 255.f));
    glBindTexture(GL_TEXTURE_2D, texture_);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, w, h, 0, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glBindTexture(GL_TEXTURE_2D, 0);
    uploaded_ = colour;
    uploadedWidth_ = w;
    uploadedHeight_ = h;
  }
  ++renders;
  out = texture_;
  return true;
}

FilterHost::FilterHost(std::string expr, int w, int h) : expression(std::move(expr)) {
  effect = true;
  width = w;
  height = h;
}

FilterHost::~FilterHost() { release(); }

void FilterHost::release() {
  if (program_) glDeleteProgram(program_);
  if (vertexArray_) glDeleteVertexArrays(1, &vertexArray_);
  if (framebuffer_) glDeleteFramebuffers(1, &framebuffer_);
  if (texture_) glDeleteTextures(1, &texture_);
  program_ = vertexArray_ = framebuffer_ = texture_ = 0;
}

void FilterHost::unload() {
  release();
  TestHost::unload();
}

bool FilterHost::render(std::span<const unsigned> inputs, unsigned& out) {
  if (!loaded || inputs.empty()) return false;
  if (program_ == 0) {
    // One triangle over the whole target, texture coordinates from the position.
    const std::string vs =
        "#version 410 core\nout vec2 uv;\nvoid main() {\n"
        "  vec2 p = vec2(float((gl_VertexID & 1) << 2) - 1.0, float((gl_VertexID & 2) << 1) - 1.0);\n"
        "  uv = p * 0.5 + 0.5;\n  gl_Position = vec4(p, 0.0, 1.0);\n}\n";
    const std::string fs = "#version 410 core\nin vec2 uv;\nout vec4 colour;\nuniform sampler2D uInput;\n"
                           "void main() {\n  vec4 c = texture(uInput, uv);\n  colour = " +
                           expression + ";\n}\n";
    const auto stage = [](GLenum kind, const std::string& text) {
      const GLuint s = glCreateShader(kind);
      const char* src = text.c_str();
      glShaderSource(s, 1, &src, nullptr);
      glCompileShader(s);
      return s;
    };
    const GLuint v = stage(GL_VERTEX_SHADER, vs);
    const GLuint f = stage(GL_FRAGMENT_SHADER, fs);
    program_ = glCreateProgram();
    glAttachShader(program_, v);
    glAttachShader(program_, f);
    glLinkProgram(program_);
    glDeleteShader(v);
    glDeleteShader(f);
    GLint ok = GL_FALSE;
    glGetProgramiv(program_, GL_LINK_STATUS, &ok);
    if (ok != GL_TRUE) {
      release();
      return false;
    }
    glGenVertexArrays(1, &vertexArray_);
    glGenTextures(1, &texture_);
    glBindTexture(GL_TEXTURE_2D, texture_);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, width, height, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    glGenFramebuffers(1, &framebuffer_);
    glBindFramebuffer(GL_FRAMEBUFFER, framebuffer_);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, texture_, 0);
  }
  // Leaves its framebuffer, program and texture bound, as a real host may.
  glBindFramebuffer(GL_FRAMEBUFFER, framebuffer_);
  glViewport(0, 0, width, height);
  glUseProgram(program_);
  glActiveTexture(GL_TEXTURE0);
  glBindTexture(GL_TEXTURE_2D, inputs[0]);
  glUniform1i(glGetUniformLocation(program_, "uInput"), 0);
  glBindVertexArray(vertexArray_);
  glDrawArrays(GL_TRIANGLES, 0, 3);
  glBindVertexArray(0);
  lastInput = inputs[0];
  ++renders;
  out = texture_;
  return true;
}

}  // namespace ovrak::test
