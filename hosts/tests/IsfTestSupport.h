#pragma once
// A second, unshared EGL context for the shader compiler's thread, beside the
// test's own context on the test thread (as the program has its compile window).
#include <EGL/egl.h>
#include <EGL/eglext.h>

#include <memory>
#include <string>

#include "GlTestContext.h"
#include "ovrak/engine/EngineLinks.h"
#include "ovrak/engine/IsfCompiler.h"

namespace ovrak::test {

class CompileContextWindow final : public engine::GlContextWindow {
 public:
  // Call on the thread whose EGL context is current; `usable` tells whether it worked.
  CompileContextWindow() {
    display_ = eglGetCurrentDisplay();
    if (display_ == EGL_NO_DISPLAY) return;
    EGLint configId = 0;
    eglQueryContext(display_, eglGetCurrentContext(), EGL_CONFIG_ID, &configId);
    const EGLint pick[] = {EGL_CONFIG_ID, configId, EGL_NONE};
    EGLConfig config = nullptr;
    EGLint count = 0;
    eglChooseConfig(display_, pick, &config, 1, &count);
    const EGLint attribs[] = {EGL_CONTEXT_MAJOR_VERSION, 4, EGL_CONTEXT_MINOR_VERSION, 1,
                              EGL_CONTEXT_OPENGL_PROFILE_MASK, EGL_CONTEXT_OPENGL_CORE_PROFILE_BIT, EGL_NONE};
    context_ = eglCreateContext(display_, count > 0 ? config : EGL_NO_CONFIG_KHR, EGL_NO_CONTEXT, attribs);
    if (context_ != EGL_NO_CONTEXT && count > 0) {
      const EGLint pbuffer[] = {EGL_WIDTH, 1, EGL_HEIGHT, 1, EGL_NONE};
      surface_ = eglCreatePbufferSurface(display_, config, pbuffer);
    }
  }
  ~CompileContextWindow() override {
    if (surface_ != EGL_NO_SURFACE) eglDestroySurface(display_, surface_);
    if (context_ != EGL_NO_CONTEXT) eglDestroyContext(display_, context_);
  }
  bool usable() const { return context_ != EGL_NO_CONTEXT; }
  bool makeCurrent() override {
    if (context_ == EGL_NO_CONTEXT) return false;
    if (eglMakeCurrent(display_, EGL_NO_SURFACE, EGL_NO_SURFACE, context_)) return true;
    return surface_ != EGL_NO_SURFACE && eglMakeCurrent(display_, surface_, surface_, context_);
  }
  void release() override { eglMakeCurrent(display_, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT); }

 private:
  EGLDisplay display_ = EGL_NO_DISPLAY;
  EGLContext context_ = EGL_NO_CONTEXT;
  EGLSurface surface_ = EGL_NO_SURFACE;
};

// The test's GL context with a compile thread on a context of its own.
struct CompileRig {
  std::unique_ptr<CompileContextWindow> window;
  std::unique_ptr<engine::IsfCompiler> compiler;  // stops before its window goes

  // Empty when both run, else why not (a reason to skip).
  std::string start() {
    std::string why;
    if (!glContextReady(&why)) return "no OpenGL 4.1 core context: " + why;
    window = std::make_unique<CompileContextWindow>();
    if (!window->usable()) return "no second EGL context for the compile thread";
    compiler = std::make_unique<engine::IsfCompiler>(window.get());
    if (!compiler->usable()) return "the compile context cannot be made current";
    return {};
  }
};

}  // namespace ovrak::test
