#include "GlLoader.h"

#include <GL/glew.h>

namespace ovrak::engine {

bool loadGlFunctions(std::string& message) {
  glewExperimental = GL_TRUE;
  const GLenum result = glewInit();
  // Debian's GLEW is built for GLX: an EGL context loads fine and only the
  // GLX part reports that it has no display.
  if (result == GLEW_OK || result == GLEW_ERROR_NO_GLX_DISPLAY) {
    if (glGetString(GL_VERSION) == nullptr || glFenceSync == nullptr) {
      message = "no current OpenGL context";
      return false;
    }
    while (glGetError() != GL_NO_ERROR) {
    }
    return true;
  }
  const auto* text = reinterpret_cast<const char*>(glewGetErrorString(result));
  message = std::string(text ? text : "unknown error") + " (" + std::to_string(result) + ")";
  return false;
}

}  // namespace ovrak::engine
