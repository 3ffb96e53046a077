#include "ovrak/hosts/ClipClock.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>

#include "ovrak/Keys.h"

namespace ovrak::hosts {

namespace {

constexpr double kClipEps = 1e-6;
constexpr int kTypeStandard = 10, kTypeOption = 11, kTypeEvent = 1;

double clipUnit(double v) { return std::isnan(v) ? 0.0 : std::clamp(v, 0.0, 1.0); }

double periodBars(BeatSync s) {
  switch (s) {
    case BeatSync::HalfBar: return 0.5;
    case BeatSync::Bar1: return 1;
    case BeatSync::Bars2: return 2;
    case BeatSync::Bars4: return 4;
    case BeatSync::Bars8: return 8;
    case BeatSync::Bars16: return 16;
    default: return 0;
  }
}

ParameterInfo makeClipParameter(int index, const char* name, const char* label, int type, float lo, float hi,
                                float def) {
  ParameterInfo p;
  p.index = index;
  p.name = name;
  p.key = keys::intern(p.name);
  p.label = label;
  p.type = type;
  p.value = p.defaultValue = def;
  p.min = lo;
  p.max = hi;
  p.group = "Ovrak";
  return p;
}

ParameterInfo makeClipOption(int index, const char* name, const char* label, std::vector<std::string> options) {
  ParameterInfo p = makeClipParameter(index, name, label, kTypeOption, 0.f, float(options.size() - 1), 0.f);
  p.options = std::make_shared<std::vector<std::string>>(std::move(options));
  return p;
}

}  // namespace

int nearestIndex(double value, int n) {
  if (std::isnan(value)) return 0;
  return int(std::clamp(std::round(value), 0.0, double(n - 1)));
}

std::vector<ParameterInfo> clipParameters() {
  return {
      makeClipParameter(0, "ovrak.speed", "Speed", kTypeStandard, 0.f, 4.f, 1.f),
      makeClipOption(1, "ovrak.direction", "Direction", {"Forward", "Backward", "Ping-pong", "Pause"}),
      makeClipOption(2, "ovrak.loop", "Loop", {"Loop", "Once", "Hold last frame"}),
      makeClipParameter(3, "ovrak.in", "In", kTypeStandard, 0.f, 1.f, 0.f),
      makeClipParameter(4, "ovrak.out", "Out", kTypeStandard, 0.f, 1.f, 1.f),
      makeClipParameter(5, "ovrak.position", "Position", kTypeStandard, 0.f, 1.f, 0.f),
      makeClipParameter(6, "ovrak.cue", "Cue", kTypeEvent, 0.f, 1.f, 0.f),
      makeClipOption(7, "ovrak.beatSync", "Beat Sync", {"Off", "½ bar", "1 bar", "2 bars", "4 bars", "8 bars", "16 bars"}),
      makeClipOption(8, "ovrak.fit", "Fit", {"Fit", "Fill", "Stretch"}),
  };
}

bool applyClipParameter(int index, float value, ClipClock& clock, ClipControls& controls) {
  if (index < 0 || index > 8) return false;
  ClipSettings s = clock.settings();
  switch (index) {
    case kClipSpeed: s.speed = std::isnan(value) ? 0.0 : std::clamp(double(value), 0.0, 4.0); break;
    case kClipDirection: s.direction = ClipDirection(nearestIndex(value, 4)); break;
    case kClipLoop: s.loop = ClipLoop(nearestIndex(value, 3)); break;
    case kClipIn: s.in = value; break;
    case kClipOut: s.out = value; break;
    case kClipPosition:
      if (controls.positionSeen && value != controls.lastPosition) clock.seek(value);
      controls.lastPosition = value;
      controls.positionSeen = true;
      return true;
    case kClipCue:
      if (value >= 0.5f && controls.lastCue < 0.5f) clock.restart();
      controls.lastCue = value;
      return true;
    case kClipBeatSync: s.beatSync = BeatSync(nearestIndex(value, 7)); break;
    case kClipFit: controls.fit = FitMode(nearestIndex(value, 3)); return true;
  }
  clock.apply(s);
  return true;
}

ClipDirection ClipClock::effectiveDirection() const {
  return settings_.direction == ClipDirection::Pause ? ClipDirection(resumeDirection_) : settings_.direction;
}

void ClipClock::apply(const ClipSettings& next) {
  const double speed = std::max(next.speed, 0.0);
  const double in = clipUnit(next.in), out = clipUnit(next.out);
  const bool rangeChanged = in != settings_.in || out != settings_.out;
  const bool beatChanged = next.beatSync != settings_.beatSync;
  const bool timingChanged = rangeChanged || speed != settings_.speed || next.direction != settings_.direction ||
                             next.loop != settings_.loop;
  const bool becameLooping = next.loop == ClipLoop::Loop && settings_.loop != ClipLoop::Loop;
  settings_ = next;
  settings_.speed = speed;
  settings_.in = in;
  settings_.out = out;

  const int oldSign = sign_;
  switch (settings_.direction) {
    case ClipDirection::Forward: sign_ = 1; resumeDirection_ = 0; break;
    case ClipDirection::Backward: sign_ = -1; resumeDirection_ = 1; break;
    case ClipDirection::PingPong: resumeDirection_ = 2; break;
    case ClipDirection::Pause: break;
  }
  const bool straight = settings_.direction == ClipDirection::Forward || settings_.direction == ClipDirection::Backward;
  if (straight && sign_ != oldSign && settings_.beatSync == BeatSync::Off) {
    // Keep the frame on screen: a whole position is shown as the frame after
    // it forward and the frame before it backward.
    const double r = std::round(position_);
    if (std::fabs(position_ - r) < kClipEps)
      position_ = std::clamp(sign_ < 0 ? r + 1 : r - 1, inFrame_, std::max(inFrame_, outFrame_));
  }
  if (rangeChanged) {
    updateRange();
    position_ = std::clamp(position_, inFrame_, std::max(inFrame_, outFrame_));
  }
  if (becameLooping) finished_ = false;
  if (reportedFrame_ < 0) {
    restart();
    reanchor_ = false;
  }
  if (beatChanged) {
    anchored_ = false;
  } else if (timingChanged && anchored_) {
    anchorBeat_ = haveBeat_ ? lastBeat_ : 0.0;
    anchorPhase_ = phase();
  }
}

void ClipClock::updateRange() {
  const double lo = std::min(settings_.in, settings_.out), hi = std::max(settings_.in, settings_.out);
  inFrame_ = double(frameCount_) * lo;
  outFrame_ = double(frameCount_) * hi;
  length_ = outFrame_ - inFrame_;
  const std::int64_t last = std::max<std::int64_t>(frameCount_ - 1, 0);
  firstFrame_ = std::clamp<std::int64_t>(std::int64_t(std::floor(inFrame_ + kClipEps)), 0, last);
  lastFrame_ = std::clamp<std::int64_t>(std::int64_t(std::ceil(outFrame_ - kClipEps)) - 1, firstFrame_, last);
}

void ClipClock::setClip(std::int64_t frames, int rateNum, int rateDen) {
  frameCount_ = std::max<std::int64_t>(frames, 0);
  fps_ = (rateNum > 0 && rateDen > 0) ? double(rateNum) / double(rateDen) : 30.0;
  updateRange();
  if (effectiveDirection() == ClipDirection::Backward) {
    position_ = outFrame_;
    sign_ = -1;
  } else {
    position_ = inFrame_;
    sign_ = 1;
  }
  finished_ = false;
  justPositioned_ = true;
  reanchor_ = false;
  reportedFrame_ = -1;
  anchored_ = false;
}

void ClipClock::restart() {
  if (effectiveDirection() == ClipDirection::Backward) {
    position_ = outFrame_;
    sign_ = -1;
  } else {
    position_ = inFrame_;
    sign_ = 1;
  }
  finished_ = false;
  justPositioned_ = true;
  reanchor_ = true;
}

void ClipClock::seek(double fraction) {
  const double x = clipUnit(fraction);
  position_ = std::clamp(double(frameCount_) * x, inFrame_, std::max(inFrame_, outFrame_));
  if (sign_ > 0 && position_ >= outFrame_ - kClipEps)
    position_ = std::max(outFrame_ - 1, inFrame_);
  else if (sign_ < 0 && position_ <= inFrame_ + kClipEps)
    position_ = std::min(inFrame_ + 1, outFrame_);
  finished_ = false;
  justPositioned_ = true;
  reanchor_ = true;
}

double ClipClock::phase() const {
  if (length_ <= 0) return 0.0;
  double p = 0.0;
  switch (effectiveDirection()) {
    case ClipDirection::Backward: p = (outFrame_ - position_) / length_; break;
    case ClipDirection::PingPong:
      p = (position_ - inFrame_) / (2 * length_);
      if (sign_ <= 0) p = 1 - p;
      break;
    default: p = (position_ - inFrame_) / length_;
  }
  p = std::clamp(p, 0.0, 1.0);
  if (finished_) p = 1.0;
  if (settings_.loop == ClipLoop::Loop) p = std::min(p, 0.999999999);
  return p;
}

double ClipClock::playhead() const {
  if (frameCount_ <= 0) return 0.0;
  return std::clamp(position_ / double(frameCount_), 0.0, 1.0);
}

ClipTick ClipClock::advance(double dt, double beat) {
  if (dt < 0) dt = 0;
  const bool looping = settings_.loop == ClipLoop::Loop;
  if (frameCount_ > 0) {
    if (settings_.beatSync != BeatSync::Off && !std::isnan(beat)) {
      const double P = periodBars(settings_.beatSync) * 4.0;
      if (!anchored_ || reanchor_) {
        anchorBeat_ = beat;
        anchorPhase_ = (reanchor_ || settings_.direction == ClipDirection::Pause)
                           ? phase()
                           : beat * settings_.speed / P - std::floor(beat * settings_.speed / P);
        anchored_ = true;
      }
      if (!finished_) {
        if (length_ <= 0) {
          position_ = inFrame_;
        } else {
          const double s = settings_.direction == ClipDirection::Pause ? 0.0 : settings_.speed;
          double g = (beat - anchorBeat_) * s / P + anchorPhase_;
          if (looping) {
            g -= std::floor(g);
          } else if (g >= 1) {
            g = 1;
            finished_ = true;
          } else if (g < 0) {
            g = 0;
          }
          switch (effectiveDirection()) {
            case ClipDirection::Backward:
              sign_ = -1;
              position_ = outFrame_ - length_ * g;
              break;
            case ClipDirection::PingPong:
              if (g < 0.5) {
                sign_ = 1;
                position_ = inFrame_ + length_ * 2 * g;
              } else {
                sign_ = -1;
                position_ = inFrame_ + length_ * (2 - 2 * g);
              }
              break;
            default:
              sign_ = 1;
              position_ = inFrame_ + length_ * g;
          }
        }
      }
    } else if (!justPositioned_ && !finished_) {
      if (length_ <= 0) {
        position_ = inFrame_;
      } else if (settings_.direction != ClipDirection::Pause) {
        const double step = dt * fps_ * settings_.speed;
        switch (settings_.direction) {
          case ClipDirection::Forward:
            sign_ = 1;
            position_ += step;
            if (position_ >= outFrame_) {
              if (looping) {
                position_ = inFrame_ + std::fmod(position_ - inFrame_, length_);
              } else {
                finished_ = true;
                position_ = outFrame_;
              }
            }
            break;
          case ClipDirection::Backward:
            sign_ = -1;
            position_ -= step;
            if (position_ <= inFrame_) {
              if (looping) {
                position_ = outFrame_ - std::fmod(inFrame_ - position_, length_);
              } else {
                finished_ = true;
                position_ = inFrame_;
              }
            }
            break;
          default: {
            const double L = 2 * length_;
            double u = sign_ > 0 ? position_ - inFrame_ : L - (position_ - inFrame_);
            u += step;
            if (u >= L) {
              if (looping) {
                u = std::fmod(u, L);
              } else {
                finished_ = true;
                u = L;
              }
            }
            if (u < length_) {
              sign_ = 1;
              position_ = inFrame_ + u;
            } else {
              sign_ = -1;
              position_ = inFrame_ + L - u;
            }
          }
        }
      }
    }
  }
  if (!std::isnan(beat)) {
    lastBeat_ = beat;
    haveBeat_ = true;
  }
  ClipTick tick;
  if (frameCount_ > 0) {
    const double f = sign_ > 0 ? std::floor(position_ + kClipEps) : std::ceil(position_ - kClipEps) - 1;
    tick.frame = std::clamp<std::int64_t>(std::int64_t(f), firstFrame_, lastFrame_);
  }
  tick.finished = finished_;
  tick.blank = finished_ && settings_.loop == ClipLoop::Once;
  if (reportedFrame_ < 0)
    tick.step = StepKind::Jump;
  else if (tick.frame == reportedFrame_)
    tick.step = StepKind::Same;
  else if (tick.frame - reportedFrame_ >= 1 && tick.frame - reportedFrame_ <= 8)
    tick.step = StepKind::Step;
  else
    tick.step = StepKind::Jump;
  reportedFrame_ = tick.frame;
  justPositioned_ = false;
  reanchor_ = false;
  return tick;
}

}  // namespace ovrak::hosts
