#include "WindowIcons.h"

#include <algorithm>
#include <cmath>

namespace ovrak::app {
namespace {

// A violet-to-cyan ring on a clear ground, softened at its edges.
IconPicture drawIcon(int size) {
  IconPicture icon;
  icon.size = size;
  icon.pixels.resize(static_cast<std::size_t>(size) * size * 4);
  const float c = (size - 1) * 0.5f;
  const float outer = size * 0.47f, inner = size * 0.27f;
  for (int y = 0; y < size; ++y) {
    for (int x = 0; x < size; ++x) {
      const float dx = x - c, dy = y - c;
      const float r = std::sqrt(dx * dx + dy * dy);
      const float cover = std::clamp(std::min(outer - r, r - inner) + 0.5f, 0.f, 1.f);
      const float t = std::clamp((dx + dy) / (2.f * size) + 0.5f, 0.f, 1.f);
      std::uint8_t* p = &icon.pixels[(static_cast<std::size_t>(y) * size + x) * 4];
      p[0] = static_cast<std::uint8_t>(150 * (1.f - t) + 40 * t);
      p[1] = static_cast<std::uint8_t>(60 * (1.f - t) + 210 * t);
      p[2] = static_cast<std::uint8_t>(230 * (1.f - t) + 230 * t);
      p[3] = static_cast<std::uint8_t>(255.f * cover);
    }
  }
  return icon;
}

}  // namespace

const std::vector<IconPicture>& windowIcons() {
  static const std::vector<IconPicture> icons = {drawIcon(16), drawIcon(32), drawIcon(64)};
  return icons;
}

}  // namespace ovrak::app
