#include "GlContexts.h"

// GLEW before GLFW: in a unity batch the GL loader follows, and GLFW would bring gl.h first.
#include <GL/glew.h>
#include <EGL/egl.h>
#include <EGL/eglext.h>
#include <GLFW/glfw3.h>


namespace ovrak::app {
namespace {

class GlfwWindowContext final : public engine::GlContextWindow {
 public:
  explicit GlfwWindowContext(GLFWwindow* window) : window_(window) {}
  bool makeCurrent() override {
    if (window_ == nullptr) return false;
    glfwMakeContextCurrent(window_);
    return glfwGetCurrentContext() == window_;
  }
  void release() override { glfwMakeContextCurrent(nullptr); }

 private:
  GLFWwindow* window_;
};

class GlfwContextPair final : public GlContexts {
 public:
  GlfwContextPair(GLFWwindow* engineWindow, GLFWwindow* compileWindow)
      : engine_(engineWindow), compiler_(compileWindow), hasCompiler_(compileWindow != nullptr) {}
  engine::GlContextWindow* engine() override { return &engine_; }
  engine::GlContextWindow* compiler() override { return hasCompiler_ ? &compiler_ : nullptr; }

 private:
  GlfwWindowContext engine_;
  GlfwWindowContext compiler_;
  bool hasCompiler_;
};

// One EGL context with the surface it binds: none where surfaceless
// contexts work, else a tiny pbuffer of its own (a surface may be current on
// one thread only, and the two contexts live on two threads).
class EglContext final : public engine::GlContextWindow {
 public:
  EglContext(EGLDisplay display, EGLContext context, EGLSurface surface)
      : display_(display), context_(context), surface_(surface) {}
  ~EglContext() override {
    if (surface_ != EGL_NO_SURFACE) eglDestroySurface(display_, surface_);
    eglDestroyContext(display_, context_);
  }
  EglContext(const EglContext&) = delete;
  EglContext& operator=(const EglContext&) = delete;
  // The bound client API is per thread, and the calling thread may never have bound OpenGL.
  bool makeCurrent() override {
    eglBindAPI(EGL_OPENGL_API);
    return eglMakeCurrent(display_, surface_, surface_, context_) == EGL_TRUE;
  }
  void release() override {
    eglBindAPI(EGL_OPENGL_API);
    eglMakeCurrent(display_, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
  }

 private:
  EGLDisplay display_;
  EGLContext context_;
  EGLSurface surface_;
};

std::unique_ptr<EglContext> makeEglContext(EGLDisplay display, std::string& why) {
  const EGLint configAttribs[] = {EGL_SURFACE_TYPE, EGL_PBUFFER_BIT, EGL_RENDERABLE_TYPE, EGL_OPENGL_BIT, EGL_NONE};
  EGLConfig config = nullptr;
  EGLint count = 0;
  if (!eglChooseConfig(display, configAttribs, &config, 1, &count)) count = 0;
  const EGLint contextAttribs[] = {EGL_CONTEXT_MAJOR_VERSION, 4, EGL_CONTEXT_MINOR_VERSION, 1,
                                   EGL_CONTEXT_OPENGL_PROFILE_MASK, EGL_CONTEXT_OPENGL_CORE_PROFILE_BIT, EGL_NONE};
  EGLContext context = eglCreateContext(display, count > 0 ? config : EGL_NO_CONFIG_KHR, EGL_NO_CONTEXT, contextAttribs);
  if (context == EGL_NO_CONTEXT) {
    why = "EGL: no OpenGL 4.1 core context";
    return nullptr;
  }
  // Try without a surface first; the calling thread is left with no context.
  EGLSurface surface = EGL_NO_SURFACE;
  if (eglMakeCurrent(display, EGL_NO_SURFACE, EGL_NO_SURFACE, context) != EGL_TRUE) {
    const EGLint pbufferAttribs[] = {EGL_WIDTH, 16, EGL_HEIGHT, 16, EGL_NONE};
    if (count > 0) surface = eglCreatePbufferSurface(display, config, pbufferAttribs);
    if (surface == EGL_NO_SURFACE || eglMakeCurrent(display, surface, surface, context) != EGL_TRUE) {
      if (surface != EGL_NO_SURFACE) eglDestroySurface(display, surface);
      eglDestroyContext(display, context);
      why = "EGL: the context cannot be made current";
      return nullptr;
    }
  }
  eglMakeCurrent(display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
  return std::make_unique<EglContext>(display, context, surface);
}

class EglContextPair final : public GlContexts {
 public:
  explicit EglContextPair(EGLDisplay display) : display_(display) {}
  ~EglContextPair() override {
    compiler_.reset();
    engine_.reset();
    eglTerminate(display_);
    eglReleaseThread();
  }
  EglContextPair(const EglContextPair&) = delete;
  EglContextPair& operator=(const EglContextPair&) = delete;
  engine::GlContextWindow* engine() override { return engine_.get(); }
  engine::GlContextWindow* compiler() override { return compiler_.get(); }

  EGLDisplay display_;
  std::unique_ptr<EglContext> engine_;
  std::unique_ptr<EglContext> compiler_;
};

}  // namespace

std::unique_ptr<GlContexts> glfwWindowContexts(GLFWwindow* engineWindow, GLFWwindow* compileWindow) {
  return std::make_unique<GlfwContextPair>(engineWindow, compileWindow);
}

std::unique_ptr<GlContexts> surfacelessEglContexts(std::string& why, std::string& compileWhy) {
  auto getPlatformDisplay =
      reinterpret_cast<PFNEGLGETPLATFORMDISPLAYEXTPROC>(eglGetProcAddress("eglGetPlatformDisplayEXT"));
  EGLDisplay display = EGL_NO_DISPLAY;
  if (getPlatformDisplay) display = getPlatformDisplay(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
  if (display == EGL_NO_DISPLAY) {
    why = "EGL: no surfaceless platform";
    return nullptr;
  }
  if (eglInitialize(display, nullptr, nullptr) != EGL_TRUE) {
    why = "EGL: eglInitialize failed";
    return nullptr;
  }
  if (eglBindAPI(EGL_OPENGL_API) != EGL_TRUE) {
    eglTerminate(display);
    why = "EGL: no desktop OpenGL";
    return nullptr;
  }
  auto pair = std::make_unique<EglContextPair>(display);
  pair->engine_ = makeEglContext(display, why);
  if (!pair->engine_) return nullptr;
  pair->compiler_ = makeEglContext(display, compileWhy);
  return pair;
}

}  // namespace ovrak::app
