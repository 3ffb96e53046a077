#pragma once
// What the platform reports about displays and output slots, read by the
// application and by the interface's outputs window.
#include <cstdint>
#include <string>

namespace ovrak {

struct OutputDisplayInfo {
  std::string name;  // "Display" when the monitor has none
  int width = 0;     // current video mode; 0 when it has none
  int height = 0;
  int refreshRate = 0;
  int x = 0;  // position on the virtual desktop
  int y = 0;
  bool primary = false;
};

struct OutputStatus {
  bool presented = false;
  std::int32_t kind = 0;
  std::int32_t width = 0;
  std::int32_t height = 0;
  float fps = 0.f;  // smoothed
  float ms = 0.f;   // smoothed delivery time of one frame
  std::uint64_t frames = 0;
  std::uint64_t dropped = 0;
  bool vsync = false;
  bool genlocked = false;
  bool displayTimed = false;  // no display-timing source here: always false
  float refreshHz = 0.f;
  std::string note;
  std::string error;
  std::string name;
  std::int32_t receivers = -1;  // -1: the sender cannot tell
};

}  // namespace ovrak
