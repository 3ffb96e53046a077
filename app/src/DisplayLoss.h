#pragma once
// Loss of the connection to the display server. By default Xlib ends the
// process from its I/O error handler (exit while the workers still run, which
// aborts and skips the final save); here the handler only raises a flag and
// the main loop quits the ordinary way. Any thread may hit the loss.

namespace ovrak::app {

// After glfwInit, on the main thread: watches GLFW's display connection.
// Nothing when GLFW has no X11 display.
void watchDisplayLoss();
// True once the connection was lost (it stays set).
bool displayLost();

}  // namespace ovrak::app
