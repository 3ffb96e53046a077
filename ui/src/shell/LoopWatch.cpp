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
    if (!seen_ || gap) clearSamples();
    lastChange_ = now;
    seen_ = true;
    lastCounter_ = counter;
    addSample(now, counter);
    while (count_ > 2 && now - sample(1).first >= windowSeconds) dropOldest();
  } else if (gap) {
    if (!stalled_) {
      lastChange_ = now;
      clearSamples();
      addSample(now, lastCounter_);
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

void LoopWatch::addSample(double now, std::uint64_t counter) {
  if (count_ == kSamples) dropOldest();
  samples_[(first_ + count_) % kSamples] = {now, counter};
  ++count_;
}

bool LoopWatch::hasSpan() const {
  if (count_ < 2) return false;
  const Sample& oldest = sample(0);
  const Sample& newest = sample(count_ - 1);
  return newest.first - oldest.first >= 0.25 && oldest.second < newest.second;
}

float LoopWatch::rate() const {
  if (stalled_) return 0.f;
  if (reportedRate_ > 0.f) return reportedRate_;
  if (!hasSpan()) return 0.f;
  const Sample& oldest = sample(0);
  const Sample& newest = sample(count_ - 1);
  return float(double(newest.second - oldest.second) / (newest.first - oldest.first));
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
