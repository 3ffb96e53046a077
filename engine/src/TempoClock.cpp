#include "ovrak/engine/EngineLinks.h"

namespace ovrak {

bool TempoClock::isAlive() const {
  return source != 2 || (lastMidiTick >= 0.0 && lastStepTime - lastMidiTick <= 0.25);
}

bool TempoClock::isLost() const { return source == 2 && (lastMidiTick < 0.0 || lastStepTime - lastMidiTick > 1.0); }

}  // namespace ovrak
