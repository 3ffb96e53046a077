#pragma once
// The interface's frame pacing and scale choice: which rate it runs at,
// whether the swap paces it, when the next frame is due, and which interface
// scale applies. Plain logic over given times, so a fake clock drives it in
// tests. Main thread.
#include <optional>

namespace ovrak::ui {

class FramePacer {
 public:
  // What the platform and the tree say this frame.
  struct RateInputs {
    double now = 0.0;
    std::optional<int> mode;   // settings/uiRateMode rounded; missing keeps the mode
    std::optional<float> fps;  // settings/uiRateFps; missing keeps the last read
    bool minimized = false;
    int refreshHz = 0;         // 0 or less: unknown
    double lastInputTime = 0.0;
  };
  struct Result {
    int kind = 1;  // 1 wait until `until`, 2 again at once, 3 wait until without recording
    double until = 0.0;
    float targetMs = 0.f;
  };

  void applyRate(const RateInputs& in);
  // True when the frame is not due yet (the deadline less the lateness lies ahead).
  bool notDue(double now, double lateness) const { return deadline - lateness > now; }
  Result waitResult() const { return Result{3, deadline, 0.f}; }
  // After a drawn frame: the next deadline and how to wait for it.
  Result finishFrame(double now);
  // The rate to publish when it differs from the last one published.
  std::optional<float> takeRateToPublish();

  // settings/uiScale rounded (missing keeps the mode) and the window's
  // content scale; true when the applied factor changed.
  bool applyScale(std::optional<int> scaleMode, float contentScale);

  int rateMode = 0;
  float configuredFps = 60.f;
  float rate = 60.f;
  float publishedRate = 0.f;
  bool vsyncPaced = false;
  bool controlActive = false;  // an item was active at the end of the last frame
  double deadline = 0.0;
  int scaleMode = 0;
  float appliedScale = 1.f;
};

}  // namespace ovrak::ui
