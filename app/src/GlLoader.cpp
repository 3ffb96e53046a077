#include "ovrak/app/GlLoader.h"

#include <GL/glew.h>

namespace ovrak {

bool initGlew(std::string& error) {
  glewExperimental = GL_TRUE;  // core profiles hide extensions GLEW would otherwise miss
  const GLenum result = glewInit();
  // 4: no GLX display, which GLEW reports for contexts it still loaded fine.
  if (result == GLEW_OK || result == 4) {
    glGetError();  // GLEW's probing may leave an error behind
    return true;
  }
  const auto* text = reinterpret_cast<const char*>(glewGetErrorString(result));
  error = text ? std::string(text) + " (" + std::to_string(result) + ")" : "unknown GLEW error";
  return false;
}

}  // namespace ovrak
