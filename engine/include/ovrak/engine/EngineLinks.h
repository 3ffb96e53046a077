#pragma once
// The engine's links to the platform: the GL context it renders with, the
// output window slots, and the engine's tempo clock record.
#include <cstdint>

#include "ovrak/BeatClockShare.h"
#include "ovrak/engine/BeatFollower.h"

namespace ovrak::engine {

// A GL context that one thread at a time makes current. The platform hands
// the engine its hidden window's context and the compiler its own.
class GlContextWindow {
 public:
  virtual ~GlContextWindow() = default;
  // Makes the context current on the calling thread; false when it cannot.
  virtual bool makeCurrent() = 0;
  // Leaves the calling thread with no current context.
  virtual void release() = 0;
};

struct OutputPublishResult {
  std::uint8_t presented = 0;  // a window, shared texture or NDI sink got the picture
  std::uint8_t paced = 0;      // the window's present waited for the display
};

struct OutputStatus {
  std::int32_t kind = 0;     // 0 none, 1 window, 2 shared texture, 3 NDI
  float presentRate = 0.f;   // window presents per second, smoothed; 0 until measured
  std::int32_t width = 0;
  std::int32_t height = 0;
};

// One of the platform's 8 output slots. Engine thread (the platform keeps the
// slot's own state thread-safe).
class OutputWindow {
 public:
  virtual ~OutputWindow() = default;
  virtual bool live() const = 0;
  // `fence` is the GL sync object the sinks wait on.
  virtual OutputPublishResult publish(unsigned texture, int width, int height, void* fence) = 0;
  virtual OutputStatus status() const = 0;
  virtual void releaseSinks() = 0;
};

}  // namespace ovrak::engine

namespace ovrak {


enum TempoSource : std::int32_t { TempoInternal = 0, TempoLink = 1, TempoMidi = 2 };

// The program's beat clock as the engine runs it: the set tempo, or a MIDI
// beat clock followed in phase and joined at the nearest bar. Engine thread;
// only the share is read under its own lock.
struct TempoClock {
  TempoClock();

  // One engine frame; returns currentBpm. Link runs as Internal here.
  float step(float dt, float requestedBpm, int source, float rate, BeatClockShare* share, double now);
  // Not MIDI, or a sample at most 0.25 s old.
  bool inSync() const;
  // MIDI with no sample yet, or none for more than 1 s.
  bool clockLost() const;
  // There is no Ableton Link session on this system.
  int linkPeers() const { return 0; }
  bool linkActive() const { return false; }

  std::int32_t source = TempoInternal;
  double bpm = 120.0;
  double internalBeats = 0.0;
  double beats = 0.0;
  double lastTarget = 0.0;
  float currentBpm = 120.f;
  float requestedBpm = 120.f;
  bool resetPending = true;
  bool jumped = false;
  BeatFollower follower;
  double externalBeats = 0.0;
  double externalBpm = 120.0;
  double barOffset = 0.0;
  double lastSampleTime = 0.0;
  double clockOffset = 0.0;
  double now = 0.0;
  bool sampleSeen = false;
  bool locked = false;
  std::uint64_t followerJumps = 0;

 private:
  void takeSample(const BeatClockSample& sample);
};

}  // namespace ovrak
