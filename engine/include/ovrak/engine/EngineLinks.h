#pragma once
// The engine's links to the platform: the GL context it renders with, the
// output window slots, and the engine's tempo clock record.
#include <cstdint>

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

// The engine's tempo clock as the frame reads it; the tempo transport advances
// it. Engine thread.
struct TempoClock {
  std::int32_t source = 0;  // 2: the MIDI beat clock
  double beats = 0.0;
  float bpm = 120.f;
  double lastStepTime = 0.0;  // seconds
  double lastMidiTick = -1.0;  // seconds, -1: none yet

  // Advances the beat position by one frame at bpm x scale (clamped to
  // 20..999); the MIDI clock keeps the tempo it last had. `now` in seconds.
  void step(float dt, float bpmSetting, int sourceSetting, float scale, std::uint64_t handle, double now);

  // Not the MIDI clock, or a tick came at most 0.25 s before the last step.
  bool isAlive() const;
  // The MIDI clock with no tick, or the last one more than 1 s old.
  bool isLost() const;
  // There is no Ableton Link session on this system.
  int linkPeers() const { return 0; }
  bool linkActive() const { return false; }
};

}  // namespace ovrak
