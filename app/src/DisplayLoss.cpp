#include "DisplayLoss.h"

#include <X11/Xlib.h>

#include <atomic>

// GLFW's own display connection (exported by GLFW's X11 build; its native
// header would also pull in the RandR headers, which this one call needs not).
extern "C" Display* glfwGetX11Display(void);

namespace ovrak::app {
namespace {

std::atomic<bool> lost{false};

// Replaces Xlib's own report; the main loop writes ours.
int onIoError(Display*) {
  lost.store(true);
  return 0;
}

// Returning (instead of exiting) leaves the display marked dead: later
// requests on it fail at once, so the threads run on until the quit. Xlib
// locks the display for the thread that met the loss, for the exit it
// expects; left locked, the next call of any other thread (the main loop's
// event wait when a GL thread met it first) would wait forever.
void onIoExit(Display* display, void*) {
  lost.store(true);
  XUnlockDisplay(display);
}

}  // namespace

void watchDisplayLoss() {
  Display* display = glfwGetX11Display();
  if (display == nullptr) return;
  XSetIOErrorHandler(onIoError);
  XSetIOErrorExitHandler(display, onIoExit, nullptr);
}

bool displayLost() { return lost.load(); }

}  // namespace ovrak::app
