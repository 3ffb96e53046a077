#pragma once
// Byte-stream readers for MIDI beat clock (with song position and a tempo
// estimate) and MIDI time code (quarter frames and full-frame SysEx). Fed one
// byte at a time with its time stamp in seconds; no threads, no allocation.
#include <array>
#include <cstdint>
#include <optional>

namespace ovrak::protocols {

struct MidiClockReading {
  double beats = 0.0;  // song position: clocks / 24
  bool running = false;
  double bpm = 0.0;  // 0 until the first estimate
  double jitterMs = 0.0;
  double time = 0.0;
  std::uint64_t sequence = 0;  // first reading 1
};

struct TimecodeReading {
  std::int64_t frames = 0;
  std::uint8_t rate = 0;
  double time = 0.0;
  std::int32_t direction = 0;  // +1 forward, -1 backward, 0 full frame
  bool fullFrame = false;
};

// Median interval of a window of 25 clock ticks, refined by a least-squares fit
// when the ticks are steady, smoothed against jumps inside the noise band.
class TempoEstimator {
 public:
  void tick(double time);
  double bpm = 0.0;
  double jitterMs = 0.0;
  double alpha = 0.05;
  double gap = 0.5;  // a longer pause restarts the window

 private:
  static constexpr int kSize = 25;
  std::array<double, kSize> ticks_{};
  int head_ = 0;
  int count_ = 0;
  double lastTick_ = 0.0;
};

class MidiClockReader {
 public:
  void feed(std::uint8_t byte, double time);
  std::optional<MidiClockReading> take();
  const TempoEstimator& estimator() const { return tempo_; }

 private:
  void publish(double time);
  TempoEstimator tempo_;
  std::int64_t clocks_ = 0;
  bool running_ = false;
  bool skipNextClock_ = false;
  int sppState_ = 0;  // 0 idle, 1 waiting for the LSB, 2 for the MSB
  std::uint8_t sppLsb_ = 0;
  MidiClockReading pending_;
  bool fresh_ = false;
};

class TimecodeReader {
 public:
  void feed(std::uint8_t byte, double time);
  std::optional<TimecodeReading> take();
  std::uint64_t count() const { return count_; }

 private:
  void status(std::uint8_t byte);
  void piece(std::uint8_t byte, double time);
  void endSysEx(double time);
  bool awaitingPiece_ = false;
  int run_ = 0;
  int direction_ = 0;
  int lastPiece_ = -1;
  std::array<std::uint8_t, 8> pieces_{};
  std::array<double, 8> pieceTimes_{};
  bool inSysEx_ = false;
  int sysExLength_ = 0;
  std::array<std::uint8_t, 16> sysEx_{};
  TimecodeReading pending_;
  bool fresh_ = false;
  std::uint64_t count_ = 0;
};

// What the MIDI input thread keeps per sync port.
struct MidiSyncReader {
  MidiClockReader clock;
  TimecodeReader timecode;
};

}  // namespace ovrak::protocols
