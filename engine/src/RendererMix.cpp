// The renderer's shared two-texture pass, the step under every timed mix.
#include <GL/glew.h>

#include "ovrak/engine/Renderer.h"

namespace ovrak::engine {

unsigned Renderer::mixTextures(int counterIndex, RenderTarget& target, int width, int height, unsigned from,
                               float fromWeight, unsigned to, float toWeight, unsigned program) {
  checkThread();
  if (width <= 0 || height <= 0) return 0;
  if (!target.framebuffer || target.width != width || target.height != height) {
    destroyTarget(target);
    if (!createTarget(target, width, height)) return 0;
  }
  const unsigned p = program != 0 ? program : programs_.crossfade;
  glUseProgram(p);
  glBindFramebuffer(GL_FRAMEBUFFER, target.framebuffer);
  glViewport(0, 0, width, height);
  glClearColor(0.f, 0.f, 0.f, 0.f);
  glClear(GL_COLOR_BUFFER_BIT);
  // A missing picture reads as transparent black.
  glActiveTexture(GL_TEXTURE0);
  glBindTexture(GL_TEXTURE_2D, from != 0 ? from : transparentTexture_);
  glActiveTexture(GL_TEXTURE1);
  glBindTexture(GL_TEXTURE_2D, to != 0 ? to : transparentTexture_);
  glUniform1i(uniforms_.location(p, "uFromTex"), 0);
  glUniform1i(uniforms_.location(p, "uToTex"), 1);
  glUniform1f(uniforms_.location(p, "uFromWeight"), fromWeight);
  glUniform1f(uniforms_.location(p, "uToWeight"), toWeight);
  glDisable(GL_BLEND);
  glBindVertexArray(quadVertexArray_);
  glDrawArrays(GL_TRIANGLES, 0, 6);
  glBindVertexArray(0);
  countPass(counterIndex, 1);
  glBindTexture(GL_TEXTURE_2D, 0);
  glActiveTexture(GL_TEXTURE0);
  glBindTexture(GL_TEXTURE_2D, 0);
  glUseProgram(0);
  glBindFramebuffer(GL_FRAMEBUFFER, 0);
  return target.texture;
}

}  // namespace ovrak::engine
