#pragma once
// Loads the OpenGL functions for the calling thread's current context.
#include <string>

namespace ovrak {

// Runs GLEW's start-up on the current context. False with `error` filled
// (GLEW's text and code) when it fails.
bool initGlew(std::string& error);

}  // namespace ovrak
