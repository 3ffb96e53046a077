#include "ovrak/engine/BeatFollower.h"

#include <algorithm>
#include <cmath>

#include "ovrak/engine/EngineBridge.h"
#include "ovrak/engine/EngineLinks.h"

namespace ovrak {

namespace {
// A NaN on either side counts as a change.
bool changed(float a, float b) { return !(a == b); }
}  // namespace

void BeatFollower::reset() {
  estimating_ = false;
  count_ = next_ = 0;
}

void BeatFollower::set(double time, double position, double beatsPerSecond) {
  if (estimating_ && std::abs(positionAt(time) - position) > params_.jumpThreshold) ++jumps_;
  estimating_ = true;
  rate_ = beatsPerSecond;
  anchorTime_ = base_ = lastSample_ = time;
  anchorPos_ = position;
  output_ = position;
  outputTime_ = time;
  count_ = next_ = 0;
  correct(time, position, beatsPerSecond);
}

double BeatFollower::predict(double time) const {
  return anchorPos_ + rate_ * (std::min(time, lastSample_ + params_.hold) - anchorTime_);
}

void BeatFollower::correct(double time, double position, double beatsPerSecond) {
  if (!estimating_ || time - lastSample_ > params_.maxGap ||
      std::abs(position - predict(time)) > params_.jumpThreshold) {
    set(time, position, beatsPerSecond);
    return;
  }
  const int window = std::clamp(params_.window, 1, kMaxWindow);
  times_[std::size_t(next_)] = time;
  positions_[std::size_t(next_)] = position;
  next_ = (next_ + 1) % window;
  count_ = std::min(count_ + 1, window);
  rate_ = beatsPerSecond;
  lastSample_ = std::max(lastSample_, time);
  // The line of this rate through the window's mean phase.
  double phaseSum = 0.0;
  for (int i = 0; i < count_; ++i)
    phaseSum += positions_[std::size_t(i)] - rate_ * (times_[std::size_t(i)] - base_);
  anchorTime_ = base_;
  anchorPos_ = phaseSum / count_;
}

double BeatFollower::positionAt(double time) {
  if (!estimating_) return output_;
  const double target = predict(time);
  const double dt = std::max(time - outputTime_, 0.0);
  if (time <= lastSample_ + params_.hold) output_ += rate_ * dt;
  output_ += (1.0 - std::exp(-params_.gain * dt)) * (target - output_);
  if (std::abs(target - output_) > params_.jumpThreshold) {
    output_ = target;
    ++jumps_;
  }
  outputTime_ = std::max(time, outputTime_);
  return output_;
}

void BeatFollower::setFollowing(bool following) {
  const int m = following ? 1 : 0;
  if (m == mode_) return;
  mode_ = m;
  firstCall_ = true;
  lastClockBeats_ = 0.0;
}

void BeatFollower::play() {
  if (mode_ != 0) return;
  position_ = 0.0;
  running_ = true;
}

void BeatFollower::resume() {
  if (mode_ == 0) running_ = true;
}

void BeatFollower::stop() {
  if (mode_ == 0) running_ = false;
}

void BeatFollower::locate(double beats) {
  if (mode_ == 0) position_ = beats;
}

double BeatFollower::advance(double clockBeats, double factor) {
  if (firstCall_) {
    firstCall_ = false;
  } else if (mode_ == 0 && running_) {
    const double delta = std::clamp(clockBeats - lastClockBeats_, -4.0, 4.0);
    position_ += delta * std::clamp(factor, 0.0, 1.0);
  }
  lastClockBeats_ = clockBeats;
  return position_;
}

void BeatFollower::followClock(double clockBeats) {
  if (mode_ == 1) position_ = clockBeats;
}

double BeatFollower::applyRequests(const engine::TransportRequests* requests, const TempoClock& clock,
                                   double throttle) {
  setFollowing(clock.source == 2);
  if (requests) {
    const engine::TransportRequests& r = *requests;
    if (!requestsSeen_) {
      requestsSeen_ = true;
    } else {
      const engine::TransportRequests& last = lastRequests_;
      if (changed(r.playReq, last.playReq)) play();
      if (changed(r.contReq, last.contReq)) resume();
      if (changed(r.locateReq, last.locateReq)) locate(r.locateBeats);
      if (changed(r.stopReq, last.stopReq)) stop();
    }
    lastRequests_ = r;
  }
  if (clock.source == 2) followClock(clock.beats);
  return advance(clock.beats, throttle);
}

void BeatFollower::snapshot(engine::TempoSnapshot& out, const TempoClock& clock, float throttle) const {
  out.beats = clock.beats;
  out.throttledBeats = position_;
  out.bpm = clock.currentBpm;
  out.throttle = throttle;
  out.throttledBeatsOn = running_;
  out.clockAlive = clock.inSync();
  out.clockLost = clock.clockLost();
}

}  // namespace ovrak
