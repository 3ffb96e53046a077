#pragma once
// An offscreen OpenGL 4.1+ core context for tests: EGL on Mesa's surfaceless
// platform first, a hidden GLFW window on the X display otherwise. Made once per
// process on the first call and kept current on the calling (test main) thread.
#include <cstdint>
#include <string>
#include <vector>

namespace ovrak::test {

// True when a context is current and GLEW is loaded; `why` tells otherwise.
bool glContextReady(std::string* why);

// Hand the one context to another thread: release it here, make it current
// there (and back the same way). Only after glContextReady answered true.
bool makeContextCurrent();
void releaseContext();

// RGBA8 texture of w x h from `rgba` (rows bottom to top, as GL stores them), nearest filtering.
unsigned makeTexture(int w, int h, const std::vector<std::uint8_t>& rgba);
// A w x h texture filled with one RGBA8 colour.
unsigned makeSolidTexture(int w, int h, std::uint8_t r, std::uint8_t g, std::uint8_t b, std::uint8_t a);
void deleteTexture(unsigned texture);
// Level 0 of `texture` as RGBA8 bytes, rows bottom to top; empty for texture 0.
std::vector<std::uint8_t> readTexture(unsigned texture);
// Width and height of level 0 of `texture`.
void textureSize(unsigned texture, int& w, int& h);

}  // namespace ovrak::test

// Skips the current test with a clear message when no GL context can be made
// (include <gtest/gtest.h> first; the benchmarks use the helpers without it).
#define OVRAK_REQUIRE_GL()                                                   \
  do {                                                                       \
    std::string ovrakGlWhy;                                                  \
    if (!::ovrak::test::glContextReady(&ovrakGlWhy))                         \
      GTEST_SKIP() << "no OpenGL 4.1 core context: " << ovrakGlWhy;         \
  } while (0)
