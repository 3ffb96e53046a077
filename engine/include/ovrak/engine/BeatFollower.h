#pragma once
// The transport's own beat position, advanced from the tempo clock at the
// throttle's rate and moved by the tempo panel's requests; and the phase
// follower of a sampled beat position (an outside clock), which estimates a
// line through the recent samples and glides its output onto it. Engine thread.
#include <array>
#include <cstdint>

namespace ovrak {
struct TempoClock;

namespace engine {
struct TempoSnapshot;

// Edge-triggered transport requests: any change of a value is a request.
struct TransportRequests {
  float playReq = 0.f;
  float stopReq = 0.f;
  float contReq = 0.f;
  float locateReq = 0.f;
  float locateBeats = 0.f;
};
}  // namespace engine

class BeatFollower {
 public:
  struct Params {
    double gain = 4.0;           // per second
    double jumpThreshold = 1.0;  // beats
    double maxGap = 0.25;        // seconds between samples before a new estimate
    double hold = 1.0;           // seconds extrapolated past the last sample
    int window = 64;             // samples averaged
  };
  BeatFollower() = default;
  explicit BeatFollower(const Params& params) : params_(params) {}

  // ---- Phase follower ----
  void reset();
  // A new estimate through the point.
  void set(double time, double position, double beatsPerSecond);
  // Corrects the estimate with one sample; a sample after a gap or too far
  // from the prediction starts a new estimate.
  void correct(double time, double position, double beatsPerSecond);
  double positionAt(double time);
  double phasePosition() const { return output_; }
  std::uint64_t jumps() const { return jumps_; }

  // Mode 1 follows the MIDI clock; entering or leaving it resets the clock estimate.
  void setFollowing(bool following);
  // Own mode only.
  void play();
  void resume();
  void stop();
  void locate(double beats);
  // The first call only records the clock; later ones add the clock's beat
  // delta (clamped to -4..4) times the factor (clamped to 0..1) while running in own mode.
  double advance(double clockBeats, double factor);
  // Following mode only: the position tracks the clock.
  void followClock(double clockBeats);

  // The requests that changed since the last call, in the order play, resume,
  // locate, stop; the first requests seen are only remembered. Null: no
  // requests to read yet (nothing remembered either).
  double applyRequests(const engine::TransportRequests* requests, const TempoClock& clock, double throttle);
  void snapshot(engine::TempoSnapshot& out, const TempoClock& clock, float throttle) const;

  int mode() const { return mode_; }
  double position() const { return position_; }
  bool running() const { return running_; }

 private:
  int mode_ = 0;
  double position_ = 0.0;
  bool running_ = false;
  double lastClockBeats_ = 0.0;
  bool firstCall_ = true;
  engine::TransportRequests lastRequests_;
  bool requestsSeen_ = false;

  double predict(double time) const;
  Params params_;
  bool estimating_ = false;
  double anchorTime_ = 0.0, anchorPos_ = 0.0, rate_ = 0.0;
  double lastSample_ = 0.0;
  double output_ = 0.0, outputTime_ = 0.0;
  std::uint64_t jumps_ = 0;
  // The window's samples.
  static constexpr int kMaxWindow = 256;
  std::array<double, kMaxWindow> times_{}, positions_{};
  int count_ = 0, next_ = 0;
  double base_ = 0.0;
};

}  // namespace ovrak
