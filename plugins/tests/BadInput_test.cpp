// Every delivered effect and source fed what a careless host sends: odd viewports, NaN
// and infinite values on every parameter, frames without input. Each answers
// FF_FAIL or clamps, never crashes, and leaves no GL error behind.
#include <GL/glew.h>
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "DeliveredTable.h"
#include "GlTestContext.h"
#include "PluginDirs.h"
#include "ovrak/ffgl/FfglAbi.h"

namespace ovrak::test {
namespace {

namespace ff = ovrak::ffgl;

TEST(BadInput, EveryEffectTakesNonsenseWithoutHarm) {
  std::string why;
  if (!glContextReady(&why)) GTEST_SKIP() << "no OpenGL 4.1 core context: " << why;
  const int w = 16, h = 9;
  std::vector<std::uint8_t> px(std::size_t(w) * h * 4, 128);
  const unsigned input = makeTexture(w, h, px);
  GLuint target = 0, fbo = 0;
  glGenTextures(1, &target);
  glBindTexture(GL_TEXTURE_2D, target);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, w, h, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
  glBindTexture(GL_TEXTURE_2D, 0);
  glGenFramebuffers(1, &fbo);
  glBindFramebuffer(GL_FRAMEBUFFER, fbo);
  glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, target, 0);
  glViewport(0, 0, w, h);

  const float nasty[] = {std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
                         -std::numeric_limits<float>::infinity(), 1e30f, -1e30f};
  const ff::Viewport viewports[] = {{0, 0, 0, 0}, {0, 0, 16384, 16384}, {0, 0, 1, 16384}, {0, 0, 16, 9}};
  for (const DeliveredRow& row : kDelivered) {
    SCOPED_TRACE(row.file);
    void* lib = dlopen((deliveredPluginDir() + "/" + row.file).c_str(), RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(lib, nullptr) << dlerror();
    auto pm = reinterpret_cast<ff::PlugMain>(dlsym(lib, "plugMain"));
    ASSERT_NE(pm, nullptr);
    for (const ff::Viewport& vp : viewports) {
      ff::Mixed made = pm(ff::kInstantiateGL, ff::fromPointer(&vp), nullptr);
      ASSERT_NE(made.uintValue, ff::kFail) << vp.width << "x" << vp.height;
      void* inst = made.pointerValue;
      ff::Texture tex{std::uint32_t(w), std::uint32_t(h), std::uint32_t(w), std::uint32_t(h), input};
      ff::Texture* inputs[1] = {&tex};
      ff::ProcessRecord frame{1, inputs, fbo};
      ff::ProcessRecord none{0, nullptr, fbo};
      // An effect needs its input; a source takes none, though one that draws through a
      // target of the viewport's size may fail where that target cannot be made.
      const std::uint32_t first = pm(ff::kProcessOpenGL, ff::fromPointer(&none), inst).uintValue;
      if (!row.source) {
        EXPECT_EQ(first, ff::kFail);
      } else if (vp.width < 8192) {
        EXPECT_EQ(first, ff::kSuccess);
      }
      for (float v : nasty) {
        for (std::uint32_t i = 0; i <= row.parameters; ++i) {
          // A text parameter takes a pointer; float bits there would be a host's own fault.
          if (pm(ff::kGetParameterType, ff::fromUint(i), nullptr).uintValue == ff::kParamText) continue;
          ff::SetParameterRecord set{i, ff::fromFloat(v)};
          pm(ff::kSetParameter, ff::fromPointer(&set), inst);
        }
        ff::SetParameterRecord nullText{0, ff::fromPointer(nullptr)};
        pm(ff::kSetParameter, ff::fromPointer(&nullText), inst);
        pm(ff::kProcessOpenGL, ff::fromPointer(&frame), inst);
        glBindFramebuffer(GL_FRAMEBUFFER, fbo);
        glViewport(0, 0, w, h);
      }
      EXPECT_EQ(pm(ff::kDeinstantiateGL, ff::fromUint(0), inst).uintValue, ff::kSuccess);
      EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
    }
    pm(ff::kDeinitialise, ff::fromUint(0), nullptr);
    dlclose(lib);
  }
  glBindFramebuffer(GL_FRAMEBUFFER, 0);
  glDeleteFramebuffers(1, &fbo);
  glDeleteTextures(1, &target);
  deleteTexture(input);
}

}  // namespace
}  // namespace ovrak::test
