#pragma once
// What the X server shows in a GLFW window, read with XGetImage (X11 headers
// stay in their own file: their macros clash with everything else).
#include <cstdint>
#include <string>
#include <vector>

struct GLFWwindow;

namespace ovrak::test {

// RGB bytes of the window's w x h area, rows top to bottom; false when the
// server gives no image.
bool readWindowPixels(GLFWwindow* window, int w, int h, std::vector<std::uint8_t>& rgb);
// The whole screen of the X display `name` (":N"), for a program of its own.
bool readScreenPixels(const std::string& name, int& w, int& h, std::vector<std::uint8_t>& rgb);

}  // namespace ovrak::test
