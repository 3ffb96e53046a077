#pragma once
// The incoming MIDI beat clock and timecode, written by the MIDI input thread
// and read by the engine's tempo clock. Three parts, each under its own mutex,
// held only while a part is copied in or out.
#include <cstdint>
#include <mutex>

namespace ovrak {

struct MidiBeatClock {
  double bpm = 0.0;
  double beats = 0.0;
  bool running = false;
  bool locked = false;
  std::int64_t lastTickNs = 0;
};

struct MidiTimecode {
  std::int32_t hours = 0, minutes = 0, seconds = 0, frames = 0;
  std::int32_t rate = 0;
  std::int64_t lastFrameNs = 0;
};

struct ClockExchange {
  std::mutex clockMutex;
  MidiBeatClock clock;
  bool clockNew = false;

  std::mutex timecodeMutex;
  MidiTimecode timecode;
  bool timecodeNew = false;

  std::mutex combinedMutex;
  MidiBeatClock combinedClock;
  MidiTimecode combinedTimecode;
  bool combinedClockNew = false;
  bool combinedTimecodeNew = false;
};

using MidiClockShare = ClockExchange;

}  // namespace ovrak
