// The framework's own pieces: the frame clock, chunk pasting, programs that fail
// to build, the uniform cache and off-screen targets.
#include <GL/glew.h>
#include <gtest/gtest.h>

#include <string>

#include "GlTestContext.h"
#include "ovrak/plugin/GpuPasses.h"
#include "ovrak/plugin/NativeHead.h"

namespace ovrak::test {
namespace {

using zorp::nativehead::FrameClock;

TEST(FrameClockTest, HostTimeWinsOnceItMovesAndStepsStayInRange) {
  FrameClock c;
  c.updateAt(5.0, 120.f, 0.9f, 1'000'000'000);
  EXPECT_EQ(c.dt, 0.0);  // the first frame
  c.updateAt(5.0, 120.f, 0.95f, 1'100'000'000);
  EXPECT_NEAR(c.dt, 0.1, 1e-9);  // host time stands still: the wall clock
  c.updateAt(5.02, 120.f, 0.1f, 1'500'000'000);
  EXPECT_NEAR(c.dt, 0.02, 1e-9);  // host time moved: it wins from now on
  EXPECT_EQ(c.barCount, 1u);      // 0.95 -> 0.1 wrapped into a new bar
  EXPECT_NEAR(c.bars, 1.1, 1e-6);
  c.updateAt(5.02, 120.f, 0.2f, 2'500'000'000);
  EXPECT_EQ(c.dt, 0.0);  // standing host time no longer falls back to the wall clock
  c.updateAt(4.0, 120.f, 0.3f, 2'600'000'000);
  EXPECT_EQ(c.dt, 0.0);  // a jump back is no negative step
  c.updateAt(9.0, 120.f, 0.4f, 2'700'000'000);
  EXPECT_EQ(c.dt, 0.25);  // a pause counts a quarter second at most
  c.updateAt(9.1, 120.f, 0.6f, 2'800'000'000);
  c.updateAt(9.2, 120.f, 0.2f, 2'900'000'000);
  EXPECT_EQ(c.barCount, 1u);  // 0.6 -> 0.2 is no wrap
}

TEST(InjectChunkTest, PastesAfterTheFirstLine) {
  EXPECT_EQ(zorp::injectChunk("#version 410 core\nvoid main() {}", "float f;"),
            "#version 410 core\nfloat f;\nvoid main() {}");
  EXPECT_EQ(zorp::injectChunk("no line end", "C"), "no line end\nC\n");
  EXPECT_EQ(zorp::injectChunks("V\nbody", "A", "B", "C"), "V\nA\nB\nC\nbody");
  EXPECT_EQ(zorp::injectChunk(nullptr, nullptr), "\n\n");
}

TEST(GpuPassesTest, BrokenProgramsLeaveNothingAndTargetsKeepTheirSize) {
  std::string why;
  if (!glContextReady(&why)) GTEST_SKIP() << "no OpenGL 4.1 core context: " << why;
  zorp::Pass broken;
  testing::internal::CaptureStdout();
  EXPECT_FALSE(broken.build("#version 410 core\nvoid main() { syntax error }\n"));
  const std::string printed = testing::internal::GetCapturedStdout();
  EXPECT_NE(printed.find("Fragment Shader error: "), std::string::npos) << printed;
  EXPECT_EQ(broken.program(), 0u);
  zorp::ShaderProgram empty;
  EXPECT_FALSE(empty.compile("", "x"));

  zorp::Pass pass;
  ASSERT_TRUE(pass.build("#version 410 core\nuniform float uUsed;\nout vec4 o;\nvoid main() { o = vec4(uUsed); }\n"));
  EXPECT_EQ(pass.uniformLocation("uMissing"), -1);
  EXPECT_EQ(pass.uniformLocation("uMissing"), -1);
  EXPECT_GE(pass.uniformLocation("uUsed"), 0);
  pass.release();

  zorp::gpupasses::Target t;
  EXPECT_TRUE(t.ensure(0, 4, GL_RGBA8));
  EXPECT_EQ(t.width(), 1);
  EXPECT_EQ(t.height(), 4);
  EXPECT_FALSE(t.ensure(0, 4, GL_RGBA8));  // unchanged: kept, not cleared again
  EXPECT_TRUE(t.ensure(0, 4, GL_RGBA16F));
  t.release();
  EXPECT_EQ(t.framebuffer(), 0u);
  EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

// A chained target holds every level from the start, so a level can be drawn
// into and read back without first writing the ones above it.
TEST(GpuPassesTest, ChainedTargetsHoldEveryLevelAtEachSize) {
  std::string why;
  if (!glContextReady(&why)) GTEST_SKIP() << "no OpenGL 4.1 core context: " << why;
  struct Case {
    int width, height;
    GLenum format;
    int levels;
  };
  const Case cases[] = {{64, 36, GL_RGBA8, 7}, {1, 1, GL_RGBA8, 1}, {1920, 1080, GL_RGBA8, 11}, {5, 3, GL_RGBA16F, 3}};
  zorp::gpupasses::Target t(zorp::gpupasses::Target::Levels::Chain);
  GLuint fbo = 0;
  glGenFramebuffers(1, &fbo);
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height));
    ASSERT_TRUE(t.ensureToOverwrite(c.width, c.height, c.format));
    EXPECT_EQ(t.levelCount(), c.levels);
    const int last = c.levels - 1;
    GLint w = 0, h = 0, maxLevel = -1;
    glBindTexture(GL_TEXTURE_2D, t.texture());
    glGetTexLevelParameteriv(GL_TEXTURE_2D, last, GL_TEXTURE_WIDTH, &w);
    glGetTexLevelParameteriv(GL_TEXTURE_2D, last, GL_TEXTURE_HEIGHT, &h);
    glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, &maxLevel);
    EXPECT_EQ(w, 1);
    EXPECT_EQ(h, 1);
    EXPECT_EQ(maxLevel, c.levels > 1 ? last : 1000);
    glBindTexture(GL_TEXTURE_2D, 0);
    // The coarsest level takes a clear and gives it back.
    glBindFramebuffer(GL_FRAMEBUFFER, fbo);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, t.texture(), last);
    ASSERT_EQ(glCheckFramebufferStatus(GL_FRAMEBUFFER), GLenum(GL_FRAMEBUFFER_COMPLETE));
    const GLfloat colour[4] = {1.f, 0.5f, 0.f, 1.f};
    glClearBufferfv(GL_COLOR, 0, colour);
    GLubyte px[4] = {};
    glReadPixels(0, 0, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, px);
    EXPECT_EQ(px[0], 255);
    EXPECT_NEAR(px[1], 128, 1);
    EXPECT_EQ(px[2], 0);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, 0, 0);
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
  }
  glDeleteFramebuffers(1, &fbo);
  t.release();
  EXPECT_EQ(t.levelCount(), 0);
  EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

// A target has a depth buffer once a pass draws into it with depth testing on,
// and that buffer holds back what lies behind it; without the test none is made.
TEST(GpuPassesTest, TargetsGainDepthWhenAPassTestsDepth) {
  std::string why;
  if (!glContextReady(&why)) GTEST_SKIP() << "no OpenGL 4.1 core context: " << why;
  zorp::Pass pass;
  ASSERT_TRUE(pass.build("#version 410 core\nout vec4 c;\nvoid main() { c = vec4(1.0); }\n"));
  struct Case {
    bool depthTest;
    float clearDepth;  // the quad lies at depth 0.5
    GLubyte red;       // what the quad leaves over a black clear
    const char* what;
  } cases[] = {{false, 0.25f, 255, "no depth test: no buffer, the quad is drawn"},
               {true, 1.f, 255, "in front of the cleared depth"},
               {true, 0.25f, 0, "behind the cleared depth"}};
  const zorp::HostTarget host{0, 0, 0, 8, 4, true};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    zorp::gpupasses::Target t;
    ASSERT_TRUE(t.ensure(8, 4, GL_RGBA8));
    EXPECT_EQ(t.depthRenderbuffer(), 0u);
    if (c.depthTest) glEnable(GL_DEPTH_TEST);
    {
      zorp::gpupasses::Scope scope(host);
      scope.drawInto(t, [&] {
        glClearDepth(c.clearDepth);
        glClearColor(0, 0, 0, 0);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        zorp::ScopedProgramUse use(pass.program());
        pass.draw();
        GLubyte px[4] = {};
        glReadPixels(3, 2, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, px);
        EXPECT_EQ(px[0], c.red);
      });
    }
    glDisable(GL_DEPTH_TEST);
    glClearDepth(1.0);
    EXPECT_EQ(t.depthRenderbuffer() != 0, c.depthTest);
    if (c.depthTest) {
      glBindFramebuffer(GL_FRAMEBUFFER, t.framebuffer());
      GLint bits = 0;
      glGetFramebufferAttachmentParameteriv(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_FRAMEBUFFER_ATTACHMENT_DEPTH_SIZE,
                                            &bits);
      EXPECT_GE(bits, 24);
      EXPECT_EQ(glCheckFramebufferStatus(GL_FRAMEBUFFER), GLenum(GL_FRAMEBUFFER_COMPLETE));
      glBindFramebuffer(GL_FRAMEBUFFER, 0);
    }
    t.release();
    EXPECT_EQ(t.depthRenderbuffer(), 0u);
  }
  pass.release();
  EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

}  // namespace
}  // namespace ovrak::test
