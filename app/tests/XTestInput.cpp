#include "XTestInput.h"

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

// GLFW's native access (its header needs the RandR headers, not installed here).
extern "C" Display* glfwGetX11Display(void);
extern "C" Window glfwGetX11Window(GLFWwindow* window);

namespace ovrak::test {
namespace {

bool xtestAvailable(Display* display) {
  int event = 0, error = 0, major = 0, minor = 0;
  return display && XTestQueryExtension(display, &event, &error, &major, &minor);
}

}  // namespace

bool xtestMove(GLFWwindow* window, int x, int y) {
  Display* display = glfwGetX11Display();
  if (!xtestAvailable(display)) return false;
  Window child = 0;
  int rx = 0, ry = 0;
  const Window root = DefaultRootWindow(display);
  XTranslateCoordinates(display, glfwGetX11Window(window), root, x, y, &rx, &ry, &child);
  XTestFakeMotionEvent(display, -1, rx, ry, CurrentTime);
  XSync(display, False);
  return true;
}

bool xtestButton(int button, bool down) {
  Display* display = glfwGetX11Display();
  if (!xtestAvailable(display)) return false;
  XTestFakeButtonEvent(display, unsigned(button), down ? True : False, CurrentTime);
  XSync(display, False);
  return true;
}

bool xtestKey(unsigned long keysym, bool down) {
  Display* display = glfwGetX11Display();
  if (!xtestAvailable(display)) return false;
  const KeyCode code = XKeysymToKeycode(display, KeySym(keysym));
  if (code == 0) return false;
  XTestFakeKeyEvent(display, code, down ? True : False, CurrentTime);
  XSync(display, False);
  return true;
}

}  // namespace ovrak::test
