#pragma once
// The two hidden GL contexts of a run, the engine's and the shader
// compiler's, as the threads that use them make them current: the hidden
// GLFW windows' contexts, or, in a headless run with no display, contexts
// of Mesa's surfaceless EGL platform.
#include <memory>
#include <string>

#include "ovrak/engine/EngineLinks.h"

struct GLFWwindow;

namespace ovrak::app {

class GlContexts {
 public:
  virtual ~GlContexts() = default;
  virtual engine::GlContextWindow* engine() = 0;
  // Null when the compile context could not be made.
  virtual engine::GlContextWindow* compiler() = 0;
};

// The contexts of two GLFW windows (the compile window may be null); the
// windows stay owned by the platform.
std::unique_ptr<GlContexts> glfwWindowContexts(GLFWwindow* engineWindow, GLFWwindow* compileWindow);

// Two unshared OpenGL 4.1 core contexts on EGL's surfaceless platform. Null,
// with `why` filled, when no engine context can be made; a missing compile
// context only fills `compileWhy`.
std::unique_ptr<GlContexts> surfacelessEglContexts(std::string& why, std::string& compileWhy);

}  // namespace ovrak::app
