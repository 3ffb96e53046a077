#include "SourceTargets.h"

#include <GL/glew.h>

#include <iostream>

#include "ovrak/engine/IsfCompiler.h"

namespace ovrak::hosts {

bool makeOutputTarget(unsigned& framebuffer, unsigned& texture, int width, int height, const char* failure) {
  if (gl::makeColorTarget(framebuffer, texture, width, height)) return true;
  std::cerr << failure << std::endl;
  deleteOutputTarget(framebuffer, texture);
  return false;
}

void deleteOutputTarget(unsigned& framebuffer, unsigned& texture) {
  if (framebuffer) glDeleteFramebuffers(1, &framebuffer);
  if (texture) glDeleteTextures(1, &texture);
  framebuffer = texture = 0;
}

}  // namespace ovrak::hosts
