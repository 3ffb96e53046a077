// The helper chunks as text, and compiled and run in a real GL context.
#include <GL/glew.h>
#include <GLFW/glfw3.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>

#include "zorp/gpu/GlslChunks.h"
#include "ovrak/app/Platform.h"
#include "ovrak/app/UiBridge.h"

namespace ovrak {
namespace {

TEST(GlslChunks, TablesHoldTheThreeChunks) {
  ASSERT_EQ(glsl::chunks.size(), 3u);
  EXPECT_EQ(glsl::chunks.at(0).size(), 507u);
  EXPECT_EQ(glsl::chunks.at(1).size(), 553u);
  EXPECT_EQ(glsl::chunks.at(2).size(), 1260u);
  for (const auto& [id, text] : glsl::chunks) {
    EXPECT_EQ(text.front(), '\n') << id;
    EXPECT_EQ(text.find("#version"), std::string::npos) << id;
    EXPECT_EQ(text.find("uniform"), std::string::npos) << id;
  }
  EXPECT_NE(glsl::chunks.at(1).find("float map(float t, float a, float b)"), std::string::npos);
  EXPECT_EQ(glsl::chunks.count(3), 0u);
  ASSERT_EQ(glsl::chunkSets.size(), 1u);
  EXPECT_TRUE(glsl::chunkSets.at(2).empty());
}

// The unsigned hash of chunk 0, on the CPU, for comparison.
float randomReference(std::uint32_t x, std::uint32_t y) {
  const std::uint32_t k = 1103515245u;
  const std::uint32_t qx = k * ((x >> 1) ^ y);
  const std::uint32_t qy = k * ((y >> 1) ^ x);
  const std::uint32_t n = k * (qx ^ (qy >> 3));
  return static_cast<float>(n) * static_cast<float>(1.0 / 4294967295.0);
}

GLuint compile(GLenum type, const std::string& source, std::string& log) {
  GLuint s = glCreateShader(type);
  const char* text = source.c_str();
  glShaderSource(s, 1, &text, nullptr);
  glCompileShader(s);
  GLint ok = 0;
  glGetShaderiv(s, GL_COMPILE_STATUS, &ok);
  if (!ok) {
    char buf[2048] = {};
    glGetShaderInfoLog(s, sizeof buf, nullptr, buf);
    log = buf;
    glDeleteShader(s);
    return 0;
  }
  return s;
}

TEST(GlslChunks, CompileTogetherAndComputeTheirValues) {
  if (!std::getenv("DISPLAY")) GTEST_SKIP() << "no X display: run under xvfb-run -a";
  UiBridge bridge;
  PerfStatsEpoch epoch;
  Platform platform(bridge, epoch);
  if (!platform.init(WindowRequest{})) GTEST_SKIP() << "no GL context could be made here";
  glfwMakeContextCurrent(platform.engineWindow());

  const std::string vs =
      "#version 410 core\n"
      "void main() {\n"
      "  vec2 p = vec2((gl_VertexID << 1) & 2, gl_VertexID & 2);\n"
      "  gl_Position = vec4(p * 2.0 - 1.0, 0.0, 1.0);\n"
      "}\n";
  // Chunks 0 and 2 both define random3, on different argument types.
  const std::string fs = "#version 410 core\nuniform vec2 resolution;\nuniform int frame;\nout vec4 o;\n" +
                         glsl::chunks.at(0) + glsl::chunks.at(2) + glsl::chunks.at(1) +
                         "void main() {\n"
                         "  int i = int(gl_FragCoord.x);\n"
                         "  if (i == 0) o = vec4(random(uvec2(0u)), random3(uvec3(0u)));\n"
                         "  else if (i == 1) o = vec4(map(3.0, 1.0, 3.0), map(1.0, 1.0, 3.0),\n"
                         "      map(5.0, 0.0, 10.0, 100.0, 200.0), map(vec2(2.0), vec2(1.0), vec2(3.0)).y);\n"
                         "  else if (i == 2) o = vec4(random(uvec2(12345u, 678u)), random3(vec3(1.5, 2.5, 3.5)));\n"
                         "  else o = vec4(simplex3d(vec3(0.3, 1.7, 2.2)),\n"
                         "      fractal_noise(vec3(0.1, 0.2, 0.3), vec4(0.5, 0.25, 0.125, 0.0625)), random(),\n"
                         "      map(vec2(7.0), vec2(0.0), vec2(10.0), vec2(0.0), vec2(1.0)).x);\n"
                         "}\n";
  std::string log;
  GLuint v = compile(GL_VERTEX_SHADER, vs, log);
  ASSERT_NE(v, 0u) << log;
  GLuint f = compile(GL_FRAGMENT_SHADER, fs, log);
  ASSERT_NE(f, 0u) << log;
  GLuint program = glCreateProgram();
  glAttachShader(program, v);
  glAttachShader(program, f);
  glLinkProgram(program);
  GLint linked = 0;
  glGetProgramiv(program, GL_LINK_STATUS, &linked);
  ASSERT_EQ(linked, GL_TRUE);

  GLuint tex = 0, fbo = 0, vao = 0;
  glGenTextures(1, &tex);
  glBindTexture(GL_TEXTURE_2D, tex);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA32F, 4, 1, 0, GL_RGBA, GL_FLOAT, nullptr);
  glGenFramebuffers(1, &fbo);
  glBindFramebuffer(GL_FRAMEBUFFER, fbo);
  glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, tex, 0);
  ASSERT_EQ(glCheckFramebufferStatus(GL_FRAMEBUFFER), static_cast<GLenum>(GL_FRAMEBUFFER_COMPLETE));
  glGenVertexArrays(1, &vao);
  glBindVertexArray(vao);
  glViewport(0, 0, 4, 1);
  glUseProgram(program);
  glUniform2f(glGetUniformLocation(program, "resolution"), 4.f, 1.f);
  glUniform1i(glGetUniformLocation(program, "frame"), 7);
  glDrawArrays(GL_TRIANGLES, 0, 3);
  float px[16] = {};
  glReadPixels(0, 0, 4, 1, GL_RGBA, GL_FLOAT, px);
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));

  for (int c = 0; c < 4; ++c) EXPECT_EQ(px[c], 0.f) << "zero inputs hash to zero, component " << c;
  EXPECT_FLOAT_EQ(px[4], 1.f);    // map(b, a, b)
  EXPECT_FLOAT_EQ(px[5], 0.f);    // map(a, a, b)
  EXPECT_FLOAT_EQ(px[6], 150.f);  // 5 of 0..10 onto 100..200
  EXPECT_FLOAT_EQ(px[7], 0.5f);
  EXPECT_NEAR(px[8], randomReference(12345u, 678u), 1e-6);
  for (int c = 9; c < 12; ++c) {
    EXPECT_GE(px[c], 0.f);
    EXPECT_LT(px[c], 1.f);
  }
  EXPECT_TRUE(std::isfinite(px[12]));
  EXPECT_LE(std::fabs(px[12]), 1.5f);
  EXPECT_TRUE(std::isfinite(px[13]));
  EXPECT_GE(px[14], 0.f);
  EXPECT_LE(px[14], 1.f);
  EXPECT_FLOAT_EQ(px[15], 0.7f);

  glDeleteVertexArrays(1, &vao);
  glDeleteFramebuffers(1, &fbo);
  glDeleteTextures(1, &tex);
  glDeleteProgram(program);
  glDeleteShader(v);
  glDeleteShader(f);
  glfwMakeContextCurrent(nullptr);
  platform.shutdown(nullptr);
}

}  // namespace
}  // namespace ovrak
