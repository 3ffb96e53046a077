#pragma once
// The engine loop's small rules, kept apart so that each can be checked on its own.
#include <array>
#include <cstdint>
#include <vector>
#include <functional>

#include "ovrak/Part.h"

namespace ovrak {
class StateTree;
}

namespace ovrak::engine {

struct CompositorPlan;

// The throttle percentage as a clock factor: clamp(percent / 100, 0, 1) squared.
float throttleTarget(float percent);

// Eases the throttle factor toward its target with a 0.15 s time constant.
// Engine thread.
struct ThrottleSmoother {
  float smoothed = 1.f;
  bool started = false;
  // The factor for this frame; the first call lands on the target.
  float update(float target, float dt);
};

// TouchEngine engine counts from the project settings, rounded and clamped.
struct ToxSettings {
  int warm = 2;     // 0..10
  int minimum = 0;  // 0..10
  int maximum = 8;  // 1..10
};
ToxSettings readToxSettings(const StateTree& tree);

// One deck's size watch: a new size forgets the previous output; true when it
// replaced an earlier (nonzero) size. Sizes that are not positive read 1920 x 1080.
bool watchDeckSize(int width, int height, int& lastWidth, int& lastHeight, unsigned& previousOutput);

// How the worker paces the next step. `presentRate` is the pacing output's
// measured rate (0 when unknown); `projectFps` the project's engine rate.
StepResult pacingResult(bool pacedByOutput, float& fpsTarget, float presentRate, float projectFps);

// A fence the frame made for its consumers.
struct FenceEntry {
  std::uint64_t frame = 0;
  void* sync = nullptr;
};

// The frames' fences, oldest first, in a ring that is allocated once: a frame
// posts one or two fences and they are swept after 32 frames, so a warm
// engine never grows it. Engine thread.
class FenceRing {
 public:
  FenceRing() : slots_(256) {}
  bool empty() const { return count_ == 0; }
  std::size_t size() const { return count_; }
  const FenceEntry& front() const { return slots_[head_]; }
  void pop_front() {
    head_ = (head_ + 1) % slots_.size();
    --count_;
  }
  void push_back(FenceEntry e) {
    if (count_ == slots_.size()) grow();
    slots_[(head_ + count_) % slots_.size()] = e;
    ++count_;
  }
  void clear() { head_ = count_ = 0; }
  template <class Fn>
  void forEach(Fn&& fn) {
    for (std::size_t i = 0; i < count_; ++i) fn(slots_[(head_ + i) % slots_.size()]);
  }

 private:
  void grow() {
    std::vector<FenceEntry> bigger(slots_.size() * 2);
    for (std::size_t i = 0; i < count_; ++i) bigger[i] = slots_[(head_ + i) % slots_.size()];
    slots_.swap(bigger);
    head_ = 0;
  }
  std::vector<FenceEntry> slots_;
  std::size_t head_ = 0;
  std::size_t count_ = 0;
};

// Deletes fences more than 32 frames older than `frameCounter`, oldest first,
// at most once per 32 frames (at once when the counter went back). True when
// it swept.
bool sweepFences(FenceRing& fences, std::uint64_t frameCounter, std::uint64_t& lastSweep,
                 const std::function<void(void*)>& destroy);

// Smoothing of measured times into the statistics; each returns what the
// record shows. CPU: 0.1 new + 0.9 old. GPU: -1 while unknown, restarting from
// the first valid sample. GPU averaging (racks, workbench): an unmeasured
// section counts 0; an unknown one shows -1 and keeps the stored value.
float cpuSmooth(float& stored, float sample);
float gpuSmooth(float& stored, float g);
float gpuAverage(float& stored, float g, bool measured);

// What must be rendered because someone watches it, before the render plan.
struct RenderNeeds {
  bool hasWatchedTarget = false;
  std::int32_t watchedKind = 0;
  std::int32_t watchedIndex = 0;
  std::uint32_t deckWindows = 0;
  std::uint32_t watchedOutputs = 0;
  std::uint32_t watchedDecks = 0;
  std::uint32_t watchedPreviews = 0;
  bool workbenchRenders = false;
  std::uint32_t workbenchDeckBit = 0;  // the bit of watchedDecks only the workbench input set
};
RenderNeeds gatherRenderNeeds(const CompositorPlan& plan, bool poolEnabled, bool workbenchReady);

}  // namespace ovrak::engine
