// The renderer's side of the palette stage: the two palettes and the stage's
// settings uploaded to the one-pass program, each palette only when it changed.
#include <GL/glew.h>

#include <algorithm>
#include <cstring>

#include "ovrak/engine/Renderer.h"

namespace ovrak::engine {

void Renderer::setPaletteUniforms(const PaletteDraw& draw) {
  if (draw.palette0 == nullptr || !(draw.amount > 0.f)) {
    glUniform1i(paletteStage_.on, 0);
    return;
  }
  glUniform1i(paletteStage_.on, 1);
  const bool fading = draw.palette1 != nullptr && draw.fade > 0.f;
  const ZcPalette* palettes[2] = {draw.palette0, fading ? draw.palette1 : nullptr};
  for (int k = 0; k < 2; ++k) {
    const ZcPalette* src = palettes[k];
    if (src == nullptr) continue;
    if (paletteUploaded_[k] && std::memcmp(&paletteCache_[k], src, sizeof(ZcPalette)) == 0) continue;
    const palettes::PaletteLocations& loc = paletteLocations_[k];
    glUniform4fv(loc.ramp, 8, src->ramp[0].data());
    glUniform4fv(loc.hue, 8, src->hue[0].data());
    glUniform4fv(loc.weight, 2, src->weight[0].data());
    glUniform4fv(loc.info, 1, src->info.data());
    std::memcpy(&paletteCache_[k], src, sizeof(ZcPalette));
    paletteUploaded_[k] = true;
  }
  glUniform1i(paletteStage_.mode, draw.mode);
  glUniform1f(paletteStage_.fade, fading ? std::clamp(draw.fade, 0.f, 1.f) : 0.f);
  glUniform1f(paletteStage_.amount, std::clamp(draw.amount, 0.f, 1.f));
  glUniform1i(paletteStage_.keep, draw.keep ? 1 : 0);
  glUniform1i(paletteStage_.stepped, draw.stepped ? 1 : 0);
  glUniform4f(paletteStage_.range, draw.offset, draw.spread, draw.reverse ? 1.f : 0.f, draw.blendWrap ? 1.f : 0.f);
}

}  // namespace ovrak::engine
