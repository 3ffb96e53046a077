// The switch-over of a generator slot's two players. Weights follow a
// smoothstep of the fade's progress; the outgoing picture starts from the
// weight it had when the swap began, so a swap during a swap does not jump.
#include <algorithm>

#include "ovrak/engine/Generators.h"

namespace ovrak::engine {
namespace {

float smoothstep(float t) { return (3.f - 2.f * t) * t * t; }

}  // namespace

void SlotPair::beginSwap(float seconds, bool incoming) {
  if (!(seconds > 0.f)) {
    onAirSource().clear();
    fadeState = kIdle;
    return;
  }
  const float weight = onAirWeight();
  standby().clear();
  elapsed = 0.f;
  waited = 0.f;
  onAir = (onAir + 1) & 1;
  duration = seconds;
  startWeight = weight;
  fadeState = incoming ? kWaiting : kFadingOut;
}

void SlotPair::beginFadeIn(float seconds) {
  if (!(seconds > 0.f) || fadeState != kIdle) return;
  duration = seconds;
  startWeight = 0.f;
  elapsed = 0.f;
  fadeState = kWaiting;
}

void SlotPair::tick(float dt, bool pictureArrived) {
  switch (fadeState) {
    case kWaiting:
      if (pictureArrived) {
        fadeState = kFading;
        elapsed = 0.f;
      } else {
        waited += dt;
        if (waited >= std::max(2.f, 2.f * duration)) {
          fadeState = kFadingOut;
          elapsed = 0.f;
        }
      }
      break;
    case kFading:
    case kFadingOut:
      elapsed += dt;
      if (elapsed >= duration) {
        standby().clear();
        fadeState = kIdle;
      }
      break;
    default:
      break;
  }
}

float SlotPair::onAirWeight() const {
  switch (fadeState) {
    case kWaiting:
    case kFadingOut:
      return 0.f;
    case kFading:
      return smoothstep(duration > 0.f ? std::clamp(elapsed / duration, 0.f, 1.f) : 1.f);
    default:
      return 1.f;
  }
}

float SlotPair::outgoingWeight() const {
  switch (fadeState) {
    case kWaiting:
      return startWeight;
    case kFading:
    case kFadingOut:
      return (1.f - smoothstep(duration > 0.f ? std::clamp(elapsed / duration, 0.f, 1.f) : 1.f)) * startWeight;
    default:
      return 0.f;
  }
}

}  // namespace ovrak::engine
