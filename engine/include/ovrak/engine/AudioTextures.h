#pragma once
// One-row float textures of the current audio frame for shaders with audio
// inputs: the waveform ("audio") and the spectrum ("audioFFT") at the widths
// the shaders ask for. Each texture is refilled only when the audio frame
// changed, so many shaders and passes reading one input cost one upload.
#include <cstdint>
#include <map>
#include <span>
#include <utility>
#include <vector>

namespace ovrak::engine {

// The audio frame block the audio feature's engine part fills once per engine
// frame; only what the textures read.
struct AudioFrameBlock {
  static constexpr int kWaveform = 2048;
  static constexpr int kSpectrum = 256;
  float waveform[kWaveform] = {};
  float spectrum[kSpectrum] = {};
  std::uint64_t frameCounter = 0;  // raised on every fill
};

// Fills all of `target` from all of `source` by linear interpolation; the
// first and last values carry over. An empty source gives zeros.
void resampleLinear(std::span<const float> source, std::span<float> target);

// Engine thread only, with the engine's GL context current.
class AudioTextures {
 public:
  // May be null (no audio yet); when set it stays valid while the engine uses it.
  const AudioFrameBlock* source = nullptr;

  // The texture of that kind (0 waveform, 1 spectrum) and width (below 1: 1),
  // up to date with the current audio frame.
  unsigned texture(std::uint8_t fft, std::int32_t width);
  // Deletes every texture; before the engine's context goes away.
  void release();
  std::uint64_t uploads() const { return uploads_; }

 private:
  struct Entry {
    unsigned texture = 0;
    std::uint64_t lastFrame = 0;
    bool valid = false;
  };
  std::map<std::pair<std::uint8_t, std::int32_t>, Entry> cache_;
  std::vector<float> scratch_;
  std::uint64_t uploads_ = 0;
};

}  // namespace ovrak::engine
