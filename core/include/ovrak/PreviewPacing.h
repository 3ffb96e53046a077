#pragma once
// How often the engine refreshes its preview surfaces (60, 30 or 15 per second
// by load, spread over the frames of a period), the two accessors of the
// publishing pool's surface table they need, and the thumbnail capture slot.
#include <array>
#include <atomic>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "ovrak/UiFrameSurface.h"

namespace ovrak {

inline constexpr unsigned kFirstPacedSurface = 18;   // slots 18..801 are paced
inline constexpr unsigned kLastPacedSurface = 801;

struct SurfaceEntry {
  std::uint16_t width = 0;   // requested size, pixels
  std::uint16_t height = 0;
  bool valid = false;        // slot in use
  bool alwaysFresh = false;  // refreshed every frame, never paced
  bool delivered = false;    // delivered in the current frame
};

// The publishing pool's surface table. The pool owns it and resets the
// delivered marks each frame; this file only reads sizes and marks deliveries.
// Owned by the engine thread.
struct SurfaceTable {
  SurfaceTable() { deliveredSlots.reserve(kSurfaceSlots); }
  std::array<SurfaceEntry, kSurfaceSlots> entries{};
  std::vector<std::uint16_t> deliveredSlots;  // slots delivered in the current frame
};

struct RequestedSize {
  float width = 0.f;
  float height = 0.f;
  bool flag = false;  // always false from requestedSurfaceSize
};

// The slot's requested size as floats when the slot is at most 802 and valid; 0 x 0 otherwise.
RequestedSize requestedSurfaceSize(const SurfaceTable& table, unsigned slot);

// Marks the slot delivered in this frame and lists it, once per frame.
void markSurfaceDelivered(SurfaceTable& table, unsigned slot);

// 0 for "60", 1 for "30", 2 for "15"; -1 for anything else or null.
int parseThumbHz(const char* text);

// parseThumbHz of the environment variable OVRAK_THUMB_HZ_FIXED; the engine
// passes it to ThumbRateGovernor::setFixed once when it starts.
int thumbHzFixedFromEnvironment();

// Picks the preview refresh level from the engine's smoothed load: level l
// gives 60 >> l refreshes per second and a schedule period of 1 << l frames.
// Owned by the engine thread.
struct ThumbRateGovernor {
  float load = 0.f;             // smoothed ratio of frame work time to frame budget
  std::int32_t level = 0;       // 0, 1 or 2
  std::int32_t fixedLevel = -1; // -1 automatic; 0..2 pinned
  double overSeconds = 0;       // time load has stayed above 0.25
  double underSeconds = 0;      // time load has stayed below 0.1
  double probeSeconds = -1;     // time since the last step to a faster level; -1 none
  double holdSeconds = 4;       // low-load time needed before the next faster step
  std::uint64_t changes = 0;

  // Once per engine frame.
  void update(float workMs, float budgetMs, double frameDtSeconds);
  // Below 0: automatic (the level is kept); else pins min(level, 2).
  void setFixed(int fixedTo);

  int refreshHz() const { return 60 >> level; }
  int period() const { return 1 << level; }
};

// Spreads the refreshes of the paced slots evenly over the frames of one
// period. Owned by the engine thread.
struct ThumbSchedule {
  std::array<std::uint8_t, kSurfaceSlots> phase{};  // frame phase of each paced slot
  std::uint64_t lastFrame = 0;    // newest frame seen before the latest update
  std::uint64_t newestFrame = 0;
  std::int32_t period = 1;

  // Once per published frame; reassigns phases when the period changed or when forced.
  void update(std::uint64_t frame, const SurfaceTable& table, int newPeriod, bool force);
  // Whether the slot's preview is refreshed in this frame; hasPicture says a
  // previously published picture of the slot exists.
  bool isDue(unsigned slot, bool hasPicture, const SurfaceTable& table) const;
};

// One thumbnail request handed from the content library (application thread,
// which requests, reads the outcome once done, then clears) to the engine
// thread (which acts only on a requested slot and completes it). `state` is
// the hand-over: written last with release, read first with acquire.
struct ThumbCaptureSlot {
  enum : std::int32_t { kIdle = 0, kRequested = 1, kDone = 2 };
  enum : std::int32_t { kLayerSlot = 0, kNamedGenerator = 1 };

  std::atomic<std::int32_t> state{kIdle};
  std::int32_t kind = kLayerSlot;
  std::int32_t slot = -1;      // layer slot for kind 0; -1 for kind 1
  std::string name;            // generator name for kind 1; empty for kind 0
  float waitSeconds = 0.f;     // how long the engine may wait for a usable picture
  std::uint8_t outcome = 0;    // 1 when a picture was read back
  // Filled by the capturing side; cleared by every request.
  std::int32_t resultWidth = 0;
  std::int32_t resultHeight = 0;
  std::vector<std::uint32_t> resultPixels;
  std::string resultText;

  // Refused (false, nothing changes) unless idle.
  bool requestSlot(int layerSlot, float wait);
  // Refused when the name is empty or the slot is not idle.
  bool requestNamed(std::string_view generatorName, float wait);
  void clear();
  void complete(std::uint8_t result);

 private:
  void clearResults();
};

}  // namespace ovrak
