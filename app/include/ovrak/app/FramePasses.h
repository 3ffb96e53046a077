#pragma once
// Three passes of an engine frame that serve the application: every playing
// generator host gets the clock and the beat, every live layer's mask gets a
// gray preview picture, and the palette capture can take the picture at one
// position of an effect rack. Engine thread, with the engine's GL context
// current; the passes keep no state of their own.
#include <array>
#include <cstdint>

#include "ovrak/engine/Generators.h"
#include "ovrak/engine/Renderer.h"

namespace ovrak {

namespace engine {
struct CompositorPlan;
class PaletteSnapshotCapture;
}  // namespace engine

// What the clock feed hands every host this frame.
struct HostClocks {
  double scaled = 0.0;    // seconds, advanced by delta x throttle
  double unscaled = 0.0;  // seconds, advanced by delta
  float tempo = 120.f;    // beats per minute
  float barPhase = 0.f;   // position in a bar of 4 beats, 0..1
  double beats = 0.0;     // beat position
};

// beats / 4 - floor(beats / 4), in double precision: 5.5 gives 0.375, -1 gives 0.75.
float barPhaseOf(double beats);

// The decks whose preview side the frame visits: either of the engine
// bridge's two flags of the deck (a preview side, banks swapped this frame).
using PreviewSides = std::array<bool, 8>;

// The live flags of a frame plan: per deck index (bank x 8 + deck) and per layer slot id.
struct LiveFlags {
  std::array<bool, 16> decks{};
  std::array<bool, 256> layers{};
};
LiveFlags liveFlagsOf(const engine::CompositorPlan& plan);

// Pairs 0..255, then the 32 preview-side pairs of each watched deck: the
// on-air host when loaded, and the standby's when a loaded change is pending,
// get setTime (their clock choice) then setBeatInfo.
void feedHostClocks(std::array<engine::SlotPair, engine::kSlotIds>& pairs, const PreviewSides& sides,
                    const HostClocks& clocks);

// Fills `previews` (all 0 from the caller) with the gray preview of the mask
// picture of every live layer slot (bank 0, then the watched decks' preview
// sides), drawn at its deck's render size; 0 for a live layer without a mask picture.
void previewLayerMasks(engine::Renderer& renderer, const LiveFlags& live, const PreviewSides& sides,
                       const std::array<unsigned, engine::kSlotIds>& pictures,
                       std::array<unsigned, engine::kLayerIds>& previews);

// Handed to the effect-rack runner with the tap; width and height are the
// render size of the rack's deck.
struct PaletteTapData {
  engine::Renderer* renderer = nullptr;
  engine::PaletteSnapshotCapture* capture = nullptr;
  std::int32_t width = 0;
  std::int32_t height = 0;
};

// The straight picture at the tapped rack position, premultiplied into the
// renderer's scratch target, offered to the capture; the scratch target is
// released again in every case.
void paletteCaptureTap(const PaletteTapData& tap, unsigned picture);

}  // namespace ovrak
