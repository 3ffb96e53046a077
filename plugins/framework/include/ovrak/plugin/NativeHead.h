#pragma once
// The head every delivered plug-in shares above the FFGL base: ranged
// defaults, the parameter-table row, the frame clock and the log line.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "ovrak/plugin/FFGLPlugin.h"
#include "ovrak/plugin/GpuPasses.h"

namespace zorp::nativehead {

// Hands `text` to the host's log sink unchanged; nothing without a sink or text.
void logLine(const char* text);

// One row of a parameter table; its position is the parameter index.
struct NativeParam {
  const char* name = "";
  std::uint32_t type = ovrak::ffgl::kParamStandard;
  float defaultValue = 0.f;
  float minimum = 0.f;
  float maximum = 1.f;
  const char* group = nullptr;
  const char* const* options = nullptr;
  std::size_t optionCount = 0;
  const char* nameSuffix = "";
  const char* defaultText = nullptr;
};

// Per-frame time step and musical position from host time, or the wall clock
// while the host's time stands still.
struct FrameClock {
  bool started = false;
  bool hostTimeAdvances = false;
  double lastHostTime = 0.0;
  std::int64_t lastWallNs = 0;
  float lastBarPhase = 0.f;
  std::uint64_t barCount = 0;
  double dt = 0.0;
  double bars = 0.0;
  float bpm = 0.f;

  void update(double hostTime, float bpm, float barPhase);
  // The same with an explicit wall-clock reading (nanoseconds), for tests.
  void updateAt(double hostTime, float bpm, float barPhase, std::int64_t wallNs);
};

class NativePlugin : public CFFGLPlugin {
 public:
  NativePlugin() : CFFGLPlugin(false) {}

 protected:
  void noteDefault(std::uint32_t index, float value);
  void applyRange(std::uint32_t index, float min, float max);
  // The framebuffer and viewport the host bound for this call.
  zorp::HostTarget hostTarget(const ovrak::ffgl::ProcessRecord* pGL) const;
  // Back to the host's target: framebuffer, viewport, blending off with (ONE, ZERO).
  void restoreHostTarget(const zorp::HostTarget& host) const;

  std::vector<float> rawDefaults;
};

}  // namespace zorp::nativehead
