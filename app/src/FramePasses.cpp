#include "ovrak/app/FramePasses.h"

#include <cmath>

#include "ovrak/engine/CompositorPlan.h"
#include "ovrak/engine/Engine.h"
#include "ovrak/engine/PaletteSnapshot.h"

namespace ovrak {
namespace {

constexpr int kBankPairs = 256;    // generator slots of bank 0
constexpr int kDeckPairs = 32;     // generator slots of one deck side
constexpr int kBankLayers = 128;   // layer slots of bank 0
constexpr int kDeckLayers = 16;

void feed(engine::GeneratorHost& host, const HostClocks& c) {
  host.setTime(host.usesUnscaledClock() ? c.unscaled : c.scaled);
  host.setBeatInfo(c.tempo, c.barPhase, c.beats);
}

void feedPair(engine::SlotPair& pair, const HostClocks& c) {
  engine::GeneratorHost* onAir = pair.onAirSource().host();
  if (onAir && onAir->isLoaded()) feed(*onAir, c);
  if (engine::Engine::pairHasPendingReady(pair)) feed(*pair.standby().host(), c);
}

void previewLayer(engine::Renderer& renderer, int s, int deck, const LiveFlags& live,
                  const std::array<unsigned, engine::kSlotIds>& pictures,
                  std::array<unsigned, engine::kLayerIds>& previews) {
  const int deckIndex = (s / kBankLayers) * 8 + deck;
  if (!live.decks[std::size_t(deckIndex)] || !live.layers[std::size_t(s)]) return;
  const unsigned mask = pictures[std::size_t(2 * s + 1)];
  if (mask == 0) {
    previews[std::size_t(s)] = 0;
    return;
  }
  const engine::RenderSize size = renderer.deckRenderSize(deck);  // 0 or less reads as 1920 x 1080
  previews[std::size_t(s)] = renderer.grayscaleLayer(s, mask, size.width, size.height);
}

}  // namespace

float barPhaseOf(double beats) { return float(beats * 0.25 - std::floor(beats * 0.25)); }

LiveFlags liveFlagsOf(const engine::CompositorPlan& plan) {
  LiveFlags f;
  for (int d = 0; d < 8; ++d) {
    f.decks[std::size_t(d)] = plan.deckLive[std::size_t(d)];
    f.decks[std::size_t(8 + d)] = plan.deckLive[std::size_t(d)] && plan.deckPreview[std::size_t(d)];
  }
  f.layers = plan.layerPresent;
  return f;
}

void feedHostClocks(std::array<engine::SlotPair, engine::kSlotIds>& pairs, const PreviewSides& sides,
                    const HostClocks& clocks) {
  for (int p = 0; p < kBankPairs; ++p) feedPair(pairs[std::size_t(p)], clocks);
  for (int d = 0; d < 8; ++d) {
    if (!sides[std::size_t(d)]) continue;
    const int first = kBankPairs + kDeckPairs * d;
    for (int p = first; p < first + kDeckPairs; ++p) feedPair(pairs[std::size_t(p)], clocks);
  }
}

void previewLayerMasks(engine::Renderer& renderer, const LiveFlags& live, const PreviewSides& sides,
                       const std::array<unsigned, engine::kSlotIds>& pictures,
                       std::array<unsigned, engine::kLayerIds>& previews) {
  for (int s = 0; s < kBankLayers; ++s) previewLayer(renderer, s, s / kDeckLayers, live, pictures, previews);
  for (int d = 0; d < 8; ++d) {
    if (!sides[std::size_t(d)]) continue;
    const int first = kBankLayers + kDeckLayers * d;
    for (int s = first; s < first + kDeckLayers; ++s) previewLayer(renderer, s, d, live, pictures, previews);
  }
}

void paletteCaptureTap(const PaletteTapData& tap, unsigned picture) {
  if (!tap.renderer) return;
  const unsigned premultiplied = tap.renderer->premultiplyToScratch(picture, tap.width, tap.height);
  if (tap.capture) tap.capture->capture(premultiplied, tap.width, tap.height);
  tap.renderer->releaseScratch();
}

}  // namespace ovrak
