#pragma once
// The pictures one engine frame offers to the interface, by surface slot, and
// their publishing through the pool at the end of the frame.
#include <array>
#include <cstdint>

#include "ovrak/PreviewPacing.h"

namespace ovrak::engine {

class PublishPool;
struct CompositorPlan;

struct SurfacePicture {
  unsigned texture = 0;  // 0: no picture
  int width = 0;         // a size that is not positive counts as 1920 x 1080
  int height = 0;
};

// Filled by the frame's passes as they render; cleared when the frame starts.
// Engine thread.
struct FrameSurfaces {
  // By surface slot: 0 master, 1 selection, 2 + m mapping inputs, 11..17
  // outputs 1..7, 18 + d deck outputs, 26 + d deck previews, 34 + L layers,
  // 290 + s generator slots (odd s: the layer's mask preview), 802 workbench.
  // Slot 10 is not read: it repeats the master.
  std::array<SurfacePicture, kSurfaceSlots> surfaces{};
  // The watched effect's picture replaces surface 290 + its generator slot, or
  // the selection (1) for a whole-layer or master rack; -1 when none.
  int watchedEffectSurface = -1;
  SurfacePicture watchedEffect;

  void clear() {
    surfaces.fill(SurfacePicture{});
    watchedEffectSurface = -1;
    watchedEffect = SurfacePicture{};
  }
};

// Publishes the frame's pictures through the pool in the frame's order (after
// PublishPool::beginPublish) and writes each slot's result into `out`. Program
// slots and layers publish when their deck is live; preview slots, layers and
// pictures when the deck's preview side exists; deck outputs only for decks
// in watchedDecks, previews only for decks in watchedPreviews.
void publishFrameSurfaces(PublishPool& pool, const FrameSurfaces& pictures, const CompositorPlan& plan,
                          std::uint32_t watchedDecks, std::uint32_t watchedPreviews, unsigned readFbo,
                          unsigned drawFbo, std::array<std::uint32_t, kSurfaceSlots>& out);

}  // namespace ovrak::engine
