#include "X11Pixels.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>

struct GLFWwindow;

// GLFW's native access (its header needs the RandR headers, not installed here).
extern "C" Display* glfwGetX11Display(void);
extern "C" Window glfwGetX11Window(GLFWwindow* window);

namespace ovrak::test {
namespace {
// A refused request (a window not fully on screen) fails the read, not the process.
bool xFailed = false;
int onXError(Display*, XErrorEvent*) {
  xFailed = true;
  return 0;
}
}  // namespace

namespace {
bool readDrawable(Display* display, Drawable drawable, int w, int h, std::vector<std::uint8_t>& rgb);
}  // namespace

bool readWindowPixels(GLFWwindow* window, int w, int h, std::vector<std::uint8_t>& rgb) {
  Display* display = glfwGetX11Display();
  if (!display || w <= 0 || h <= 0) return false;
  return readDrawable(display, glfwGetX11Window(window), w, h, rgb);
}

bool readScreenPixels(const std::string& name, int& w, int& h, std::vector<std::uint8_t>& rgb) {
  Display* display = XOpenDisplay(name.c_str());
  if (!display) return false;
  w = DisplayWidth(display, DefaultScreen(display));
  h = DisplayHeight(display, DefaultScreen(display));
  const bool ok = readDrawable(display, DefaultRootWindow(display), w, h, rgb);
  XCloseDisplay(display);
  return ok;
}

namespace {
bool readDrawable(Display* display, Drawable drawable, int w, int h, std::vector<std::uint8_t>& rgb) {
  XSync(display, False);
  xFailed = false;
  auto* previous = XSetErrorHandler(onXError);
  XImage* image = XGetImage(display, drawable, 0, 0, unsigned(w), unsigned(h), AllPlanes, ZPixmap);
  XSync(display, False);
  XSetErrorHandler(previous);
  if (!image || xFailed) {
    if (image) XDestroyImage(image);
    return false;
  }
  rgb.resize(std::size_t(w) * h * 3);
  auto channel = [](unsigned long pixel, unsigned long mask) -> std::uint8_t {
    if (!mask) return 0;
    int shift = 0;
    while (!((mask >> shift) & 1)) ++shift;
    const unsigned long max = mask >> shift;
    return std::uint8_t(((pixel & mask) >> shift) * 255 / max);
  };
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      const unsigned long p = XGetPixel(image, x, y);
      std::uint8_t* out = &rgb[(std::size_t(y) * w + x) * 3];
      out[0] = channel(p, image->red_mask);
      out[1] = channel(p, image->green_mask);
      out[2] = channel(p, image->blue_mask);
    }
  }
  XDestroyImage(image);
  return true;
}
}  // namespace

}  // namespace ovrak::test
