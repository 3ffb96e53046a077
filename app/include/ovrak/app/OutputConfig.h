#pragma once
// What the application asks of one output slot, and what each of the slot's
// deliverers (its window, its shared-texture sender, its NDI sender) reports back.
#include <cstdint>
#include <string>

#include "ovrak/OutputReports.h"

namespace ovrak {

// Output kinds, as stored in the tree (the option index of "kind").
enum OutputKind : std::int32_t {
  kOutputOff = 0,
  kOutputWindow = 1,
  kOutputSyphon = 2,
  kOutputSpout = 3,
  kOutputNdi = 4,
};

// True for the kinds this platform can deliver: 0, 1, 3 and 4.
bool outputKindSupported(std::int32_t kind);

struct OutputConfig {
  std::int32_t kind = kOutputOff;
  std::int32_t tap = 0;      // 0: the composition
  std::int32_t display = 0;  // index in the platform's monitor list
  std::int32_t mode = 1;     // 0 Windowed, 1 Borderless, 2 Fullscreen
  bool vsync = true;
  std::int32_t scaling = 0;  // 0 Fit, 1 Fill, 2 Stretch, 3 1:1
  std::int32_t filter = 0;   // 0 Linear, 1 Nearest
  std::int32_t pacing = 0;   // 0 Auto, 1 Free-run, 2 Genlock
  std::string serverName = "Ovrak";
};

// The sender name a configuration publishes under: "Ovrak" for an empty one.
// Refers into `config` or to a constant; allocates nothing (called per frame).
const std::string& effectiveSenderName(const OutputConfig& config);

// {delivered, displayPaces} of one frame handed to an output.
struct OutputDelivery {
  bool delivered = false;
  bool displayPaces = false;
};

}  // namespace ovrak
