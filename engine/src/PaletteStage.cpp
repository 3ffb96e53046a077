// The renderer's side of the palette stage: the two palettes and the stage's
// settings uploaded to the one-pass program, each palette only when it changed.
#include <GL/glew.h>

#include <algorithm>
#include <cstring>

#include "ovrak/engine/Renderer.h"

namespace ovrak::engine {

void Renderer::PaletteBinding::find(unsigned program) {
  locations[0] = palettes::PaletteLocations::find(program, "uPalette0");
  locations[1] = palettes::PaletteLocations::find(program, "uPalette1");
  stage.on = glGetUniformLocation(program, "uPaletteOn");
  stage.mode = glGetUniformLocation(program, "uPaletteMode");
  stage.fade = glGetUniformLocation(program, "uPaletteFade");
  stage.amount = glGetUniformLocation(program, "uPaletteAmount");
  stage.keep = glGetUniformLocation(program, "uPaletteKeep");
  stage.stepped = glGetUniformLocation(program, "uPaletteStepped");
  stage.range = glGetUniformLocation(program, "uPaletteRange");
  uploaded = {false, false};
}

void Renderer::setPaletteUniforms(const PaletteDraw& draw) { setPaletteUniformsOn(draw, palette_); }

void Renderer::setPaletteUniformsOn(const PaletteDraw& draw, PaletteBinding& binding) {
  const PaletteStageLocations& stage = binding.stage;
  if (draw.palette0 == nullptr || !(draw.amount > 0.f)) {
    glUniform1i(stage.on, 0);
    return;
  }
  glUniform1i(stage.on, 1);
  const bool fading = draw.palette1 != nullptr && draw.fade > 0.f;
  const ZcPalette* palettes[2] = {draw.palette0, fading ? draw.palette1 : nullptr};
  for (int k = 0; k < 2; ++k) {
    const ZcPalette* src = palettes[k];
    if (src == nullptr) continue;
    if (binding.uploaded[k] && std::memcmp(&binding.cache[k], src, sizeof(ZcPalette)) == 0) continue;
    const palettes::PaletteLocations& loc = binding.locations[k];
    glUniform4fv(loc.ramp, 8, src->ramp[0].data());
    glUniform4fv(loc.hue, 8, src->hue[0].data());
    glUniform4fv(loc.weight, 2, src->weight[0].data());
    glUniform4fv(loc.info, 1, src->info.data());
    std::memcpy(&binding.cache[k], src, sizeof(ZcPalette));
    binding.uploaded[k] = true;
  }
  glUniform1i(stage.mode, draw.mode);
  glUniform1f(stage.fade, fading ? std::clamp(draw.fade, 0.f, 1.f) : 0.f);
  glUniform1f(stage.amount, std::clamp(draw.amount, 0.f, 1.f));
  glUniform1i(stage.keep, draw.keep ? 1 : 0);
  glUniform1i(stage.stepped, draw.stepped ? 1 : 0);
  glUniform4f(stage.range, draw.offset, draw.spread, draw.reverse ? 1.f : 0.f, draw.blendWrap ? 1.f : 0.f);
}

}  // namespace ovrak::engine
