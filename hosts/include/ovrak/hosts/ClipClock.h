#pragma once
// The transport of one clip: turns elapsed time or the tempo's beat position
// into the frame that should be on screen, and the nine clip parameters that
// steer it. Engine thread.
#include <cstdint>
#include <vector>

#include "ovrak/ParameterInfo.h"

namespace ovrak::hosts {

enum class ClipDirection : std::int32_t { Forward = 0, Backward = 1, PingPong = 2, Pause = 3 };
enum class ClipLoop : std::int32_t { Loop = 0, Once = 1, HoldLastFrame = 2 };
enum class BeatSync : std::int32_t { Off = 0, HalfBar = 1, Bar1 = 2, Bars2 = 3, Bars4 = 4, Bars8 = 5, Bars16 = 6 };
enum class FitMode : std::int32_t { Fit = 0, Fill = 1, Stretch = 2 };
// Same: the frame did not change; Step: 1 to 8 frames forward; Jump: anything else.
enum class StepKind : std::int32_t { Same = 0, Step = 1, Jump = 2 };

struct ClipSettings {
  double speed = 1.0;
  ClipDirection direction = ClipDirection::Forward;
  ClipLoop loop = ClipLoop::Loop;
  double in = 0.0;   // 0..1 of the clip
  double out = 1.0;  // 0..1 of the clip
  BeatSync beatSync = BeatSync::Off;
};

struct ClipTick {
  std::int64_t frame = 0;
  StepKind step = StepKind::Jump;
  bool finished = false;
  bool blank = false;  // finished while playing once
};

class ClipClock {
 public:
  void apply(const ClipSettings& next);
  void updateRange();
  void setClip(std::int64_t frames, int rateNum, int rateDen);
  // The cue: back to the in point (the out point when playing backward).
  void restart();
  void seek(double fraction);
  double phase() const;
  double playhead() const;
  ClipTick advance(double dt, double beatPosition);

  const ClipSettings& settings() const { return settings_; }
  std::int64_t frameCount() const { return frameCount_; }
  double fps() const { return fps_; }
  double position() const { return position_; }
  std::int64_t firstFrame() const { return firstFrame_; }
  std::int64_t lastFrame() const { return lastFrame_; }
  bool finished() const { return finished_; }

 private:
  ClipDirection effectiveDirection() const;

  ClipSettings settings_;
  std::int64_t frameCount_ = 0;
  double fps_ = 30.0;
  double inFrame_ = 0.0, outFrame_ = 0.0, length_ = 0.0;
  std::int64_t firstFrame_ = 0, lastFrame_ = 0;
  double position_ = 0.0;
  int sign_ = 1;
  int resumeDirection_ = 0;
  bool finished_ = false;
  bool justPositioned_ = false;
  bool reanchor_ = false;
  std::int64_t reportedFrame_ = -1;
  bool anchored_ = false;
  bool haveBeat_ = false;
  double lastBeat_ = 0.0;
  double anchorBeat_ = 0.0, anchorPhase_ = 0.0;
};

// What the host keeps beside the clock.
struct ClipControls {
  FitMode fit = FitMode::Fit;
  float lastCue = 0.f;
  bool positionSeen = false;
  float lastPosition = 0.f;
};

enum ClipParam : int { kClipSpeed = 0, kClipDirection, kClipLoop, kClipIn, kClipOut, kClipPosition, kClipCue,
                       kClipBeatSync, kClipFit, kClipParamCount };

std::vector<ParameterInfo> clipParameters();
// False for an index above 8.
bool applyClipParameter(int index, float value, ClipClock& clock, ClipControls& controls);
// 0 for NaN, else rounded and clamped to 0..n-1.
int nearestIndex(double value, int n);

}  // namespace ovrak::hosts
