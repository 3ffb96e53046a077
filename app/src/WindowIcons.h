#pragma once
// The main window's icon in three sizes, drawn once on first use.
#include <cstdint>
#include <vector>

namespace ovrak::app {

struct IconPicture {
  int size = 0;                      // square, in pixels
  std::vector<std::uint8_t> pixels;  // RGBA, rows top to bottom
};

// The 16, 32 and 64 pixel pictures, in that order.
const std::vector<IconPicture>& windowIcons();

}  // namespace ovrak::app
