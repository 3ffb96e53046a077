#include "GlTestContext.h"

#include <GL/glew.h>
#include <EGL/egl.h>
#include <EGL/eglext.h>
#include <GLFW/glfw3.h>

#include <cstdlib>

namespace ovrak::test {
namespace {

struct Context {
  bool ready = false;
  std::string why;
};

// What makes the one context current again, on whichever thread asks.
struct Binding {
  EGLDisplay display = EGL_NO_DISPLAY;
  EGLSurface surface = EGL_NO_SURFACE;
  EGLContext context = EGL_NO_CONTEXT;
  GLFWwindow* window = nullptr;
};

Binding& binding() {
  static Binding b;
  return b;
}

bool loadGl(std::string& why) {
  glewExperimental = GL_TRUE;
  GLenum r = glewInit();
  // Debian's GLEW is built for GLX: with an EGL context the GL entry points load
  // and only the GLX part reports that it has no display.
  if (r != GLEW_OK && r != GLEW_ERROR_NO_GLX_DISPLAY) {
    why = std::string("glewInit failed: ") + reinterpret_cast<const char*>(glewGetErrorString(r));
    return false;
  }
  if (glGenFramebuffers == nullptr || glFenceSync == nullptr) {
    why = "GLEW loaded no GL 4.1 entry points";
    return false;
  }
  while (glGetError() != GL_NO_ERROR) {
  }
  GLint major = 0, minor = 0;
  glGetIntegerv(GL_MAJOR_VERSION, &major);
  glGetIntegerv(GL_MINOR_VERSION, &minor);
  if (major * 10 + minor < 41) {
    why = "context is only OpenGL " + std::to_string(major) + "." + std::to_string(minor);
    return false;
  }
  return true;
}

bool makeEgl(std::string& why) {
  auto getPlatformDisplay =
      reinterpret_cast<PFNEGLGETPLATFORMDISPLAYEXTPROC>(eglGetProcAddress("eglGetPlatformDisplayEXT"));
  EGLDisplay dpy = EGL_NO_DISPLAY;
  if (getPlatformDisplay) dpy = getPlatformDisplay(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
  if (dpy == EGL_NO_DISPLAY) {
    why = "EGL: no surfaceless display";
    return false;
  }
  EGLint major = 0, minor = 0;
  if (!eglInitialize(dpy, &major, &minor)) {
    why = "EGL: eglInitialize failed";
    return false;
  }
  if (!eglBindAPI(EGL_OPENGL_API)) {
    why = "EGL: no desktop OpenGL API";
    return false;
  }
  const EGLint configAttribs[] = {EGL_SURFACE_TYPE, EGL_PBUFFER_BIT, EGL_RENDERABLE_TYPE, EGL_OPENGL_BIT,
                                  EGL_NONE};
  EGLConfig config = nullptr;
  EGLint count = 0;
  eglChooseConfig(dpy, configAttribs, &config, 1, &count);
  const EGLint contextAttribs[] = {EGL_CONTEXT_MAJOR_VERSION, 4, EGL_CONTEXT_MINOR_VERSION, 1,
                                   EGL_CONTEXT_OPENGL_PROFILE_MASK, EGL_CONTEXT_OPENGL_CORE_PROFILE_BIT,
                                   EGL_NONE};
  EGLContext ctx = eglCreateContext(dpy, count > 0 ? config : EGL_NO_CONFIG_KHR, EGL_NO_CONTEXT, contextAttribs);
  if (ctx == EGL_NO_CONTEXT) {
    why = "EGL: no 4.1 core context";
    return false;
  }
  EGLSurface surface = EGL_NO_SURFACE;
  binding() = Binding{dpy, surface, ctx, nullptr};
  if (!eglMakeCurrent(dpy, surface, surface, ctx)) {
    // Without surfaceless contexts a tiny pbuffer gives the context something to bind.
    const EGLint pbufferAttribs[] = {EGL_WIDTH, 16, EGL_HEIGHT, 16, EGL_NONE};
    if (count > 0) surface = eglCreatePbufferSurface(dpy, config, pbufferAttribs);
    if (surface == EGL_NO_SURFACE || !eglMakeCurrent(dpy, surface, surface, ctx)) {
      why = "EGL: eglMakeCurrent failed";
      eglDestroyContext(dpy, ctx);
      binding() = Binding{};
      return false;
    }
    binding().surface = surface;
  }
  return true;
}

bool makeGlfw(std::string& why) {
  const char* display = std::getenv("DISPLAY");
  if (display == nullptr || *display == '\0') {
    why = "GLFW: no DISPLAY (run under xvfb-run -a)";
    return false;
  }
  if (!glfwInit()) {
    why = "GLFW: glfwInit failed";
    return false;
  }
  glfwWindowHint(GLFW_VISIBLE, GLFW_FALSE);
  glfwWindowHint(GLFW_CONTEXT_VERSION_MAJOR, 4);
  glfwWindowHint(GLFW_CONTEXT_VERSION_MINOR, 1);
  glfwWindowHint(GLFW_OPENGL_PROFILE, GLFW_OPENGL_CORE_PROFILE);
  glfwWindowHint(GLFW_OPENGL_FORWARD_COMPAT, GLFW_TRUE);
  GLFWwindow* window = glfwCreateWindow(16, 16, "ovrak tests", nullptr, nullptr);
  if (window == nullptr) {
    why = "GLFW: no 4.1 core window";
    return false;
  }
  glfwMakeContextCurrent(window);
  binding() = Binding{EGL_NO_DISPLAY, EGL_NO_SURFACE, EGL_NO_CONTEXT, window};
  return true;
}

Context& context() {
  static Context c = [] {
    Context made;
    std::string eglWhy, glfwWhy;
    if (makeEgl(eglWhy) && loadGl(eglWhy)) {
      made.ready = true;
    } else if (makeGlfw(glfwWhy) && loadGl(glfwWhy)) {
      made.ready = true;
    } else {
      made.why = eglWhy + "; " + glfwWhy;
    }
    return made;
  }();
  return c;
}

}  // namespace

bool glContextReady(std::string* why) {
  Context& c = context();
  if (!c.ready && why) *why = c.why;
  return c.ready;
}

bool makeContextCurrent() {
  const Binding& b = binding();
  if (b.window) {
    glfwMakeContextCurrent(b.window);
    return true;
  }
  if (b.context == EGL_NO_CONTEXT) return false;
  return eglMakeCurrent(b.display, b.surface, b.surface, b.context) == EGL_TRUE;
}

void releaseContext() {
  const Binding& b = binding();
  if (b.window) {
    glfwMakeContextCurrent(nullptr);
  } else if (b.context != EGL_NO_CONTEXT) {
    eglMakeCurrent(b.display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
  }
}

unsigned makeTexture(int w, int h, const std::vector<std::uint8_t>& rgba) {
  GLuint t = 0;
  glGenTextures(1, &t);
  glBindTexture(GL_TEXTURE_2D, t);
  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, w, h, 0, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
  glBindTexture(GL_TEXTURE_2D, 0);
  return t;
}

unsigned makeSolidTexture(int w, int h, std::uint8_t r, std::uint8_t g, std::uint8_t b, std::uint8_t a) {
  std::vector<std::uint8_t> px(static_cast<std::size_t>(w) * h * 4);
  for (std::size_t i = 0; i < px.size(); i += 4) {
    px[i] = r;
    px[i + 1] = g;
    px[i + 2] = b;
    px[i + 3] = a;
  }
  return makeTexture(w, h, px);
}

void deleteTexture(unsigned texture) {
  GLuint t = texture;
  if (t) glDeleteTextures(1, &t);
}

void textureSize(unsigned texture, int& w, int& h) {
  w = h = 0;
  if (!texture) return;
  glBindTexture(GL_TEXTURE_2D, texture);
  glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_WIDTH, &w);
  glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_HEIGHT, &h);
  glBindTexture(GL_TEXTURE_2D, 0);
}

std::vector<std::uint8_t> readTexture(unsigned texture) {
  int w = 0, h = 0;
  textureSize(texture, w, h);
  std::vector<std::uint8_t> px(static_cast<std::size_t>(w) * h * 4);
  if (px.empty()) return px;
  glBindTexture(GL_TEXTURE_2D, texture);
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, px.data());
  glBindTexture(GL_TEXTURE_2D, 0);
  return px;
}

}  // namespace ovrak::test
