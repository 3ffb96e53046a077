// The frame's steps for the pictures that leave the decks on the side: the
// library preview player and its slot request, and the shader workbench with
// its centre-pixel probe. Engine thread, inside Engine::frame, context current.
#include <GL/glew.h>

#include <chrono>

#include "ovrak/engine/Engine.h"
#include "ovrak/engine/FramePasses.h"

namespace ovrak::engine {
namespace {

std::int64_t nowNs() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

// A host may leave any framebuffer, program, texture unit or blending bound.
void resetHostState() {
  glBindFramebuffer(GL_FRAMEBUFFER, 0);
  glUseProgram(0);
  glDisable(GL_BLEND);
  glBlendFunc(GL_ONE, GL_ZERO);
  glBindVertexArray(0);
  glActiveTexture(GL_TEXTURE0);
  glBindTexture(GL_TEXTURE_2D, 0);
}

}  // namespace

void Engine::playLibraryPreview() {
  if (!libraryPreview || !resolver_) return;
  // A frame in which the bridge started a load does not start another here.
  previewPlayer_.updateLibraryPreview(*libraryPreview, previewProbe_, *resolver_, bridge_.loadsThisFrame > 0,
                                      scaledClock_, tempoClock_.bpm, barPhaseOf(tempoClock_.beats));
  resetHostState();
}

void Engine::renderWorkbench(const CompositorPlan& plan) {
  FramePictures& f = *pictures_;
  workbenchRendered_ = false;
  workbenchFrameMs_ = 0.f;
  if (!renderNeeds_.workbenchRenders) return;
  const ProbeSource& in = plan.workbenchInput;
  unsigned input = 0;
  if (in.kind == 1 && in.deck >= 0 && in.deck < 8) input = f.deckOutput[std::size_t(in.deck)];
  if (in.kind == 2 && in.deck >= 0 && in.deck < 8 && in.layer >= 0 && in.layer < 16)
    input = f.layerOutput[std::size_t(16 * in.deck + in.layer)];
  WorkbenchSlot& slot = bridge_.workbench;
  const std::int64_t start = nowNs();
  workbenchTimer_.begin();
  const unsigned picture = slot.render(input, unscaledClock_);
  resetHostState();
  workbenchTimer_.end();
  if (plan.workbenchProbe) slot.probe.sample(picture, slot.width, slot.height, unscaledClock_);
  workbenchFrameMs_ = float(nowNs() - start) / 1e6f;
  workbenchRendered_ = true;
  if (picture != 0) f.workbench = SizedPicture{picture, slot.width, slot.height};
}

void Engine::serveLibraryPreviewSlot() {
  if (!libraryPreview) return;
  int slot = -1;
  {
    std::lock_guard<std::mutex> lock(libraryPreview->mutex);
    slot = libraryPreview->slot;
  }
  const int deck = slot >= 0 && slot < 256 ? (slot % 256) / 32 : 0;
  const RenderSize size = renderer_->deckRenderSize(deck);
  previewProbe_.serveSlot(*libraryPreview, std::span<const unsigned>(slotTextures_.data(), 256), 256, size.width,
                          size.height);
}

}  // namespace ovrak::engine
