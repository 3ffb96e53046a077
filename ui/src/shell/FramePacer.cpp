#include "ovrak/ui/FramePacer.h"

#include <algorithm>

namespace ovrak::ui {

void FramePacer::applyRate(const RateInputs& in) {
  if (in.mode && *in.mode >= 0 && *in.mode <= 2) rateMode = *in.mode;
  if (in.fps) configuredFps = *in.fps;
  const bool interactive = controlActive || (in.lastInputTime > 0.0 && in.now - in.lastInputTime < 1.5);
  const float f = std::clamp(configuredFps, 15.f, 240.f);
  const bool wasPaced = vsyncPaced;
  if (rateMode == 2 || (rateMode == 0 && interactive)) {
    if (in.minimized) {
      rate = f;
      vsyncPaced = false;
    } else {
      vsyncPaced = true;
      rate = in.refreshHz > 0 ? float(std::min(in.refreshHz, 240)) : 60.f;
    }
  } else {
    rate = f;
    vsyncPaced = false;
  }
  if (vsyncPaced && !wasPaced) deadline = in.now;
}

FramePacer::Result FramePacer::finishFrame(double now) {
  Result r;
  r.targetMs = 1000.f / rate;
  if (vsyncPaced) {
    deadline = now;
    r.kind = 2;
    r.until = now;
    return r;
  }
  deadline += 1.0 / rate;
  if (now > deadline) deadline = now;  // no burst of catch-up frames after a stall
  r.kind = 1;
  r.until = deadline;
  return r;
}

std::optional<float> FramePacer::takeRateToPublish() {
  if (rate == publishedRate) return std::nullopt;
  publishedRate = rate;
  return rate;
}

bool FramePacer::applyScale(std::optional<int> mode, float contentScale) {
  if (mode && *mode >= 0 && *mode <= 7) scaleMode = *mode;
  static constexpr float kFactors[8] = {0.f, 1.f, 1.25f, 1.5f, 1.75f, 2.f, 2.5f, 3.f};
  const float factor = scaleMode == 0 ? std::clamp(contentScale, 1.f, 3.f) : kFactors[scaleMode];
  if (factor == appliedScale) return false;
  appliedScale = factor;
  return true;
}

}  // namespace ovrak::ui
