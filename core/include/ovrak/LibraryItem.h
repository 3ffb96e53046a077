#pragma once
// The content library's description of one generator, as generator
// announcements carry it.
#include <cstdint>
#include <string>
#include <vector>

#include "ovrak/VideoClipInfo.h"

struct LibraryItem {
  std::string name;  // as slots refer to it: file name, or the router id
  std::string path;  // file path; for clips also their identity
  std::uint8_t kind = 0;  // 0 plug-in, 1 component, 2 shader, 3 clip, 4 router
  std::string title;
  std::string identifier;
  std::uint8_t role = 0;  // 0 none, 1 source, 2 effect
  std::int64_t modified = 0;  // seconds
  ovrak::video::ClipSummary clipFacts;  // clips only
};

// A generator's picture as a plug-in record holds it: 4 bytes per pixel.
struct Thumbnail {
  std::vector<std::uint8_t> pixels;
  std::int32_t width = 0;
  std::int32_t height = 0;
};
