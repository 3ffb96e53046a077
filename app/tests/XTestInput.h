#pragma once
// Real pointer input through the X server's XTest extension, as a user's
// mouse would give it (X11 headers stay in their own file).
struct GLFWwindow;

namespace ovrak::test {

// Moves the pointer to (x, y) in the window; false without XTest.
bool xtestMove(GLFWwindow* window, int x, int y);
// Presses or releases a mouse button (1 left, 3 right).
bool xtestButton(int button, bool down);
// Presses or releases the key of an X keysym (XK_Right is 0xff53).
bool xtestKey(unsigned long keysym, bool down);

}  // namespace ovrak::test
