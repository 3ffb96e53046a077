#pragma once
// The autopilot's order engine: which cards may be chosen, which comes next
// (forward, backward, ping-pong, random, shuffle, weighted), when a pass ends,
// and when the next card is due by bars, beats, seconds, a trigger or another
// deck. Pure functions over fixed-size records: a choice allocates nothing.
#include <array>
#include <cstdint>

#include "ovrak/cards/PilotCards.h"

namespace ovrak::cards {

enum PilotMode : int { kPilotForward = 0, kPilotBackward, kPilotPingPong, kPilotRandom, kPilotShuffle, kPilotWeighted };
enum PilotTiming : int { kPilotBars = 0, kPilotBeats, kPilotSeconds, kPilotTrigger, kPilotFollow };

struct PilotSettings {
  int mode = kPilotForward;
  int timing = kPilotBars;
  float dwell = 4.f;
  float jitter = 0.f;  // 0..1
  int phrase = 1;      // bars: 1, 2, 4, 8 or 16
  int rangeIn = 0;
  int rangeOut = -1;
  bool skipBlank = true;
  bool skipMissing = false;
  bool preRoll = true;
  float lead = 1.f;
  int end = 0;  // 0 loop, 1 once
  int endCard = -1;
  int followPick = 0;  // 0 own order, 1 the followed deck's position
};

// Why an autopilot waits; the texts are shown to the user.
enum PilotReason : int {
  kReasonNone = 0,
  kReasonHeld = 1,
  kReasonTaking = 2,
  kReasonNoneEligible = 3,
  kReasonOnlyOnAir = 4,
  kReasonWeightless = 5,
  kReasonFollowLoop = 6,
  kReasonFollowNotLive = 7,
  kReasonColumnComing = 8,
  kReasonCellPreviewed = 9,
};
const char* pilotReasonText(int reason);

struct EligibleSet {
  std::array<std::uint64_t, 4> bits{};
  int count = 0;
  int first = -1;
  int last = -1;
  bool has(int pos) const {
    return pos >= 0 && pos < kPilotCardsMax && ((bits[static_cast<unsigned>(pos) >> 6] >> (pos & 63)) & 1u) != 0;
  }
};

EligibleSet eligibleSet(const PilotCards& table, const PilotSettings& settings);

// xoshiro256**, seeded through SplitMix64.
struct PilotRandom {
  std::array<std::uint64_t, 4> s{};
  void seed(std::uint64_t seed);
  std::uint64_t next();
  double uniform();                    // [0, 1)
  std::uint32_t below(std::uint32_t n);  // [0, n); draws nothing for n <= 1
};

struct PilotNext {
  std::int32_t position = -1;
  std::int32_t id = -1;
  std::int32_t direction = 1;
  bool ending = false;
  int reason = kReasonNone;
};

struct PilotState {
  PilotRandom random;
  std::array<std::int32_t, kPilotCardsMax> history{};
  std::int32_t historyCount = 0;
  std::int32_t direction = 1;
  std::int32_t turns = 0;
  std::int32_t passes = 0;
  std::int32_t takesInPass = 0;
  std::int32_t eligibleAtPassStart = 0;
  bool passDone = false;
  bool finished = false;
  double dwellStartBeats = 0.0;
  double dwellStartSeconds = 0.0;
  double jitterDraw = 0.0;
  double due = 0.0;
  std::int32_t current = -1;
  PilotNext next;
};

// Beats and seconds as the autopilot counts them: weighted by the rate, still while held.
struct ProgressClock {
  double position = 0.0;
  double seconds = 0.0;
  double last = 0.0;
  bool started = false;
  void advance(double now, float step, float weight, bool paused);
  void restart(double now);
};

// What the due check is told beyond the clock.
struct PilotGate {
  bool held = false;
  bool nextRequest = false;
  // Timing "Follow deck": the followed deck's autopilot.
  bool followedTook = false;
  bool followedRuns = false;
  bool followedWindow = false;
  float followedProgress = 0.f;
  double followedRemaining = -1.0;
};

struct DueReport {
  bool due = false;
  bool window = false;  // the pre-roll window is open
  float progress = 0.f;
  double remaining = -1.0;
};

std::int32_t pilotPosOf(const PilotCards& table, std::int32_t id);
std::int32_t pilotIdAt(const PilotCards& table, std::int32_t pos);
std::int32_t pingPongStep(const EligibleSet& eligible, int count, int start, int direction, bool wrap);

PilotNext startPilot(const PilotSettings& settings, const PilotCards& table, const EligibleSet& eligible,
                     PilotState& state, int current, const ProgressClock& clock, std::uint64_t seed, int followPos);
PilotNext chooseNext(const PilotSettings& settings, const PilotCards& table, const EligibleSet& eligible,
                     PilotState& state, int current, int followPos);
PilotNext advancePilot(const PilotSettings& settings, const PilotCards& table, const EligibleSet& eligible,
                       PilotState& state, int current, const ProgressClock& clock, int followPos);

void startDwell(const PilotSettings& settings, const PilotCards& table, PilotState& state, int current,
                const ProgressClock& clock, bool snap);
double dueMoment(const PilotSettings& settings, const PilotCards& table, const PilotState& state);
DueReport dueReport(const PilotSettings& settings, const PilotState& state, const ProgressClock& clock,
                    const PilotGate& gate);
float fadeSecondsForBeats(float beats, float bpm);

}  // namespace ovrak::cards
