// Cutting a layer's straight content by its mask picture and by its own luma
// (the auto mask); only the alpha changes.
#include <GL/glew.h>

#include <algorithm>

#include "ovrak/engine/Renderer.h"

namespace ovrak::engine {

void UniformCache::setMaskUniforms(unsigned program, int maskUnit, bool hasMask, float maskOpacity,
                                   const AutoMask& autoMask) {
  glUniform1i(location(program, "uMask"), maskUnit);
  glUniform1i(location(program, "uHasMask"), hasMask ? 1 : 0);
  glUniform1f(location(program, "uMaskOpacity"), std::clamp(maskOpacity, 0.f, 1.f));
  glUniform1i(location(program, "uAutoMask"), autoMask.on ? 1 : 0);
  glUniform1f(location(program, "uAutoMaskThreshold"), autoMask.threshold);
  glUniform1f(location(program, "uAutoMaskSoftness"), autoMask.softness);
}

unsigned Renderer::maskLayer(int layerId, unsigned content, unsigned mask, float maskOpacity, const AutoMask& autoMask,
                             bool toPick) {
  checkThread();
  if (content == 0 || layerId < 0 || layerId >= kLayerIds) return 0;
  if (mask == 0 && !autoMask.on) return content;
  const int deck = (layerId % 128) / 16;
  const RenderSize size = deckRenderSize(deck);
  RenderTarget& target = toPick ? pickMask_ : layerMask_[layerId];
  if (!ensureTarget(target, size.width, size.height)) return 0;

  glBindFramebuffer(GL_FRAMEBUFFER, target.framebuffer);
  glViewport(0, 0, size.width, size.height);
  glDisable(GL_BLEND);
  glClearColor(0.f, 0.f, 0.f, 0.f);
  glClear(GL_COLOR_BUFFER_BIT);
  const unsigned p = programs_.masking;
  glUseProgram(p);
  glActiveTexture(GL_TEXTURE0);
  glBindTexture(GL_TEXTURE_2D, content);
  glActiveTexture(GL_TEXTURE1);
  glBindTexture(GL_TEXTURE_2D, mask ? mask : transparentTexture_);
  glUniform1i(uniforms_.location(p, "uContent"), 0);
  uniforms_.setMaskUniforms(p, 1, mask != 0, maskOpacity, autoMask);
  glBindVertexArray(quadVertexArray_);
  glDrawArrays(GL_TRIANGLES, 0, 6);
  glBindVertexArray(0);
  // The pick is drawn for the deck's on-air side whichever bank its layer is on.
  countPass(toPick ? deck : deck + (layerId / 128) * 8, 1);
  glBindTexture(GL_TEXTURE_2D, 0);
  glActiveTexture(GL_TEXTURE0);
  glBindTexture(GL_TEXTURE_2D, 0);
  glUseProgram(0);
  glBindFramebuffer(GL_FRAMEBUFFER, 0);
  return target.texture;
}

}  // namespace ovrak::engine
