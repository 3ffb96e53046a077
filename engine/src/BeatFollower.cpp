#include "ovrak/engine/BeatFollower.h"

#include <algorithm>

#include "ovrak/engine/EngineBridge.h"
#include "ovrak/engine/EngineLinks.h"

namespace ovrak {

namespace {
// A NaN on either side counts as a change.
bool changed(float a, float b) { return !(a == b); }
}  // namespace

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
  out.bpm = clock.bpm;
  out.throttle = throttle;
  out.throttledBeatsOn = running_;
  out.clockAlive = clock.isAlive();
  out.clockLost = clock.isLost();
}

}  // namespace ovrak
