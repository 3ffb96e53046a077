#include "ovrak/engine/MaskTextures.h"

#include <GL/glew.h>

#include <iostream>

namespace ovrak::engine {

void MaskTextures::bakeProgram(unsigned program) {
  if (program == 0) {
    std::cerr << "Mapping: the mask bake program failed; inverted or thresholded "
              << "masks will mask nothing" << std::endl;
    return;
  }
  bakeProgram_ = program;
  cutLocation_ = glGetUniformLocation(program, "uCut");
  invertLocation_ = glGetUniformLocation(program, "uInvert");
  glUseProgram(program);
  glUniform1i(glGetUniformLocation(program, "uSource"), 0);
  glUseProgram(0);
  glGenVertexArrays(1, &bakeVertexArray_);
  glGenFramebuffers(1, &bakeFramebuffer_);
}

void MaskTextures::clear() {
  if (bakeFramebuffer_) glDeleteFramebuffers(1, &bakeFramebuffer_);
  if (bakeVertexArray_) glDeleteVertexArrays(1, &bakeVertexArray_);
  if (bakeProgram_) glDeleteProgram(bakeProgram_);
  bakeFramebuffer_ = bakeVertexArray_ = bakeProgram_ = 0;
  cutLocation_ = invertLocation_ = -1;
}

unsigned MaskTextures::getImage(const std::string&, bool, float, bool& pending) {
  pending = false;
  return 0;
}

unsigned MaskTextures::getShape(int, const std::string&, float, float, bool, bool& pending) {
  pending = false;
  return 0;
}

void MaskTextures::collect() {}

}  // namespace ovrak::engine
