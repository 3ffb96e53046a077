#pragma once
// The MIDI input's newest beat-clock sample as the engine's tempo clock reads
// it: written on the MIDI input thread, taken (and so cleared) on the engine
// thread, each side under the share's own lock.

namespace ovrak {

struct BeatClockSample {
  double beats = 0.0;     // the clock's beat count
  bool running = false;   // the sending device plays
  double bpm = 0.0;       // the decoder's estimate; 0 while unknown
  double time = 0.0;      // seconds on the decoder's time base
};

class BeatClockShare {
 public:
  virtual ~BeatClockShare() = default;
  // The sample posted since the last take, if any.
  virtual bool takeBeatClock(BeatClockSample& out) = 0;
};

}  // namespace ovrak
