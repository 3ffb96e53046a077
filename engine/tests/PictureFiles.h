#pragma once
// Picture files in a temporary folder for the texture cache tests, and a
// frame driver that waits for background decodes without a fixed sleep.
#include <stb_image_write.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>
#include <thread>
#include <unistd.h>
#include <vector>

#include "TempFolder.h"

namespace ovrak::test {

// Writes an RGBA PNG whose rows run from the top of the picture down.
inline bool writePng(const std::string& file, int w, int h, const std::vector<std::uint8_t>& rgbaTopDown) {
  return stbi_write_png(file.c_str(), w, h, 4, rgbaTopDown.data(), w * 4) != 0;
}

// The first half of an existing file, as a download cut short would leave it.
inline void truncateFile(const std::string& from, const std::string& to) {
  std::ifstream in(from, std::ios::binary);
  std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::ofstream out(to, std::ios::binary);
  out.write(bytes.data(), std::streamsize(bytes.size() / 2));
}

// Moves the file's last-write time by `seconds`, so that a rewrite within the
// same clock tick still reads as a change.
inline void touchLater(const std::string& file, int seconds) {
  const auto t = std::filesystem::last_write_time(file);
  std::filesystem::last_write_time(file, t + std::chrono::seconds(seconds));
}

// Runs `frame` until it answers true, giving background workers a moment
// between frames; false after about five seconds.
template <class Frame>
bool driveFrames(Frame frame) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  while (!frame()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

}  // namespace ovrak::test
