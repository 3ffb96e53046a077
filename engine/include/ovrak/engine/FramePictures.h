#pragma once
// The pictures one engine frame produces on its way from the generator slots
// to the outputs: GL texture names, 0 = none. Cleared at the start of the
// stage that first fills each, every frame. Engine thread.
#include <array>
#include <cstdint>

namespace ovrak::engine {

struct SizedPicture {
  unsigned texture = 0;
  std::int32_t width = 0;
  std::int32_t height = 0;
};

struct ResolvedOutput {
  unsigned texture = 0;
  std::int32_t width = 0;
  std::int32_t height = 0;
  bool resolved = false;
};

struct FramePictures {
  // Per generator slot (the finished slot picture is Engine::slotTextures).
  std::array<unsigned, 512> onAir{};
  std::array<unsigned, 512> standby{};
  std::array<unsigned, 512> drawn{};  // a content slot's picture as its layer took it
  // Per layer.
  std::array<unsigned, 256> layerPicture{};  // as composited into its deck side
  std::array<unsigned, 256> layerOutput{};   // when the layer produced one
  std::array<unsigned, 256> maskPreview{};
  std::array<unsigned, 128> rowMix{};
  std::array<bool, 256> effectInput{};
  std::array<bool, 256> sharedEffectInput{};
  // Per deck.
  std::array<unsigned, 8> deckPicture{};
  std::array<unsigned, 8> previewPicture{};
  std::array<unsigned, 8> deckOutput{};
  std::array<bool, 8> previewReady{};
  std::array<bool, 8> previewFading{};
  std::array<bool, 8> visited{};
  std::array<std::uint16_t, 8> programEffects{};  // effects run on the deck's program side
  // Watched pictures.
  std::int32_t watchedLayer = -1;
  unsigned watchedLayerPicture = 0;
  unsigned watchedEffectPicture = 0;
  unsigned pickPicture = 0;
  unsigned selectionPicture = 0;
  std::int32_t selectionDeck = 0;
  std::int32_t watchedEffectSlot = -1;
  // Master and outputs.
  SizedPicture master;
  std::array<SizedPicture, 8> mappingInputs{};
  std::array<ResolvedOutput, 8> resolvedOutputs{};  // entry 0 unused: the master stands for output 0
  std::array<SizedPicture, 8> publishedOutputs{};
  SizedPicture workbench;  // 0 when the workbench did not render this frame
  float outputFenceMs = 0.f;
  // Summed deck pass times of this frame (ms).
  float programDeckMs = 0.f;
  std::array<float, 8> previewDeckMs{};
  // The racks of deck 0's program-side layers (3 x layer position + kind):
  // this frame's time (ms) and whether their timer ran.
  std::array<float, 48> rackMs{};
  std::array<bool, 48> rackMeasured{};
};

}  // namespace ovrak::engine
