#include "ovrak/ui/LoopWatch.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "ovrak/Log.h"

namespace ovrak::ui {

int LoopWatch::update(bool live, std::uint64_t counter, double now, float target, float reportedRate) {
  const double stallAfter = std::max(minStallSeconds, target > 0.f ? stallFrames / double(target) : 0.0);
  if (!targetKnown_ || std::fabs(target - target_) > 0.5f) {
    targetSince_ = now;
    targetKnown_ = true;
  }
  target_ = target;
  reportedRate_ = reportedRate;
  // The watch itself was not fed for a while (the interface was blocked): no stall for that.
  const bool gap = haveLastUpdate_ && (now - lastUpdate_) > 0.5 * stallAfter;
  lastUpdate_ = now;
  haveLastUpdate_ = true;
  if (!live && !seen_) {
    state_ = starting;
    return none;
  }
  int event = none;
  if (!seen_ || (live && counter != lastCounter_)) {
    if (stalled_) {
      stalled_ = false;
      lastStallSeconds_ = now - lastChange_;
      event = stallEnded;
    }
    if (!seen_ || gap) samples_.clear();
    lastChange_ = now;
    seen_ = true;
    lastCounter_ = counter;
    samples_.emplace_back(now, counter);
    while (samples_.size() > 2 && now - samples_[1].first >= windowSeconds) samples_.pop_front();
  } else if (gap) {
    if (!stalled_) {
      lastChange_ = now;
      samples_.clear();
      samples_.emplace_back(now, lastCounter_);
    }
  } else if (!stalled_ && now - lastChange_ >= stallAfter) {
    stalled_ = true;
    event = stallBegan;
  }
  if (stalled_) {
    state_ = stalled;
  } else {
    const float r = reportedRate_ > 0.f ? reportedRate_ : (hasSpan() ? rate() : 0.f);
    state_ = (target > 0.f && now - targetSince_ >= windowSeconds && canRate() && r < target * behindFraction)
                 ? behind
                 : running;
  }
  return event;
}

bool LoopWatch::hasSpan() const {
  return samples_.size() >= 2 && samples_.back().first - samples_.front().first >= 0.25 &&
         samples_.front().second < samples_.back().second;
}

float LoopWatch::rate() const {
  if (stalled_) return 0.f;
  if (reportedRate_ > 0.f) return reportedRate_;
  if (!hasSpan()) return 0.f;
  return float(double(samples_.back().second - samples_.front().second) /
               (samples_.back().first - samples_.front().first));
}

std::string LoopWatch::rateText() const {
  if (!canRate()) return "  \xE2\x80\xA6";
  char buf[32];
  std::snprintf(buf, sizeof buf, "%3.0f", double(rate()));
  return buf;
}

void logStallEvent(int event, const char* loopName, const char* unit, const LoopWatch& w, double now, float target) {
  char line[192];
  if (event == LoopWatch::stallBegan) {
    std::snprintf(line, sizeof line, "%s: STALLED \xE2\x80\x94 no new %s for %.1f s (stopped at %s %llu, target %.0f/s)",
                  loopName, unit, w.seen() ? now - w.lastChange() : 0.0, unit, (unsigned long long)w.lastCounter(),
                  double(target));
    log::write(LogLevel::Error, line);
  } else if (event == LoopWatch::stallEnded) {
    std::snprintf(line, sizeof line, "%s: recovered after a %.1f s stall (%s %llu)", loopName, w.lastStallSeconds(),
                  unit, (unsigned long long)w.lastCounter());
    log::write(LogLevel::Warn, line);
  }
}

}  // namespace ovrak::ui
