// The engine's tempo clock: the set tempo, or a MIDI beat clock followed in
// phase. Under MIDI the show's position is joined to the clock at the bar
// that moves it least, and the output glides onto the target instead of
// copying its jumps.
#include <algorithm>
#include <cmath>

#include "ovrak/engine/EngineLinks.h"

namespace ovrak {
namespace {

constexpr double kTempoLockGap = 0.25;   // seconds without a sample before unlocking
constexpr double kTempoLostGap = 1.0;
constexpr double kTempoRebase = 5.0;     // time bases further apart are re-anchored
constexpr double kTempoMaxSpeed = 2.0;   // beats the output may move in one frame

BeatFollower::Params tempoFollowerParams() {
  BeatFollower::Params p;
  p.gain = 4.0;
  p.jumpThreshold = 1.0;
  p.maxGap = 0.25;
  p.hold = 1.0;
  p.window = 64;
  return p;
}

}  // namespace

TempoClock::TempoClock() : follower(tempoFollowerParams()) {}

float TempoClock::step(float dt, float requested, int sourceSetting, float rate, BeatClockShare* share, double at) {
  requested = std::clamp(requested, 20.f, 999.f);  // a NaN stays NaN and counts as a change below
  if (!(rate > 0.f)) rate = 1.f;
  now = at;

  const std::int32_t wanted = sourceSetting == TempoLink ? TempoInternal : sourceSetting;
  if (wanted != source) {
    if (wanted == TempoMidi) {
      externalBeats = beats;
      externalBpm = bpm;
      locked = false;
      follower.reset();
    } else if (source == TempoMidi) {
      internalBeats = beats;
      bpm = externalBpm;
    }
    source = wanted;
    resetPending = true;
  }
  if (!(requested == requestedBpm)) {
    requestedBpm = requested;
    if (source != TempoMidi && requested == requested) bpm = requested;
  }

  double target = 0.0;
  double tempo = 0.0;
  if (source != TempoMidi) {
    target = internalBeats + bpm / 60.0 * double(dt);
    internalBeats = target;
    tempo = bpm;
  } else {
    BeatClockSample sample;
    if (share && share->takeBeatClock(sample)) {
      if (std::abs(sample.time + clockOffset - now) > kTempoRebase) clockOffset = now - sample.time;
      sample.time += clockOffset;
      takeSample(sample);
    }
    if (locked && sampleSeen && now - lastSampleTime <= kTempoLockGap) {
      target = follower.positionAt(now);
      if (follower.jumps() != followerJumps) {
        followerJumps = follower.jumps();
        jumped = true;
      }
      externalBeats = target;
    } else {
      if (now - lastSampleTime > kTempoLockGap) locked = false;
      target = externalBeats + externalBpm / 60.0 * double(dt);
      externalBeats = target;
    }
    tempo = externalBpm;
  }

  double speed = 0.0;
  if (resetPending) {
    resetPending = false;
    jumped = false;
    beats = target;
    lastTarget = target;
  } else if (jumped) {
    jumped = false;
    lastTarget = target;
  } else {
    speed = std::clamp(target - lastTarget, 0.0, kTempoMaxSpeed);
    lastTarget = target;
  }
  beats += double(rate) * speed;
  if (rate == 1.f) {
    const double error = beats - target;
    if (error != 0.0) {
      const double g = speed > 0.0 ? speed : (source == TempoMidi ? double(dt) * tempo / 60.0 : 0.0);
      beats -= (1.0 - std::exp(-g)) * error;
      if (std::abs(beats - target) < 1e-4) beats = target;
    }
  }
  currentBpm = float(tempo) * rate;
  return currentBpm;
}

void TempoClock::takeSample(const BeatClockSample& sample) {
  const bool stale = !sampleSeen || now - lastSampleTime > kTempoLockGap;
  sampleSeen = true;
  lastSampleTime = std::max(sample.time, lastSampleTime);
  if (sample.bpm > 0.0) externalBpm = std::clamp(sample.bpm, 20.0, 999.0);
  if (!sample.running) {
    locked = false;
    return;
  }
  const double estimate = externalBeats - std::max(now - sample.time, 0.0) * externalBpm / 60.0;
  if (locked && !stale) {
    const double target = barOffset + sample.beats;
    if (std::abs(target - follower.phasePosition()) <= 1.0) {
      follower.correct(sample.time, target, externalBpm / 60.0);
      return;
    }
  }
  barOffset = std::round((estimate - sample.beats) * 0.25) * 4.0;
  follower.set(sample.time, barOffset + sample.beats, externalBpm / 60.0);
  followerJumps = follower.jumps();
  locked = true;
  jumped = std::abs(barOffset + sample.beats - estimate) > 1e-6;
}

bool TempoClock::inSync() const {
  return source != TempoMidi || (sampleSeen && now - lastSampleTime <= kTempoLockGap);
}

bool TempoClock::clockLost() const {
  return source == TempoMidi && (!sampleSeen || now - lastSampleTime > kTempoLostGap);
}

}  // namespace ovrak
