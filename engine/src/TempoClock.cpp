#include "ovrak/engine/EngineLinks.h"

#include <algorithm>

namespace ovrak {

bool TempoClock::isAlive() const {
  return source != 2 || (lastMidiTick >= 0.0 && lastStepTime - lastMidiTick <= 0.25);
}

void TempoClock::step(float dt, float bpmSetting, int sourceSetting, float scale, std::uint64_t handle, double now) {
  (void)handle;  // the MIDI clock exchange; without MIDI input the clock keeps its tempo
  source = sourceSetting;
  if (source != 2) {
    const float b = bpmSetting * scale;
    bpm = b == b ? std::clamp(b, 20.f, 999.f) : 120.f;
  }
  beats += double(std::max(dt, 0.f)) * double(bpm) / 60.0;
  lastStepTime = now;
}

bool TempoClock::isLost() const { return source == 2 && (lastMidiTick < 0.0 || lastStepTime - lastMidiTick > 1.0); }

}  // namespace ovrak
