#pragma once
// Why GLFW could not open a display or make a window there, for the message
// of a test skipped for it: a skip hides a test, so it says what GLFW saw.
#ifndef GLFW_INCLUDE_NONE
#define GLFW_INCLUDE_NONE  // no GL header here: GLEW may follow in the same unity batch
#endif
#include <GLFW/glfw3.h>

#include <cstdlib>
#include <string>

namespace ovrak::test {

// Forgets what GLFW last reported on this thread, before a step whose
// failure glfwWhy() is to explain.
inline void forgetGlfwError() { glfwGetError(nullptr); }

// The display asked for and GLFW's last error on this thread (GLFW keeps it
// with or without an error callback, and past glfwTerminate).
inline std::string glfwWhy() {
  const char* display = std::getenv("DISPLAY");
  const char* text = nullptr;
  const int code = glfwGetError(&text);
  std::string why = "DISPLAY=" + std::string(display ? display : "(unset)") + ", GLFW: ";
  if (code == GLFW_NO_ERROR) return why + "no error reported";
  return why + (text ? text : "?") + " (" + std::to_string(code) + ")";
}

}  // namespace ovrak::test
