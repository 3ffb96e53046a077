#pragma once
// A loop's rate meter and stall detector, fed once per interface frame with
// the loop's counter; behind each status chip. Main thread.
#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>

namespace ovrak::ui {

class LoopWatch {
 public:
  enum State : int { starting = 0, running = 1, behind = 2, stalled = 3 };
  enum Event : int { none = 0, stallBegan = 1, stallEnded = 2 };

  double minStallSeconds = 1.0;
  double stallFrames = 4.0;
  double windowSeconds = 1.0;
  float behindFraction = 0.85f;

  int update(bool live, std::uint64_t counter, double now, float target, float reportedRate);
  bool hasSpan() const;
  bool canRate() const { return reportedRate_ > 0.f || hasSpan(); }
  float rate() const;
  // "%3.0f" of the rate, or two blanks and "…" while it cannot be measured.
  std::string rateText() const;

  int state() const { return state_; }
  bool seen() const { return seen_; }
  double lastChange() const { return lastChange_; }
  double lastStallSeconds() const { return lastStallSeconds_; }
  std::uint64_t lastCounter() const { return lastCounter_; }

 private:
  int state_ = starting;
  bool seen_ = false;
  bool stalled_ = false;
  bool haveLastUpdate_ = false;
  bool targetKnown_ = false;
  std::uint64_t lastCounter_ = 0;
  double lastChange_ = 0.0;
  double lastUpdate_ = 0.0;
  double lastStallSeconds_ = 0.0;
  double targetSince_ = 0.0;
  float target_ = 0.f;
  float reportedRate_ = 0.f;
  // The window's (time, counter) samples, oldest first, in a fixed ring so a
  // steady frame never allocates; a faster loop keeps a shorter window.
  using Sample = std::pair<double, std::uint64_t>;
  static constexpr std::size_t kSamples = 512;
  std::array<Sample, kSamples> samples_{};
  std::size_t first_ = 0, count_ = 0;
  const Sample& sample(std::size_t i) const { return samples_[(first_ + i) % kSamples]; }
  void clearSamples() { first_ = count_ = 0; }
  void addSample(double now, std::uint64_t counter);
  void dropOldest() {
    first_ = (first_ + 1) % kSamples;
    --count_;
  }
};

// The stall (event 1) or recovery (event 2) line, through the log writer.
void logStallEvent(int event, const char* loopName, const char* unit, const LoopWatch& watch, double now, float target);

}  // namespace ovrak::ui
