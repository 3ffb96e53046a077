#include "ovrak/engine/AudioTextures.h"

#include <GL/glew.h>

#include <algorithm>

namespace ovrak::engine {

void resampleLinear(std::span<const float> source, std::span<float> target) {
  const std::size_t m = source.size(), n = target.size();
  if (n == 0) return;
  if (m == 0) {
    std::fill(target.begin(), target.end(), 0.f);
    return;
  }
  if (m == n) {
    std::copy(source.begin(), source.end(), target.begin());
    return;
  }
  if (m == 1 || n == 1) {
    std::fill(target.begin(), target.end(), source[0]);
    return;
  }
  const double step = double(m - 1) / double(n - 1);
  for (std::size_t i = 0; i < n; ++i) {
    const double x = double(i) * step;
    const auto k = static_cast<std::size_t>(x);
    if (k < m - 1) {
      const float f = static_cast<float>(x - double(k));
      target[i] = source[k] + f * (source[k + 1] - source[k]);
    } else {
      target[i] = source[m - 1];
    }
  }
}

unsigned AudioTextures::texture(std::uint8_t fft, std::int32_t width) {
  const std::int32_t w = std::max(width, 1);
  Entry& e = cache_[{fft, w}];
  if (e.texture == 0) {
    GLuint t = 0;
    glGenTextures(1, &t);
    glBindTexture(GL_TEXTURE_2D, t);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_R32F, w, 1, 0, GL_RED, GL_FLOAT, nullptr);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    glBindTexture(GL_TEXTURE_2D, 0);
    e.texture = t;
  }
  const std::uint64_t stamp = source ? source->frameCounter : 0;
  if (e.valid && e.lastFrame == stamp) return e.texture;

  scratch_.assign(std::size_t(w), 0.f);
  if (source && stamp != 0) {
    if (fft == 1) {
      resampleLinear(source->spectrum, scratch_);
    } else {
      const std::size_t n = std::min<std::size_t>(std::size_t(w), AudioFrameBlock::kWaveform);
      std::copy(source->waveform + AudioFrameBlock::kWaveform - n, source->waveform + AudioFrameBlock::kWaveform,
                scratch_.begin());
    }
  }
  glBindTexture(GL_TEXTURE_2D, e.texture);
  glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
  glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, w, 1, GL_RED, GL_FLOAT, scratch_.data());
  glBindTexture(GL_TEXTURE_2D, 0);
  e.lastFrame = stamp;
  e.valid = true;
  ++uploads_;
  return e.texture;
}

void AudioTextures::release() {
  for (auto& [key, e] : cache_) {
    if (e.texture) {
      GLuint t = e.texture;
      glDeleteTextures(1, &t);
    }
  }
  cache_.clear();
}

}  // namespace ovrak::engine
