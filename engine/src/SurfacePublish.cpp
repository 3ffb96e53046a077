// The frame's surface publishes, in the order the interface's slots expect.
#include "ovrak/engine/CompositorPlan.h"
#include "ovrak/engine/FrameSurfaces.h"
#include "ovrak/engine/PublishPool.h"

namespace ovrak::engine {

void publishFrameSurfaces(PublishPool& pool, const FrameSurfaces& pictures, const CompositorPlan& plan,
                          std::uint32_t watchedDecks, std::uint32_t watchedPreviews, unsigned readFbo,
                          unsigned drawFbo, std::array<std::uint32_t, kSurfaceSlots>& out) {
  out.fill(0);
  auto put = [&](int slot, const SurfacePicture& p) {
    const int w = p.width > 0 ? p.width : 1920;
    const int h = p.height > 0 ? p.height : 1080;
    out[std::size_t(slot)] = pool.publish(slot, p.texture, w, h, readFbo, drawFbo);
  };
  auto picture = [&](int slot) -> const SurfacePicture& { return pictures.surfaces[std::size_t(slot)]; };

  // Program slots (bank 0: deck = slot / 32) and layers (deck = layer / 16).
  for (int s = 0; s < 256; ++s)
    if (plan.deckLive[std::size_t(s / 32)]) put(290 + s, picture(290 + s));
  for (int l = 0; l < 128; ++l)
    if (plan.deckLive[std::size_t(l / 16)]) put(34 + l, picture(34 + l));
  for (int d = 0; d < 8; ++d) {
    if (!plan.deckPreview[std::size_t(d)]) continue;
    for (int s = 256 + 32 * d; s < 256 + 32 * (d + 1); ++s) put(290 + s, picture(290 + s));
    for (int l = 128 + 16 * d; l < 128 + 16 * (d + 1); ++l) put(34 + l, picture(34 + l));
    if (watchedPreviews & (1u << d)) put(26 + d, picture(26 + d));
  }
  put(0, picture(0));
  out[10] = out[0];
  for (int o = 1; o < 8; ++o) put(10 + o, picture(10 + o));
  for (int d = 0; d < 8; ++d)
    if (watchedDecks & (1u << d)) put(18 + d, picture(18 + d));
  put(1, picture(1));
  const int fx = pictures.watchedEffectSurface;
  if (fx == 1 || (fx >= 290 && fx <= 801)) put(fx, pictures.watchedEffect);
  for (int m = 0; m < 8; ++m) put(2 + m, picture(2 + m));
  put(802, picture(802));
}

}  // namespace ovrak::engine
